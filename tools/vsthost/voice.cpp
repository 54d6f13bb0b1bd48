#include "voice.h"

#include "vexil/dsp/synthvoice.h"

namespace vsthost {

Audio makeVoice(int sampleRate, double seconds, int channels) {
    Audio audio;
    audio.sampleRate = sampleRate;
    const size_t frames = static_cast<size_t>(seconds * sampleRate + 0.5);
    std::vector<float> mono(frames);
    // A sung "a" gliding up an octave from 110 Hz with a little vibrato, and
    // a pause in the middle, so that a plug-in sees voiced, gliding and
    // silent input.
    vexil::dsp::SyntheticVoiceSettings settings;
    settings.sampleRate = static_cast<float>(sampleRate);
    settings.startHz = 110.0f;
    settings.endHz = 220.0f;
    settings.glideSeconds = static_cast<float>(seconds);
    settings.vibratoHz = 5.0f;
    settings.vibratoCents = 20.0f;
    settings.level = 0.1f;
    vexil::dsp::SyntheticVoice voice;
    voice.initialize(settings);
    if (frames > 0) voice.generate(mono.data(), nullptr, static_cast<int>(frames));
    for (size_t i = static_cast<size_t>(0.45 * static_cast<double>(frames));
         i < static_cast<size_t>(0.55 * static_cast<double>(frames)); ++i) {
        mono[i] = 0.0f;
    }
    audio.channels.assign(static_cast<size_t>(channels), mono);
    if (channels > 1) {
        for (size_t i = 0; i < frames; ++i) audio.channels[1][i] = i >= 3 ? 0.8f * mono[i - 3] : 0.0f;
    }
    return audio;
}

}  // namespace vsthost
