#include "vexil/dsp/synthvoice.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vexil::dsp {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Formant frequencies and bandwidths (Hz) of adult male vowels.
struct Formant {
    double frequency, bandwidth;
};
constexpr Formant kFormants[3][3] = {
    {{730, 90}, {1090, 110}, {2440, 170}},  // a as in "father"
    {{270, 90}, {2290, 110}, {3010, 170}},  // i as in "heed"
    {{300, 90}, {870, 110}, {2240, 170}},   // u as in "who'd"
};

// Harmonics fade out between these fractions of the sample rate.
constexpr double kFadeStart = 0.35;
constexpr double kFadeEnd = 0.45;

// Weight of a harmonic at `hz`: 1 below the fade, 0 above it, a smooth step between.
double harmonicWeight(double hz, double sampleRate) {
    const double a = kFadeStart * sampleRate, b = kFadeEnd * sampleRate;
    if (hz <= a) return 1.0;
    if (hz >= b) return 0.0;
    const double t = (b - hz) / (b - a);
    return t * t * (3.0 - 2.0 * t);
}

std::complex<double> response(const BiquadCoefficients& c, double omega) {
    const std::complex<double> z1 = std::polar(1.0, -omega), z2 = z1 * z1;
    return (double(c[0]) + double(c[1]) * z1 + double(c[2]) * z2) / (1.0 + double(c[3]) * z1 + double(c[4]) * z2);
}
}  // namespace

void SyntheticVoice::initialize(const SyntheticVoiceSettings& settings) {
    settings_ = settings;
    const double fs = settings.sampleRate;
    const Formant* formants = kFormants[static_cast<int>(settings.vowel) % 3];
    for (int i = 0; i < 3; ++i) {
        // A resonant low-pass: unit gain at DC (the fundamental keeps its
        // level), a peak at the formant, -12 dB per octave above it.
        formant_[i] = designLowpass(formants[i].frequency, fs, formants[i].frequency / formants[i].bandwidth);
        formantState_[i].clear();
    }
    phase_ = 0.0;
    sampleIndex_ = 0.0;
    noiseState_ = settings.seed ? settings.seed : 1;

    // The source has unit RMS; scale the filtered steady voice at startHz to `level`.
    const double f0 = settings.startHz;
    double power = 0.0, sourcePower = 0.0;
    for (int k = 1; k * f0 < kFadeEnd * fs; ++k) {
        const double g = harmonicWeight(k * f0, fs);
        double h = 1.0;
        for (const BiquadCoefficients& c : formant_) h *= std::abs(response(c, kTwoPi * k * f0 / fs));
        power += g * g * h * h;
        sourcePower += g * g;
    }
    gain_ = power > 0.0 ? settings.level / std::sqrt(power / sourcePower) : 0.0;
}

double SyntheticVoice::pitchAt(double seconds) const {
    const SyntheticVoiceSettings& s = settings_;
    double hz = s.startHz;
    if (s.glideSeconds > 0.0f) {
        const double t = std::min(1.0, seconds / s.glideSeconds);
        hz = s.startHz * std::pow(double(s.endHz) / s.startHz, t);
    }
    if (s.vibratoCents != 0.0f) {
        hz *= std::exp2(s.vibratoCents / 1200.0 * std::sin(kTwoPi * s.vibratoHz * seconds));
    }
    return hz;
}

float SyntheticVoice::nextNoise() {
    // xorshift32: the same sequence on every platform.
    uint32_t x = noiseState_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState_ = x;
    // Uniform in [-1, 1) has RMS 1/sqrt(3).
    const double u = (static_cast<double>(x) / 2147483648.0) - 1.0;
    return static_cast<float>(u * 1.7320508075688772);
}

void SyntheticVoice::generate(float* output, float* truePitchHz, int frames) {
    const double fs = settings_.sampleRate;
    for (int n = 0; n < frames; ++n) {
        const double hz = pitchAt(sampleIndex_ / fs);
        sampleIndex_ += 1.0;
        phase_ += kTwoPi * hz / fs;
        if (phase_ >= kTwoPi) phase_ -= kTwoPi;
        if (truePitchHz) truePitchHz[n] = static_cast<float>(hz);

        // sum of g_k cos(k phase), with cos(k phase) from the Chebyshev
        // recurrence; normalised to unit RMS by the weights' power.
        const double c1 = std::cos(phase_);
        double previous = 1.0, current = c1, sum = 0.0, weights = 0.0;
        for (int k = 1; k * hz < kFadeEnd * fs; ++k) {
            const double g = harmonicWeight(k * hz, fs);
            sum += g * current;
            weights += g * g;
            const double next = 2.0 * c1 * current - previous;
            previous = current;
            current = next;
        }
        output[n] = weights > 0.0 ? static_cast<float>(sum / std::sqrt(0.5 * weights)) : 0.0f;
    }
    for (int i = 0; i < 3; ++i) formantState_[i].processBuffer(output, output, frames, formant_[i]);
    for (int n = 0; n < frames; ++n) {
        float y = static_cast<float>(output[n] * gain_);
        if (settings_.noiseLevel > 0.0f) y += settings_.noiseLevel * nextNoise();
        output[n] = y;
    }
}

}  // namespace vexil::dsp
