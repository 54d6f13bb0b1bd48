#pragma once
// The host side of VST 2.4: loading a plug-in library, creating instances
// through its entry point, answering its host callback, and driving its
// dispatcher and process callbacks the way a host does.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library.h"
#include "vexil/vst/aeffect.h"

namespace vsthost {

using vexil::vst::AEffect;
using vexil::vst::VstIntPtr;

enum class ProcessMode { replacing, accumulating, doubleReplacing };
const char* modeName(ProcessMode mode);
bool parseMode(const std::string& text, ProcessMode& mode);

// What the plug-ins asked of the host, counted over every instance.
struct HostCounters {
    std::atomic<uint64_t> automate{0};
    std::atomic<uint64_t> beginEdit{0};
    std::atomic<uint64_t> endEdit{0};
    std::atomic<uint64_t> getTime{0};
    std::atomic<uint64_t> wantMidi{0};
    std::atomic<uint64_t> sizeWindow{0};
    std::atomic<uint64_t> other{0};
};
HostCounters& hostCounters();
// Prints every host callback the plug-ins make (to stderr).
void setHostVerbose(bool verbose);

using EntryProc = AEffect*(VEXIL_VST_CALL*)(vexil::vst::audioMasterCallback);

// A plug-in library and its entry point: VSTPluginMain, else main.
class PluginLibrary {
public:
    bool load(const std::string& path, std::string& error);
    EntryProc entry() const { return entry_; }
    const char* entryName() const { return entryName_; }
    const std::string& path() const { return path_; }

private:
    Library library_;
    EntryProc entry_ = nullptr;
    const char* entryName_ = "";
    std::string path_;
};

// One plug-in instance, opened (effOpen) on creation and closed (effClose)
// on destruction. Not thread-safe as a whole: one thread plays the host's
// main thread, one the audio thread (process), others may call the
// parameter callbacks, as in a real host.
class Instance {
public:
    // Null (and a message) when the entry point gives no valid record.
    static std::unique_ptr<Instance> create(PluginLibrary& library, std::string& error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* effect() const { return effect_; }
    int numInputs() const { return effect_->numInputs; }
    int numOutputs() const { return effect_->numOutputs; }
    int numParams() const { return effect_->numParams; }
    int numPrograms() const { return effect_->numPrograms; }

    VstIntPtr dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    // A text opcode's answer. `limit` is the size the interface allows for it
    // (terminator included); `overrun` tells whether the plug-in wrote more.
    std::string text(int32_t opcode, int32_t index, size_t limit, bool* overrun = nullptr);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);

    // The host's usual sequence around a configuration change: power off,
    // sample rate, block size, power on (and start processing).
    void configure(double sampleRate, int maxBlockSize);
    void suspend();
    void resume();
    double sampleRate() const { return sampleRate_; }
    int maxBlockSize() const { return maxBlockSize_; }

    // One block. `inputs` and `outputs` hold numInputs() and numOutputs()
    // channel pointers of at least `frames` floats. For the accumulating mode
    // the caller pre-fills the outputs; the double mode converts through
    // the instance's own double buffers. The transport position advances by
    // `frames`.
    void process(ProcessMode mode, float* const* inputs, float* const* outputs, int frames);

    // Heap allocations the plug-in made on the audio thread inside process
    // calls, not counting the first block after a configuration change (where
    // a plug-in may size its buffers) or the calls before it.
    uint64_t audioAllocations() const { return audioAllocations_; }
    uint64_t warmupAllocations() const { return warmupAllocations_; }

    // The host's transport as the plug-in sees it (audioMasterGetTime).
    vexil::vst::VstTimeInfo& timeInfo() { return timeInfo_; }

private:
    Instance() = default;
    friend VstIntPtr VEXIL_VST_CALL hostCallback(AEffect*, int32_t, int32_t, VstIntPtr, void*, float);
    VstIntPtr answer(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);

    AEffect* effect_ = nullptr;
    double sampleRate_ = 44100.0;
    int maxBlockSize_ = 512;
    bool warm_ = false;
    bool resumed_ = false;
    uint64_t audioAllocations_ = 0;
    uint64_t warmupAllocations_ = 0;
    vexil::vst::VstTimeInfo timeInfo_{};
    std::vector<std::vector<double>> doubleIn_, doubleOut_;
    std::vector<double*> doubleInPtr_, doubleOutPtr_;
};

// Marks the calling thread as the host's audio thread (the plug-in may ask
// for the process level).
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
};

}  // namespace vsthost
