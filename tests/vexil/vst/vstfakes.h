#pragma once
// Test doubles for the VST adapter: a client whose description and processing
// the test chooses and which records what the adapter asks of it, and a host
// callback that records what the plug-in asks of the host and answers as the
// test says.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vexil/client/client.h"
#include "vexil/client/params.h"
#include "vexil/client/preset.h"
#include "vexil/core/fpcontrol.h"
#include "vexil/core/nogc.h"
#include "vexil/vst/client.h"

namespace vexil::vst::testing {

struct ResetCall {
    double sampleRate;
    int maxFrames;
    int inputs;
    int outputs;
};

struct ProcessCall {
    int frames;
    int64_t samplePosition;
    double tempo;
    bool playing;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    std::vector<float> firstInputSamples;  // input c's first sample (when frames > 0)
    uint32_t mxcsr;
};

// What a ProbeClient is and does; set by the test before the client is made.
struct Recipe {
    client::PluginInfo info;
    std::vector<client::IOConfiguration> configurations{{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    int maxFramesInProcess = 0;
    int latency = 0;
    // Makes the parameters (each with createWithMalloc); none when unset.
    std::function<std::vector<client::Parameter*>()> parameters;
    // Preset names; every preset holds the parameters' defaults.
    std::vector<std::string> presets{"First", "Second"};
    // Writes the outputs; by default output c = 2 x input (c mod inputs) + 1.
    std::function<void(std::span<const float* const>, std::span<float* const>, int)> render;
    std::function<client::IGraphics*()> graphics;
};

// A client that records every reset, MIDI message and processAudio call, in
// order, into `events` ("reset", "midi", "process").
class ProbeClient : public client::Client {
public:
    ProbeClient(client::ClientKey key, Recipe recipe) : Client(key), recipe_(std::move(recipe)) {}

    std::vector<ResetCall> resets;
    std::vector<client::MidiMessage> midi;
    std::vector<ProcessCall> processCalls;
    std::vector<std::string> events;
    std::atomic<int>* destroyed = nullptr;  // counted up by the destructor

    ~ProbeClient() override {
        if (destroyed) ++*destroyed;
    }

    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) override {
        resets.push_back({sampleRate, maxFrames, numInputs, numOutputs});
        events.push_back("reset");
    }
    int latencyInSamples() override { return recipe_.latency; }
    int maxFramesInProcess() override { return recipe_.maxFramesInProcess; }
    void processMidiMessage(const client::MidiMessage& message) override {
        midi.push_back(message);
        events.push_back("midi");
    }
    void processAudio(std::span<const float* const> inputs, std::span<float* const> outputs, int frames,
                      const client::TransportInfo& transport) override {
        ProcessCall call;
        call.frames = frames;
        call.samplePosition = transport.samplePosition;
        call.tempo = transport.tempo;
        call.playing = transport.playing;
        call.inputs.assign(inputs.begin(), inputs.end());
        call.outputs.assign(outputs.begin(), outputs.end());
        if (frames > 0) {
            for (const float* in : inputs) call.firstInputSamples.push_back(in[0]);
        }
        call.mxcsr = core::readMXCSR();
        if (processCalls.size() < 100000) processCalls.push_back(std::move(call));
        events.push_back("process");
        if (recipe_.render) {
            recipe_.render(inputs, outputs, frames);
            return;
        }
        for (size_t c = 0; c < outputs.size(); ++c) {
            for (int i = 0; i < frames; ++i) {
                outputs[c][i] = inputs.empty() ? 1.0f : 2.0f * inputs[c % inputs.size()][i] + 1.0f;
            }
        }
    }

protected:
    client::IGraphics* createGraphics() override { return recipe_.graphics ? recipe_.graphics() : nullptr; }
    std::span<client::Parameter*> buildParameters() override {
        std::vector<client::Parameter*> p = recipe_.parameters ? recipe_.parameters() : std::vector<client::Parameter*>{};
        std::span<client::Parameter*> a = core::mallocArray<client::Parameter*>(p.size());
        for (size_t i = 0; i < p.size(); ++i) a[i] = p[i];
        return a;
    }
    std::span<client::Preset*> buildPresets() override {
        std::span<client::Preset*> a = core::mallocArray<client::Preset*>(recipe_.presets.size());
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = makeDefaultPreset();
            a[i]->rename(recipe_.presets[i]);
        }
        return a;
    }
    client::PluginInfo makePluginInfo() override { return recipe_.info; }
    std::span<client::IOConfiguration> buildIOConfigurations() override {
        std::span<client::IOConfiguration> a = core::mallocArray<client::IOConfiguration>(recipe_.configurations.size());
        for (size_t i = 0; i < a.size(); ++i) a[i] = recipe_.configurations[i];
        return a;
    }

private:
    Recipe recipe_;
};

// One call the plug-in made to the host.
struct HostCall {
    int32_t opcode;
    int32_t index;
    VstIntPtr value;
    float opt;
    std::string text;  // the pointer's text for audioMasterCanDo
    uint32_t mxcsr;
};

// A host callback. The host of a record is found through the record's
// resvd1 (the host's field); calls made before the host knows the record go
// to FakeHost::current.
class FakeHost {
public:
    FakeHost() { current = this; }
    ~FakeHost() {
        if (current == this) current = nullptr;
    }

