// VSTClient construction and destruction, the processing configuration, the
// audio-thread messages and the record's callbacks.

#include "vexil/vst/client.h"

#include <cstring>

#include "vexil/client/params.h"
#include "vexil/client/preset.h"
#include "vexil/core/fpcontrol.h"
#include "vexil/core/nogc.h"

namespace vexil::vst {

IO chooseProcessingIO(std::span<const client::IOConfiguration> configurations, IO host, bool* found) {
    constexpr int64_t kNoChoice = -10000;
    int64_t bestScore = kNoChoice;
    IO choice = host;
    for (const client::IOConfiguration& c : configurations) {
        const int64_t inputScore =
            c.numInputs == host.inputs ? 2000 : int64_t{c.numInputs} - int64_t{host.inputs};
        const int64_t outputScore =
            c.numOutputs == host.outputs ? 1000 : int64_t{c.numOutputs} - int64_t{host.outputs};
        const int64_t score = inputScore + outputScore;
        if (score > bestScore) {
            bestScore = score;
            choice = {c.numInputs, c.numOutputs};
        }
    }
    if (found) *found = bestScore > kNoChoice;
    return choice;
}

AudioThreadMessage AudioThreadMessage::reset(int32_t maxFrames, float sampleRate, IO hostIO, IO processingIO) {
    AudioThreadMessage m;
    m.type = Type::resetState;
    m.maxFrames = maxFrames;
    m.sampleRate = sampleRate;
    m.hostIO = hostIO;
    m.processingIO = processingIO;
    return m;
}

AudioThreadMessage AudioThreadMessage::midi(const client::MidiMessage& message) {
    AudioThreadMessage m;
    m.type = Type::midi;
    m.midiMessage = message;
    return m;
}

namespace {

// The four identifier characters with the first in the most significant byte.
int32_t packedUniqueId(const client::Client& c) {
    const int32_t memoryOrder = c.pluginUniqueId();
    char chars[4];
    std::memcpy(chars, &memoryOrder, 4);
    return fourCharCode(chars[0], chars[1], chars[2], chars[3]);
}

template <class T>
void destroyBuffers(std::span<core::AlignedBuffer<T>> buffers) {
    for (auto& b : buffers) b.~AlignedBuffer();
    core::freeArray(buffers);
}

}  // namespace

VSTClient::VSTClient(client::Client* client, audioMasterCallback callback) : client_(client) {
    client::PresetBank* bank = client->presetBank();

    effect_.magic = kEffectMagic;
    effect_.dispatcher = vstDispatcher;
    effect_.process = vstProcess;
    effect_.setParameter = vstSetParameter;
    effect_.getParameter = vstGetParameter;
    effect_.numPrograms = bank ? bank->numPresets() : 0;
    effect_.numParams = static_cast<int32_t>(client->parameters().size());
    effect_.numInputs = client->maxInputChannels();
    effect_.numOutputs = client->maxOutputChannels();
    // No program chunks and no synthesizer flag, also for instruments: the
    // host keeps the state as parameter values.
    effect_.flags = (client->hasEditor() ? effFlagsHasEditor : 0) | effFlagsCanReplacing |
                    effFlagsCanDoubleReplacing;
    effect_.initialDelay = client->latencyInSamples();
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.user = this;
    effect_.uniqueID = packedUniqueId(*client);
    effect_.version = client->pluginVersion().vstVersionNumber();
    effect_.processReplacing = vstProcessReplacing;
    effect_.processDoubleReplacing = vstProcessDoubleReplacing;

    numParams_ = effect_.numParams;
    maxInputs_ = client->maxInputChannels();
    maxOutputs_ = client->maxOutputChannels();
    sampleRate_ = 44100.0f;
    maxFrames_ = 128;
    const int framesInProcess = client->maxFramesInProcess();
    maxFramesInProcess_ = framesInProcess > 0 ? framesInProcess : 0;
    samplesProcessed_ = 0;

    // Empty until the first reset gives them their length.
    inputScratch_ = core::mallocArray<core::AlignedBuffer<float>>(static_cast<size_t>(maxInputs_));
    outputScratch_ = core::mallocArray<core::AlignedBuffer<float>>(static_cast<size_t>(maxOutputs_));
    inputPointers_ = core::mallocArray<const float*>(static_cast<size_t>(maxInputs_));
    outputPointers_ = core::mallocArray<float*>(static_cast<size_t>(maxOutputs_));

    hostIO_ = {maxInputs_, maxOutputs_};
    processingIO_ = chooseProcessingIO(client->ioConfigurations(), hostIO_);
    // So that the first process call applies a reset even if the host never
    // sends a sample rate or block size.
    pushResetMessage();

    host_ = core::createWithMalloc<VSTHostFromClientPOV>(&effect_, callback);
    client->setHostCommand(host_);
    if (client->isInstrument()) host_->requestMidi();
}

VSTClient::~VSTClient() {
    // The client first: it waits until the audio thread has let go of the
    // editor.
    core::deleteWithFree(client_);
    client_ = nullptr;
    destroyBuffers(inputScratch_);
    destroyBuffers(outputScratch_);
    core::freeArray(inputPointers_);
    core::freeArray(outputPointers_);
    core::deleteWithFree(host_);
    host_ = nullptr;
    // The zero buffer, the queue (dropping any pending message) and the
    // mutexes go with the members.
}

VSTClient* VSTClient::fromEffect(AEffect* effect) {
    if (!effect || effect->magic != kEffectMagic) return nullptr;
    return static_cast<VSTClient*>(effect->user);
}

AEffect* createVSTClient(client::Client* client, audioMasterCallback callback) {
    return core::createWithMalloc<VSTClient>(client, callback)->effect();
}

// ---------------------------------------------------------------------------
// Messages

bool VSTClient::reserveQueuePlace() {
    int32_t n = queuedMessages_.load(std::memory_order_relaxed);
    do {
        if (n >= static_cast<int32_t>(kQueueCapacity)) return false;
    } while (!queuedMessages_.compare_exchange_weak(n, n + 1, std::memory_order_acquire,
                                                    std::memory_order_relaxed));
    return true;
}

void VSTClient::pushResetMessage() {
    core::ScopedLock hold(resetLock_);
    const AudioThreadMessage m = AudioThreadMessage::reset(maxFrames_, sampleRate_, hostIO_, processingIO_);
    // Once a reset waits aside, later ones join it there: queueing them would
    // let an older state be applied after a newer one.
    if (!resetAsidePending_.load(std::memory_order_relaxed) && reserveQueuePlace()) {
        messages_.pushBack(m);  // has its place: never waits
        return;
    }
    resetAside_ = m;
    resetAsidePending_.store(true, std::memory_order_release);
}

void VSTClient::pushMidiMessage(const client::MidiMessage& message) {
    // A MIDI message behind a reset kept aside would be applied before it.
    if (resetAsidePending_.load(std::memory_order_acquire) || !reserveQueuePlace()) {
        droppedMidi_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    messages_.pushBack(AudioThreadMessage::midi(message));
}

void VSTClient::drainMessages() {
    AudioThreadMessage m;
    while (messages_.tryPopFront(m)) {
        queuedMessages_.fetch_sub(1, std::memory_order_release);
        applyMessage(m);
    }
    if (resetAsidePending_.load(std::memory_order_acquire) && resetLock_.tryLock()) {
        // Every queued reset is older than this one, so it comes last. When
        // a host thread holds the lock, the next block applies it.
        const bool pending = resetAsidePending_.load(std::memory_order_relaxed);
        m = resetAside_;
        resetAsidePending_.store(false, std::memory_order_relaxed);
        resetLock_.unlock();
        if (pending) applyMessage(m);
    }
}

namespace {
IO clampIO(IO io, int32_t maxInputs, int32_t maxOutputs) {
    auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    return {clamp(io.inputs, maxInputs), clamp(io.outputs, maxOutputs)};
}
}  // namespace

void VSTClient::applyMessage(const AudioThreadMessage& m) {
    if (m.type == AudioThreadMessage::Type::midi) {
        client_->processMidiMessage(m.midiMessage);
        return;
    }
    // Bounded, so that no block size costs more than kMaxBufferFrames per
    // buffer, here or in the client; longer blocks run in passes.
    const int32_t maxFrames =
        m.maxFrames <= 0 ? 0 : (m.maxFrames < kMaxBufferFrames ? m.maxFrames : kMaxBufferFrames);
    const size_t length = static_cast<size_t>(maxFrames);
    for (auto& b : inputScratch_) b.resize(length);
    for (auto& b : outputScratch_) b.resize(length);
    zeroBuffer_.resize(length);
    zeroBuffer_.fill(0.0f);
    appliedMaxFrames_ = maxFrames;
    // The host never has more channel buffers than the record announces, and
    // the pointer arrays hold no more than the client's largest counts.
    appliedHostIO_ = clampIO(m.hostIO, maxInputs_, maxOutputs_);
    appliedProcessingIO_ = clampIO(m.processingIO, maxInputs_, maxOutputs_);
    const int32_t framesForClient =
        maxFramesInProcess_ == 0 ? maxFrames : (maxFrames < maxFramesInProcess_ ? maxFrames : maxFramesInProcess_);
    client_->reset(static_cast<double>(m.sampleRate), framesForClient, appliedProcessingIO_.inputs,
                   appliedProcessingIO_.outputs);
}

// ---------------------------------------------------------------------------
// Parameters

void VSTClient::setParameter(int32_t index, float normalized) {
    if (index >= 0 && index < numParams_) client_->setParameterNormalized(index, normalized);
}

float VSTClient::getParameter(int32_t index) {
    if (index < 0 || index >= numParams_) return 0.0f;
    return static_cast<float>(client_->parameterAt(index)->normalizedForHost());
}

// ---------------------------------------------------------------------------
// The record's callbacks

VstIntPtr VEXIL_VST_CALL vstDispatcher(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                       void* ptr, float opt) noexcept {
    const uint32_t op = static_cast<uint32_t>(opcode);
    if (op >= 64 || ((kIgnoredOpcodeMask >> op) & 1u)) return 0;
    VSTClient* self = VSTClient::fromEffect(effect);
    if (!self) return 0;
    core::HostCallGuard guard;
    const VstIntPtr result = self->dispatch(opcode, index, value, ptr, opt);
    if (opcode == effClose) core::deleteWithFree(self);
    return result;
}

void VEXIL_VST_CALL vstProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames) noexcept {
    core::FloatModeGuard guard;
    if (VSTClient* self = VSTClient::fromEffect(effect)) self->processAccumulating(inputs, outputs, frames);
}

void VEXIL_VST_CALL vstProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                        int32_t frames) noexcept {
    core::FloatModeGuard guard;
    if (VSTClient* self = VSTClient::fromEffect(effect)) self->processReplacing(inputs, outputs, frames);
}

void VEXIL_VST_CALL vstProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs,
                                              int32_t frames) noexcept {
    core::FloatModeGuard guard;
    if (VSTClient* self = VSTClient::fromEffect(effect)) self->processDoubleReplacing(inputs, outputs, frames);
}

void VEXIL_VST_CALL vstSetParameter(AEffect* effect, int32_t index, float normalized) noexcept {
    core::FloatModeGuard guard;
    if (VSTClient* self = VSTClient::fromEffect(effect)) self->setParameter(index, normalized);
}

float VEXIL_VST_CALL vstGetParameter(AEffect* effect, int32_t index) noexcept {
    core::FloatModeGuard guard;
    VSTClient* self = VSTClient::fromEffect(effect);
    return self ? self->getParameter(index) : 0.0f;
}

}  // namespace vexil::vst
