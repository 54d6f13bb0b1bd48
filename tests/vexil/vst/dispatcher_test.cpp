// The dispatcher: every answered opcode, the ignored ones, texts cut to the
// host's buffer sizes, and the host's bad indices and null pointers.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

#include "vstfakes.h"

using namespace vexil;
using namespace vexil::vst;
using namespace vexil::vst::testing;

namespace {

// Applies what is queued (a process call of 0 frames drains the queue).
void drain(AEffect* e) { e->processReplacing(e, nullptr, nullptr, 0); }

// Returns what the dispatcher leaves in a 256-byte buffer, read up to the first terminator, and
// hands the call's return value out through result when it is given. The buffer is filled with 'x'
// and terminated at its last byte, so an opcode that writes nothing yields 255 'x' characters. An
// expected empty string therefore proves that a terminator was written at the start.
std::string text(AEffect* e, int32_t opcode, int32_t index, VstIntPtr* result = nullptr) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    // The two zeros are the index-independent value argument and nothing else; only the buffer
    // pointer carries data.
    VstIntPtr r = dispatch(e, opcode, index, 0, buffer);
    if (result) *result = r;
    return buffer;
}

// At 100 characters this is longer than every buffer tested, the largest of which takes 63
// characters plus the terminator.
const std::string kLong(100, 'n');

// The fixture instance has three parameters (indices 0 to 2) and three presets, so 3 is the first
// index past the end for both. The second preset's empty name lets the indexed-name opcode be
// tested on an empty text.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        Recipe r;
        r.info.vendorName = "V";
        r.info.pluginName = "P";
        r.parameters = [] {
            return std::vector<client::Parameter*>{
                core::createWithMalloc<client::GainParameter>(0, "Level", 6.0, 0.0),
                core::createWithMalloc<TextParameter>(1, "Short", "Hz", "12"),
                core::createWithMalloc<client::BoolParameter>(2, "Switch", false),
            };
        };
        r.presets = {"Default", "", "Third"};
        // makeInstance also sets client to the instance's probe client, which the tests read for
        // queued resets, MIDI and presets.
        effect = makeInstance(host, r, &client);
    }
    // Members are destroyed in reverse order, so effect goes before host.
    FakeHost host;
    ProbeClient* client = nullptr;
    EffectPtr effect;
};

// The expected lengths are one less than each buffer: 8 for label and display, 32 for parameter
// and effect names, 24 for program names and 64 for vendor and product. The parameter and
// current-program texts answer 0, while the indexed program name, effect name, vendor and product
// answer 1 even when cut.
TEST(DispatcherTexts, AreCutToTheHostsBufferSizes) {
    // Texts of 100 characters are cut to size - 1 characters and terminated.
    FakeHost host;
    static std::string longVendor(100, 'v'), longName(100, 'p');
    Recipe r;
    r.info.vendorName = longVendor;
    r.info.pluginName = longName;
    r.presets = {kLong};
    r.parameters = [] {
        // The lambda captures nothing, so it can only use kLong because kLong lives at namespace
        // scope.
        return std::vector<client::Parameter*>{core::createWithMalloc<TextParameter>(0, kLong, kLong, kLong)};
    };
    EffectPtr e = makeInstance(host, r);
    struct Case {
        int32_t opcode;
        int32_t index;
        size_t length;
        VstIntPtr result;
    };
    const Case cases[] = {
        {effGetParamLabel, 0, 7, 0},         {effGetParamDisplay, 0, 7, 0}, {effGetParamName, 0, 31, 0},
        {effGetProgramName, 0, 23, 0},       {effGetProgramNameIndexed, 0, 23, 1},
        {effGetEffectName, 0, 31, 1},        {effGetVendorString, 0, 63, 1}, {effGetProductString, 0, 63, 1},
    };
    for (const Case& c : cases) {
        VstIntPtr result = -1;
        std::string t = text(e.get(), c.opcode, c.index, &result);
        EXPECT_EQ(t.size(), c.length) << "opcode " << c.opcode;
        EXPECT_EQ(result, c.result) << "opcode " << c.opcode;
    }
    // The product string is the vendor, a space, then the plugin name ("V P" in FixedAnswers).
    // With a 100-character vendor, all 63 kept characters come from the vendor and none from the
    // name.
    EXPECT_EQ(text(e.get(), effGetProductString, 0), longVendor.substr(0, 63));
}

