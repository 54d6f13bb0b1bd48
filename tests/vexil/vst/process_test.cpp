// The process callbacks: buffer handling in the three modes, sub-blocks,
// resets and MIDI applied in order, transport, the parameter callbacks.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "vstfakes.h"

using namespace vexil;
using namespace vexil::vst;
using namespace vexil::vst::testing;

namespace {

// Host-side channel buffers.
template <class T>
struct Channels {
    // Each channel's vector is sized once and never resized, so the pointers stay valid. Moving
    // the struct moves the vectors' buffers along with them.
    std::vector<std::vector<T>> data;
    std::vector<T*> pointers;
    Channels(int count, int frames, T value = T(0)) {
        data.assign(static_cast<size_t>(count), std::vector<T>(static_cast<size_t>(frames), value));
        for (auto& c : data) pointers.push_back(c.data());
    }
    T** ptr() { return pointers.data(); }
};

// Input channel c, frame i holds c * 1000 + i.
template <class T>
Channels<T> ramps(int count, int frames) {
    // For example, channel 1, frame 5 holds 1005.
    Channels<T> ch(count, frames);
    for (int c = 0; c < count; ++c) {
        for (int i = 0; i < frames; ++i) ch.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<T>(c * 1000 + i);
    }
    return ch;
}

// The block size travels in the dispatcher's value.
void setBlockSize(AEffect* e, int frames) { dispatch(e, effSetBlockSize, 0, frames); }

// The input arrangement travels in value and the output arrangement in ptr. Only the channel
// counts are filled in.
void setSpeakers(AEffect* e, int inputs, int outputs) {
    VstSpeakerArrangement in{}, out{};
    in.numChannels = inputs;
    out.numChannels = outputs;
    dispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
}

// The client's limit of 512 splits the host's 1000 frames into 512 + 488. The second pass starts
// 512 frames further on in the position and in every buffer pointer.
TEST(SubBlocks, ABlockOf1000In512And488WithPositions) {
    FakeHost host;
    host.time.sampleRate = 48000;
    host.time.samplePos = 10000;
    host.time.tempo = 90;
    host.time.flags = kVstTempoValid | kVstTransportPlaying;
    Recipe r;
    r.maxFramesInProcess = 512;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, r, &client);
    setBlockSize(e.get(), 1000);
    auto in = ramps<float>(2, 1000);
    Channels<float> out(2, 1000);
    e->processReplacing(e.get(), in.ptr(), out.ptr(), 1000);
    ASSERT_EQ(client->processCalls.size(), 2u);
    const ProcessCall& a = client->processCalls[0];
    const ProcessCall& b = client->processCalls[1];
    EXPECT_EQ(a.frames, 512);
    EXPECT_EQ(b.frames, 488);
    EXPECT_EQ(a.samplePosition, 10000);
    EXPECT_EQ(b.samplePosition, 10512);
    EXPECT_EQ(b.tempo, 90.0);
    EXPECT_TRUE(b.playing);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(b.inputs[c], a.inputs[c] + 512);
        EXPECT_EQ(b.outputs[c], a.outputs[c] + 512);
        EXPECT_EQ(b.firstInputSamples[c], static_cast<float>(c * 1000 + 512));
    }
    // The count covers both passes: 512 + 488 = 1000.
    EXPECT_EQ(VSTClient::fromEffect(e.get())->samplesProcessed(), 1000);
    for (int i = 0; i < 1000; ++i) {
        // The default render writes output c as 2 × input (c mod inputs) + 1. Channel 1, frame 0
        // is therefore 2 × 1000 + 1.
        ASSERT_EQ(out.data[1][static_cast<size_t>(i)], 2.0f * (1000 + i) + 1.0f) << i;
    }
}

TEST(SubBlocks, ZeroFrames) {
    FakeHost host;
    // A client without a limit still sees an empty block. A client with a limit of 512 sees no
    // call at all. Either way the processed count stays at 0.
    for (int limit : {0, 512}) {
        Recipe r;
        r.maxFramesInProcess = limit;
        ProbeClient* client;
        EffectPtr e = makeInstance(host, r, &client);
        Channels<float> in(2, 1), out(2, 1);
        e->processReplacing(e.get(), in.ptr(), out.ptr(), 0);
        // A negative frame count is handled like 0.
        e->processReplacing(e.get(), in.ptr(), out.ptr(), -5);  // counts as 0
        if (limit == 0) {
            ASSERT_EQ(client->processCalls.size(), 2u);
            EXPECT_EQ(client->processCalls[0].frames, 0);
        } else {
            EXPECT_TRUE(client->processCalls.empty());
        }
        EXPECT_EQ(VSTClient::fromEffect(e.get())->samplesProcessed(), 0);
    }
}

