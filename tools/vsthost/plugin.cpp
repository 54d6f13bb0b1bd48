/*
 * Implements the host side of a VST 2.4 plug-in. A library is loaded and its entry point found.
 * Instance::create calls that entry point with hostCallback and links the returned AEffect to its
 * Instance through resvd1, and later dispatcher calls go through Instance::dispatch. hostCallback
 * sends each plug-in request either to that instance's answer or, when no instance is known yet,
 * to a few replies that need no instance, counting requests in process-wide atomic counters.
 * Instance::process fills the transport record the plug-in can fetch and runs one block under an
 * allocation watch. It books those allocations as warmup or steady state, depending on whether a
 * configuration opcode was dispatched since the last block.
 */
#include "plugin.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "allochook.h"

namespace vsthost {

using namespace vexil::vst;

namespace {

// Atomic because plug-ins may call back from any thread, the audio thread included, while main
// sets it once after parsing the options.
std::atomic<bool> gVerbose{false};
// Shared by every instance; its fields are atomic because callbacks arrive from the main, audio
// and automation threads at once.
HostCounters gCounters;

// The instance whose entry point is running on this thread: a plug-in may
// call the host before the host has its record.
thread_local Instance* tCreating = nullptr;
// True only inside an AudioThreadScope. It lets answers report the realtime process level and lets
// verbose lines be tagged as audio-thread calls.
thread_local bool tAudioThread = false;

constexpr const char* kHostVendor = "Vexil";
constexpr const char* kHostProduct = "vsthost";

// Answers audioMasterCanDo by exact, case-sensitive comparison against the fixed list; a null text
// or any other spelling gives false.
bool hostCanDo(const char* text) {
    static const char* const kYes[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                       "startStopProcess", "supplyIdle"};
    if (!text) return false;
    for (const char* yes : kYes) {
        if (std::strcmp(text, yes) == 0) return true;
    }
    return false;
}

}  // namespace

// Returns the same spellings parseMode accepts, so a mode printed in a report can be passed back
// with --mode; the final return covers a value outside the enum.
const char* modeName(ProcessMode mode) {
    switch (mode) {
        case ProcessMode::replacing: return "replacing";
        case ProcessMode::accumulating: return "accumulating";
        case ProcessMode::doubleReplacing: return "double";
    }
    return "?";
}

// On an unknown text, returns false and leaves `mode` untouched.
bool parseMode(const std::string& text, ProcessMode& mode) {
    if (text == "replacing") {
        mode = ProcessMode::replacing;
    } else if (text == "accumulating") {
        mode = ProcessMode::accumulating;
    } else if (text == "double") {
        mode = ProcessMode::doubleReplacing;
    } else {
        return false;
    }
    return true;
}

HostCounters& hostCounters() { return gCounters; }
void setHostVerbose(bool verbose) { gVerbose = verbose; }

AudioThreadScope::AudioThreadScope() { tAudioThread = true; }
AudioThreadScope::~AudioThreadScope() { tAudioThread = false; }

// Finds the instance from the record's resvd1 once create has set it, and otherwise from
// tCreating, which covers calls made inside the entry point before any record exists. With
// neither, only the version, vendor, product and canDo queries get an answer; anything else is
// counted as other and returns 0.
VstIntPtr VEXIL_VST_CALL hostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                      void* ptr, float opt) {
    Instance* instance = tCreating;
    // resvd1 is the host's field of the record; ours holds the instance.
    if (effect && effect->resvd1) instance = reinterpret_cast<Instance*>(effect->resvd1);
    // Printed before the request is answered, so a callback that never returns still leaves its
    // line.
    if (gVerbose) {
        std::fprintf(stderr, "host callback: opcode %d index %d value %" PRIdPTR " opt %g%s\n", opcode, index,
                     static_cast<intptr_t>(value), static_cast<double>(opt),
                     tAudioThread ? " (audio thread)" : "");
    }
    if (instance) return instance->answer(opcode, index, value, ptr, opt);

    // Calls that need no instance.
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetVendorString:
            // The write is capped at 64 bytes, with truncation and a terminator from snprintf; a
            // null buffer gets 0 and nothing written.
            if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", kHostVendor);
            return ptr ? 1 : 0;
        case audioMasterGetProductString:
            if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", kHostProduct);
            return ptr ? 1 : 0;
        case audioMasterCanDo: return hostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
        default: ++gCounters.other; return 0;
    }
}

