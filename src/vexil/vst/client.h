#pragma once
// The VST 2.4 adapter: puts a Client behind the AEffect record that a VST 2.4
// host drives.
//
// Lifecycle: the host calls the library's entry point (vstEntry<Product>,
// exported as VSTPluginMain and main by the plug-in binary) with its
// callback. That makes the product's client (createClient) and a VSTClient,
// which fills the record, queues a first reset for the audio thread and gives
// the client its IHostCommand (VSTHostFromClientPOV). The host then calls the
// record's dispatcher, process and parameter callbacks; effClose destroys the
// VSTClient, its client and everything they own.
//
// Threads:
// - the dispatcher runs on the host's main thread as a rule; effProcessEvents
//   may come on the audio thread;
// - the process callbacks run on the host's audio thread: they never wait and
//   allocate only when a queued reset grows the scratch buffers;
// - the parameter callbacks may come on any thread.
// What the audio thread must see (sample rate, block size, channel counts,
// MIDI) travels as an AudioThreadMessage through a queue of 256 messages and
// is applied at the start of the next process call.
//
// A full queue never blocks the caller. A reset that finds it full is kept
// aside (later ones replace it: only the newest state matters) and applied
// after the queued messages; a MIDI message that finds it full, or that comes
// while such a reset waits, is dropped.
//
// Every entry point from the host checks what the host hands over: null
// records, channel arrays and text pointers, indices outside their ranges,
// sample rates that are no positive number, blocks longer than the announced
// block size. None of them lets a C++
// exception out (they are noexcept).

#include <atomic>
#include <cstdint>
#include <limits>
#include <span>

#include "vexil/client/client.h"
#include "vexil/client/midi.h"
#include "vexil/core/alignedbuffer.h"
#include "vexil/core/lockedqueue.h"
#include "vexil/core/runtime.h"
#include "vexil/core/sync.h"
#include "vexil/vst/aeffect.h"

namespace vexil::vst {

// A pair of channel counts: the host's, or the configuration chosen for
// processing.
struct IO {
    int32_t inputs = 0;
    int32_t outputs = 0;

    friend bool operator==(const IO&, const IO&) = default;
};

// The configuration the client processes with when the host has `host`
// channels: each configuration (ci, co) scores 2000 for ci = hi (else
// ci - hi) plus 1000 for co = ho (else co - ho); the highest score wins and
// the earlier configuration wins a tie. When no configuration scores above
// -10000 (or there are none) the host's counts come back unchanged and
// `found`, when given, is set false; otherwise it is set true. Scores are
// computed in 64 bits, so no channel count a host sends can overflow them.
IO chooseProcessingIO(std::span<const client::IOConfiguration> configurations, IO host,
                      bool* found = nullptr);

// What the host-facing threads send to the audio thread.
struct AudioThreadMessage {
    enum class Type : int32_t { resetState = 0, midi = 1 };

    Type type = Type::resetState;
    int32_t maxFrames = 0;                                          // reset: the host's largest block
    float sampleRate = std::numeric_limits<float>::quiet_NaN();     // reset: the sample rate
    IO hostIO;                                                      // reset: the host's channel counts
    IO processingIO;                                                // reset: the chosen configuration
    client::MidiMessage midiMessage;                                // midi: the message

    static AudioThreadMessage reset(int32_t maxFrames, float sampleRate, IO hostIO, IO processingIO);
    static AudioThreadMessage midi(const client::MidiMessage& message);
};
static_assert(sizeof(AudioThreadMessage) == 40);

// The capability texts that VSTHostFromClientPOV::hostCanDo asks about.
enum class HostCapability : int32_t {
    sendVstEvents = 0,
    sendVstMidiEvent,
    sendVstTimeInfo,
    receiveVstEvents,
    receiveVstMidiEvent,
    reportConnectionChanges,
    acceptIOChanges,
    sizeWindow,
    offline,
    openFileSelector,
    closeFileSelector,
    startStopProcess,
    shellCategory,
    sendVstMidiEventFlagIsRealtime,
    supplyIdle,
};
inline constexpr int kHostCapabilityCount = 15;
// The text of a capability; null for a value outside the enumeration.
const char* hostCapabilityText(HostCapability capability);

// Everything the plug-in asks of its host, through the host's callback. Each
// call holds a FloatModeGuard for exactly the duration of the host call. A
// host that answers unexpectedly (or not at all) is met with the defaults
// below.
class VSTHostFromClientPOV : public client::IHostCommand {
public:
    // `effect` is passed as the first argument of every host call; a null
    // callback answers every call with 0.
    VSTHostFromClientPOV(AEffect* effect, audioMasterCallback callback);
    ~VSTHostFromClientPOV() override = default;

