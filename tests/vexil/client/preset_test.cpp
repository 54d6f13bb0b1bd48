/*
 * Tests Preset and PresetBank. A Preset must keep its own copies of the name and the values it is
 * built from, and renaming it from its own current name must work. setValueAt must ignore indices
 * outside its values. The Switching fixture builds a client with three parameters and three
 * presets, then switches between them. It checks that leaving a program stores the parameters'
 * current values into it, and that entering a program loads its values, with defaults for any
 * parameter past its end.
 */
#include "vexil/client/preset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes.h"

using namespace vexil::client;
using namespace vexil::client::testing;
using vexil::core::createWithMalloc;
using vexil::core::HeapPtr;

namespace {

// The vector parameter is destroyed when this call returns, so the preset keeps these values only
// if it copies them.
Preset* makePreset(const char* name, std::vector<float> values) {
    return createWithMalloc<Preset>(name, std::span<const float>(values));
}

TEST(Preset, CopiesItsNameAndValues) {
    std::string name = "Robot Heart";
    std::vector<float> values = {0.0f, 0.75f, 0.25f};
    HeapPtr<Preset> p(createWithMalloc<Preset>(name, std::span<const float>(values)));
    // Changing the caller's string and vector after construction must not reach the preset. This
    // shows it stored its own copies.
    name[0] = 'X';
    values[1] = 9.0f;
    EXPECT_EQ(p->name(), "Robot Heart");
    ASSERT_EQ(p->normalizedValues().size(), 3u);
    EXPECT_EQ(p->normalizedValues()[1], 0.75f);
}

TEST(Preset, RenameSurvivesATextThatAliasesTheOldName) {
    HeapPtr<Preset> p(makePreset("Serious Male", {}));
    // The argument comes from the preset's own current name, so rename must copy it before
    // releasing the old text.
    p->rename(p->name());
    EXPECT_EQ(p->name(), "Serious Male");
    // "Serious " is eight characters, so substr(8) leaves "Male".
    p->rename(p->name().substr(8));
    EXPECT_EQ(p->name(), "Male");
    p->rename("");
    EXPECT_EQ(p->name(), "");
    std::string longName(300, 'n');  // a host's set-name text has no length limit
    p->rename(longName);
    EXPECT_EQ(p->name(), longName);
}

TEST(Preset, SetValueAtIgnoresIndicesOutsideItsValues) {
    HeapPtr<Preset> p(makePreset("Two", {0.1f, 0.2f}));
    p->setValueAt(1, 0.9f);
    // Index 2 equals the size and -1 is below zero. Both calls change nothing, and the size stays
    // 2.
    p->setValueAt(2, 0.5f);
    p->setValueAt(-1, 0.5f);
    EXPECT_EQ(p->normalizedValues()[0], 0.1f);
    EXPECT_EQ(p->normalizedValues()[1], 0.9f);
    EXPECT_EQ(p->normalizedValues().size(), 2u);
}

TEST(PresetBank, EmptyBankHasNoCurrentPreset) {
    // A bank with no presets reports zero presets, a null current preset, and no valid index.
    PresetBank bank(nullptr, {});
    EXPECT_EQ(bank.numPresets(), 0);
    EXPECT_EQ(bank.currentPreset(), nullptr);
    EXPECT_FALSE(bank.isValidIndex(0));
    EXPECT_FALSE(bank.isValidIndex(-1));
}

// A client with three linear parameters (defaults 0.1, 0.2, 0.3) and three
// programs: two full ones and a short one holding one value.
struct Switching : ::testing::Test {
    EventLog log;
    RecordingListener listener{log, "w"};
    HeapPtr<TestClient> client;
    PresetBank* bank = nullptr;

