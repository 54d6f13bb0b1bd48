#include "vexil/dsp/envelope.h"

#include <cmath>

#include "vexil/dsp/denormal.h"

namespace vexil::dsp {

namespace {
// All-pass poles (in units of 15 rad/s); sections 0-5 form the first chain.
constexpr double kPoles[PhaseSplitter::kSections] = {
    0.3609, 2.7412, 11.1573, 44.7581, 179.6242, 798.4578,
    1.2524, 5.5671, 22.3423, 89.6271, 364.7914, 2770.1114,
};
constexpr double kTwoPi = 6.283185307179586;

// Values too small to survive an addition to 1e-10 become exact zeros: the
// sum rounds every value to a multiple of 2^-57 (one float step at 1e-10).
// Rounding to nearest alone can stall a slow decay, though: the lowest
// section loses less than half a step per block (at 44.1 kHz and 512 frames;
// more so at higher rates and smaller blocks) and is rounded back up after
// every block, leaving a residue near 1e-17 to 1e-14 forever. Values below
// 1e-12 (-240 dB) are therefore dropped outright, so silence ends in exact zeros.
float flushHistory(float v) {
    const float flushed = (v + 1e-10f) - 1e-10f;
    return std::fabs(flushed) < 1e-12f ? 0.0f : flushed;
}
}  // namespace

void PhaseSplitter::initialize(float sampleRate) {
    const float r = 1.0f / sampleRate;
    for (int i = 0; i < kSections; ++i) {
        const double w = kPoles[i] * 15.0 * kTwoPi;
        const double a = w * 0.5 * static_cast<double>(r);
        const double c = (1.0 - a) / (1.0 + a);
        coefficients_[i] = static_cast<float>(-c);
        inputHistory_[i] = 0.0f;
        outputHistory_[i] = 0.0f;
    }
}

// Each section is the all-pass y[n] = c x[n] + x[n-1] - c y[n-1], written as
// coefficient * (x - y[n-1]) + x[n-1] with coefficient = c.
void PhaseSplitter::runChain(int first, const float* input, float* output, int frames) {
    const float c0 = coefficients_[first + 0], c1 = coefficients_[first + 1], c2 = coefficients_[first + 2];
    const float c3 = coefficients_[first + 3], c4 = coefficients_[first + 4], c5 = coefficients_[first + 5];
    float* xh = inputHistory_ + first;
    float* yh = outputHistory_ + first;
    float x0 = xh[0], x1 = xh[1], x2 = xh[2], x3 = xh[3], x4 = xh[4], x5 = xh[5];
    float y0 = yh[0], y1 = yh[1], y2 = yh[2], y3 = yh[3], y4 = yh[4], y5 = yh[5];
    for (int i = 0; i < frames; ++i) {
        float x = input[i];
        float y;
        y = c0 * (x - y0) + x0; x0 = x; y0 = y; x = y;
        y = c1 * (x - y1) + x1; x1 = x; y1 = y; x = y;
        y = c2 * (x - y2) + x2; x2 = x; y2 = y; x = y;
        y = c3 * (x - y3) + x3; x3 = x; y3 = y; x = y;
        y = c4 * (x - y4) + x4; x4 = x; y4 = y; x = y;
        y = c5 * (x - y5) + x5; x5 = x; y5 = y;
        output[i] = flushDenormal(y);
    }
    xh[0] = x0; xh[1] = x1; xh[2] = x2; xh[3] = x3; xh[4] = x4; xh[5] = x5;
    yh[0] = y0; yh[1] = y1; yh[2] = y2; yh[3] = y3; yh[4] = y4; yh[5] = y5;
}

void PhaseSplitter::process(const float* input, float* firstChain, float* secondChain, int frames) {
    runChain(0, input, firstChain, frames);
    runChain(6, input, secondChain, frames);
    for (int i = 0; i < kSections; ++i) {
        inputHistory_[i] = flushHistory(inputHistory_[i]);
        outputHistory_[i] = flushHistory(outputHistory_[i]);
    }
}

}  // namespace vexil::dsp
