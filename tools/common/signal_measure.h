#pragma once
// Measurements on rendered audio for tests and tools: the amplitude and phase
// of a sinusoid of known frequency, a frequency from zero crossings, RMS, and
// a check for subnormal samples. Header-only; double precision throughout.

#include <cmath>
#include <cstddef>

namespace vexil::measure {

constexpr double kTwoPi = 6.283185307179586;

// x[n] ~ amplitude * cos(omega n + phase), omega = 2 pi hz / sampleRate, for
// n counted from the first sample given.
struct Sinusoid {
    double amplitude = 0.0;
    double phase = 0.0;  // radians, in (-pi, pi]
};

// Least-squares fit of a cos + b sin at a known frequency (no DC term); works
// for any window length, not only whole cycles.
inline Sinusoid fitSinusoid(const float* x, size_t count, double hz, double sampleRate) {
    const double omega = kTwoPi * hz / sampleRate;
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (size_t n = 0; n < count; ++n) {
        const double c = std::cos(omega * double(n)), s = std::sin(omega * double(n));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[n] * c;
        xs += x[n] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;
    // a cos + b sin = A cos(wn + phi) with a = A cos phi, b = -A sin phi.
    return {std::hypot(a, b), std::atan2(-b, a)};
}

// Wraps an angle difference into (-pi, pi].
inline double wrapPhase(double radians) {
    double r = std::remainder(radians, kTwoPi);
    return r <= -kTwoPi / 2 ? r + kTwoPi : r;
}

// Frequency from the rising zero crossings (interpolated linearly between
// samples); 0 when fewer than two crossings.
inline double zeroCrossingFrequency(const float* x, size_t count, double sampleRate) {
    double first = -1.0, last = -1.0;
    size_t crossings = 0;
    for (size_t n = 1; n < count; ++n) {
        if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
            const double t = double(n - 1) + double(x[n - 1]) / (double(x[n - 1]) - double(x[n]));
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : double(crossings - 1) * sampleRate / (last - first);
}

inline double rms(const float* x, size_t count) {
    double s = 0.0;
    for (size_t n = 0; n < count; ++n) s += double(x[n]) * x[n];
    return count ? std::sqrt(s / double(count)) : 0.0;
}

inline double toDecibels(double gain) { return 20.0 * std::log10(gain); }

// Number of subnormal (denormal) samples.
inline size_t countSubnormals(const float* x, size_t count) {
    size_t k = 0;
    for (size_t n = 0; n < count; ++n) k += std::fpclassify(x[n]) == FP_SUBNORMAL;
    return k;
}

}  // namespace vexil::measure
