// The whole plug-in as a host runs it: the Linux build of the plug-in binary
// is loaded by path, opened at 48 kHz with two inputs and two outputs, put on
// its "All In" program (every voice on; the last program when the binary has
// none of that name), and fed a voiced stereo signal block after block
// through processReplacing.
//
// The counter "realtime" is the real-time factor: seconds of audio processed
// per second of CPU time.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vexil/vst/aeffect.h"

using namespace vexil::vst;

namespace {

constexpr double kSampleRate = 48000.0;

VstTimeInfo gTime{};

VstIntPtr hostCallback(AEffect*, int32_t opcode, int32_t, VstIntPtr, void* ptr, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&gTime);
        case audioMasterGetProductString:
            if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "vexil bench");
            return 1;
        default: return 0;
    }
}

struct Plugin {
    void* library = nullptr;
    AEffect* effect = nullptr;
    std::string program;

    Plugin() {
        library = dlopen(VEXIL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        if (entry) effect = entry(hostCallback);
    }
    ~Plugin() {
        if (effect) dispatch(effClose);
        if (library) dlclose(library);
    }
    VstIntPtr dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void open(int blockSize) {
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
        dispatch(effSetBlockSize, 0, blockSize);
        int chosen = effect->numPrograms - 1;
        for (int i = 0; i < effect->numPrograms; ++i) {
            char name[64] = {};
            dispatch(effGetProgramNameIndexed, i, 0, name);
            if (std::strcmp(name, "All In") == 0) chosen = i;
        }
        if (chosen >= 0) {
            dispatch(effSetProgram, 0, chosen);
            char name[64] = {};
            dispatch(effGetProgramName, 0, 0, name);
            program = name;
        }
        dispatch(effMainsChanged, 0, 1);
        gTime.sampleRate = kSampleRate;
        gTime.tempo = 120.0;
        gTime.flags = kVstTempoValid | kVstTransportPlaying;
    }
};

// A sung vowel at 140 Hz: a few harmonics with a falling spectrum, slightly
// different on the right.
std::vector<float> voice(size_t frames, double phaseOffset) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double v = 0.0;
        for (int k = 1; k <= 12; ++k) v += std::sin(6.283185307179586 * 140.0 * k * t + phaseOffset * k) / k;
        out[i] = static_cast<float>(0.1 * v);
    }
    return out;
}

void BM_PluginProcessReplacing(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    Plugin p;
    if (!p.effect) {
        state.SkipWithError("cannot load " VEXIL_PLUGIN_PATH);
        return;
    }
    p.open(block);
    // A second of input, played in a loop.
    const size_t length = static_cast<size_t>(kSampleRate) / static_cast<size_t>(block) * static_cast<size_t>(block);
    std::vector<float> left = voice(length, 0.0), right = voice(length, 0.3);
    std::vector<float> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
    float* outs[] = {outL.data(), outR.data()};
    size_t pos = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        float* ins[] = {left.data() + pos, right.data() + pos};
        p.effect->processReplacing(p.effect, ins, outs, block);
        gTime.samplePos += block;
        pos = (pos + static_cast<size_t>(block)) % length;
        frames += block;
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetLabel("program \"" + p.program + "\"");
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(frames) / kSampleRate,
                                                    benchmark::Counter::kIsRate);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PluginProcessReplacing)->Arg(64)->Arg(512);

}  // namespace
