#pragma once
// AUClient: the Audio Unit format client, the macOS counterpart of the VST
// client. It owns a Client and is that client's IHostCommand towards an Audio
// Unit host: parameter gestures and automation become AudioToolbox parameter
// events for the host's listeners.
//
// This library holds the host-command side and the teardown only: there is
// no Audio Unit entry point, no component dispatch, no property handling and
// no rendering, and the Windows plug-in never makes an AUClient. The
// constructor below sets up the state that the rest of an Audio Unit build
// works on (queue, per-channel buffers and pointer arrays) and attaches the
// client; everything else of the format is designed around it by that build.
//
// The parameter events go through AUEventListenerNotify as bound by the
// AudioToolbox loader; that loader must have bound it before the first
// gesture.

#include <cstdint>
#include <span>

#include "brevallo/carbon/audiounit.h"
#include "vexil/client/client.h"
#include "vexil/client/daw.h"
#include "vexil/core/alignedbuffer.h"
#include "vexil/core/lockedqueue.h"
#include "vexil/core/nogc.h"
#include "vexil/core/sync.h"

namespace vexil::au {

// What the host-facing threads send to the audio thread between render
// calls: a reset (sample rate, block size, channel counts) or one MIDI event
// of an Audio Unit host (offset, status and two data bytes; no detune).
struct AUAudioThreadMessage {
    enum class Type : int32_t { resetState = 0, midi = 1 };
    Type type = Type::resetState;
    int32_t maxFrames = 0;
    float sampleRate = 0.0f;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t midiOffsetFrames = 0;
    uint8_t midiData[4] = {};
};
static_assert(sizeof(AUAudioThreadMessage) == 28, "the Audio Unit client's message is 28 bytes");

class AUClient : public client::IHostCommand {
public:
    // Queue capacity, as the VST client's.
    static constexpr size_t kMessageQueueCapacity = 256;

    // Takes ownership of `client` and becomes its host command. Sizes one
    // scratch buffer and one slot of each pointer array per channel of the
    // client's widest configuration, for `maxFrames` (1024) frames.
    AUClient(brevallo::carbon::AudioUnit componentInstance, core::HeapPtr<client::Client> client,
             client::DAW daw);
    // Destroys the client first, then drops queued messages, then releases
    // the buffers and arrays.
    ~AUClient() override;
    AUClient(const AUClient&) = delete;
    AUClient& operator=(const AUClient&) = delete;

    // IHostCommand, main thread. The three parameter operations tell the
    // host's listeners with a parameter event for (instance, index, global
    // scope, element 0); automateParameter sends no value, the host reads it
    // back from the unit.
    void beginParameterGesture(int parameterIndex) override;
    void automateParameter(int parameterIndex, float normalized) override;
    void endParameterGesture(int parameterIndex) override;
    // False: an Audio Unit view is sized by its host; nothing is asked.
    bool requestEditorResize(int width, int height) override;
    client::DAW hostDAW() override;

    client::Client* plugin() const { return client_.get(); }
    brevallo::carbon::AudioUnit componentInstance() const { return componentInstance_; }
    float sampleRate() const { return sampleRate_; }
    int32_t maxFrames() const { return maxFrames_; }

private:
    friend struct AUClientTestAccess;

    void notifyParameterEvent(brevallo::carbon::AudioUnitEventType type, int parameterIndex);

    brevallo::carbon::AudioUnit componentInstance_;
    core::HeapPtr<client::Client> client_;
    float sampleRate_ = 44100.0f;
    int32_t maxFrames_ = 1024;
    client::DAW daw_;

    // Per channel: where input is pulled into and output rendered before it
    // reaches the host's buffers. Made with mallocArray; elements destroyed
    // by hand.
    std::span<core::AlignedBuffer<float>> inputScratchBuffers_;
    std::span<core::AlignedBuffer<float>> outputScratchBuffers_;

    // Per channel pointer and flag arrays of the render (plain mallocArray).
    std::span<const float*> inputPointers_;    // what processAudio reads
    std::span<float*> outputPointers_;         // what processAudio writes
    std::span<float*> hostInputPointers_;      // the host's input buffers
    std::span<float*> hostOutputPointers_;     // the host's output buffers
    std::span<bool> inputConnected_;
    std::span<bool> outputConnected_;
    std::span<bool> outputSilent_;             // rendered silence, flagged to the host

    // Declared in the reverse of their destruction order, which the teardown
    // relies on: silence, render lock, discard, queue, property lock.
    core::UncheckedMutex propertyMutex_;
    core::LockedQueue<AUAudioThreadMessage> messageQueue_{kMessageQueueCapacity};
    core::AlignedBuffer<float> discard_;  // sink for outputs the host did not connect
    core::UncheckedMutex renderMutex_;
    core::AlignedBuffer<float> silence_;  // zeros for inputs the host did not connect
};

}  // namespace vexil::au