    static inline FakeHost* current = nullptr;

    std::vector<HostCall> calls;
    std::mutex mutex;
    // Answers.
    VstIntPtr productAnswer = 1;
    std::string product = "vexil test host";
    VstIntPtr vendorAnswer = 1;
    std::string vendor = "Vexil";
    VstIntPtr sizeWindowAnswer = 1;
    VstIntPtr canDoAnswer = 1;
    bool giveTime = true;
    VstTimeInfo time{};

    static VstIntPtr VEXIL_VST_CALL callback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                            void* ptr, float opt) {
        FakeHost* host = (effect && effect->resvd1) ? reinterpret_cast<FakeHost*>(effect->resvd1) : current;
        return host ? host->answer(opcode, index, value, ptr, opt) : 0;
    }

    // Calls with this opcode so far.
    std::vector<HostCall> callsOf(int32_t opcode) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<HostCall> out;
        for (const HostCall& c : calls) {
            if (c.opcode == opcode) out.push_back(c);
        }
        return out;
    }

private:
    VstIntPtr answer(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            HostCall call{opcode, index, value, opt, {}, core::readMXCSR()};
            if (opcode == audioMasterCanDo && ptr) call.text = static_cast<const char*>(ptr);
            calls.push_back(call);
        }
        switch (opcode) {
            case audioMasterGetProductString:
                if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", product.c_str());
                return productAnswer;
            case audioMasterGetVendorString:
                if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", vendor.c_str());
                return vendorAnswer;
            case audioMasterSizeWindow: return sizeWindowAnswer;
            case audioMasterCanDo: return canDoAnswer;
            case audioMasterGetTime: return giveTime ? reinterpret_cast<VstIntPtr>(&time) : 0;
            default: return 0;
        }
    }
};

// Deletes an instance through effClose, as a host does.
struct CloseEffect {
    void operator()(AEffect* e) const {
        if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
};
using EffectPtr = std::unique_ptr<AEffect, CloseEffect>;

// A plug-in instance of a ProbeClient made from `recipe`, as the entry point
// makes one, attached to `host`.
inline EffectPtr makeInstance(FakeHost& host, Recipe recipe, ProbeClient** client = nullptr) {
    core::HeapPtr<ProbeClient> c = client::createClient<ProbeClient>(std::move(recipe));
    if (client) *client = c.get();
    AEffect* e = createVSTClient(c.release(), &FakeHost::callback);
    e->resvd1 = reinterpret_cast<VstIntPtr>(&host);
    return EffectPtr(e);
}

inline VstIntPtr dispatch(AEffect* e, int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// A parameter whose texts are as long as the test wants.
class TextParameter : public client::LinearFloatParameter {
public:
    TextParameter(int index, std::string_view name, std::string_view label, std::string display)
        : LinearFloatParameter(index, name, label, 0.0f, 1.0f, 0.5f), display_(std::move(display)) {}
    void writeValueText(char* buffer, size_t size) const override {
        core::copyTruncatedString(buffer, size, display_);
    }

private:
    std::string display_;
};

}  // namespace vexil::vst::testing