// The client's reset gets the smallest of the block size, its own limit and
// the adapter's bound, so no block size costs more memory than the bound; a
// host block longer than the bound reaches a client without a limit in
// passes of the bound.
TEST(Resets, ClientGetsTheSmallestOfBlockSizeItsLimitAndTheBound) {
    FakeHost host;
    // Each case expects the smallest of the block size, the limit when it is nonzero, and the
    // bound. For example, a limit of 0 with a block size of INT32_MAX gives the bound.
    const int bound = VSTClient::kMaxBufferFrames;
    struct Case {
        int limit;
        int blockSize;
        int expected;
    };
    const Case cases[] = {
        {512, 2048, 512},  {512, 256, 256},       {512, INT32_MAX, 512}, {0, 1000, 1000},
        {0, bound, bound}, {0, bound + 1, bound}, {0, 1 << 30, bound},   {0, INT32_MAX, bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", block size " << c.blockSize);
        Recipe r;
        r.maxFramesInProcess = c.limit;
        ProbeClient* client;
        EffectPtr e = makeInstance(host, r, &client);
        setBlockSize(e.get(), c.blockSize);
        // An empty block with null buffers is enough to apply the reset that the block size change
        // left pending.
        e->processReplacing(e.get(), nullptr, nullptr, 0);
        ASSERT_EQ(client->resets.size(), 2u);
        // Construction resets the client with 128 frames at 44100 before any host call.
        EXPECT_EQ(client->resets[0].maxFrames, 128) << "the construction's reset";
        EXPECT_EQ(client->resets[0].sampleRate, 44100.0);
        EXPECT_EQ(client->resets[1].maxFrames, c.expected);
        // The long-block check runs only for a client without a limit whose block size exceeds the
        // bound.
        if (c.limit != 0 || c.blockSize <= bound) continue;
        // For example, bound + 300 frames reach the client as one pass of the bound and one of
        // 300.
        const int frames = bound + 300;
        auto in = ramps<float>(2, frames);
        Channels<float> out(2, frames);
        client->processCalls.clear();
        e->processReplacing(e.get(), in.ptr(), out.ptr(), frames);
        ASSERT_EQ(client->processCalls.size(), 2u);
        EXPECT_EQ(client->processCalls[0].frames, bound);
        EXPECT_EQ(client->processCalls[1].frames, 300);
        // The host's time record has sample rate 0, so it is not used. The second pass's position
        // comes from the adapter's own count, here the bound.
        EXPECT_EQ(client->processCalls[1].samplePosition, bound);
        EXPECT_EQ(client->processCalls[1].firstInputSamples[1], static_cast<float>(1000 + bound));
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(out.data[1][static_cast<size_t>(i)], 2.0f * (1000 + i) + 1.0f) << i;
        }
    }
}

// Queued MIDI and two sample rate changes are all applied in the order they arrived, before the
// block's processAudio. Each rate change gives a reset of its own.
TEST(Resets, MessagesApplyInOrderBeforeTheBlock) {
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    // The list has one event. The second slot of the events array is null.
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
    dispatch(e.get(), effProcessEvents, 0, 0, &list);
    dispatch(e.get(), effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(e.get(), effSetSampleRate, 0, 0, nullptr, 96000.0f);
    Channels<float> in(2, 8), out(2, 8);
    e->processReplacing(e.get(), in.ptr(), out.ptr(), 8);
    EXPECT_EQ(client->events, (std::vector<std::string>{"reset", "midi", "reset", "reset", "process"}));
    ASSERT_EQ(client->resets.size(), 3u);
    EXPECT_EQ(client->resets[1].sampleRate, 48000.0);
    EXPECT_EQ(client->resets[2].sampleRate, 96000.0);
}

// The only configuration is (2, 2). A host with one input still gives the client two inputs: the
// first passes through the host's channel 0 and the second reads zeros.
TEST(Channels, MissingHostInputsReadZeros) {
    FakeHost host;
    Recipe r;
    r.configurations = {{2, 2}};
    ProbeClient* client;
    EffectPtr e = makeInstance(host, r, &client);
    setSpeakers(e.get(), 1, 2);
    auto in = ramps<float>(2, 16);
    in.data[0][0] = 7.0f;
    Channels<float> out(2, 16);
    e->processReplacing(e.get(), in.ptr(), out.ptr(), 16);
    ASSERT_EQ(client->processCalls.size(), 1u);
    const ProcessCall& call = client->processCalls[0];
    ASSERT_EQ(call.inputs.size(), 2u);
    EXPECT_EQ(call.firstInputSamples[0], 7.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(call.inputs[1][i], 0.0f);
}

TEST(Channels, ExtraHostOutputsAreZeroedWhenReplacingAndKeptWhenAccumulating) {
    // A host with two outputs and a client processing one: (2, 1) scores
    // 1999 against 999 for (1, 2).
    FakeHost host;
    Recipe r;
    r.configurations = {{2, 1}, {1, 2}};
    EffectPtr f = makeInstance(host, r);
    // The higher-scoring configuration, (2, 1), is the one the client processes with.
    ASSERT_EQ(VSTClient::fromEffect(f.get())->processingIO(), (IO{2, 1}));
    auto in = ramps<float>(2, 8);
    {
        Channels<float> out(2, 8, 5.0f);
        f->processReplacing(f.get(), in.ptr(), out.ptr(), 8);
        // Frame 3 of output 0 is 2 × 3 + 1 = 7.
        EXPECT_EQ(out.data[0][3], 7.0f);
        EXPECT_EQ(out.data[1][3], 0.0f);
    }
    {
        Channels<float> out(2, 8, 5.0f);
        f->process(f.get(), in.ptr(), out.ptr(), 8);
        EXPECT_EQ(out.data[0][3], 5.0f + 7.0f) << "added to what the host put there";
        EXPECT_EQ(out.data[1][3], 5.0f) << "left as it was";
    }
    {
        auto din = ramps<double>(2, 8);
        Channels<double> out(2, 8, 5.0);
        f->processDoubleReplacing(f.get(), din.ptr(), out.ptr(), 8);
        EXPECT_EQ(out.data[0][3], 7.0);
        EXPECT_EQ(out.data[1][3], 0.0);
    }
}

// A limit of 64 splits 300 frames into four passes of 64 and one of 44. The replacing outputs
// start at 9, so every value is overwritten. The accumulating outputs start at 0, so the sum
// equals the result.
TEST(Modes, AllThreeGiveTheSameResult) {
    FakeHost host;
    Recipe r;
    r.maxFramesInProcess = 64;
    EffectPtr e = makeInstance(host, r);
    setBlockSize(e.get(), 300);
    auto in = ramps<float>(2, 300);
    auto din = ramps<double>(2, 300);
    Channels<float> replacing(2, 300, 9.0f), accumulating(2, 300, 0.0f);
    Channels<double> doubled(2, 300, 9.0);
    e->processReplacing(e.get(), in.ptr(), replacing.ptr(), 300);
    e->process(e.get(), in.ptr(), accumulating.ptr(), 300);
    e->processDoubleReplacing(e.get(), din.ptr(), doubled.ptr(), 300);
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < 300; ++i) {
            const float expected = 2.0f * static_cast<float>(c * 1000 + i) + 1.0f;
            ASSERT_EQ(replacing.data[c][i], expected);
            ASSERT_EQ(accumulating.data[c][i], expected);
            ASSERT_EQ(doubled.data[c][i], static_cast<double>(expected));
        }
    }
}

