/*
 * Designs second-order filter coefficients in double from type, frequency, sample rate, gain and
 * Q, normalises them by a0 and rounds them to float. BiquadState then applies them to float blocks
 * while keeping a double history. designHighpass and designLowpass pass gain 0, which those two
 * types ignore.
 */
#include "vexil/dsp/iir.h"

#include <cmath>
#include <limits>

#include "vexil/dsp/denormal.h"

namespace vexil::dsp {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

// Every element is NaN, so filtering with coefficients that were never designed makes every output
// NaN.
BiquadCoefficients::BiquadCoefficients() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float& x : v.v) x = nan;
}

BiquadCoefficients designBiquad(BiquadType type, double frequency, double sampleRate, double gainDb,
                                double Q) {
    // Amplitude from decibels, taken as the square root of the linear gain: gainDb 6 gives A =
    // 10^0.15 ≈ 1.413.
    const double A = std::pow(10.0, gainDb / 40.0);
    // Angular frequency in radians per sample: 1000 Hz at 48000 Hz gives w0 ≈ 0.1309.
    const double w0 = frequency * kTwoPi / sampleRate;
    const double cs = std::cos(w0);
    // A larger Q gives a smaller alpha and so a narrower, sharper response.
    const double alpha = std::sin(w0) / (2.0 * Q);

    double b0, b1, b2, a0, a1, a2;
    switch (type) {
        case BiquadType::lowPass:
            b0 = (1.0 - cs) / 2.0;
            b1 = 1.0 - cs;
            b2 = (1.0 - cs) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case BiquadType::highPass:
            b0 = (1.0 + cs) / 2.0;
            b1 = -(1.0 + cs);
            b2 = (1.0 + cs) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case BiquadType::bandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case BiquadType::notch:
            b0 = 1.0;
            b1 = -2.0 * cs;
            b2 = 1.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case BiquadType::peak:
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cs;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha / A;
            break;
        case BiquadType::lowShelf: {
            const double s = 2.0 * std::sqrt(A) * alpha;
            b0 = A * ((A + 1.0) - (A - 1.0) * cs + s);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
            b2 = A * ((A + 1.0) - (A - 1.0) * cs - s);
            a0 = (A + 1.0) + (A - 1.0) * cs + s;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
            a2 = (A + 1.0) + (A - 1.0) * cs - s;
            break;
        }
        case BiquadType::highShelf: {
            const double s = 2.0 * std::sqrt(A) * alpha;
            b0 = A * ((A + 1.0) + (A - 1.0) * cs + s);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
            b2 = A * ((A + 1.0) + (A - 1.0) * cs - s);
            a0 = (A + 1.0) - (A - 1.0) * cs + s;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
            a2 = (A + 1.0) - (A - 1.0) * cs - s;
            break;
        }
        // Not reached for the seven listed types; an out-of-range enum value gets the NaN
        // coefficients.
        default:
            return BiquadCoefficients();
    }
    // Dividing by a0 makes the recursion's a0 term 1, so processBuffer needs only five values and
    // subtracts the a1 and a2 terms.
    return BiquadCoefficients(static_cast<float>(b0 / a0), static_cast<float>(b1 / a0),
                              static_cast<float>(b2 / a0), static_cast<float>(a1 / a0),
                              static_cast<float>(a2 / a0));
}

BiquadCoefficients designHighpass(double frequency, double sampleRate, double Q) {
    return designBiquad(BiquadType::highPass, frequency, sampleRate, 0.0, Q);
}

BiquadCoefficients designLowpass(double frequency, double sampleRate, double Q) {
    return designBiquad(BiquadType::lowPass, frequency, sampleRate, 0.0, Q);
}

void BiquadState::clear() {
    inputHistory = graphics::Vec2d(0.0, 0.0);
    outputHistory = graphics::Vec2d(0.0, 0.0);
}

void BiquadState::processBuffer(const float* input, float* output, int frames, const BiquadCoefficients& c) {
    // The order matches the constructor: b0, b1, b2, a1, a2.
    const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    double x1 = inputHistory.x, x2 = inputHistory.y;
    double y1 = outputHistory.x, y2 = outputHistory.y;
    for (int i = 0; i < frames; ++i) {
        const double x = input[i];  // read before the (possibly same) output is written
        // Sums in double, grouping the terms of the newest samples apart from those of the oldest.
        const double y = (b0 * x + b1 * x1 - a1 * y1) + (b2 * x2 - a2 * y2);
        // Only the output is rounded to float; the history keeps the double value.
        output[i] = flushDenormal(static_cast<float>(y));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    // Flush values too small to survive an addition to 1e-10 to exact zeros.
    inputHistory = graphics::Vec2d((x1 + 1e-10) + (-1e-10), (x2 + 1e-10) + (-1e-10));
    outputHistory = graphics::Vec2d((y1 + 1e-10) + (-1e-10), (y2 + 1e-10) + (-1e-10));
}

}  // namespace vexil::dsp
