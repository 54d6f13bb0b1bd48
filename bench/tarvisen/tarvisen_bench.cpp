// Cost of TarvisenClient::processAudio: stereo in and out at 48 kHz, on a
// voiced input, in blocks of 512 and 64 frames. Reports per_sample (CPU
// time per frame of both channels) and realtime_factor (seconds of audio
// rendered per second of CPU time). Run with --benchmark_repetitions and read
// the medians.

#include <benchmark/benchmark.h>

#include <vector>

#include "tarvisen/tarvisen.h"
#include "vexil/client/params.h"
#include "vexil/dsp/synthvoice.h"

namespace {
constexpr float kRate = 48000.0f;

// Four seconds of a sung vowel gliding over an octave with vibrato, a little
// breath noise, and a right channel that differs from the left (a side).
struct StereoVoice {
    std::vector<float> left, right;
};

const StereoVoice& voice() {
    static const StereoVoice samples = [] {
        vexil::dsp::SyntheticVoiceSettings s;
        s.sampleRate = kRate;
        s.startHz = 110.0f;
        s.endHz = 220.0f;
        s.glideSeconds = 4.0f;
        s.vibratoHz = 5.5f;
        s.vibratoCents = 30.0f;
        s.noiseLevel = 0.003f;
        vexil::dsp::SyntheticVoice v;
        v.initialize(s);
        StereoVoice x;
        x.left.resize(size_t(4 * kRate));
        v.generate(x.left.data(), nullptr, int(x.left.size()));
        x.right.resize(x.left.size());
        for (size_t i = 0; i < x.left.size(); ++i)
            x.right[i] = 0.8f * x.left[i] + 0.01f * x.left[(i * 7) % x.left.size()];
        return x;
    }();
    return samples;
}

enum class Voices { all, leadOnly };

void processAudio(benchmark::State& state, Voices voices) {
    const int frames = int(state.range(0));
    auto client = vexil::client::createClient<tarvisen::TarvisenClient>();
    // All voices: lead, both octave voices and the fall-back of all four
    // amounts at 0 dB; or the lead alone (the shifters idle).
    for (int i = tarvisen::kSecondSubOctave; i <= tarvisen::kFirstSubFifth; ++i) {
        client->parameterAt(i)->setNormalizedFromHost(voices == Voices::all ? 1.0 : 0.0);
    }
    client->reset(kRate, frames, 2, 2);

    std::vector<float> out0(static_cast<size_t>(frames)), out1(static_cast<size_t>(frames));
    float* outs[2] = {out0.data(), out1.data()};
    const size_t length = voice().left.size();
    size_t at = 0;
    for (auto _ : state) {
        const float* ins[2] = {voice().left.data() + at, voice().right.data() + at};
        client->processAudio({ins, 2}, {outs, 2}, frames, {});
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
        at += size_t(frames);
        if (at + size_t(frames) > length) at = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    // CPU seconds per stereo frame (shown with an SI prefix: 140n is 140 ns).
    state.counters["per_sample"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] =
        benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void ProcessAudioAllVoices(benchmark::State& state) {
    processAudio(state, Voices::all);
}
void ProcessAudioLeadOnly(benchmark::State& state) {
    processAudio(state, Voices::leadOnly);
}

BENCHMARK(ProcessAudioAllVoices)->Arg(512)->Arg(64);
BENCHMARK(ProcessAudioLeadOnly)->Arg(512)->Arg(64);

}  // namespace
