// Host commands: what the plug-in passes to the host and what it makes of
// the answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vstfakes.h"

using namespace vexil;
using namespace vexil::vst;
using namespace vexil::vst::testing;

namespace {

// The fixture routes every host call to its own FakeHost: SetUp stores the host's address in the
// record's resvd1, and FakeHost::callback reads it from there. Without it, calls would go to
// FakeHost::current.
class HostCommands : public ::testing::Test {
protected:
    FakeHost host;
    AEffect effect{};
    VSTHostFromClientPOV commands{&effect, &FakeHost::callback};

    void SetUp() override { effect.resvd1 = reinterpret_cast<VstIntPtr>(&host); }
};

// Each command maps its arguments onto the callback's slots. The resize request puts the width in
// index and the height in value. Automation puts the value in opt. The transport query passes
// kVstTempoValid as value.
TEST_F(HostCommands, PassOpcodeIndexValueAndOption) {
    commands.requestMidi();
    commands.requestEditorResize(666, 412);
    commands.beginParameterGesture(3);
    commands.automateParameter(3, 0.625f);
    commands.endParameterGesture(3);
    (void)commands.hostCanDo(HostCapability::sizeWindow);
    (void)commands.queryTransport(0);
    struct Expected {
        int32_t opcode, index;
        VstIntPtr value;
        float opt;
    };
    const Expected expected[] = {
        {audioMasterWantMidi, 0, 1, 0.0f},  {audioMasterSizeWindow, 666, 412, 0.0f},
        {audioMasterBeginEdit, 3, 0, 0.0f}, {audioMasterAutomate, 3, 0, 0.625f},
        {audioMasterEndEdit, 3, 0, 0.0f},   {audioMasterCanDo, 0, 0, 0.0f},
        {audioMasterGetTime, 0, kVstTempoValid, 0.0f},
    };
    // This is an ASSERT rather than an EXPECT so that the loop below never indexes past the
    // recorded calls.
    ASSERT_EQ(host.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(host.calls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(host.calls[i].index, expected[i].index) << i;
        EXPECT_EQ(host.calls[i].value, expected[i].value) << i;
        EXPECT_EQ(host.calls[i].opt, expected[i].opt) << i;
    }
    // The sixth call is the capability query. FakeHost copies the text behind ptr only for
    // audioMasterCanDo, so this checks the string that was passed.
    EXPECT_EQ(host.calls[5].text, "sizeWindow");
}

// The guard sets its own MXCSR for the host call and puts the caller's value back afterwards.
TEST_F(HostCommands, EachCallRunsUnderTheFloatGuardAndRestoresTheCallers) {
    const uint32_t before = core::readMXCSR();
    commands.beginParameterGesture(0);
    EXPECT_EQ(core::readMXCSR(), before);
    ASSERT_EQ(host.calls.size(), 1u);
    // Masking with 0xFFC0 drops the six sticky exception flags. What is left must show
    // flush-to-zero and denormals-are-zero, all exceptions masked, and round-to-nearest, the same
    // bits the process guard test checks one by one.
    EXPECT_EQ(host.calls[0].mxcsr & 0xFFC0u, 0x9FC0u);
}

// The texts are indexed by the enum's value, so their order must match the enum.
TEST_F(HostCommands, CapabilityTexts) {
    const char* const expected[kHostCapabilityCount] = {
        "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents", "receiveVstMidiEvent",
        "reportConnectionChanges", "acceptIOChanges", "sizeWindow", "offline", "openFileSelector",
        "closeFileSelector", "startStopProcess", "shellCategory", "sendVstMidiEventFlagIsRealtime", "supplyIdle"};
    for (int i = 0; i < kHostCapabilityCount; ++i) {
        EXPECT_STREQ(hostCapabilityText(static_cast<HostCapability>(i)), expected[i]);
    }
    // One past the last capability has no text, and a negative value is answered false.
    EXPECT_EQ(hostCapabilityText(static_cast<HostCapability>(15)), nullptr);
    EXPECT_FALSE(commands.hostCanDo(static_cast<HostCapability>(-1)));
}

// The two answers are read differently. A capability counts only when the host answers exactly 1.
// A resize counts for any nonzero answer, so 2 and -1 pass as well.
TEST_F(HostCommands, AnswersAreReadAsStated) {
    struct Case {
        VstIntPtr answer;
        bool canDo, resize;
    };
    const Case cases[] = {{1, true, true}, {2, false, true}, {-1, false, true}, {0, false, false}};
    for (const Case& c : cases) {
        host.canDoAnswer = c.answer;
        host.sizeWindowAnswer = c.answer;
        EXPECT_EQ(commands.hostCanDo(HostCapability::offline), c.canDo) << c.answer;
        EXPECT_EQ(commands.requestEditorResize(1, 1), c.resize) << c.answer;
    }
}

TEST_F(HostCommands, HostTexts) {
    host.product = "reaper";
    EXPECT_STREQ(commands.hostProductString(), "reaper");
    // The DAW is worked out from the product string, so "reaper" gives DAW::reaper.
    EXPECT_EQ(commands.hostDAW(), client::DAW::reaper);
    host.vendor = "Cockos";
    EXPECT_STREQ(commands.hostVendorString(), "Cockos");
    // A zero answer means "unknown", even though the fake host still wrote "reaper" into the
    // buffer.
    host.productAnswer = 0;
    EXPECT_STREQ(commands.hostProductString(), "unknown");
    EXPECT_EQ(commands.hostDAW(), client::DAW::unknown);
    // Only the low 32 bits of the answer count.
    host.vendorAnswer = static_cast<VstIntPtr>(sizeof(VstIntPtr) == 8 ? (INT64_C(1) << 32) + 1 : 1);
    // On 64-bit, 2^32 + 1 has low 32 bits equal to 1, so it is accepted. An answer of 2 is
    // rejected.
    EXPECT_STREQ(commands.hostVendorString(), "Cockos");
    host.vendorAnswer = 2;
    EXPECT_STREQ(commands.hostVendorString(), "unknown");
}

TEST_F(HostCommands, TransportFromTheHostsTime) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        bool give;
        double sampleRate, samplePos, tempo;
        int32_t flags;
        int64_t position;
        double expectedTempo;
        bool playing;
    };
    const int32_t all = kVstTempoValid | kVstTransportPlaying;
    const Case cases[] = {
        {true, 48000, 1000.4, 100, all, 1000, 100, true},
        {true, 48000, 1000.5, 100, all, 1001, 100, true},
        {true, 48000, 0, 100, kVstTransportPlaying, 0, 120, true},    // tempo not flagged valid
        {true, 48000, 0, 0, all, 0, 120, true},                       // valid but 0 keeps 120
        {true, 48000, 0, -5, all, 0, 120, true},
        {true, 0, 5000, 100, all, 777, 120, false},                   // no sample rate: fallback
        {true, -1, 5000, 100, all, 777, 120, false},
        {true, kNaN, 5000, 100, all, 777, 120, false},
        {false, 0, 0, 0, 0, 777, 120, false},                         // no record
        // A position that cannot be converted takes the fallback.
        {true, 48000, kNaN, 100, all, 777, 100, true},
        {true, 48000, kInf, 100, all, 777, 100, true},
        {true, 48000, 1e300, 100, all, 777, 100, true},
        {true, 48000, -1e300, 100, all, 777, 100, true},
    };
    for (const Case& c : cases) {
        host.giveTime = c.give;
        // Clearing the record keeps flags or fields from the previous case from carrying over.
        host.time = VstTimeInfo{};
        host.time.sampleRate = c.sampleRate;
        host.time.samplePos = c.samplePos;
        host.time.tempo = c.tempo;
        host.time.flags = c.flags;
        // The 777 is the fallback position each case is checked against.
        const client::TransportInfo t = commands.queryTransport(777);
        EXPECT_EQ(t.samplePosition, c.position) << c.samplePos << " at " << c.sampleRate;
        EXPECT_EQ(t.tempo, c.expectedTempo) << c.tempo;
        EXPECT_EQ(t.playing, c.playing);
    }
}

// With no callback, every query returns its default. The transport position is the fallback passed
// in.
TEST(HostCommandsWithoutHost, ANullCallbackAnswersDefaults) {
    AEffect effect{};
    VSTHostFromClientPOV commands(&effect, nullptr);
    EXPECT_FALSE(commands.requestEditorResize(1, 1));
    EXPECT_STREQ(commands.hostProductString(), "unknown");
    EXPECT_EQ(commands.queryTransport(5).samplePosition, 5);
}

}  // namespace
