// The plug-in binary's entry point: VSTPluginMain, also exported as main
// (the name older hosts look for). The library itself runs nothing when it is
// loaded; every call of the entry point makes a new, independent instance.
//
// Until the product's client exists, the binary is built around a small
// stand-in client (a gain) so that the adapter, the binaries and the host
// checks can be exercised end to end.

#include <cstdint>
#include <span>

#include "vexil/client/client.h"
#include "vexil/client/params.h"
#include "vexil/client/preset.h"
#include "vexil/core/math.h"
#include "vexil/core/nogc.h"
#include "vexil/vst/client.h"

namespace {

using namespace vexil;

// A stereo gain with the product's channel configurations and block limit.
class StandInClient : public client::Client {
public:
    explicit StandInClient(client::ClientKey key) : Client(key) {}

    void reset(double, int, int numInputs, int numOutputs) override {
        numInputs_ = numInputs;
        numOutputs_ = numOutputs;
    }
    int maxFramesInProcess() override { return 512; }
    void processAudio(std::span<const float* const> inputs, std::span<float* const> outputs, int frames,
                      const client::TransportInfo&) override {
        const float gain = core::decibelToGain(floatParameterValue(0));
        for (size_t c = 0; c < outputs.size(); ++c) {
            const float* in = inputs.empty() ? nullptr : inputs[c < inputs.size() ? c : inputs.size() - 1];
            for (int i = 0; i < frames; ++i) outputs[c][i] = in ? in[i] * gain : 0.0f;
        }
    }

protected:
    client::IGraphics* createGraphics() override { return nullptr; }
    std::span<client::Parameter*> buildParameters() override {
        std::span<client::Parameter*> p = core::mallocArray<client::Parameter*>(1);
        p[0] = core::createWithMalloc<client::GainParameter>(0, "Gain", 6.0, 0.0);
        return p;
    }
    std::span<client::Preset*> buildPresets() override {
        std::span<client::Preset*> p = core::mallocArray<client::Preset*>(2);
        p[0] = makeDefaultPreset();
        const float quiet[] = {0.5f};
        p[1] = core::createWithMalloc<client::Preset>("Quiet", std::span<const float>(quiet));
        return p;
    }
    client::PluginInfo makePluginInfo() override {
        client::PluginInfo info;
        info.vendorName = "Vexil";
        info.vendorUniqueId = client::fourChars("Vexl");
        info.pluginName = "Vexil Gain";
        info.pluginUniqueId = client::fourChars("VxGn");
        info.version = {0, 1, 0};
        return info;
    }
    std::span<client::IOConfiguration> buildIOConfigurations() override {
        std::span<client::IOConfiguration> c = core::mallocArray<client::IOConfiguration>(4);
        c[0] = {1, 1};
        c[1] = {2, 1};
        c[2] = {1, 2};
        c[3] = {2, 2};
        return c;
    }

private:
    int numInputs_ = 0;
    int numOutputs_ = 0;
};

using Product = StandInClient;

}  // namespace

#define VEXIL_EXPORT extern "C" __attribute__((visibility("default")))

VEXIL_EXPORT vexil::vst::AEffect* VEXIL_VST_CALL VSTPluginMain(vexil::vst::audioMasterCallback callback) {
    return vexil::vst::vstEntry<Product>(callback);
}

#if !defined(_WIN32)
// On Windows the module-definition file exports the same routine as main.
VEXIL_EXPORT vexil::vst::AEffect* vstMainAlias(vexil::vst::audioMasterCallback callback) __asm__("main");
vexil::vst::AEffect* vstMainAlias(vexil::vst::audioMasterCallback callback) { return VSTPluginMain(callback); }
#endif
