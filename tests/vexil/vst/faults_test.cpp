// What a host can do wrong, and the adapter must survive: a full message
// queue (from the audio thread itself, or while not processing), null records
// and buffers, blocks longer than announced, channel counts beyond the
// record's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "vstfakes.h"

using namespace vexil;
using namespace vexil::vst;
using namespace vexil::vst::testing;

namespace {

// Builds a VstEvents list in a byte vector sized for the header plus count pointers. Each event's
// deltaFrames equals its position, so the order of arrival can be checked. list points into
// storage and the pointers point into events, so neither vector may be resized after construction.
struct MidiList {
    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> storage;
    VstEvents* list;

    explicit MidiList(int count) : events(static_cast<size_t>(count)) {
        storage.resize(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = count;
        for (int i = 0; i < count; ++i) {
            VstMidiEvent& e = events[static_cast<size_t>(i)];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.deltaFrames = i;
            VstEvent* p = reinterpret_cast<VstEvent*>(&e);
            // Writes pointer i as bytes at offset i times the pointer size from the events field,
            // inside the bytes that storage reserved for it.
            std::memcpy(reinterpret_cast<unsigned char*>(list->events) + static_cast<size_t>(i) * sizeof p, &p,
                        sizeof p);
        }
    }
};

// The queue holds 256 messages. With one place taken by the construction's reset, 255 of the 300
// events fit and the other 45 are dropped, so the first 255 (deltaFrames 0 to 254) survive in
// order. The call must return on its own thread without waiting for a drain.
TEST(FullQueue, MidiFromTheAudioThreadNeverWaitsAndKeepsTheFirst) {
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    // The construction's reset holds one place; 300 events find 255.
    MidiList midi(300);
    std::atomic<bool> returned{false};
    std::thread audio([&] {
        dispatch(e.get(), effProcessEvents, 0, 0, midi.list);
        returned = true;
    });
    audio.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(VSTClient::fromEffect(e.get())->droppedMidiMessages(), 45u);
    e->processReplacing(e.get(), nullptr, nullptr, 0);
    ASSERT_EQ(client->midi.size(), 255u);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(client->midi[static_cast<size_t>(i)].deltaFrames, i);
    // Once drained there is room again.
    dispatch(e.get(), effProcessEvents, 0, 0, midi.list);
    e->processReplacing(e.get(), nullptr, nullptr, 0);
    // After the drain nothing holds a place, so all 256 slots take events: 255 + 256.
    EXPECT_EQ(client->midi.size(), 255u + 256u);
}

// Each of the 1000 rounds sends four reset-queueing messages, far more than 256 slots. The queue
// keeps its first 256 in order plus the newest state. The last round's values are rate 1999 (1000
// + 999), block size 1063 (64 + 999), inputs 1 + 999 % 2 = 2 and outputs 1 + 499 % 2 = 2.
TEST(FullQueue, ABurstOfResetsReturnsAndTheLastStateIsApplied) {
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    VstSpeakerArrangement in{}, out{};
    for (int i = 0; i < 1000; ++i) {
        dispatch(e.get(), effSetSampleRate, 0, 0, nullptr, static_cast<float>(1000 + i));
        dispatch(e.get(), effSetBlockSize, 0, 64 + i);
        in.numChannels = 1 + i % 2;
        out.numChannels = 1 + (i / 2) % 2;
        dispatch(e.get(), effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
        dispatch(e.get(), effMainsChanged, 0, 0);
    }
    // A MIDI message while a reset waits aside would be applied before it: it
    // is dropped.
    MidiList midi(1);
    dispatch(e.get(), effProcessEvents, 0, 0, midi.list);
    EXPECT_EQ(VSTClient::fromEffect(e.get())->droppedMidiMessages(), 1u);

    std::vector<float> a(1100), b(1100);
    float* outs[] = {a.data(), b.data()};
    // 1063 frames equals the last announced block size, so the buffers of 1100 cover it.
    e->processReplacing(e.get(), outs, outs, 1063);
    // The queue's 256 resets in order, then the newest one.
    ASSERT_EQ(client->resets.size(), 257u);
    // Starting at 2 skips the construction's reset at index 0, whose rate is not from this loop.
    // The newest state is checked separately below.
    for (size_t i = 2; i + 1 < client->resets.size(); ++i) {
        EXPECT_LE(client->resets[i - 1].sampleRate, client->resets[i].sampleRate);
    }
    const ResetCall& last = client->resets.back();
    EXPECT_EQ(last.sampleRate, 1999.0);
    EXPECT_EQ(last.maxFrames, 64 + 999);
    EXPECT_EQ(last.inputs, 2);
    EXPECT_EQ(last.outputs, 2);
    // The resets are applied before the client's process call, which is its last event.
    EXPECT_EQ(client->events.back(), "process");
    EXPECT_TRUE(client->midi.empty());

    // Afterwards messages go through the queue again.
    dispatch(e.get(), effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(e.get(), effProcessEvents, 0, 0, midi.list);
    e->processReplacing(e.get(), nullptr, nullptr, 0);
    EXPECT_EQ(client->resets.back().sampleRate, 48000.0);
    EXPECT_EQ(client->midi.size(), 1u);
}

TEST(FullQueue, ConcurrentHostAndAudioThreadsEndInTheLastState) {
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    dispatch(e.get(), effSetBlockSize, 0, 64);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> buffer(64);
        // Both channels share one buffer, so the processing is in place.
        float* channels[] = {buffer.data(), buffer.data()};
        while (!stop) e->processReplacing(e.get(), channels, channels, 64);
    });
    MidiList midi(40);
    // While the audio thread keeps processing, the host thread sends rates 0 to 2999 and a
    // 40-event MIDI list every tenth round. Whatever the queue drops, the final state must be rate
    // 2999.
    for (int i = 0; i < 3000; ++i) {
        dispatch(e.get(), effSetSampleRate, 0, 0, nullptr, static_cast<float>(i));
        if (i % 10 == 0) dispatch(e.get(), effProcessEvents, 0, 0, midi.list);
    }
    stop = true;
    audio.join();
    // A zero-frame process applies anything still pending after the audio thread stops.
    e->processReplacing(e.get(), nullptr, nullptr, 0);
    EXPECT_EQ(client->resets.back().sampleRate, 2999.0);
}

// A null record and a zeroed record with neither the magic nor the user pointer are both ignored.
// Calls that return a value give 0.
TEST(HostMistakes, NullRecordsAndForeignRecordsAreIgnored) {
    EXPECT_EQ(vstDispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    vstProcessReplacing(nullptr, nullptr, nullptr, 64);
    vstProcess(nullptr, nullptr, nullptr, 64);
    vstProcessDoubleReplacing(nullptr, nullptr, nullptr, 64);
    vstSetParameter(nullptr, 0, 0.5f);
    EXPECT_EQ(vstGetParameter(nullptr, 0), 0.0f);
    AEffect foreign{};  // no magic, no user
    EXPECT_EQ(vstDispatcher(&foreign, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    vstProcessReplacing(&foreign, nullptr, nullptr, 64);
    EXPECT_EQ(vstGetParameter(&foreign, 0), 0.0f);
}

// The probe client writes 2 × input + 1, so for output 1, fed from the null input 1 read as zeros,
// the result is 1. All five calls reach the client, including those whose channel arrays or whole
// buffers are null.
TEST(HostMistakes, NullBuffersAndChannels) {
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    std::vector<float> a(128, 3.0f);
    float* halfIn[] = {a.data(), nullptr};
    std::vector<float> o0(128, 5.0f);
    float* halfOut[] = {nullptr, o0.data()};
    e->processReplacing(e.get(), nullptr, nullptr, 128);
    e->processReplacing(e.get(), halfIn, halfOut, 128);
    EXPECT_EQ(o0[10], 2.0f * 0.0f + 1.0f) << "output 1 from the missing input 1, read as zeros";
    e->process(e.get(), halfIn, halfOut, 128);
    double* dnull[] = {nullptr, nullptr};
    e->processDoubleReplacing(e.get(), dnull, dnull, 128);
    e->processDoubleReplacing(e.get(), nullptr, nullptr, 128);
    EXPECT_EQ(client->processCalls.size(), 5u);
}

// With block size 300, a 1000-frame block reaches the client in pieces of at most 300 (for example
// 300, 300, 300, 100). Sample positions are contiguous and the pieces sum to 1000, in each of the
// three process modes.
TEST(HostMistakes, BlocksLongerThanAnnouncedAreProcessedInPieces) {
    FakeHost host;
    host.time.sampleRate = 44100;
    Recipe r;
    r.maxFramesInProcess = 512;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, r, &client);
    dispatch(e.get(), effSetBlockSize, 0, 300);
    std::vector<float> in0(1000), in1(1000);
    for (int i = 0; i < 1000; ++i) {
        in0[static_cast<size_t>(i)] = static_cast<float>(i);
        in1[static_cast<size_t>(i)] = static_cast<float>(-i);
    }
    float* ins[] = {in0.data(), in1.data()};
    for (int mode = 0; mode < 3; ++mode) {
        client->processCalls.clear();
        // Outputs start at zero, so the accumulating process mode yields the same values as the
        // replacing ones.
        std::vector<float> out0(1000, 0.0f), out1(1000, 0.0f);
        std::vector<double> d0(1000), d1(1000), dout0(1000), dout1(1000);
        for (int i = 0; i < 1000; ++i) {
            d0[static_cast<size_t>(i)] = in0[static_cast<size_t>(i)];
            d1[static_cast<size_t>(i)] = in1[static_cast<size_t>(i)];
        }
        float* outs[] = {out0.data(), out1.data()};
        double* dins[] = {d0.data(), d1.data()};
        double* douts[] = {dout0.data(), dout1.data()};
        if (mode == 0) e->processReplacing(e.get(), ins, outs, 1000);
        if (mode == 1) e->process(e.get(), ins, outs, 1000);
        if (mode == 2) {
            e->processDoubleReplacing(e.get(), dins, douts, 1000);
            // The double output is converted so a single check of out1 covers all three modes.
            for (int i = 0; i < 1000; ++i) out1[static_cast<size_t>(i)] = static_cast<float>(dout1[static_cast<size_t>(i)]);
        }
        int64_t position = client->processCalls.empty() ? 0 : client->processCalls[0].samplePosition;
        for (const ProcessCall& c : client->processCalls) {
            EXPECT_LE(c.frames, 300);
            EXPECT_EQ(c.samplePosition, position);
            position += c.frames;
        }
        EXPECT_EQ(position - client->processCalls[0].samplePosition, 1000);
        // Input 1 holds -i, so the client's 2 × input + 1 gives -2i + 1 at every frame across the
        // piece boundaries.
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(out1[static_cast<size_t>(i)], -2.0f * i + 1.0f) << mode << " " << i;
    }
}

// After block size 0, outputs filled with 5 are zeroed rather than left unchanged.
TEST(HostMistakes, BlockSizeZeroGivesSilence) {
    FakeHost host;
    EffectPtr e = makeInstance(host, Recipe{});
    dispatch(e.get(), effSetBlockSize, 0, 0);
    std::vector<float> in(64, 1.0f), out(64, 5.0f);
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {out.data(), out.data()};
    e->processReplacing(e.get(), ins, outs, 64);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(HostMistakes, ChannelCountsBeyondTheRecordsAreNotTrusted) {
    // A host announces six channels but hands over the record's two (ASan
    // would see any access past them).
    FakeHost host;
    ProbeClient* client;
    EffectPtr e = makeInstance(host, Recipe{}, &client);
    // Six, a negative count and 2^30 are all refused. The host still hands over only two buffers
    // per side, and the last reset stays within 0 to 2 channels.
    for (int channels : {6, -3, 1 << 30}) {
        VstSpeakerArrangement in{}, out{};
        in.numChannels = channels;
        out.numChannels = channels;
        EXPECT_EQ(dispatch(e.get(), effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0)
            << "refused";
        std::vector<std::vector<float>> bufs(2, std::vector<float>(32, 1.0f));
        std::vector<float*> ins = {bufs[0].data(), bufs[1].data()};
        std::vector<std::vector<float>> obufs(2, std::vector<float>(32, 9.0f));
        std::vector<float*> outs = {obufs[0].data(), obufs[1].data()};
        e->processReplacing(e.get(), ins.data(), outs.data(), 32);
        e->process(e.get(), ins.data(), outs.data(), 32);
        std::vector<std::vector<double>> dbufs(2, std::vector<double>(32, 1.0));
        std::vector<double*> dptr = {dbufs[0].data(), dbufs[1].data()};
        e->processDoubleReplacing(e.get(), dptr.data(), dptr.data(), 32);
        ASSERT_FALSE(client->resets.empty());
        EXPECT_LE(client->resets.back().inputs, 2);
        EXPECT_LE(client->resets.back().outputs, 2);
        EXPECT_GE(client->resets.back().inputs, 0);
    }
}

// With no configuration, the two-in two-out arrangement is refused, and the client's one process
// call gets empty input and output lists.
TEST(HostMistakes, AClientWithoutConfigurationsProcessesNoChannels) {
    // With nothing to choose from every arrangement is refused, and the
    // client cannot take more channels than it has.
    FakeHost host;
    Recipe r;
    r.configurations = {};
    ProbeClient* client;
    EffectPtr e = makeInstance(host, r, &client);
    VstSpeakerArrangement in{}, out{};
    in.numChannels = 2;
    out.numChannels = 2;
    EXPECT_EQ(dispatch(e.get(), effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
    std::vector<float> buf(16);
    float* chans[] = {buf.data(), buf.data()};
    e->processReplacing(e.get(), chans, chans, 16);
    ASSERT_EQ(client->processCalls.size(), 1u);
    EXPECT_TRUE(client->processCalls[0].inputs.empty());
    EXPECT_TRUE(client->processCalls[0].outputs.empty());
    EXPECT_EQ(client->resets.back().inputs, 0);
}

}  // namespace
