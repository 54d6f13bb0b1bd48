#include "voice.h"

#include <cmath>

namespace vsthost {

Audio makeVoice(int sampleRate, double seconds, int channels) {
    Audio audio;
    audio.sampleRate = sampleRate;
    const size_t frames = static_cast<size_t>(std::lround(seconds * sampleRate));
    std::vector<float> mono(frames);
    // A band-limited pulse train gliding from 110 to 220 Hz with a little
    // vibrato, through a simple two-pole formant near 700 Hz; a pause in the
    // middle gives the plug-in an unvoiced stretch.
    const double twoPi = 6.283185307179586;
    double phase = 0.0;
    const double r = 0.97, w = twoPi * 700.0 / sampleRate;
    const double a1 = 2.0 * r * std::cos(w), a2 = -r * r;
    double y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double f0 = 110.0 * std::pow(2.0, t / (seconds > 0 ? seconds : 1.0)) *
                          (1.0 + 0.01 * std::sin(twoPi * 5.0 * t));
        phase += twoPi * f0 / sampleRate;
        if (phase >= twoPi) phase -= twoPi;
        double pulse = 0.0;
        const int harmonics = static_cast<int>(0.45 * sampleRate / f0);
        for (int k = 1; k <= harmonics && k <= 40; ++k) pulse += std::cos(k * phase);
        pulse /= 20.0;
        const double y = pulse + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        const bool pause = t > 0.45 * seconds && t < 0.55 * seconds;
        mono[i] = pause ? 0.0f : static_cast<float>(0.005 * y);
    }
    audio.channels.assign(static_cast<size_t>(channels), mono);
    if (channels > 1) {
        for (size_t i = 0; i < frames; ++i) audio.channels[1][i] = i >= 3 ? 0.8f * mono[i - 3] : 0.0f;
    }
    return audio;
}

}  // namespace vsthost
