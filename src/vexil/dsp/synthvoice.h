#pragma once
// SyntheticVoice: a deterministic, vowel-like test voice with a known pitch.
//
// A band-limited pulse train (equal-amplitude harmonics up to 0.45 x the
// sample rate, faded in and out smoothly near that limit so that gliding
// pitches never click) through a cascade of three formant resonances, with
// optional white noise. The pitch glides exponentially from a start to an end
// frequency and may carry a vibrato; the true pitch of every sample is
// reported with it. Used by the pitch-accuracy tool and tests, and by anything
// that needs a built-in voice (a test host, a demo).

#include <cstdint>

#include "vexil/dsp/iir.h"

namespace vexil::dsp {

enum class Vowel : int { a = 0, i = 1, u = 2 };

struct SyntheticVoiceSettings {
    float sampleRate = 44100.0f;
    float startHz = 150.0f;
    float endHz = 150.0f;         // reached after glideSeconds
    float glideSeconds = 0.0f;    // 0: steady at startHz
    float vibratoHz = 0.0f;       // rate of a sinusoidal pitch modulation
    float vibratoCents = 0.0f;    // its depth (peak deviation)
    Vowel vowel = Vowel::a;
    float level = 0.1f;           // RMS of the steady voice at startHz
    float noiseLevel = 0.0f;      // RMS of the added white noise (0: none)
    uint32_t seed = 1;            // of the noise
};

class SyntheticVoice {
public:
    // Sets the voice up and rewinds it to time 0. Allocates nothing.
    void initialize(const SyntheticVoiceSettings& settings);

    // Renders the next `frames` samples into `output` and, when truePitchHz is
    // not null, the pitch of each sample. Allocates nothing (real-time safe),
    // though it costs one multiply-add per harmonic per sample.
    void generate(float* output, float* truePitchHz, int frames);

    // The pitch at `seconds` after the start.
    double pitchAt(double seconds) const;

private:
    float nextNoise();

    SyntheticVoiceSettings settings_;
    BiquadCoefficients formant_[3];
    BiquadState formantState_[3];
    double phase_ = 0.0;        // of the fundamental, radians in [0, 2pi)
    double sampleIndex_ = 0.0;  // samples rendered so far
    double gain_ = 1.0;         // makes the steady voice's RMS `level`
    uint32_t noiseState_ = 1;
};

}  // namespace vexil::dsp