    // Parameter i gets the default 0.1 * (i + 1), so the defaults are 0.1, 0.2 and 0.3 on the
    // range 0 to 1. The first preset comes from makeDefaultPreset, so it starts with those
    // defaults.
    void SetUp() override {
        Recipe r;
        r.parameters = [] {
            std::vector<Parameter*> ps;
            for (int i = 0; i < 3; ++i) {
                ps.push_back(createWithMalloc<LinearFloatParameter>(i, "P", "", 0.0f, 1.0f, 0.1f * (i + 1)));
            }
            return ps;
        };
        r.presets = [](Client& c) {
            Preset* first = c.makeDefaultPreset();
            first->rename("First");
            return std::vector<Preset*>{first, makePreset("Second", {0.9f, 0.8f, 0.7f}), makePreset("Short", {0.5f})};
        };
        client = createClient<TestClient>(r);
        bank = client->presetBank();
    }
    // Presets hold floats, so the tests compare these doubles with a 1e-7 tolerance.
    double value(int i) { return client->parameterAt(i)->normalizedValue(); }
};

TEST_F(Switching, StartsAtTheFirstProgram) {
    ASSERT_EQ(bank->numPresets(), 3);
    EXPECT_EQ(bank->currentPresetIndex(), 0);
    EXPECT_EQ(bank->currentPreset()->name(), "First");
    EXPECT_TRUE(bank->isValidIndex(2));
    EXPECT_FALSE(bank->isValidIndex(3));
    EXPECT_FALSE(bank->isValidIndex(-1));
    EXPECT_EQ(bank->presetAt(1)->name(), "Second");
}

TEST_F(Switching, TheProgramLeftKeepsItsEdits) {
    client->parameterAt(1)->setNormalizedFromHost(0.55);
    bank->switchToPreset(1);
    EXPECT_EQ(bank->currentPresetIndex(), 1);
    EXPECT_NEAR(value(0), 0.9, 1e-7);
    EXPECT_NEAR(value(1), 0.8, 1e-7);
    EXPECT_NEAR(value(2), 0.7, 1e-7);
    bank->switchToPreset(0);
    EXPECT_NEAR(value(0), 0.1, 1e-7);
    EXPECT_NEAR(value(1), 0.55, 1e-7);
    EXPECT_NEAR(value(2), 0.3, 1e-7);
    EXPECT_NEAR(bank->presetAt(0)->normalizedValues()[1], 0.55f, 1e-7);
}

TEST_F(Switching, AShortPresetLoadsDefaultsAndIsNotWrittenPastItsEnd) {
    client->parameterAt(2)->setNormalizedFromHost(0.95);
    // "Short" holds only 0.5. Parameters 1 and 2 take their defaults, 0.2 and 0.3, not the 0.95
    // left over from the previous program.
    bank->switchToPreset(2);
    EXPECT_NEAR(value(0), 0.5, 1e-7);
    EXPECT_NEAR(value(1), 0.2, 1e-7) << "default";
    EXPECT_NEAR(value(2), 0.3, 1e-7) << "default, not the edit of the program left";
    // Edit a parameter past the short preset's end and leave: the preset grows
    // to hold it (the save step never writes past the old end).
    client->parameterAt(2)->setNormalizedFromHost(0.65);
    bank->switchToPreset(1);
    // Leaving "Short" after editing parameter 2 grows it from one value to three.
    EXPECT_EQ(bank->presetAt(2)->normalizedValues().size(), 3u);
    bank->switchToPreset(2);
    EXPECT_NEAR(value(0), 0.5, 1e-7);
    EXPECT_NEAR(value(2), 0.65, 1e-7);
}

TEST_F(Switching, SwitchingToTheCurrentProgramTellsEveryListener) {
    for (Parameter* p : client->parameters()) p->addListener(&listener);
    client->parameterAt(0)->setNormalizedFromHost(0.4);
    // This drops the events from the edit above, so only those from the switch are compared.
    log.take();
    // Switching to the current index still saves and reloads. Each parameter's listener is told
    // once, in index order, and the 0.4 edit survives because it was saved first.
    bank->switchToPreset(0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"w changed 0", "w changed 1", "w changed 2"}));
    EXPECT_NEAR(value(0), 0.4, 1e-7);
    for (Parameter* p : client->parameters()) p->removeListener(&listener);
}

TEST_F(Switching, RenamingTheCurrentProgramShowsTheNewName) {
    bank->currentPreset()->rename("Mine");
    EXPECT_EQ(bank->currentPreset()->name(), "Mine");
}

}  // namespace
