#include "tarvisen/roughpitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vexil/dsp/synthvoice.h"

using namespace tarvisen;

namespace {
constexpr float kRate = 44100.0f;

struct Tracked {
    std::vector<float> pitch, confidence;
};

Tracked track(RoughPitchTracker& t, const std::vector<float>& x, int block = 512) {
    Tracked o{std::vector<float>(x.size()), std::vector<float>(x.size())};
    for (size_t i = 0; i < x.size(); i += size_t(block)) {
        const int n = int(std::min(size_t(block), x.size() - i));
        t.process(x.data() + i, o.pitch.data() + i, o.confidence.data() + i, n);
    }
    return o;
}

std::vector<float> voice(float startHz, float endHz, float seconds, float noise = 0.0f) {
    vexil::dsp::SyntheticVoiceSettings s;
    s.sampleRate = kRate;
    s.startHz = startHz;
    s.endHz = endHz;
    s.glideSeconds = seconds;
    s.noiseLevel = noise;
    vexil::dsp::SyntheticVoice v;
    v.initialize(s);
    std::vector<float> x(size_t(seconds * kRate));
    v.generate(x.data(), nullptr, int(x.size()));
    return x;
}
}  // namespace

TEST(RoughPitchTracker, SilenceReports300HzWithoutConfidence) {
    RoughPitchTracker t;
    t.initialize(kRate, 512);
    const Tracked o = track(t, std::vector<float>(size_t(kRate), 0.0f));
    for (size_t i = 0; i < o.pitch.size(); ++i) {
        ASSERT_EQ(o.pitch[i], 300.0f) << i;
        ASSERT_EQ(o.confidence[i], 0.0f) << i;
    }
}

// 300 Hz until the first valid frame above 0.2; then the voice's pitch.
TEST(RoughPitchTracker, StartsAt300HzAndLocksOn) {
    RoughPitchTracker t;
    t.initialize(kRate, 256);
    const Tracked o = track(t, voice(110.0f, 110.0f, 0.5f), 256);
    EXPECT_EQ(o.pitch[0], 300.0f);
    size_t first = 0;
    while (first < o.pitch.size() && o.pitch[first] == 300.0f) ++first;
    ASSERT_LT(first, o.pitch.size());
    EXPECT_GT(first, 100u);                                  // the detector needs a few periods
    EXPECT_LT(first, size_t(0.05f * kRate));                 // but no more than 50 ms
    EXPECT_NEAR(o.pitch.back(), 110.0f, 110.0f * 0.01f);
}

// The per-frame rule: valid and confidence above 0.2 in double. 0.2f is a
// little above 0.2 and so counts; the float just below it does not.
TEST(RoughPitchTracker, ConfidenceThreshold) {
    struct Case {
        bool valid;
        float confidence;
        bool accepted;
    };
    const Case cases[] = {
        {true, 0.9f, true},
        {true, 0.2f, true},
        {true, std::nextafter(0.2f, 0.0f), false},
        {true, 0.0f, false},
        {false, 1.0f, false},
    };
    for (const Case& c : cases) {
        RoughPitchTracker t;
        t.initialize(kRate, 4);
        const bool valid[2] = {c.valid, false};
        const float period[2] = {0.00390625f, 0.002f}, confidence[2] = {c.confidence, 1.0f};
        float pitch[2];
        t.holdPitch(valid, period, confidence, pitch, 2);
        EXPECT_EQ(pitch[0], c.accepted ? 256.0f : 300.0f) << c.confidence;
        EXPECT_EQ(pitch[1], pitch[0]) << c.confidence;  // an invalid frame holds
    }
}

// Voice, then digital silence: the pitch holds its last accepted value.
TEST(RoughPitchTracker, HoldsThePitchWhenTheVoiceStops) {
    RoughPitchTracker t;
    t.initialize(kRate, 512);
    std::vector<float> x = voice(180.0f, 180.0f, 0.5f);
    const size_t voiced = x.size();
    x.resize(size_t(kRate * 4.0f), 0.0f);
    const Tracked o = track(t, x);
    const float held = o.pitch[voiced - 1];
    EXPECT_NEAR(held, 180.0f, 1.8f);
    const size_t settled = voiced + size_t(kRate * 0.05f);  // the smoothed period's tail
    for (size_t i = settled; i < x.size(); ++i) ASSERT_NEAR(o.pitch[i], held, 0.01f) << i;
}

// The detector floors its period at 1/1568 s, so the pitch never exceeds 1568 Hz.
TEST(RoughPitchTracker, NeverAbove1568Hz) {
    RoughPitchTracker t;
    t.initialize(kRate, 512);
    std::vector<float> x(static_cast<size_t>(kRate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * float(std::sin(6.283185307179586 * 4000.0 * double(i) / kRate));
    const Tracked o = track(t, x);
    float highest = 0.0f;
    for (float p : o.pitch) highest = std::max(highest, p);
    EXPECT_LE(highest, 1568.0001f);
    EXPECT_GT(highest, 1000.0f);  // it did follow the high tone up to the limit
}
