// The entry point, the record it returns, the choice of the processing
// configuration and the destruction on close.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "vstfakes.h"

using namespace vexil;
using namespace vexil::vst;
using namespace vexil::vst::testing;

namespace {

// A product with the recipe's defaults, made the way the entry point makes
// the real one (no arguments but the key).
class DefaultProduct : public ProbeClient {
public:
    // vstEntry constructs its product from only the key, so the recipe's single gain parameter is
    // supplied here.
    explicit DefaultProduct(client::ClientKey key) : ProbeClient(key, recipe()) {}
    static Recipe recipe() {
        Recipe r;
        r.parameters = [] {
            return std::vector<client::Parameter*>{
                core::createWithMalloc<client::GainParameter>(0, "Level", 6.0, 0.0)};
        };
        return r;
    }
};

// With no host callback, the entry point returns null.
TEST(VstEntry, NullCallbackGivesNullAndMakesNothing) {
    EXPECT_EQ(vstEntry<DefaultProduct>(nullptr), nullptr);
}

TEST(VstEntry, EveryCallMakesAnIndependentInstance) {
    FakeHost host;
    // Both instances come from the same host callback and must still share neither record nor
    // object.
    EffectPtr a(vstEntry<DefaultProduct>(&FakeHost::callback));
    EffectPtr b(vstEntry<DefaultProduct>(&FakeHost::callback));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a->object, b->object);
    a->setParameter(a.get(), 0, 0.25f);
    EXPECT_FLOAT_EQ(a->getParameter(a.get(), 0), 0.25f);
    // Setting a parameter on one instance leaves the other's value unchanged.
    EXPECT_NE(b->getParameter(b.get(), 0), 0.25f);
}

TEST(VstEntry, RestoresTheHostsFloatModes) {
    FakeHost host;
    // Reads the SSE control and status register before and after construction. Any change to float
    // modes made while building the instance must be undone before returning.
    const uint32_t before = core::readMXCSR();
    EffectPtr a(vstEntry<DefaultProduct>(&FakeHost::callback));
    EXPECT_EQ(core::readMXCSR(), before);
}

TEST(VstRecord, IsFilledFromTheClient) {
    FakeHost host;
    Recipe r;
    r.info.pluginUniqueId = client::fourChars("abcd");
    r.info.version = {1, 2, 0};
    r.latency = 64;
    r.presets = {"P0", "P1", "P2"};
    r.parameters = [] {
        return std::vector<client::Parameter*>{core::createWithMalloc<client::BoolParameter>(0, "A", false),
                                               core::createWithMalloc<client::BoolParameter>(1, "B", true)};
    };
    EffectPtr e = makeInstance(host, r);
    // The record's fixed fields are checked first, then the values derived from the recipe.
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->dispatcher, &vstDispatcher);
    EXPECT_EQ(e->process, &vstProcess);
    EXPECT_EQ(e->processReplacing, &vstProcessReplacing);
    EXPECT_EQ(e->processDoubleReplacing, &vstProcessDoubleReplacing);
    EXPECT_EQ(e->setParameter, &vstSetParameter);
    EXPECT_EQ(e->getParameter, &vstGetParameter);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 2);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // The editor case in the next test gives 0x1011, so the editor adds only the lowest bit.
    EXPECT_EQ(e->flags, 0x1010) << "no editor: replacing and double replacing only";
    EXPECT_EQ(e->resvd2, 0);
    EXPECT_EQ(e->realQualities, 0);
    EXPECT_EQ(e->offQualities, 0);
    EXPECT_EQ(e->initialDelay, 64);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->object, nullptr);
    // object and user both point to the same adapter object.
    EXPECT_EQ(e->object, e->user);
    // First character in the most significant byte.
    EXPECT_EQ(static_cast<uint32_t>(e->uniqueID), 0x61626364u);
    EXPECT_EQ(e->version, 1200);
    // The 56 reserved bytes must all be zero.
    const char zeros[56] = {};
    EXPECT_EQ(std::memcmp(e->future, zeros, sizeof zeros), 0);
}

