// Per-sample cost of the engine's DSP blocks at the block sizes hosts use.
// Each benchmark reports ns_per_sample; run with --benchmark_repetitions and
// read the medians.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tarvisen/freq_shift.h"
#include "tarvisen/goldrabiner.h"
#include "vexil/dsp/iir.h"
#include "vexil/dsp/synthvoice.h"

namespace {
// The same rate drives the synthetic voice and every processor's initialize, so pitch in Hz means
// the same thing everywhere.
constexpr float kRate = 44100.0f;

// Two seconds of a gliding voice, cycled through block by block.
const std::vector<float>& voice() {
    // Generated once, on first use, outside every timed loop: 2 * 44100 = 88200 samples.
    static const std::vector<float> samples = [] {
        vexil::dsp::SyntheticVoiceSettings s;
        s.sampleRate = kRate;
        s.startHz = 90.0f;
        s.endHz = 350.0f;
        s.glideSeconds = 2.0f;
        s.noiseLevel = 0.005f;
        vexil::dsp::SyntheticVoice v;
        v.initialize(s);
        std::vector<float> x(size_t(2 * kRate));
        v.generate(x.data(), nullptr, int(x.size()));
        return x;
    }();
    return samples;
}

// The counter divides elapsed seconds by iterations * frames * 1e-9, which is nanoseconds per
// sample; for example 1000 iterations of 512 frames in 0.01 s gives 0.01 / 0.000512 = 19.5.
void reportPerSample(benchmark::State& state, int frames) {
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    state.counters["ns_per_sample"] = benchmark::Counter(double(frames) * 1e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

// Offset of the next block in the voice, wrapping before the end.
size_t nextBlock(size_t& at, int frames) {
    // It returns the current offset and then advances, resetting to 0 when the next block would
    // run past the end; with 88200 samples and 512 frames the last block starts at 87552 and the
    // next starts at 0.
    const size_t here = at;
    at += size_t(frames);
    if (at + size_t(frames) > voice().size()) at = 0;
    return here;
}

// Walking through the gliding voice gives the detector a changing pitch; valid is a bool array
// because std::vector<bool> has no bool* data().
void GoldRabinerVoiced(benchmark::State& state) {
    const int frames = int(state.range(0));
    tarvisen::GoldRabinerDetector d;
    d.initialize(kRate, frames);
    std::vector<float> period(static_cast<size_t>(frames)), confidence(static_cast<size_t>(frames));
    std::unique_ptr<bool[]> valid(new bool[size_t(frames)]);
    size_t at = 0;
    for (auto _ : state) {
        d.processBuffer(voice().data() + nextBlock(at, frames), valid.get(), period.data(), confidence.data(), frames);
        benchmark::DoNotOptimize(period.data());
    }
    reportPerSample(state, frames);
}

// The same input buffer of zeros every time measures the detector's cost on silence.
void GoldRabinerSilent(benchmark::State& state) {
    const int frames = int(state.range(0));
    tarvisen::GoldRabinerDetector d;
    d.initialize(kRate, frames);
    std::vector<float> zeros(size_t(frames), 0.0f), period(static_cast<size_t>(frames)), confidence(static_cast<size_t>(frames));
    std::unique_ptr<bool[]> valid(new bool[size_t(frames)]);
    for (auto _ : state) {
        d.processBuffer(zeros.data(), valid.get(), period.data(), confidence.data(), frames);
        benchmark::DoNotOptimize(period.data());
    }
    reportPerSample(state, frames);
}

// A constant 150 Hz pitch is supplied for every sample, and acc is never cleared between
// iterations.
void FreqShifterAddShifted(benchmark::State& state) {
    const int frames = int(state.range(0));
    tarvisen::FreqShifter s;
    s.initialize(kRate, frames);
    std::vector<float> pitch(size_t(frames), 150.0f), acc(size_t(frames), 0.0f);
    size_t at = 0;
    for (auto _ : state) {
        s.addShifted(voice().data() + nextBlock(at, frames), acc.data(), pitch.data(), frames, 0.5f, 0.5f);
        benchmark::DoNotOptimize(acc.data());
    }
    reportPerSample(state, frames);
}

// A 120 Hz high-pass with Q = 1/sqrt(2); the coefficients are designed once outside the loop, so
// only the filtering is timed.
void BiquadProcessBuffer(benchmark::State& state) {
    const int frames = int(state.range(0));
    vexil::dsp::BiquadState b;
    b.clear();
    const vexil::dsp::BiquadCoefficients c = vexil::dsp::designHighpass(120.0, kRate, 0.7071067811865476);
    std::vector<float> out(static_cast<size_t>(frames));
    size_t at = 0;
    for (auto _ : state) {
        b.processBuffer(voice().data() + nextBlock(at, frames), out.data(), frames, c);
        benchmark::DoNotOptimize(out.data());
    }
    reportPerSample(state, frames);
}
}  // namespace

// Each processor runs at blocks of 64 and of 512 frames.
BENCHMARK(GoldRabinerVoiced)->Arg(64)->Arg(512);
BENCHMARK(GoldRabinerSilent)->Arg(64)->Arg(512);
BENCHMARK(FreqShifterAddShifted)->Arg(64)->Arg(512);
BENCHMARK(BiquadProcessBuffer)->Arg(64)->Arg(512);
