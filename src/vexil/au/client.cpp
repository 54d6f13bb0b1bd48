/*
 * Lets a Client talk back to an Audio Unit host and holds the per-channel state that an Audio Unit
 * build works on. The constructor sizes scratch buffers, pointer arrays and flags for the client's
 * widest channel counts at maxFrames_ frames. It also fills a zeroed silence buffer, makes a
 * discard sink, and registers this object as the client's host command. Parameter gestures and
 * automation from the client become global-scope parameter events for the host's listeners.
 * Teardown destroys the client before anything else, drains the message queue and releases each
 * array the constructor allocated.
 */
#include "vexil/au/client.h"

#include <cstddef>
#include <utility>

namespace vexil::au {

namespace {

using brevallo::carbon::AudioUnitEvent;
using brevallo::carbon::AudioUnitEventType;

// Gives each of the `channels` elements of a fresh mallocArray block a buffer of `frames` floats
// through assign; 2 channels at 1024 frames give two buffers of 1024 floats.
std::span<core::AlignedBuffer<float>> makeScratchBuffers(int channels, int32_t frames) {
    auto buffers = core::mallocArray<core::AlignedBuffer<float>>(static_cast<size_t>(channels));
    for (core::AlignedBuffer<float>& buffer : buffers) {
        core::AlignedBuffer<float> sized(static_cast<size_t>(frames));
        buffer.assign(sized);
    }
    return buffers;
}

// Pairs with makeScratchBuffers: each element's destructor is run explicitly before the block goes
// back through freeArray.
void destroyScratchBuffers(std::span<core::AlignedBuffer<float>> buffers) {
    for (core::AlignedBuffer<float>& buffer : buffers) buffer.~AlignedBuffer();
    core::freeArray(buffers);
}

}  // namespace

AUClient::AUClient(brevallo::carbon::AudioUnit componentInstance, core::HeapPtr<client::Client> client,
                   client::DAW daw)
    : componentInstance_(componentInstance), client_(std::move(client)), daw_(daw) {
    // These are the maxima over all of the client's configurations, computed in
    // Client::initialize, so any configuration the host picks fits these arrays.
    const int inputs = client_->maxInputChannels();
    const int outputs = client_->maxOutputChannels();
    const size_t in = static_cast<size_t>(inputs);
    const size_t out = static_cast<size_t>(outputs);
    // maxFrames_ already holds its in-class value of 1024 here, so each scratch buffer has 1024
    // frames.
    inputScratchBuffers_ = makeScratchBuffers(inputs, maxFrames_);
    outputScratchBuffers_ = makeScratchBuffers(outputs, maxFrames_);
    inputPointers_ = core::mallocArray<const float*>(in);
    outputPointers_ = core::mallocArray<float*>(out);
    hostInputPointers_ = core::mallocArray<float*>(in);
    hostOutputPointers_ = core::mallocArray<float*>(out);
    inputConnected_ = core::mallocArray<bool>(in);
    outputConnected_ = core::mallocArray<bool>(out);
    outputSilent_ = core::mallocArray<bool>(out);
    core::AlignedBuffer<float> zeros(static_cast<size_t>(maxFrames_));
    // Cleared element by element so that silence_ reads as zeros wherever it stands in for an
    // unconnected input; discard_ below is left as allocated.
    for (size_t i = 0; i < zeros.length(); ++i) zeros.at(i) = 0.0f;
    silence_.assign(zeros);
    core::AlignedBuffer<float> sink(static_cast<size_t>(maxFrames_));
    discard_.assign(sink);
    // Registered last: from here on, the client's parameters reach this object through
    // Parameter::hostCommand, and all the buffers already exist.
    client_->setHostCommand(this);
}

AUClient::~AUClient() {
    // The client first: its editor and parameters may still talk to us
    // while they go.
    client_.reset();
    // Messages still queued are dropped; the queue object itself goes with
    // the other members.
    AUAudioThreadMessage dropped;
    // tryPopFront returns false once the queue is empty, which ends the loop.
    while (messageQueue_.tryPopFront(dropped)) {
    }
    destroyScratchBuffers(inputScratchBuffers_);
    destroyScratchBuffers(outputScratchBuffers_);
    core::freeArray(inputPointers_);
    core::freeArray(outputPointers_);
    core::freeArray(hostInputPointers_);
    core::freeArray(hostOutputPointers_);
    core::freeArray(inputConnected_);
    core::freeArray(outputConnected_);
    core::freeArray(outputSilent_);
    // The members follow in declaration order reversed: silence, render
    // lock, discard, queue, property lock.
}

void AUClient::notifyParameterEvent(AudioUnitEventType type, int parameterIndex) {
    // Value-initialised, so the fields not set below are zero.
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.mParameter.mAudioUnit = componentInstance_;
    event.mArgument.mParameter.mParameterID = static_cast<brevallo::carbon::AudioUnitParameterID>(parameterIndex);
    event.mArgument.mParameter.mScope = brevallo::carbon::kAudioUnitScopeGlobal;
    event.mArgument.mParameter.mElement = 0;
    // Both sender arguments are null, so the notification is not tied to a sending listener or
    // object.
    brevallo::carbon::AUEventListenerNotify(nullptr, nullptr, &event);
}

void AUClient::beginParameterGesture(int parameterIndex) {
    notifyParameterEvent(brevallo::carbon::kAudioUnitEvent_BeginParameterChangeGesture, parameterIndex);
}

void AUClient::automateParameter(int parameterIndex, float) {
    notifyParameterEvent(brevallo::carbon::kAudioUnitEvent_ParameterValueChange, parameterIndex);
}

void AUClient::endParameterGesture(int parameterIndex) {
    notifyParameterEvent(brevallo::carbon::kAudioUnitEvent_EndParameterChangeGesture, parameterIndex);
}

bool AUClient::requestEditorResize(int, int) { return false; }

client::DAW AUClient::hostDAW() { return daw_; }

}  // namespace vexil::au