    // audioMasterWantMidi; the answer is ignored.
    virtual void requestMidi();
    // audioMasterSizeWindow; true when the host answers anything but 0.
    bool requestEditorResize(int width, int height) override;
    // audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit; the
    // answers are ignored. Main thread (the editor's gestures).
    void beginParameterGesture(int index) override;
    void automateParameter(int index, float normalized) override;
    void endParameterGesture(int index) override;
    // The host program, from its product text.
    client::DAW hostDAW() override;
    // The host's texts, or "unknown" when it does not answer 1. Main thread:
    // the texts live in this object until the next call.
    virtual const char* hostVendorString();
    virtual const char* hostProductString();
    // The host's transport (audio thread, once per process call): tempo
    // 120, not playing and `fallbackPosition` unless the host gives a time
    // record with a positive sample rate.
    virtual client::TransportInfo queryTransport(int64_t fallbackPosition);
    // True when the host answers exactly 1.
    virtual bool hostCanDo(HostCapability capability);

private:
    VstIntPtr call(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);

    AEffect* effect_;
    audioMasterCallback callback_;
    char vendor_[65] = {};
    char product_[96] = {};
};

// One plug-in instance as the host sees it: the AEffect record and
// everything between it and the client.
class VSTClient {
public:
    // Takes ownership of `client` (made by createClient).
    VSTClient(client::Client* client, audioMasterCallback callback);
    // Destroys the client first, then the buffers, the host object and the
    // queue (pending messages are dropped).
    ~VSTClient();
    VSTClient(const VSTClient&) = delete;
    VSTClient& operator=(const VSTClient&) = delete;

    static constexpr size_t kQueueCapacity = 256;
    // The most frames the adapter's buffers hold, and so the most a reset
    // gives the client, whatever block size the host announces; longer host
    // blocks run in passes of at most this many frames. Large enough for the
    // block sizes hosts offer (up to 8192), small enough that a block size
    // of 2^31 - 1 costs no more memory than that.
    static constexpr int32_t kMaxBufferFrames = 8192;

    AEffect* effect() { return &effect_; }
    // The VSTClient behind a record, or null for a null record or one that
    // is not ours.
    static VSTClient* fromEffect(AEffect* effect);

    client::Client* client() const { return client_; }
    VSTHostFromClientPOV* host() const { return host_; }

    // The dispatcher's body for the opcodes that pass vstDispatcher's filter.
    VstIntPtr dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);

    // The process callbacks' bodies (audio thread). `frames` below 0 counts
    // as 0; null channel arrays or channels count as missing.
    void processReplacing(float* const* inputs, float* const* outputs, int32_t frames);
    void processAccumulating(float* const* inputs, float* const* outputs, int32_t frames);
    void processDoubleReplacing(double* const* inputs, double* const* outputs, int32_t frames);

    // The parameter callbacks' bodies; indices outside [0, numParams) are
    // ignored (set) or answered with 0 (get).
    void setParameter(int32_t index, float normalized);
    float getParameter(int32_t index);

    // For tests: what the host-facing threads and the audio thread hold.
    IO hostIO() const { return hostIO_; }
    IO processingIO() const { return processingIO_; }
    int64_t samplesProcessed() const { return samplesProcessed_; }
    uint64_t droppedMidiMessages() const { return droppedMidi_.load(std::memory_order_relaxed); }

private:
    // Queues a reset with the current sample rate, block size and channel
    // counts. Host-facing threads; never waits for the audio thread.
    void pushResetMessage();
    // Queues a MIDI message, or drops it when the queue has no room.
    void pushMidiMessage(const client::MidiMessage& message);
    // Takes one of the queue's places; false when all are taken.
    bool reserveQueuePlace();