TEST_F(Dispatcher, AnswersParameterTextsAndRefusesBadIndices) {
    EXPECT_EQ(text(effect.get(), effGetParamName, 0), "Level");
    EXPECT_EQ(text(effect.get(), effGetParamLabel, 0), "dB");
    EXPECT_EQ(text(effect.get(), effGetParamDisplay, 0), "0.0");
    EXPECT_EQ(text(effect.get(), effGetParamLabel, 1), "Hz");
    EXPECT_EQ(text(effect.get(), effGetParamDisplay, 1), "12");
    // Each bad index (-1, 3 one past the last parameter, and the int extremes) must still get an
    // empty text written and 0 returned. effCanBeAutomated also answers 0 for these indices.
    for (int32_t bad : {-1, 3, INT_MIN, INT_MAX}) {
        for (int32_t op : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            VstIntPtr result = -1;
            EXPECT_EQ(text(effect.get(), op, bad, &result), "") << op << " " << bad;
            EXPECT_EQ(result, 0);
        }
        EXPECT_EQ(dispatch(effect.get(), effCanBeAutomated, bad), 0);
    }
    // Index 2, the bool parameter, is the last valid one and answers 1.
    EXPECT_EQ(dispatch(effect.get(), effCanBeAutomated, 2), 1);
}

// Each opcode that reads or writes through the pointer answers 0 when the pointer is null.
TEST_F(Dispatcher, NullPointersWriteNothing) {
    for (int32_t op : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
                       effGetEffectName, effGetVendorString, effGetProductString, effCanDo, effString2Parameter,
                       effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties, effProcessEvents,
                       effEditGetRect}) {
        EXPECT_EQ(dispatch(effect.get(), op, 0, 0, nullptr), 0) << op;
    }
    // The only exception is effSetSpeakerArrangement, which answers 1 even with both sides null.
    EXPECT_EQ(dispatch(effect.get(), effSetSpeakerArrangement, 0, 0, nullptr), 1);
}

