#pragma once
// Test doubles for the client framework: a client whose description is
// given by the test, a host and a listener that record what they are told
// into one shared log (so the order between host and listeners shows).

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vexil/client/client.h"
#include "vexil/client/params.h"
#include "vexil/client/preset.h"

namespace vexil::client::testing {

// Everything a test client says about itself.
struct Recipe {
    PluginInfo info;
    std::vector<IOConfiguration> configurations;
    // Builds the parameters (each made with createWithMalloc).
    std::function<std::vector<Parameter*>()> parameters;
    // Builds the presets; may use the client (makeDefaultPreset).
    std::function<std::vector<Preset*>(Client&)> presets;
    // Makes the editor; null when unset.
    std::function<IGraphics*()> graphics;
    // Receives the names of the builders in the order they ran.
    std::vector<std::string>* calls = nullptr;
};

template <class T>
std::span<T> heapArray(const std::vector<T>& items) {
    std::span<T> array = core::mallocArray<T>(items.size());
    for (size_t i = 0; i < items.size(); ++i) array[i] = items[i];
    return array;
}

class TestClient : public Client {
public:
    TestClient(ClientKey key, Recipe recipe) : Client(key), recipe_(std::move(recipe)) {
        constructedBeforeBuilders_ = true;
    }

    int graphicsCreated = 0;
    bool builderSawConstructedProduct = false;

    void reset(double, int, int, int) override {}
    int maxFramesInProcess() override { return 0; }
    void processAudio(std::span<const float* const>, std::span<float* const>, int,
                      const TransportInfo&) override {}

protected:
    IGraphics* createGraphics() override {
        ++graphicsCreated;
        return recipe_.graphics ? recipe_.graphics() : nullptr;
    }
    std::span<Parameter*> buildParameters() override {
        record("buildParameters");
        return heapArray(recipe_.parameters ? recipe_.parameters() : std::vector<Parameter*>{});
    }
    std::span<Preset*> buildPresets() override {
        record("buildPresets");
        return heapArray(recipe_.presets ? recipe_.presets(*this) : std::vector<Preset*>{});
    }
    PluginInfo makePluginInfo() override {
        record("makePluginInfo");
        builderSawConstructedProduct = constructedBeforeBuilders_;
        return recipe_.info;
    }
    std::span<IOConfiguration> buildIOConfigurations() override {
        record("buildIOConfigurations");
        return heapArray(recipe_.configurations);
    }

private:
    void record(const char* name) {
        if (recipe_.calls) recipe_.calls->push_back(name);
    }

    Recipe recipe_;
    bool constructedBeforeBuilders_ = false;
};

// A log shared by the host and the listeners; safe from several threads.
class EventLog {
public:
    void add(std::string entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(entries_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

class RecordingHost : public IHostCommand {
public:
    explicit RecordingHost(EventLog& log, DAW daw = DAW::unknown) : log_(log), daw_(daw) {}

    int dawQueries = 0;
    void setDAW(DAW daw) { daw_ = daw; }

    void beginParameterGesture(int index) override { log_.add("host begin " + std::to_string(index)); }
    void automateParameter(int index, float normalized) override {
        char text[64];
        std::snprintf(text, sizeof text, "host automate %d %.6g", index, static_cast<double>(normalized));
        log_.add(text);
    }
    void endParameterGesture(int index) override { log_.add("host end " + std::to_string(index)); }
    bool requestEditorResize(int, int) override { return false; }
    DAW hostDAW() override {
        ++dawQueries;
        return daw_;
    }

private:
    EventLog& log_;
    DAW daw_;
};

class RecordingListener : public IParameterListener {
public:
    RecordingListener(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}

    void parameterValueChanged(Parameter* p) override { log_.add(name_ + " changed " + std::to_string(p->index())); }
    void parameterGestureBegan(Parameter* p) override { log_.add(name_ + " began " + std::to_string(p->index())); }
    void parameterGestureEnded(Parameter* p) override { log_.add(name_ + " ended " + std::to_string(p->index())); }

private:
    EventLog& log_;
    std::string name_;
};

}  // namespace vexil::client::testing