// Answers for a known instance. Counted opcodes bump the shared counters that the stress report
// prints, and unknown ones return 0 after counting as other.
VstIntPtr Instance::answer(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case audioMasterAutomate:
            ++gCounters.automate;
            return 0;
        case audioMasterBeginEdit:
            ++gCounters.beginEdit;
            return 0;
        case audioMasterEndEdit:
            ++gCounters.endEdit;
            return 0;
        case audioMasterVersion: return 2400;
        case audioMasterCurrentId: return 0;
        case audioMasterIdle: return 0;
        case audioMasterWantMidi:
            ++gCounters.wantMidi;
            return 1;
        case audioMasterGetTime:
            ++gCounters.getTime;
            // Hands out the address of this instance's own timeInfo_, which process rewrites
            // before each block, so the pointer stays valid while the instance lives.
            return reinterpret_cast<VstIntPtr>(&timeInfo_);
        case audioMasterIOChanged: return 0;
        case audioMasterSizeWindow:
            ++gCounters.sizeWindow;
            return 0;  // no window to resize
        // Truncated to an integer: 44100.0 gives 44100, and a fractional rate loses its fraction.
        case audioMasterGetSampleRate: return static_cast<VstIntPtr>(sampleRate_);
        // 512 until configure sets another size.
        case audioMasterGetBlockSize: return maxBlockSize_;
        case audioMasterGetInputLatency:
        case audioMasterGetOutputLatency: return 0;
        case audioMasterGetCurrentProcessLevel: return tAudioThread ? 2 : 1;  // realtime : user
        case audioMasterGetAutomationState: return 1;                          // off
        case audioMasterGetVendorString:
            if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", kHostVendor);
            return ptr ? 1 : 0;
        case audioMasterGetProductString:
            if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", kHostProduct);
            return ptr ? 1 : 0;
        case audioMasterGetVendorVersion: return 1;
        case audioMasterCanDo: return hostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
        case audioMasterGetLanguage: return 1;  // English
        case audioMasterUpdateDisplay: return 1;
        default: ++gCounters.other; return 0;
    }
}

// path_ is stored even when opening fails. VSTPluginMain is preferred over main; when neither is
// exported, the library is closed again so a failed load keeps no handle open.
bool PluginLibrary::load(const std::string& path, std::string& error) {
    path_ = path;
    if (!library_.open(path, error)) return false;
    if (void* p = library_.symbol("VSTPluginMain")) {
        entry_ = reinterpret_cast<EntryProc>(p);
        entryName_ = "VSTPluginMain";
    } else if (void* q = library_.symbol("main")) {
        entry_ = reinterpret_cast<EntryProc>(q);
        entryName_ = "main";
    } else {
        error = path + " exports neither VSTPluginMain nor main";
        library_.close();
        return false;
    }
    return true;
}

// tCreating is set only around the entry call, so callbacks from inside it reach this instance's
// answer before resvd1 links the record. On a null record or a wrong magic, the unique_ptr
// destroys an Instance whose effect_ is still null, so its destructor sends nothing to the unknown
// record.
std::unique_ptr<Instance> Instance::create(PluginLibrary& library, std::string& error) {
    std::unique_ptr<Instance> instance(new Instance);
    tCreating = instance.get();
    AEffect* effect = library.entry()(hostCallback);
    tCreating = nullptr;
    if (!effect) {
        error = std::string(library.entryName()) + " returned no record";
        return nullptr;
    }
    if (effect->magic != kEffectMagic) {
        error = std::string(library.entryName()) + " returned a record without the VST magic";
        return nullptr;  // not ours to close: we do not know what it is
    }
    instance->effect_ = effect;
    // Set before effOpen, so callbacks made while the plug-in opens already find this instance.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(instance.get());
    instance->dispatch(effOpen);
    return instance;
}

// Stops processing and powers down before effClose; suspend does nothing if the instance was never
// resumed.
Instance::~Instance() {
    if (!effect_) return;
    suspend();
    dispatch(effClose);
    effect_ = nullptr;
}

// Each opcode that may change a plug-in's buffers clears warm_, including effMainsChanged in
// either direction. The next process block then books its allocations as warmup rather than
// audio-thread allocations.
VstIntPtr Instance::dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case effOpen:
        case effSetSampleRate:
        case effSetBlockSize:
        case effMainsChanged:
        case effSetSpeakerArrangement:
        case effSetProcessPrecision:
        case effStartProcess:
            warm_ = false;  // the plug-in may size its buffers in the next block
            break;
        default: break;
    }
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The zeroed buffer and its forced last terminator keep strlen inside the 1024 bytes even if the
// plug-in fills them all. With limit 8, a 7-character answer is fine, while 8 characters set
// overrun, because the terminator needs the eighth byte.
std::string Instance::text(int32_t opcode, int32_t index, size_t limit, bool* overrun) {
    // Plug-ins often write more than the interface allows; a roomy buffer
    // keeps that from hurting us, and the length shows it.
    char buffer[1024] = {};
    dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[sizeof buffer - 1] = 0;
    size_t length = std::strlen(buffer);
    if (overrun) *overrun = length >= limit;
    return std::string(buffer, length);
}

