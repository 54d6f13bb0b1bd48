#pragma once
// The format-independent plug-in.
//
// A product derives from Client and describes itself by overriding its
// virtual operations: plug-in information, channel configurations,
// parameters, factory presets, editor and audio processing. A format adapter
// creates the product's client with createClient, hands it an IHostCommand
// through which the client talks back to the host, and drives it.
//
// Lifecycle contract:
// - createClient<Product>(args...) is the only way to make a client: it
//   constructs the product, then runs the client's initialisation, which
//   calls the product's makePluginInfo, buildIOConfigurations,
//   buildParameters and buildPresets in that order. (Virtual calls cannot
//   reach the product from inside the base constructor, so the product's
//   constructor runs first and may prepare what its builders read.) A
//   product constructor takes a ClientKey, which only createClient can make,
//   and passes it to Client.
// - The editor is created lazily, on the first editorSize (with hasEditor
//   true) or openEditor, and lives until the client is destroyed.
// - Destroying the client (deleteWithFree, or the HeapPtr going away) waits
//   until the audio thread has released the editor, then destroys the
//   editor, the preset bank and the parameters.
//
// Threads: the host's main thread drives the editor and the description;
// the audio thread calls reset, processMidiMessage and processAudio, and
// reaches the editor only through tryAcquireEditor / releaseEditor, which
// never wait.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vexil/client/daw.h"
#include "vexil/client/graphics.h"
#include "vexil/client/midi.h"
#include "vexil/core/nogc.h"

namespace vexil::client {

class Parameter;
class Preset;
class PresetBank;

struct PluginVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;

    // 1000 major + 100 minor + 10 patch: the terms are added, so 2.10.3
    // gives 3030.
    int32_t vstVersionNumber() const { return 1000 * major + 100 * minor + 10 * patch; }
};

// Four characters of an identifier, without terminator.
using FourChars = std::array<char, 4>;

// The four characters of a four-letter literal: fourChars("Qnby").
constexpr FourChars fourChars(const char (&text)[5]) { return {text[0], text[1], text[2], text[3]}; }

// What a product says about itself (Client::makePluginInfo). The texts are
// not copied: they live as long as the program.
struct PluginInfo {
    std::string_view vendorName = "Fablo Audio";
    FourChars vendorUniqueId = fourChars("Fblo");
    std::string_view pluginName = "Crumblizer";
    FourChars pluginUniqueId = fourChars("FaCr");
    PluginVersion version;
    bool hasEditor = false;
    bool isInstrument = false;  // takes MIDI and is reported as a synthesizer
};

// One supported pair of channel counts.
struct IOConfiguration {
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
};

// Given with every audio block.
struct TransportInfo {
    double tempo = 120.0;         // beats per minute
    int64_t samplePosition = 0;   // frames since the host's transport origin
    bool playing = false;
};

// What the plug-in asks of its host. Implemented by the format adapters.
class IHostCommand {
public:
    virtual ~IHostCommand() = default;
    // The user starts changing a parameter.
    virtual void beginParameterGesture(int parameterIndex) = 0;
    // The editor changed a parameter's value.
    virtual void automateParameter(int parameterIndex, float normalized) = 0;
    // The user stops changing a parameter.
    virtual void endParameterGesture(int parameterIndex) = 0;
    // True when the host agreed to resize the editor window.
    virtual bool requestEditorResize(int width, int height) = 0;
    // Which host program runs the plug-in.
    virtual DAW hostDAW() = 0;
};

class Client;

template <class T, class... Args>
core::HeapPtr<T> createClient(Args&&... args);

// Proof that a client is being made by createClient. Only createClient can
// make one; a product's constructor takes it and passes it to Client.
class ClientKey {
private:
    ClientKey() = default;
    template <class T, class... Args>
    friend core::HeapPtr<T> createClient(Args&&... args);
};

class Client {
public:
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Virtual operations, in slot order.

    // Host side: Parameter::setNormalizedFromHost of the parameter at `index`,
    // the value widened to double. No range check: the caller checks.
    virtual void setParameterNormalized(int index, float normalized);

protected:
    // Makes the editor object (main thread, once); null means no editor.
    virtual IGraphics* createGraphics() = 0;

public:
    // Prepares processing (audio thread). maxFrames is the largest block
    // processAudio will get; the channel counts are the chosen configuration.
    virtual void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) = 0;
    // Reported to the host as the initial delay. Base: 0.
    virtual int latencyInSamples();
    // The largest block the client accepts per processAudio call; 0 is no limit.
    virtual int maxFramesInProcess() = 0;
    // One MIDI message, on the audio thread before the next block. Base: nothing.
    virtual void processMidiMessage(const MidiMessage& message);
    // Renders one block (audio thread): reads `frames` samples from each
    // input pointer and writes `frames` samples to each output pointer.
    // Allocates nothing and takes no lock that can wait.
    virtual void processAudio(std::span<const float* const> inputs, std::span<float* const> outputs,
                              int frames, const TransportInfo& transport) = 0;

