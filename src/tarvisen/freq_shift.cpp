#include "tarvisen/freq_shift.h"

#include <algorithm>
#include <cmath>

#include "vexil/dsp/denormal.h"

namespace tarvisen {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// pi/2 and 2/pi to the 64-bit precision of long double.
constexpr long double kHalfPi = 1.570796326794896619231321691639751442L;
constexpr long double kTwoOverPi = 0.636619772367581343075535053490057448L;
// Up to this phase the reduction below loses less than 1e-13 radians. A block
// never gets near it at audio pitches (a few thousand radians at most);
// larger phases (from absurd pitches) and NaN go through the library's long
// double sine and cosine instead.
constexpr long double kLargePhase = 1e6L;

// sin and cos of |y| <= pi/4 (a hair more after rounding), by their Taylor
// series up to y^15 and y^16: the truncation error is below 5e-17, far
// under the float rounding of the results.
inline double sinKernel(double y) {
    const double z = y * y;
    double p = -1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    return y + y * (z * p);
}

inline double cosKernel(double y) {
    const double z = y * y;
    double p = 1.0 / 20922789888000.0;
    p = p * z - 1.0 / 87178291200.0;
    p = p * z + 1.0 / 479001600.0;
    p = p * z - 1.0 / 3628800.0;
    p = p * z + 1.0 / 40320.0;
    p = p * z - 1.0 / 720.0;
    p = p * z + 1.0 / 24.0;
    p = p * z - 0.5;
    return 1.0 + z * p;
}

// Sine and cosine of y in [-pi/4, pi/4] shifted by q quarter turns, i.e.
// of y + q pi/2, rounded to float (q in 0..3).
inline void quadrantSinCos(double y, int q, float& sine, float& cosine) {
    const double s = sinKernel(y), c = cosKernel(y);
    const bool odd = (q & 1) != 0;
    double sv = odd ? c : s;
    double cv = odd ? s : c;
    sv = (q & 2) ? -sv : sv;
    cv = ((q + 1) & 2) ? -cv : cv;
    sine = static_cast<float>(sv);
    cosine = static_cast<float>(cv);
}
}  // namespace

void QuadratureOscillator::initialize(float sampleRate) {
    phaseIncrement_ = static_cast<float>(kTwoPi / static_cast<double>(sampleRate));
    phase_ = 0.0;
}

void QuadratureOscillator::generate(const float* pitchHz, float ratio, float* sine, float* cosine,
                                    int frames) {
    const float k = phaseIncrement_ * ratio;
    long double phase = phase_;
    // In chunks: first the extended-precision accumulation, reduced to a
    // quadrant count and a remainder in [-pi/4, pi/4] (error about 1e-19 per
    // radian), then the kernels in double for the whole chunk. The results
    // are the extended sine and cosine of the phase to well within float
    // rounding, at a fraction of the cost of sinl and cosl.
    constexpr int kChunk = 64;
    double reduced[kChunk];
    int quadrant[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        const long double chunkStart = phase;
        bool large = false;
        for (int i = 0; i < n; ++i) {
            phase += static_cast<long double>(pitchHz[start + i] * k);
            large |= !(phase < kLargePhase && phase > -kLargePhase);
            const long long q = large ? 0 : std::llrint(phase * kTwoOverPi);
            quadrant[i] = static_cast<int>(q & 3);
            reduced[i] = static_cast<double>(phase - static_cast<long double>(q) * kHalfPi);
        }
        if (large) {
            // Absurd pitches (or NaN): the library's long double functions.
            long double p = chunkStart;
            for (int i = 0; i < n; ++i) {
                p += static_cast<long double>(pitchHz[start + i] * k);
                sine[start + i] = static_cast<float>(std::sin(p));
                cosine[start + i] = static_cast<float>(std::cos(p));
            }
            continue;
        }
        for (int i = 0; i < n; ++i) quadrantSinCos(reduced[i], quadrant[i], sine[start + i], cosine[start + i]);
    }
    // The nearest-integer remainder lies in [-pi, pi]; narrowing to double
    // cannot leave that range, whose ends are doubles themselves.
    phase_ = static_cast<double>(std::remainder(phase, static_cast<long double>(kTwoPi)));
}

void FreqShifter::initialize(float sampleRate, int maxFrames) {
    splitter_.initialize(sampleRate);
    oscillator_.initialize(sampleRate);
    const size_t n = maxFrames > 0 ? static_cast<size_t>(maxFrames) : 0;
    quadrature_.resize(n);
    inPhase_.resize(n);
    sine_.resize(n);
    cosine_.resize(n);
}

void FreqShifter::addShifted(const float* input, float* accumulator, const float* pitchHz, int frames,
                             float ratio, float gain) {
    if (gain == 0.0f) return;
    float* inPhase = inPhase_.ptr();
    float* quadrature = quadrature_.ptr();
    float* sine = sine_.ptr();
    float* cosine = cosine_.ptr();
    splitter_.process(input, inPhase, quadrature, frames);
    oscillator_.generate(pitchHz, ratio, sine, cosine, frames);
    for (int i = 0; i < frames; ++i) {
        const float shifted = (cosine[i] * inPhase[i]) + (sine[i] * quadrature[i]);
        accumulator[i] = vexil::dsp::flushDenormal(shifted * gain + accumulator[i]);
    }
}

}  // namespace tarvisen