    // Audio thread: applies every queued message, then a reset kept aside.
    void drainMessages();
    void applyMessage(const AudioThreadMessage& message);
    // Calls processAudio over `frames`, in sub-blocks of at most
    // maxFramesInProcess, from the pointers already in the pointer arrays.
    void processInSubBlocks(int frames, client::TransportInfo transport);
    // How many frames one pass can take: the scratch buffers' length.
    int passFrames(int remaining) const;

    VstIntPtr dispatchEditor(int32_t opcode, void* ptr);
    VstIntPtr processEvents(const VstEvents* events);
    VstIntPtr pinProperties(VstPinProperties* pin, int32_t index, int32_t count, const char* prefix);
    // True when the arrangement is taken; a refused one changes nothing.
    bool setSpeakerArrangement(const VstSpeakerArrangement* in, const VstSpeakerArrangement* out);

    AEffect effect_{};
    VSTHostFromClientPOV* host_ = nullptr;  // owned
    client::Client* client_ = nullptr;      // owned
    // Host-facing state, written under resetLock_.
    float sampleRate_ = 44100.0f;
    int32_t maxFrames_ = 128;
    int32_t maxFramesInProcess_ = 0;
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t numParams_ = 0;
    IO hostIO_;
    IO processingIO_;
    // Audio-thread state, set when a reset is applied.
    IO appliedHostIO_;
    IO appliedProcessingIO_;
    int32_t appliedMaxFrames_ = 0;
    int64_t samplesProcessed_ = 0;
    ERect editorRect_{};
    std::span<core::AlignedBuffer<float>> inputScratch_;
    std::span<core::AlignedBuffer<float>> outputScratch_;
    core::AlignedBuffer<float> zeroBuffer_;
    std::span<const float*> inputPointers_;
    std::span<float*> outputPointers_;

    core::UncheckedMutex editorMutex_;
    core::LockedQueue<AudioThreadMessage> messages_{kQueueCapacity};
    // Places of the queue taken by pushers and not yet given back by the
    // audio thread; a push goes ahead only with a place, so it never waits.
    std::atomic<int32_t> queuedMessages_{0};
    // Serialises the host-facing state and the reset kept aside. The audio
    // thread only ever tries it.
    core::UncheckedMutex resetLock_;
    AudioThreadMessage resetAside_;
    std::atomic<bool> resetAsidePending_{false};
    std::atomic<uint64_t> droppedMidi_{0};
};

// The record's callbacks. Each finds its VSTClient through AEffect::user and
// does nothing (answers 0) for a record that is not one of ours.
VstIntPtr VEXIL_VST_CALL vstDispatcher(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                       void* ptr, float opt) noexcept;
void VEXIL_VST_CALL vstProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames) noexcept;
void VEXIL_VST_CALL vstProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                        int32_t frames) noexcept;
void VEXIL_VST_CALL vstProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                              int32_t frames) noexcept;
void VEXIL_VST_CALL vstSetParameter(AEffect* effect, int32_t index, float normalized) noexcept;
float VEXIL_VST_CALL vstGetParameter(AEffect* effect, int32_t index) noexcept;

// The opcodes below 64 that the dispatcher answers with 0 without looking at
// the plug-in, one bit per opcode.
inline constexpr uint64_t kIgnoredOpcodeMask = 0xFBF65BF1C03F0201ull;

// Wraps a client made by createClient into a new VSTClient and returns its
// record. Runs under the caller's HostCallGuard.
AEffect* createVSTClient(client::Client* client, audioMasterCallback callback);

// The entry point's body for the product `Product`: null for a null callback;
// otherwise, under a HostCallGuard, the product's client and its VSTClient
// are created and the record's address is returned.
template <class Product>
AEffect* vstEntry(audioMasterCallback callback) noexcept {
    if (!callback) return nullptr;
    core::HostCallGuard guard;
    return createVSTClient(client::createClient<Product>().release(), callback);
}

}  // namespace vexil::vst