protected:
    // The builders, called once by the initialisation. Each returns a new
    // array from the C heap (mallocArray, or AlignedBuffer::takeStorage of an
    // alignment-1 buffer).
    // The parameters in index order, each made with createWithMalloc; the
    // client owns the array and the parameters.
    virtual std::span<Parameter*> buildParameters() = 0;
    // The factory presets, each made with createWithMalloc. The bank takes
    // the presets; the client frees the array after building the bank.
    virtual std::span<Preset*> buildPresets() = 0;
    virtual PluginInfo makePluginInfo() = 0;
    // In order of preference (earlier wins ties); the client owns the array.
    virtual std::span<IOConfiguration> buildIOConfigurations() = 0;

public:
    // Non-virtual operations.

    int maxInputChannels() const { return maxInputs_; }
    int maxOutputChannels() const { return maxOutputs_; }
    std::span<Parameter* const> parameters() const { return parameters_; }
    // No range check.
    Parameter* parameterAt(int index) const { return parameters_[static_cast<size_t>(index)]; }
    std::span<const IOConfiguration> ioConfigurations() const { return ioConfigurations_; }
    PresetBank* presetBank() const { return presetBank_; }

    // The host interface; set by the format adapter, not owned.
    void setHostCommand(IHostCommand* hostCommand) { hostCommand_ = hostCommand; }
    IHostCommand* hostCommand() const { return hostCommand_; }

    bool hasEditor() const { return info_.hasEditor; }
    bool isInstrument() const { return info_.isInstrument; }
    std::string_view vendorName() const { return info_.vendorName; }
    std::string_view pluginName() const { return info_.pluginName; }
    // The four identifier characters read as one 32-bit value in memory order.
    int32_t pluginUniqueId() const;
    PluginVersion pluginVersion() const { return info_.version; }

    // "vendor plugin" cut to size - 1 characters and zero-terminated;
    // nothing is written when size is 0 or less.
    void fullName(char* buffer, int size) const;

    // Main thread (the VST adapter holds its editor mutex). Creates the
    // editor when there is none; asks the host for its DAW on every opening.
    // Null when there is no editor.
    void* openEditor(void* parentWindow, void* controlInfo, WindowBackend backend);
    // False, creating nothing, when the plug-in has no editor.
    bool editorSize(int* width, int* height);
    // Closes the editor window; the editor object stays. No editor: nothing.
    void closeEditor();

    // Audio thread, never waits: the editor when no other thread holds it
    // (then releaseEditor must follow before the callback returns), else null.
    IGraphics* tryAcquireEditor();
    void releaseEditor();

    // A new preset (createWithMalloc) named "Default" holding every
    // parameter's default normalized value, in index order.
    Preset* makeDefaultPreset() const;

    // The plain value of the parameter at `index`, which the caller knows to
    // be a FloatParameter, read lock-free and narrowed to float. The audio
    // thread's way to read a parameter. No range check.
    float floatParameterValue(int index) const;

protected:
    explicit Client(ClientKey key);

private:
    template <class T, class... Args>
    friend core::HeapPtr<T> createClient(Args&&... args);

    // Runs the builders; called by createClient right after construction.
    void initialize();
    // Makes the editor when there is none yet.
    void ensureEditor();

    IGraphics* editor_ = nullptr;           // owned; set once, main thread
    std::atomic<bool> editorFree_{false};   // true while the editor exists and no thread holds it
    IHostCommand* hostCommand_ = nullptr;   // not owned
    PluginInfo info_;
    std::span<Parameter*> parameters_;      // owned, with the parameters
    PresetBank* presetBank_ = nullptr;      // owned
    std::span<IOConfiguration> ioConfigurations_;  // owned
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
};

// Makes a client: constructs T (a Client subclass) on the C heap with
// (ClientKey, args...), then runs the client's initialisation. The result
// owns the client; release() it to hand the client to an owner that
// destroys it with deleteWithFree.
template <class T, class... Args>
core::HeapPtr<T> createClient(Args&&... args) {
    static_assert(std::is_base_of_v<Client, T>, "createClient makes Client subclasses");
    core::HeapPtr<T> client(core::createWithMalloc<T>(ClientKey{}, std::forward<Args>(args)...));
    static_cast<Client*>(client.get())->initialize();
    return client;
}

}  // namespace vexil::client