TEST_F(Dispatcher, FixedAnswers) {
    EXPECT_EQ(dispatch(effect.get(), effIdentify), 0x4E764566);
    EXPECT_EQ(dispatch(effect.get(), effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effect.get(), effGetNumProgramCategories), 1);
    EXPECT_EQ(dispatch(effect.get(), effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(dispatch(effect.get(), effGetChunk), 0);
    EXPECT_EQ(dispatch(effect.get(), effSetChunk), 0);
    EXPECT_EQ(text(effect.get(), effGetEffectName, 0), "P");
    EXPECT_EQ(text(effect.get(), effGetVendorString, 0), "V");
    // The vendor, a space and the plugin name, as the truncation test relies on.
    EXPECT_EQ(text(effect.get(), effGetProductString, 0), "V P");
}

// The mask is pinned bit by bit, so a change to it fails here. Opcodes past 63 and negative ones
// are then added. Every call gets a nonzero value, a buffer and opt 1.0, yet it must answer 0,
// leave the buffer's first byte as 'x' and queue no reset.
TEST_F(Dispatcher, IgnoredOpcodesReturnZeroWithoutTouchingAnything) {
    // Draining first makes sure that resets queued earlier, such as the construction's, are
    // already counted in resets.
    drain(effect.get());
    const size_t resets = client->resets.size();
    std::vector<int32_t> ignored;
    // Collects each opcode whose bit is set in the mask.
    for (int32_t op = 0; op < 64; ++op) {
        if ((kIgnoredOpcodeMask >> op) & 1) ignored.push_back(op);
    }
    EXPECT_EQ(ignored, (std::vector<int32_t>{0, 9, 16, 17, 18, 19, 20, 21, 30, 31, 32, 36, 37, 38, 39, 40, 41, 43, 44,
                                             46, 49, 50, 52, 53, 54, 55, 56, 57, 59, 60, 61, 62, 63}));
    for (int32_t op : {64, 65, 69, 71, 77, 1000, -1, INT_MIN, INT_MAX}) ignored.push_back(op);
    for (int32_t op : ignored) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(dispatch(effect.get(), op, 0, 1, buffer, 1.0f), 0) << op;
        EXPECT_EQ(buffer[0], 'x') << op;
    }
    // A second drain applies anything an ignored opcode might have queued, so an unchanged count
    // shows that nothing was queued.
    drain(effect.get());
    EXPECT_EQ(client->resets.size(), resets);
}

TEST_F(Dispatcher, BlockSizeSampleRateAndPowerQueueResets) {
    drain(effect.get());
    client->resets.clear();
    // A refused block size answers 1, not 0, while the accepted 512 below answers 0.
    EXPECT_EQ(dispatch(effect.get(), effSetBlockSize, 0, -1), 1);
    // A value that does not fit the 32-bit block size is refused as well.
    if (sizeof(VstIntPtr) == 8) {
        EXPECT_EQ(dispatch(effect.get(), effSetBlockSize, 0, static_cast<VstIntPtr>(INT64_C(1) << 32)), 1);
    }
    // Value 1 (power on) answers 0 and queues nothing, unlike value 0 below.
    EXPECT_EQ(dispatch(effect.get(), effMainsChanged, 0, 1), 0);
    drain(effect.get());
    EXPECT_TRUE(client->resets.empty()) << "refused sizes and power on queue nothing";

    EXPECT_EQ(dispatch(effect.get(), effSetBlockSize, 0, 512), 0);
    EXPECT_EQ(dispatch(effect.get(), effSetSampleRate, 0, 0, nullptr, 96000.0f), 0);
    EXPECT_EQ(dispatch(effect.get(), effMainsChanged, 0, 0), 0);
    drain(effect.get());
    // One reset each for the block size, the sample rate and power off (value 0), in call order.
    ASSERT_EQ(client->resets.size(), 3u);
    EXPECT_EQ(client->resets[0].maxFrames, 512);
    // The first reset still carries the rate in force before any effSetSampleRate, as only the
    // block size had changed.
    EXPECT_EQ(client->resets[0].sampleRate, 44100.0);
    EXPECT_EQ(client->resets[1].sampleRate, 96000.0);
    EXPECT_EQ(client->resets[2].maxFrames, 512);
    EXPECT_EQ(client->resets[2].sampleRate, 96000.0);
    // The last reset reports the fixture's two inputs and two outputs.
    EXPECT_EQ(client->resets[2].inputs, 2);
    EXPECT_EQ(client->resets[2].outputs, 2);
}

TEST_F(Dispatcher, SampleRatesThatAreNoPositiveNumberAreIgnored) {
    // A good rate is set, drained and then cleared, so only the bad rates below can add resets.
    EXPECT_EQ(dispatch(effect.get(), effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    drain(effect.get());
    client->resets.clear();
    // Zero, negative zero, a negative rate, NaN and both infinities are all refused. Each still
    // answers 0.
    for (float rate : {0.0f, -0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(dispatch(effect.get(), effSetSampleRate, 0, 0, nullptr, rate), 0) << rate;
    }
    drain(effect.get());
    EXPECT_TRUE(client->resets.empty()) << "nothing queued";
    // The next reset still carries the last good rate.
    EXPECT_EQ(dispatch(effect.get(), effMainsChanged, 0, 0), 0);
    drain(effect.get());
    ASSERT_EQ(client->resets.size(), 1u);
    EXPECT_EQ(client->resets[0].sampleRate, 48000.0);
}

TEST_F(Dispatcher, ProgramsSwitchRenameAndNameByIndex) {
    // The current program starts at 0.
    EXPECT_EQ(dispatch(effect.get(), effGetProgram), 0);
    EXPECT_EQ(dispatch(effect.get(), effSetProgram, 0, 2), 0);
    EXPECT_EQ(dispatch(effect.get(), effGetProgram), 2);
    // Invalid indices change nothing, also one whose low 32 bits are valid.
    std::vector<VstIntPtr> bad = {-1, 3, INT_MAX};
    if (sizeof(VstIntPtr) == 8) bad.push_back(static_cast<VstIntPtr>((INT64_C(1) << 32) + 1));
    for (VstIntPtr b : bad) {
        dispatch(effect.get(), effSetProgram, 0, b);
        EXPECT_EQ(dispatch(effect.get(), effGetProgram), 2);
    }
    // Program 2's name is read back, as the switch to 2 took effect.
    EXPECT_EQ(text(effect.get(), effGetProgramName, 0), "Third");
    // At 41 characters this exceeds the 24-byte program-name buffer. The rename applies to the
    // current program, index 2, so preset 0 below is still "Default".
    char renamed[] = "A name longer than twenty-four characters";
    dispatch(effect.get(), effSetProgramName, 0, 0, renamed);
    // The client's preset bank keeps all 41 characters, while the dispatcher's getter cuts them to
    // 23.
    EXPECT_EQ(client->presetBank()->currentPreset()->name(), renamed) << "the whole text is kept";
    EXPECT_EQ(text(effect.get(), effGetProgramName, 0), std::string(renamed).substr(0, 23));

    VstIntPtr r = -1;
    // A non-empty indexed name answers 1.
    EXPECT_EQ(text(effect.get(), effGetProgramNameIndexed, 0, &r), "Default");
    EXPECT_EQ(r, 1);
    // An empty name still writes a terminator (the result is empty, not 'x' characters) but
    // answers 0.
    EXPECT_EQ(text(effect.get(), effGetProgramNameIndexed, 1, &r), "") << "an empty name";
    EXPECT_EQ(r, 0);
    // Out-of-range indices answer 0 and leave the host's buffer as it was.
    for (int32_t b : {-1, 3}) {
        char buffer[32] = "untouched";
        EXPECT_EQ(dispatch(effect.get(), effGetProgramNameIndexed, b, 0, buffer), 0);
        EXPECT_STREQ(buffer, "untouched");
    }
}

// The text is read as a normalized value in 0..1, not in the parameter's display units. The call
// answers 1 for a valid index even when the value is dropped. NaN leaves the old value, 7 is
// clamped to 1, and indices -1 and 3 answer 0.
TEST_F(Dispatcher, String2ParameterTakesANormalizedValue) {
    char quarter[] = "0.25";
    EXPECT_EQ(dispatch(effect.get(), effString2Parameter, 0, 0, quarter), 1);
    EXPECT_FLOAT_EQ(effect->getParameter(effect.get(), 0), 0.25f) << "not read as decibels";
    char junk[] = "nan";
    EXPECT_EQ(dispatch(effect.get(), effString2Parameter, 0, 0, junk), 1);
    EXPECT_FLOAT_EQ(effect->getParameter(effect.get(), 0), 0.25f) << "NaN is ignored";
    char big[] = "7";
    dispatch(effect.get(), effString2Parameter, 0, 0, big);
    EXPECT_FLOAT_EQ(effect->getParameter(effect.get(), 0), 1.0f) << "clamped";
    EXPECT_EQ(dispatch(effect.get(), effString2Parameter, -1, 0, quarter), 0);
    EXPECT_EQ(dispatch(effect.get(), effString2Parameter, 3, 0, quarter), 0);
}

// Each configuration is tried with 2 and then 3 channels on both sides. Pin 0 gets flags 3 and
// every later valid pin gets flags 1, including pin 2 when there are three inputs. Indices past
// the count or negative answer 0 and write nothing. The sentinels -7, 'x', 42 and 's' reveal any
// field the dispatcher writes: arrangementType and shortLabel stay untouched even on success.
TEST(DispatcherPins, FlagPairsAndLabelByIndex) {
    FakeHost host;
    for (int count : {2, 3}) {
        Recipe r;
        r.configurations = {{count, count}};
        EffectPtr e = makeInstance(host, r);
        struct Case {
            int index;
            VstIntPtr result;
            int32_t flags;
            const char* label;
        };
        std::vector<Case> cases = {{0, 1, 3, "Input 0"}, {1, 1, 1, "Input 1"}};
        // With two inputs, index 2 is past the end, so the sentinels must survive.
        if (count == 2) cases.push_back({2, 0, -7, "x"});
        if (count == 3) cases.push_back({2, 1, 1, "Input 2"});
        cases.push_back({-1, 0, -7, "x"});
        for (const Case& c : cases) {
            VstPinProperties pin;
            std::memset(&pin, 0, sizeof pin);
            pin.flags = -7;
            pin.label[0] = 'x';
            pin.arrangementType = 42;
            pin.shortLabel[0] = 's';
            EXPECT_EQ(dispatch(e.get(), effGetInputProperties, c.index, 0, &pin), c.result) << c.index;
            EXPECT_EQ(pin.flags, c.flags) << count << " inputs, index " << c.index;
            EXPECT_STREQ(pin.label, c.label);
            EXPECT_EQ(pin.arrangementType, 42) << "left as the host gave it";
            EXPECT_EQ(pin.shortLabel[0], 's');
        }
        VstPinProperties out{};
        EXPECT_EQ(dispatch(e.get(), effGetOutputProperties, 0, 0, &out), 1);
        EXPECT_STREQ(out.label, "Output 0");
    }
}

// Matching is exact and case-sensitive. An effect answers 1 only to receiveVstTimeInfo, while an
// instrument also answers to the four MIDI send and receive texts. "receiveVstMidiEvent", which
// lacks the final s, and the empty text answer 0.
TEST(DispatcherCanDo, ExactTextsOnly) {
    FakeHost host;
    struct Case {
        bool instrument;
        const char* text;
        VstIntPtr expected;
    };
    const Case cases[] = {
        {false, "receiveVstTimeInfo", 1}, {false, "ReceiveVstTimeInfo", 0}, {false, "sendVstEvents", 0},
        {false, "receiveVstEvents", 0},   {false, "", 0},                   {true, "receiveVstTimeInfo", 1},
        {true, "sendVstEvents", 1},       {true, "sendVstMidiEvents", 1},   {true, "receiveVstEvents", 1},
        {true, "receiveVstMidiEvents", 1}, {true, "receiveVstMidiEvent", 0},
    };
    for (const Case& c : cases) {
        Recipe r;
        r.info.isInstrument = c.instrument;
        EffectPtr e = makeInstance(host, r);
        // The dispatcher's pointer argument is not const, hence the cast. The texts are only read.
        EXPECT_EQ(dispatch(e.get(), effCanDo, 0, 0, const_cast<char*>(c.text)), c.expected) << c.text;
    }
}

// The list holds a SysEx event, a null entry and one MIDI note. Only the note reaches the client,
// with deltaFrames, all four data bytes and detune copied.
TEST_F(Dispatcher, EventsQueueMidiOnly) {
    drain(effect.get());
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.deltaFrames = 17;
    // 0x90 does not fit a signed char, so it is converted explicitly.
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    note.midiData[3] = 5;
    note.detune = -12;
    VstEvent sysex{};
    sysex.type = kVstSysExMidiType;
    // Laid out like VstEvents (count, reserved word, pointer array), but with room for three
    // pointers.
    struct {
        int32_t numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list = {3, 0, {&sysex, nullptr, reinterpret_cast<VstEvent*>(&note)}};
    EXPECT_EQ(dispatch(effect.get(), effProcessEvents, 0, 0, &list), 1);
    // A negative count still answers 1. Since only one MIDI message arrives in total, this call
    // queued none.
    list.numEvents = -4;
    EXPECT_EQ(dispatch(effect.get(), effProcessEvents, 0, 0, &list), 1);
    drain(effect.get());
    ASSERT_EQ(client->midi.size(), 1u);
    EXPECT_EQ(client->midi[0].deltaFrames, 17);
    EXPECT_EQ(client->midi[0].data[0], 0x90);
    EXPECT_EQ(client->midi[0].data[1], 60);
    EXPECT_EQ(client->midi[0].data[2], 100);
    EXPECT_EQ(client->midi[0].data[3], 5);
    EXPECT_EQ(client->midi[0].detune, -12);
}

// An arrangement is taken (1) when the client has a configuration for it and
// neither count is negative or beyond the record's; a refused one (0) changes
// nothing and queues nothing, also after an accepted one.
TEST_F(Dispatcher, SpeakerArrangementChoosesTheConfiguration) {
    // The queue is drained and resets cleared, so the four expected below come only from this
    // test's calls.
    drain(effect.get());
    client->resets.clear();
    VstSpeakerArrangement in{}, out{};
    struct Case {
        int hi, ho;
        VstIntPtr result;
        IO host, processing;  // afterwards
    };
    const Case cases[] = {
        {1, 2, 1, {1, 2}, {1, 2}},
        {6, 6, 0, {1, 2}, {1, 2}},   // more than the record's two
        {2, 1, 1, {2, 1}, {2, 1}},
        {-1, 1, 0, {2, 1}, {2, 1}},  // negative
        {0, 10004, 0, {2, 1}, {2, 1}},
        {1, 1, 1, {1, 1}, {1, 1}},
        {0, 2, 1, {0, 2}, {2, 2}},   // no host input: the client's read zeros
    };
    for (const Case& c : cases) {
        in.numChannels = c.hi;
        out.numChannels = c.ho;
        EXPECT_EQ(dispatch(effect.get(), effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out),
                  c.result)
            << c.hi << " " << c.ho;
        // Recovers the adapter object from the record, to read its host and processing channel
        // counts.
        VSTClient* v = VSTClient::fromEffect(effect.get());
        EXPECT_EQ(v->hostIO(), c.host) << c.hi << " " << c.ho;
        EXPECT_EQ(v->processingIO(), c.processing) << c.hi << " " << c.ho;
    }
    // A call with only one side given still answers 1.
    EXPECT_EQ(dispatch(effect.get(), effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), nullptr), 1);
    EXPECT_EQ(dispatch(effect.get(), effSetSpeakerArrangement, 0, 0, &out), 1);
    drain(effect.get());
    // The two half-null calls above added no reset, so the four come from the four accepted cases.
    // The fourth carries processing counts (2, 2), not the host's (0, 2).
    ASSERT_EQ(client->resets.size(), 4u) << "one for each accepted arrangement";
    EXPECT_EQ(client->resets[0].inputs, 1);
    EXPECT_EQ(client->resets[0].outputs, 2);
    EXPECT_EQ(client->resets[1].inputs, 2);
    EXPECT_EQ(client->resets[1].outputs, 1);
    EXPECT_EQ(client->resets[2].inputs, 1);
    EXPECT_EQ(client->resets[2].outputs, 1);
    EXPECT_EQ(client->resets[3].inputs, 2);
    EXPECT_EQ(client->resets[3].outputs, 2);
}

// An editor that records what the adapter asks of it.
class FakeEditor : public client::IGraphics {
public:
    // The counters are static because the adapter creates the editor itself, and the test has no
    // handle to that instance.
    static inline int created = 0;
    static inline void* lastParent = nullptr;
    static inline int closed = 0;
    static inline client::DAW lastDaw = client::DAW::unknown;
    static inline int lastBackend = -1;
    static inline void* lastControlInfo = nullptr;
    // Records what the adapter passes and returns the parent itself as the window handle.
    void* openUI(void* parent, void* controlInfo, client::DAW daw, client::WindowBackend backend) override {
        lastParent = parent;
        lastControlInfo = controlInfo;
        lastDaw = daw;
        lastBackend = static_cast<int>(backend);
        return parent;
    }
    void closeUI() override { ++closed; }
    // 666 by 412 becomes the rectangle's right and bottom, with top and left at 0.
    void getGUISize(int* width, int* height) override {
        *width = 666;
        *height = 412;
    }
};

TEST(DispatcherEditor, RectangleOpenAndClose) {
    FakeHost host;
    host.product = "reaper";
    Recipe r;
    r.info.hasEditor = true;
    r.graphics = [] {
        ++FakeEditor::created;
        return static_cast<client::IGraphics*>(core::createWithMalloc<FakeEditor>());
    };
    // Statics persist across tests, so the creation count is reset before the instance is made.
    FakeEditor::created = 0;
    EffectPtr e = makeInstance(host, r);
    // Making the instance creates no editor yet.
    EXPECT_EQ(FakeEditor::created, 0);
    EXPECT_EQ(dispatch(e.get(), effEditGetRect, 0, 0, nullptr), 0);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(e.get(), effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(FakeEditor::created, 1) << "made on the first request";
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 412);
    EXPECT_EQ(rect->right, 666);
    int parent = 0;
    EXPECT_EQ(dispatch(e.get(), effEditOpen, 0, 0, &parent), 1);
    EXPECT_EQ(FakeEditor::lastParent, &parent);
    EXPECT_EQ(FakeEditor::lastControlInfo, nullptr);
    // The host product text "reaper" set above is mapped to the DAW value passed to openUI.
    EXPECT_EQ(FakeEditor::lastDaw, client::DAW::reaper) << "the host's product text names the host";
    EXPECT_EQ(FakeEditor::lastBackend, 0);
    // A second rectangle request reuses the editor and the rectangle.
    ERect* again = nullptr;
    EXPECT_EQ(dispatch(e.get(), effEditGetRect, 0, 0, &again), 1);
    // The same rectangle pointer comes back, not a new one.
    EXPECT_EQ(again, rect);
    EXPECT_EQ(dispatch(e.get(), effEditClose), 1);
    EXPECT_EQ(FakeEditor::closed, 1);
    EXPECT_EQ(FakeEditor::created, 1);

    // Without an editor the three opcodes do nothing.
    Recipe none;
    // An instance without the editor flag answers 0 to all three editor opcodes.
    EffectPtr f = makeInstance(host, none);
    EXPECT_EQ(dispatch(f.get(), effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(dispatch(f.get(), effEditOpen, 0, 0, &parent), 0);
    EXPECT_EQ(dispatch(f.get(), effEditClose), 0);
}

}  // namespace