// With the four-configuration product, the record announces 2 in and 2 out. A single configuration
// is taken as it is, and none gives 0 and 0. An editor turns 0x1010 into 0x1011, and an instrument
// changes no flag.
TEST(VstRecord, ChannelCountsAndFlagsFollowTheDescription) {
    FakeHost host;
    struct Case {
        std::vector<client::IOConfiguration> configurations;
        bool hasEditor;
        bool isInstrument;
        int inputs, outputs, flags;
    };
    const Case cases[] = {
        {{{1, 1}, {2, 1}, {1, 2}, {2, 2}}, false, false, 2, 2, 0x1010},
        {{{1, 2}}, false, false, 1, 2, 0x1010},
        {{}, false, false, 0, 0, 0x1010},
        {{{2, 2}}, true, false, 2, 2, 0x1011},
        // No synthesizer flag, also for instruments.
        {{{0, 2}}, false, true, 0, 2, 0x1010},
    };
    for (const Case& c : cases) {
        Recipe r;
        r.configurations = c.configurations;
        r.info.hasEditor = c.hasEditor;
        r.info.isInstrument = c.isInstrument;
        EffectPtr e = makeInstance(host, r);
        EXPECT_EQ(e->numInputs, c.inputs);
        EXPECT_EQ(e->numOutputs, c.outputs);
        EXPECT_EQ(e->flags, c.flags);
    }
}

TEST(VstRecord, AnInstrumentAsksForMidiOnce) {
    FakeHost host;
    Recipe r;
    r.info.isInstrument = true;
    EffectPtr e = makeInstance(host, r);
    // One audioMasterWantMidi call with value 1 is made during construction.
    auto calls = host.callsOf(audioMasterWantMidi);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 1);
    EXPECT_EQ(dispatch(e.get(), effGetPlugCategory), kPlugCategSynth);

    Recipe effect;
    EffectPtr f = makeInstance(host, effect);
    // Both instances share the host, so the count staying 1 proves that the plain effect made no
    // such call.
    EXPECT_EQ(host.callsOf(audioMasterWantMidi).size(), 1u);
    EXPECT_EQ(dispatch(f.get(), effGetPlugCategory), kPlugCategEffect);
}

TEST(VstRecord, CloseDestroysTheClient) {
    FakeHost host;
    std::atomic<int> destroyed{0};
    ProbeClient* client = nullptr;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    client->destroyed = &destroyed;
    // release() hands ownership to the effClose call, which destroys the client; otherwise
    // EffectPtr would act on the record a second time.
    EXPECT_EQ(dispatch(e.release(), effClose), 0);
    EXPECT_EQ(destroyed, 1);
}

// The comments in the table give each winning score. A score must exceed -10000 to count as found;
// otherwise the host's counts are returned unchanged. Among equal scores the earlier configuration
// wins, as the (1, 3) and (3, 1) case shows.
TEST(ChooseProcessingIO, ScoresMatchesAndSurplus) {
    using C = std::vector<client::IOConfiguration>;
    const C product = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    struct Case {
        C configurations;
        IO host;
        IO expected;
        bool found;  // some configuration scored above -10000
    };
    const Case cases[] = {
        {product, {2, 2}, {2, 2}, true},
        {product, {1, 1}, {1, 1}, true},
        {product, {2, 1}, {2, 1}, true},
        {product, {6, 6}, {2, 2}, true},           // -8 beats every other score
        {{{2, 1}, {1, 2}}, {1, 1}, {1, 2}, true},  // 2001 against 1001
        {{{1, 3}, {3, 1}}, {2, 2}, {1, 3}, true},  // both 0: the first wins
        {{}, {5, 7}, {5, 7}, false},               // nothing to choose from
        {product, {0, 0}, {2, 2}, true},           // surplus counts positive
        {product, {20000, 2}, {20000, 2}, false},  // every score below -10000 keeps the host's
        {product, {0, 10004}, {0, 10004}, false},  // (2, 2) scores exactly -10000
        {product, {0, 10003}, {2, 2}, true},       // -9999
        // Counts no host should send still compare without overflow.
        {product, {INT_MIN, INT_MAX}, {2, 2}, true},
        {product, {INT_MAX, INT_MIN}, {2, 2}, true},
        {{{INT_MAX, INT_MAX}, {1, 1}}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, true},
    };
    for (const Case& c : cases) {
        // found starts as the opposite of the expected value, so the check proves the function
        // wrote it.
        bool found = !c.found;
        const IO got = chooseProcessingIO(c.configurations, c.host, &found);
        EXPECT_EQ(got, c.expected) << "host " << c.host.inputs << "," << c.host.outputs << " got " << got.inputs
                                   << "," << got.outputs;
        EXPECT_EQ(found, c.found) << "host " << c.host.inputs << "," << c.host.outputs;
        // The overload without the flag must choose the same configuration.
        EXPECT_EQ(chooseProcessingIO(c.configurations, c.host), c.expected) << "without the flag";
    }
}

}  // namespace