// Parameter calls bypass dispatch, so they never clear warm_; they may arrive from threads other
// than the audio thread.
void Instance::setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
float Instance::getParameter(int32_t index) { return effect_->getParameter(effect_, index); }

// Stop processing, then power off; resume does the reverse. resumed_ keeps either pair from being
// sent twice through these methods.
void Instance::suspend() {
    if (!resumed_) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    resumed_ = false;
}

void Instance::resume() {
    if (resumed_) return;
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    resumed_ = true;
}

// sampleRate_ and maxBlockSize_ are stored before the dispatches, so callbacks made while the
// plug-in handles them already report the new values.
void Instance::configure(double sampleRate, int maxBlockSize) {
    suspend();
    sampleRate_ = sampleRate;
    maxBlockSize_ = maxBlockSize;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
    resume();
}

void Instance::process(ProcessMode mode, float* const* inputs, float* const* outputs, int frames) {
    // These fields are rewritten on every block, so changes made through timeInfo() to them do not
    // last; samplePos is carried over.
    timeInfo_.sampleRate = sampleRate_;
    timeInfo_.tempo = 120.0;
    // At 120 beats per minute, one second holds two quarter notes: samplePos 96000 at 48000 Hz
    // gives ppqPos 4.0.
    timeInfo_.ppqPos = timeInfo_.samplePos / sampleRate_ * (120.0 / 60.0);
    timeInfo_.timeSigNumerator = 4;
    timeInfo_.timeSigDenominator = 4;
    timeInfo_.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;

    // A negative frame count still reaches the plug-in as given, but the conversion loops and the
    // transport treat it as 0.
    const size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
    const int ins = numInputs(), outs = numOutputs();
    if (mode == ProcessMode::doubleReplacing) {
        // Sized before the watched call: the host's own allocations are not
        // the plug-in's.
        doubleIn_.resize(static_cast<size_t>(ins));
        doubleOut_.resize(static_cast<size_t>(outs));
        doubleInPtr_.resize(static_cast<size_t>(ins));
        doubleOutPtr_.resize(static_cast<size_t>(outs));
        for (int c = 0; c < ins; ++c) {
            auto& b = doubleIn_[static_cast<size_t>(c)];
            // The buffers only grow, so once the largest block has been seen, later blocks resize
            // nothing.
            if (b.size() < n) b.resize(n);
            for (size_t i = 0; i < n; ++i) b[i] = inputs[c][i];
            doubleInPtr_[static_cast<size_t>(c)] = b.data();
        }
        for (int c = 0; c < outs; ++c) {
            auto& b = doubleOut_[static_cast<size_t>(c)];
            if (b.size() < n) b.resize(n);
            // Only the first n doubles are zeroed and read back; the rest of a larger buffer keeps
            // older data.
            std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
            doubleOutPtr_[static_cast<size_t>(c)] = b.data();
        }
    }

    // Lives until process returns, so callbacks from inside the plug-in's process report the
    // realtime level.
    AudioThreadScope audio;
    // Allocations are counted as a difference over the watched call, so earlier allocations on
    // this thread do not count.
    const uint64_t before = threadWatchedAllocations();
    {
        ScopedAllocationWatch watch;
        switch (mode) {
            case ProcessMode::replacing:
                effect_->processReplacing(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs),
                                          frames);
                break;
            case ProcessMode::accumulating:
                effect_->process(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
                break;
            case ProcessMode::doubleReplacing:
                effect_->processDoubleReplacing(effect_, doubleInPtr_.data(), doubleOutPtr_.data(), frames);
                break;
        }
    }
    // The first block after a clearing opcode goes to warmupAllocations_. warm_ is then set, so
    // later blocks count as audio allocations until dispatch clears it again.
    const uint64_t made = threadWatchedAllocations() - before;
    (warm_ ? audioAllocations_ : warmupAllocations_) += made;
    warm_ = true;

    // Narrowing to the caller's floats happens after the watch ends, so it is not booked against
    // the plug-in.
    if (mode == ProcessMode::doubleReplacing) {
        for (int c = 0; c < outs; ++c) {
            for (size_t i = 0; i < n; ++i) outputs[c][i] = static_cast<float>(doubleOut_[static_cast<size_t>(c)][i]);
        }
    }
    // Advances by the clamped n, so the next block's ppqPos starts where this one ended.
    timeInfo_.samplePos += static_cast<double>(n);
}

}  // namespace vsthost
