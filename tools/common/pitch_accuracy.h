#pragma once
// Pitch accuracy of the rough pitch tracker on synthetic voices with a known
// pitch: steady and gliding, 80-400 Hz, three vowels, with and without noise.
// Shared by the pitch-accuracy tool (which prints the figures) and its test
// (which fails on a plainly broken tracker). Header-only.
//
// Score: among the voiced frames after the first 50 ms, the share whose
// tracked pitch is within 3% of the true pitch; octave errors (within 3% of
// half or twice the true pitch) are counted apart.

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "tarvisen/roughpitch.h"
#include "vexil/dsp/synthvoice.h"

namespace tarvisen::accuracy {

struct VoiceCase {
    const char* name;
    float startHz;
    float endHz;
    float glideSeconds;  // 0: steady
    float vibratoHz;
    float vibratoCents;
    vexil::dsp::Vowel vowel;
    float noiseDb;  // noise RMS relative to the voice RMS; -infinity: none
    float seconds;
    double minimumShare;  // within 3%: what a working tracker must reach
};

struct Score {
    size_t frames = 0;        // voiced frames scored
    size_t within = 0;        // within 3% of the true pitch
    size_t octaveErrors = 0;  // within 3% of half or twice the true pitch
    double share() const { return frames ? double(within) / double(frames) : 0.0; }
    double octaveShare() const { return frames ? double(octaveErrors) / double(frames) : 0.0; }
    Score& operator+=(const Score& o) {
        frames += o.frames;
        within += o.within;
        octaveErrors += o.octaveErrors;
        return *this;
    }
};

constexpr float kNoNoise = -std::numeric_limits<float>::infinity();
constexpr double kTolerance = 0.03;
constexpr double kSkipSeconds = 0.05;
constexpr float kVoiceLevel = 0.1f;  // RMS, -20 dBFS
constexpr double kMinimumOverallShare = 0.93;

// The standard set, with the share each case must reach (a floor with some
// margin under what the tracker achieves; a plainly broken tracker falls far
// below). Fast glides and wide vibrato are limited by the tracker's smoothing
// lag, the noisiest cases by the noise.
inline std::vector<VoiceCase> standardCases() {
    using vexil::dsp::Vowel;
    return {
        {"steady 80 Hz /a/", 80, 80, 0, 0, 0, Vowel::a, kNoNoise, 1, 0.97},
        {"steady 100 Hz /a/", 100, 100, 0, 0, 0, Vowel::a, kNoNoise, 1, 0.97},
        {"steady 150 Hz /a/", 150, 150, 0, 0, 0, Vowel::a, kNoNoise, 1, 0.97},
        {"steady 200 Hz /a/", 200, 200, 0, 0, 0, Vowel::a, kNoNoise, 1, 0.97},
        {"steady 300 Hz /a/", 300, 300, 0, 0, 0, Vowel::a, kNoNoise, 1, 0.97},
        {"steady 400 Hz /a/", 400, 400, 0, 0, 0, Vowel::a, kNoNoise, 1, 0.97},
        {"steady 120 Hz /i/", 120, 120, 0, 0, 0, Vowel::i, kNoNoise, 1, 0.97},
        {"steady 250 Hz /i/", 250, 250, 0, 0, 0, Vowel::i, kNoNoise, 1, 0.97},
        {"steady 120 Hz /u/", 120, 120, 0, 0, 0, Vowel::u, kNoNoise, 1, 0.97},
        {"steady 250 Hz /u/", 250, 250, 0, 0, 0, Vowel::u, kNoNoise, 1, 0.97},
        {"vibrato 150 Hz, 5.5 Hz +-50 ct", 150, 150, 0, 5.5f, 50, Vowel::a, kNoNoise, 1, 0.97},
        {"vibrato 220 Hz, 6 Hz +-100 ct /u/", 220, 220, 0, 6, 100, Vowel::u, kNoNoise, 1, 0.5},
        {"glide 80->400 Hz in 2 s", 80, 400, 2, 0, 0, Vowel::a, kNoNoise, 2, 0.97},
        {"glide 400->80 Hz in 2 s", 400, 80, 2, 0, 0, Vowel::a, kNoNoise, 2, 0.97},
        {"glide 100->400 Hz in 0.5 s", 100, 400, 0.5f, 0, 0, Vowel::a, kNoNoise, 1, 0.5},
        {"steady 100 Hz /a/, SNR 20 dB", 100, 100, 0, 0, 0, Vowel::a, -20, 1, 0.95},
        {"steady 200 Hz /a/, SNR 20 dB", 200, 200, 0, 0, 0, Vowel::a, -20, 1, 0.95},
        {"steady 400 Hz /a/, SNR 20 dB", 400, 400, 0, 0, 0, Vowel::a, -20, 1, 0.95},
        {"steady 150 Hz /i/, SNR 20 dB", 150, 150, 0, 0, 0, Vowel::i, -20, 1, 0.95},
        {"glide 80->400 Hz, SNR 20 dB", 80, 400, 2, 0, 0, Vowel::a, -20, 2, 0.95},
        {"steady 200 Hz /a/, SNR 10 dB", 200, 200, 0, 0, 0, Vowel::a, -10, 1, 0.95},
        {"glide 400->80 Hz, SNR 10 dB", 400, 80, 2, 0, 0, Vowel::a, -10, 2, 0.95},
        {"steady 150 Hz /u/, SNR 5 dB", 150, 150, 0, 0, 0, Vowel::u, -5, 1, 0.9},
        {"glide 80->400 Hz, SNR 5 dB", 80, 400, 2, 0, 0, Vowel::a, -5, 2, 0.75},
        {"steady 100 Hz /a/, SNR 0 dB", 100, 100, 0, 0, 0, Vowel::a, 0, 1, 0.9},
        {"steady 200 Hz /i/, SNR 0 dB", 200, 200, 0, 0, 0, Vowel::i, 0, 1, 0.9},
    };
}

inline bool isNoisy(const VoiceCase& c) { return c.noiseDb > kNoNoise; }

// Renders a case: the voice and the true pitch of every sample.
inline void renderCase(const VoiceCase& c, float sampleRate, std::vector<float>& voice,
                       std::vector<float>& truePitch) {
    vexil::dsp::SyntheticVoiceSettings s;
    s.sampleRate = sampleRate;
    s.startHz = c.startHz;
    s.endHz = c.endHz;
    s.glideSeconds = c.glideSeconds;
    s.vibratoHz = c.vibratoHz;
    s.vibratoCents = c.vibratoCents;
    s.vowel = c.vowel;
    s.level = kVoiceLevel;
    s.noiseLevel = isNoisy(c) ? kVoiceLevel * std::pow(10.0f, c.noiseDb / 20.0f) : 0.0f;
    s.seed = 12345;
    vexil::dsp::SyntheticVoice v;
    v.initialize(s);
    const size_t n = static_cast<size_t>(c.seconds * sampleRate);
    voice.resize(n);
    truePitch.resize(n);
    v.generate(voice.data(), truePitch.data(), static_cast<int>(n));
}

// Runs the tracker over `voice` in blocks of `blockSize`, as the engine does.
inline std::vector<float> trackPitch(const std::vector<float>& voice, float sampleRate, int blockSize,
                                     std::vector<float>* confidence = nullptr) {
    RoughPitchTracker tracker;
    tracker.initialize(sampleRate, blockSize);
    std::vector<float> pitch(voice.size()), conf(voice.size());
    for (size_t i = 0; i < voice.size(); i += size_t(blockSize)) {
        const int frames = static_cast<int>(std::min(size_t(blockSize), voice.size() - i));
        tracker.process(voice.data() + i, pitch.data() + i, conf.data() + i, frames);
    }
    if (confidence) *confidence = std::move(conf);
    return pitch;
}

// Scores tracked against true pitch, skipping the first 50 ms.
inline Score scorePitch(const std::vector<float>& truePitch, const std::vector<float>& tracked,
                        float sampleRate) {
    Score s;
    const size_t skip = static_cast<size_t>(kSkipSeconds * sampleRate);
    for (size_t i = skip; i < truePitch.size() && i < tracked.size(); ++i) {
        const double t = truePitch[i], p = tracked[i];
        ++s.frames;
        if (std::fabs(p - t) <= kTolerance * t) {
            ++s.within;
        } else if (std::fabs(p - 0.5 * t) <= kTolerance * 0.5 * t || std::fabs(p - 2.0 * t) <= kTolerance * 2.0 * t) {
            ++s.octaveErrors;
        }
    }
    return s;
}

inline Score measureCase(const VoiceCase& c, float sampleRate, int blockSize = 512) {
    std::vector<float> voice, truth;
    renderCase(c, sampleRate, voice, truth);
    return scorePitch(truth, trackPitch(voice, sampleRate, blockSize), sampleRate);
}

}  // namespace tarvisen::accuracy
