// processAudio allocates nothing: every C heap request of the test thread is
// counted while it runs (the allocator's entry points are defined in
// the test program, and hand on to glibc; sanitizer builds count through the
// sanitizer's hooks instead).

#include <gtest/gtest.h>
#include <stddef.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tarvisen/tarvisen.h"
#include "vexil/client/params.h"
#include "vexil/dsp/synthvoice.h"

namespace {
// Static TLS of the executable: reading it never allocates.
__thread bool tCounting = false;
__thread uint64_t tCount = 0;

inline void noteAllocation() {
    if (tCounting) ++tCount;
}

struct CountAllocations {
    CountAllocations() {
        tCount = 0;
        tCounting = true;
    }
    ~CountAllocations() { tCounting = false; }
    uint64_t count() const { return tCount; }
};
}  // namespace

#include "allocation_entry_points_linux.h"

void allocationcount::noteAllocation() { ::noteAllocation(); }

namespace {

using namespace tarvisen;

TEST(TarvisenAllocation, TheCounterSeesAllocations) {
    CountAllocations counting;
    void* volatile p = std::malloc(24);
    std::free(p);
    std::vector<int>* v = new std::vector<int>(10);
    delete v;
    EXPECT_GE(counting.count(), 3u);
}

// Every configuration, every voice on, blocks of every length up to the
// maximum (0 included), and the clean-up after a non-finite sample.
TEST(TarvisenAllocation, ProcessAudioAllocatesNothing) {
    constexpr int kMax = 512;
    constexpr float kRate = 44100.0f;
    vexil::dsp::SyntheticVoiceSettings settings;
    settings.sampleRate = kRate;
    settings.startHz = 110.0f;
    settings.endHz = 330.0f;
    settings.glideSeconds = 1.0f;
    vexil::dsp::SyntheticVoice voice;
    voice.initialize(settings);
    std::vector<float> left(kMax), right(kMax), out0(kMax), out1(kMax);

    const std::pair<int, int> configurations[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (const auto& [numInputs, numOutputs] : configurations) {
        auto client = vexil::client::createClient<TarvisenClient>();
        for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i)
            client->parameterAt(i)->setNormalizedFromHost(0.8);
        client->reset(kRate, kMax, numInputs, numOutputs);
        const float* ins[2] = {left.data(), right.data()};
        float* outs[2] = {out0.data(), out1.data()};

        uint64_t allocations = 0;
        for (int k = 0; k < 200; ++k) {
            const int frames = (k * 37) % (kMax + 1);
            voice.generate(left.data(), nullptr, frames);
            for (int i = 0; i < frames; ++i) right[size_t(i)] = 0.5f * left[size_t(i)];
            if (k == 100 && frames > 0) left[0] = std::numeric_limits<float>::quiet_NaN();
            CountAllocations counting;
            client->processAudio({ins, size_t(numInputs)}, {outs, size_t(numOutputs)}, frames, {});
            allocations += counting.count();
        }
        EXPECT_EQ(allocations, 0u) << numInputs << " in, " << numOutputs << " out";
    }
}

}  // namespace
