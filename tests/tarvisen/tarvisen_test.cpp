// The product as a host sees it: identity, channel configurations, the 15
// parameters with their texts, the 7 programs, the block limit and the
// (still absent) editor.

#include "tarvisen/tarvisen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "vexil/client/params.h"
#include "vexil/client/preset.h"

using namespace tarvisen;
using namespace vexil::client;
using vexil::core::HeapPtr;

namespace {

// Exposes the description that Client keeps to itself.
class DescribedClient : public TarvisenClient {
public:
    using TarvisenClient::makePluginInfo;
    using TarvisenClient::TarvisenClient;
};

// Prefilling with 'x' means any byte writeValueText leaves unwritten shows up in the result. The
// size argument lets a case offer fewer than the 64 bytes, as the short-buffer checks do with 3
// and 4.
std::string valueText(const Parameter* p, size_t size = 64) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    p->writeValueText(buffer, size);
    return buffer;
}

// Each test gets a fresh client, so values set or programs loaded in one test never carry into
// another.
struct TarvisenDescription : ::testing::Test {
    HeapPtr<TarvisenClient> client = createClient<TarvisenClient>();
};

TEST(TarvisenInfo, IdentifiesTheProduct) {
    HeapPtr<DescribedClient> client = createClient<DescribedClient>();
    const PluginInfo info = client->makePluginInfo();
    EXPECT_EQ(info.vendorName, "Quenby Didavi");
    EXPECT_EQ(info.vendorUniqueId, fourChars("Qnby"));
    EXPECT_EQ(info.pluginName, "Tarvisen");
    EXPECT_EQ(info.pluginUniqueId, fourChars("@v11"));
    EXPECT_EQ(info.version.major, 1);
    EXPECT_EQ(info.version.minor, 2);
    EXPECT_EQ(info.version.patch, 0);
    EXPECT_TRUE(info.hasEditor);
    EXPECT_FALSE(info.isInstrument);

    // What the adapters read from it.
    int32_t id;
    // The expected id is the four characters copied as they lie in memory, in host byte order.
    std::memcpy(&id, "@v11", 4);
    EXPECT_EQ(client->pluginUniqueId(), id);
    // Version 1.2.0 reaches a VST host as the single number 1200.
    EXPECT_EQ(client->pluginVersion().vstVersionNumber(), 1200);
    char name[64];
    client->fullName(name, sizeof name);
    // The full name is the vendor name, one space, then the plugin name.
    EXPECT_STREQ(name, "Quenby Didavi Tarvisen");
    EXPECT_EQ(client->maxFramesInProcess(), 512);
    EXPECT_EQ(client->latencyInSamples(), 0);
}

TEST_F(TarvisenDescription, FourChannelConfigurationsInOrder) {
    // Each pair is {inputs, outputs}, and index i must match configuration i, so the order is part
    // of the contract.
    const std::pair<int, int> expected[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    const auto configurations = client->ioConfigurations();
    ASSERT_EQ(configurations.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(configurations[i].numInputs, expected[i].first) << i;
        EXPECT_EQ(configurations[i].numOutputs, expected[i].second) << i;
    }
    EXPECT_EQ(client->maxInputChannels(), 2);
    EXPECT_EQ(client->maxOutputChannels(), 2);
}

// The editor comes with the first request for its size and is then what the
// audio thread can take (and must give back).
TEST_F(TarvisenDescription, EditorOnRequest) {
    // No editor exists until its size has been asked for, so this acquire must fail.
    EXPECT_EQ(client->tryAcquireEditor(), nullptr);
    int w = -1, h = -1;
    EXPECT_TRUE(client->editorSize(&w, &h));
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 412);
    vexil::client::IGraphics* editor = client->tryAcquireEditor();
    EXPECT_NE(editor, nullptr);
    // Release is called only after an acquire that succeeded, as the contract requires.
    if (editor) client->releaseEditor();
}

// Kind picks the parameter class each row must be and which extra checks apply.
enum class Kind { gain, dryWet, cutoff, toggle, linear };

struct ParameterRow {
    const char* name;
    const char* label;
    Kind kind;
    double minValue, maxValue;  // plain; gains from minus infinity
    // For gains, the default squared is the linear level relative to the maximum. 0.70795 squared
    // is about 0.5012, 6 dB down: 0 dB for a 6 dB maximum, -6 dB for a 0 dB maximum. For the log
    // cutoff, 30 * (500/30)^0.49275 is about 120 Hz.
    double normalizedDefault;
    const char* defaultText;
};

constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// The rows are in parameter index order, and the tests compare index i with row i.
const ParameterRow kParameters[15] = {
    {"Lead Gain", "dB", Kind::gain, kMinusInf, 6, 0.70795, "0.0"},
    {"2nd Sub Octave Amount", "dB", Kind::gain, kMinusInf, 0, 0.0, "-inf"},
    {"2nd Sub Fifth Amount", "dB", Kind::gain, kMinusInf, 0, 0.70795, "-6.0"},
    {"1st Sub Octave Amount", "dB", Kind::gain, kMinusInf, 0, 0.70795, "-6.0"},
    {"1st Sub Fifth Amount", "dB", Kind::gain, kMinusInf, 0, 0.0, "-inf"},
    {"Dry/Wet Mix", "%", Kind::dryWet, 0, 100, 1.0, "100.0"},
    {"Low Cut Frequency", "Hz", Kind::cutoff, 30, 500, 0.49275, "120"},
    {"Output Level", "dB", Kind::gain, kMinusInf, 6, 0.70795, "0.0"},
    {"Placebo", "", Kind::toggle, 0, 1, 0.0, "no"},
    {"Reserved 0", "", Kind::linear, 0, 1, 0.0, "0.00"},
    {"Reserved 1", "", Kind::linear, 0, 1, 0.0, "0.00"},
    {"Reserved 2", "", Kind::linear, 0, 1, 0.5, "0.50"},
    {"Reserved 3", "", Kind::linear, 0, 1, 0.5, "0.50"},
    {"Reserved 4", "", Kind::linear, 0, 1, 1.0, "1.00"},
    {"Reserved 5", "", Kind::linear, 0, 1, 1.0, "1.00"},
};

TEST_F(TarvisenDescription, FifteenParameters) {
    ASSERT_EQ(client->parameters().size(), 15u);
    for (int i = 0; i < 15; ++i) {
        const ParameterRow& row = kParameters[i];
        const Parameter* p = client->parameterAt(i);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(p->index(), i);
        EXPECT_EQ(p->name(), row.name);
        EXPECT_EQ(p->label(), row.label);
        EXPECT_NEAR(p->defaultNormalizedValue(), row.normalizedDefault, 5e-6);
        // A fresh client holds every parameter at its default.
        EXPECT_DOUBLE_EQ(p->normalizedValue(), p->defaultNormalizedValue());
        EXPECT_EQ(valueText(p), row.defaultText);
        EXPECT_EQ(p->client(), client.get());

        // Toggles are only checked for class, since they have no float range to compare.
        if (row.kind == Kind::toggle) {
            EXPECT_NE(dynamic_cast<const BoolParameter*>(p), nullptr);
            continue;
        }
        const auto* f = dynamic_cast<const FloatParameter*>(p);
        ASSERT_NE(f, nullptr);
        // Exact comparison is used because minus infinity compares equal to itself.
        EXPECT_EQ(f->minValue(), row.minValue);
        EXPECT_EQ(f->maxValue(), row.maxValue);
        switch (row.kind) {
            case Kind::gain: {
                const auto* g = dynamic_cast<const GainParameter*>(p);
                ASSERT_NE(g, nullptr);
                // A shape of 2 is what makes the squared-default relation in the table hold.
                EXPECT_EQ(g->shape(), 2.0);
                break;
            }
            case Kind::cutoff:
                EXPECT_NE(dynamic_cast<const LogFloatParameter*>(p), nullptr);
                break;
            case Kind::dryWet:
            case Kind::linear:
                EXPECT_NE(dynamic_cast<const LinearFloatParameter*>(p), nullptr);
                break;
            // This case is never reached, because toggles continue above; listing it makes the
            // switch cover every Kind.
            case Kind::toggle:
                break;
        }
    }
}

// The two texts of the product's own: whole hertz rounded half up, and the
// mix with one decimal; both cut to the caller's buffer and terminated.
TEST_F(TarvisenDescription, CutoffAndDryWetTexts) {
    struct Case {
        int index;
        double normalized;
        const char* text;
    };
    // For the cutoff, 0.5 maps to 30 * sqrt(500/30), about 122.47 Hz, which rounds to "122". The
    // mix maps linearly onto 0 to 100.
    const Case cases[] = {
        {kLowCutFrequency, 1.0, "500"}, {kLowCutFrequency, 0.0, "30"},
        {kLowCutFrequency, 0.5, "122"},  // 122.47 Hz
        {kDryWet, 0.0, "0.0"},          {kDryWet, 0.5, "50.0"},
        {kDryWet, 0.123, "12.3"},
    };
    for (const Case& c : cases) {
        Parameter* p = client->parameterAt(c.index);
        p->setNormalizedFromHost(c.normalized);
        EXPECT_EQ(valueText(p), c.text) << p->name() << " at " << c.normalized;
    }
    // The texts are the value's, not the mapping's default "%2.2f".
    auto* cutoff = static_cast<FloatParameter*>(client->parameterAt(kLowCutFrequency));
    // 122.51 Hz gives "123" and 122.49 Hz gives "122", so the text rounds to the nearest hertz
    // rather than truncating.
    cutoff->setNormalizedFromHost(cutoff->plainToNormalized(122.51));
    EXPECT_EQ(valueText(cutoff), "123");
    cutoff->setNormalizedFromHost(cutoff->plainToNormalized(122.49));
    EXPECT_EQ(valueText(cutoff), "122");
    char display[16];
    // The display text must agree with the value text.
    cutoff->writeDisplayText(display, sizeof display);
    EXPECT_STREQ(display, "122");

    // A short buffer gets what fits and a terminator.
    cutoff->setNormalizedFromHost(1.0);
    // With 3 bytes, "500" is cut to its first two characters plus the terminator.
    EXPECT_EQ(valueText(cutoff, 3), "50");
    // The mix is still at 0.123 from the loop above, so 4 bytes hold "12." and a terminator.
    EXPECT_EQ(valueText(client->parameterAt(kDryWet), 4), "12.");  // 12.3
}