// The host passes the same buffers as input and output.
TEST(Modes, ReplacingInPlaceReadsTheInputFirst) {
    FakeHost host;
    Recipe r;
    // Writes output 0 from input 1 and output 1 from input 0: with shared
    // buffers this only works when the inputs were copied first.
    r.render = [](std::span<const float* const> in, std::span<float* const> out, int frames) {
        for (int i = 0; i < frames; ++i) {
            out[0][i] = in[1][i];
            out[1][i] = in[0][i];
        }
    };
    EffectPtr e = makeInstance(host, r);
    auto io = ramps<float>(2, 32);
    e->processReplacing(e.get(), io.ptr(), io.ptr(), 32);
    for (int i = 0; i < 32; ++i) {
        // After the swap, channel 0 holds the old channel 1 (1000 + i) and channel 1 holds the old
        // channel 0 (i).
        EXPECT_EQ(io.data[0][static_cast<size_t>(i)], 1000.0f + i);
        EXPECT_EQ(io.data[1][static_cast<size_t>(i)], static_cast<float>(i));
    }
}

TEST(FloatModes, ProcessRunsWithFlushToZeroAndRestoresTheHosts) {
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    const uint32_t before = core::readMXCSR();
    Channels<float> in(2, 4), out(2, 4);
    e->processReplacing(e.get(), in.ptr(), out.ptr(), 4);
    EXPECT_EQ(core::readMXCSR(), before);
    ASSERT_EQ(client->processCalls.size(), 1u);
    const uint32_t inside = client->processCalls[0].mxcsr;
    // Bit 15 is flush-to-zero and bit 6 is denormals-are-zero.
    EXPECT_EQ(inside & 0x8040u, 0x8040u) << "flush-to-zero and denormals-are-zero";
    EXPECT_EQ(inside & 0x1F80u, 0x1F80u) << "every exception masked";
    EXPECT_EQ(inside & 0x6000u, 0u) << "round to nearest";
}

// The only parameter has index 0 and a range of 0 to 1, so its host value equals its plain value.
TEST(ParameterCallbacks, RangeChecked) {
    FakeHost host;
    Recipe r;
    r.parameters = [] {
        return std::vector<client::Parameter*>{
            core::createWithMalloc<client::LinearFloatParameter>(0, "A", "", 0.0f, 1.0f, 0.5f)};
    };
    EffectPtr e = makeInstance(host, r);
    // Out-of-range indices, including both int32 extremes, are ignored by set and read as 0 by
    // get.
    for (int32_t bad : {-1, 1, INT_MIN, INT_MAX}) {
        e->setParameter(e.get(), bad, 0.9f);
        EXPECT_EQ(e->getParameter(e.get(), bad), 0.0f);
    }
    EXPECT_EQ(e->getParameter(e.get(), 0), 0.5f);
    e->setParameter(e.get(), 0, 0.75f);
    EXPECT_EQ(e->getParameter(e.get(), 0), 0.75f);
    // A NaN is dropped, and the previous 0.75 stays.
    e->setParameter(e.get(), 0, std::nanf(""));
    EXPECT_EQ(e->getParameter(e.get(), 0), 0.75f);
}

}  // namespace
