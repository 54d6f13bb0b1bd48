/*
 * Runs the client's lifecycle and hands the editor between threads. initialize calls the product's
 * builders and gives each parameter a back-pointer to the client. It then moves the presets into a
 * bank and records the widest input and output counts; the destructor undoes this after claiming
 * the editor. The editor is made on demand on the main thread and published through editorFree_,
 * which the audio thread takes and returns with tryAcquireEditor and releaseEditor. The destructor
 * spins on the same flag, so it never destroys an editor that the audio thread is using.
 */
#include "vexil/client/client.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "vexil/client/params.h"
#include "vexil/client/preset.h"

namespace vexil::client {

Client::Client(ClientKey) {}

void Client::initialize() {
    info_ = makePluginInfo();
    ioConfigurations_ = buildIOConfigurations();
    parameters_ = buildParameters();
    // The back-pointer lets each parameter reach the host command through the client.
    for (Parameter* p : parameters_) p->setClient(this);

    // The bank takes the presets; the array that carried them is ours to free.
    std::span<Preset*> presets = buildPresets();
    presetBank_ = core::createWithMalloc<PresetBank>(this, presets);
    core::freeArray(presets);

    maxInputs_ = 0;
    maxOutputs_ = 0;
    // The maxima are taken per direction and can come from different configurations: (1,2), (2,1)
    // and (0,2) give 2 inputs and 2 outputs. An empty list leaves both at 0.
    for (const IOConfiguration& c : ioConfigurations_) {
        if (c.numInputs > maxInputs_) maxInputs_ = c.numInputs;
        if (c.numOutputs > maxOutputs_) maxOutputs_ = c.numOutputs;
    }
}

Client::~Client() {
    if (editor_) {
        // The audio thread may hold the editor for the rest of its callback:
        // take it for good before destroying it.
        bool expected = true;
        // A failed exchange writes the current value into expected, so expected is reset before
        // each retry; the weak form may fail spuriously, which only costs another round.
        while (!editorFree_.compare_exchange_weak(expected, false, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
            expected = true;
            std::this_thread::yield();
        }
        core::deleteWithFree(editor_);
    }
    core::deleteWithFree(presetBank_);
    for (Parameter* p : parameters_) core::deleteWithFree(p);
    core::freeArray(parameters_);
    core::freeArray(ioConfigurations_);
}

void Client::setParameterNormalized(int index, float normalized) {
    parameterAt(index)->setNormalizedFromHost(static_cast<double>(normalized));
}

int Client::latencyInSamples() { return 0; }

void Client::processMidiMessage(const MidiMessage&) {}

int32_t Client::pluginUniqueId() const {
    int32_t id;
    // The bytes are copied in array order, so the resulting number depends on the machine's byte
    // order; memcpy avoids reading the char array through an int32_t.
    std::memcpy(&id, info_.pluginUniqueId.data(), sizeof id);
    return id;
}

void Client::fullName(char* buffer, int size) const {
    if (!buffer || size <= 0) return;
    // With size 4, vendor "Ab" and plugin "Cd", the buffer gets "Ab " and a terminator.
    std::snprintf(buffer, static_cast<size_t>(size), "%.*s %.*s", static_cast<int>(info_.vendorName.size()),
                  info_.vendorName.data(), static_cast<int>(info_.pluginName.size()), info_.pluginName.data());
}

void Client::ensureEditor() {
    if (editor_) return;
    // If createGraphics returns null, editor_ stays null and the next call tries again.
    editor_ = createGraphics();
    // Publishes the editor to tryAcquireEditor. Without an editor there is
    // nothing to acquire, and the flag stays false.
    if (editor_) editorFree_.store(true, std::memory_order_release);
}

void* Client::openEditor(void* parentWindow, void* controlInfo, WindowBackend backend) {
    // Unlike editorSize, this does not check hasEditor first; createGraphics alone decides whether
    // an editor exists.
    ensureEditor();
    if (!editor_) return nullptr;
    // With no host command set yet, the editor is told DAW::unknown.
    DAW daw = hostCommand_ ? hostCommand_->hostDAW() : DAW::unknown;
    return editor_->openUI(parentWindow, controlInfo, daw, backend);
}

bool Client::editorSize(int* width, int* height) {
    if (!editor_) {
        if (!info_.hasEditor) return false;
        ensureEditor();
        if (!editor_) return false;
    }
    editor_->getGUISize(width, height);
    return true;
}

void Client::closeEditor() {
    if (editor_) editor_->closeUI();
}

IGraphics* Client::tryAcquireEditor() {
    bool expected = true;
    // The strong form cannot fail spuriously, so one attempt returns null only when another thread
    // holds the editor or no editor exists.
    if (editorFree_.compare_exchange_strong(expected, false, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        return editor_;
    }
    return nullptr;
}

void Client::releaseEditor() { editorFree_.store(true, std::memory_order_release); }

Preset* Client::makeDefaultPreset() const {
    std::span<float> values = core::mallocArray<float>(parameters_.size());
    for (size_t i = 0; i < parameters_.size(); ++i) {
        values[i] = static_cast<float>(parameters_[i]->defaultNormalizedValue());
    }
    Preset* preset = core::createWithMalloc<Preset>("Default", values);
    core::freeArray(values);
    return preset;
}

float Client::floatParameterValue(int index) const {
    return static_cast<float>(static_cast<const FloatParameter*>(parameterAt(index))->valueAtomic());
}

}  // namespace vexil::client