// Normalized values per program for parameters 0 to 8; NaN keeps the default.
constexpr float kDefault = std::numeric_limits<float>::quiet_NaN();
// Only parameters 0 to 8 are listed. The reserved ones, 9 to 14, always hold their defaults in
// every program.
struct ProgramRow {
    const char* name;
    float values[9];
};
// The programs are in bank order, and index k here must match preset k.
const ProgramRow kPrograms[7] = {
    {"Default", {kDefault, kDefault, kDefault, kDefault, kDefault, kDefault, kDefault, kDefault, 0}},
    {"Just Octave I", {kDefault, 0, 0, 1, 0, 0.5f, 0, 0.6f, 0}},
    {"Serious Male", {kDefault, 0.25f, 0, 0.5f, 0, 1, 0, 0.7f, 0}},
    {"Robot Heart", {0, 0.75f, 0.25f, 0.55f, 0.95f, 1, 0.5f, kDefault, 0}},
    {"Coleoptera", {0.33f, 0, 1, 0.8f, 1, 1, 1, 0.6f, 0}},
    {"All In", {kDefault, 0.45f, 1, 1, 1, 1, 0, 0.53f, 1}},
    {"Do nothing", {kDefault, 0, 0, 0, 0, 1, 0, kDefault, 1}},
};

TEST_F(TarvisenDescription, SevenPrograms) {
    PresetBank* bank = client->presetBank();
    ASSERT_EQ(bank->numPresets(), 7);
    EXPECT_EQ(bank->currentPresetIndex(), 0);
    for (int k = 0; k < 7; ++k) {
        const Preset* preset = bank->presetAt(k);
        EXPECT_EQ(preset->name(), kPrograms[k].name);
        const auto values = preset->normalizedValues();
        ASSERT_EQ(values.size(), 15u) << kPrograms[k].name;
        for (int i = 0; i < 15; ++i) {
            // Any index past 8 falls to kDefault, which then resolves to the parameter's own
            // default.
            const float given = i < 9 ? kPrograms[k].values[i] : kDefault;
            // The default is narrowed to float before comparing, because the preset stores floats.
            // This lets EXPECT_EQ compare exactly.
            const float expected = std::isnan(given)
                                       ? static_cast<float>(client->parameterAt(i)->defaultNormalizedValue())
                                       : given;
            EXPECT_EQ(values[static_cast<size_t>(i)], expected) << kPrograms[k].name << " parameter " << i;
        }
    }
}

TEST_F(TarvisenDescription, LoadingProgramsSetsTheParameters) {
    PresetBank* bank = client->presetBank();
    auto* lead = static_cast<FloatParameter*>(client->parameterAt(kLeadGain));
    auto* level = static_cast<FloatParameter*>(client->parameterAt(kOutputLevel));
    auto* placebo = static_cast<BoolParameter*>(client->parameterAt(kPlacebo));

    // "Robot Heart" sets lead gain to 0, which is minus infinity dB. It leaves the output level as
    // NaN, so it stays at 0 dB, and sets the cutoff to 0.5, which is about 122.47 Hz.
    bank->switchToPreset(3);  // "Robot Heart"
    EXPECT_EQ(lead->normalizedValue(), 0.0);
    EXPECT_EQ(lead->value(), kMinusInf);
    EXPECT_NEAR(level->value(), 0.0, 1e-5);  // the default stays
    EXPECT_NEAR(static_cast<FloatParameter*>(client->parameterAt(kLowCutFrequency))->value(), 122.47, 0.01);

    // Placebo is on in "All In" and "Do nothing" only, whatever came before.
    for (int pass = 0; pass < 2; ++pass) {
        // The two passes mean every program is also loaded right after "Do nothing", which has
        // Placebo on. A program with Placebo off must therefore clear it rather than leave the
        // previous value in place.
        for (int k = 0; k < 7; ++k) {
            bank->switchToPreset(k);
            const std::string name(bank->presetAt(k)->name());
            EXPECT_EQ(placebo->value(), name == "All In" || name == "Do nothing") << name;
        }
    }
}

}  // namespace
