#include "vexil/dsp/synthvoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal_measure.h"

using namespace vexil::dsp;

namespace {
std::vector<float> render(const SyntheticVoiceSettings& s, float seconds, std::vector<float>* pitch = nullptr) {
    SyntheticVoice v;
    v.initialize(s);
    std::vector<float> x(size_t(seconds * s.sampleRate));
    if (pitch) pitch->resize(x.size());
    v.generate(x.data(), pitch ? pitch->data() : nullptr, int(x.size()));
    return x;
}

double correlation(const std::vector<float>& x, size_t from, size_t count, size_t lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = from; i < from + count; ++i) {
        xy += double(x[i]) * x[i + lag];
        xx += double(x[i]) * x[i];
        yy += double(x[i + lag]) * x[i + lag];
    }
    return xy / std::sqrt(xx * yy);
}
}  // namespace

// A steady voice repeats exactly every period and has the requested level.
TEST(SyntheticVoice, SteadyVoiceIsPeriodicAtItsLevel) {
    for (Vowel vowel : {Vowel::a, Vowel::i, Vowel::u}) {
        SyntheticVoiceSettings s;
        s.sampleRate = 44100.0f;
        s.startHz = s.endHz = 147.0f;  // a period of exactly 300 samples
        s.vowel = vowel;
        s.level = 0.2f;
        const std::vector<float> x = render(s, 1.0f);
        EXPECT_GT(correlation(x, 4410, 8820, 300), 0.999) << int(vowel);
        EXPECT_LT(correlation(x, 4410, 8820, 150), 0.9) << int(vowel);  // not at half the period
        EXPECT_NEAR(vexil::measure::rms(x.data() + 4410, 30000), 0.2, 0.2 * 0.05) << int(vowel);
    }
}

TEST(SyntheticVoice, GlideAndVibratoFollowTheirCurve) {
    SyntheticVoiceSettings s;
    s.startHz = 80.0f;
    s.endHz = 320.0f;
    s.glideSeconds = 1.0f;
    std::vector<float> pitch;
    render(s, 1.5f, &pitch);
    EXPECT_FLOAT_EQ(pitch[0], 80.0f);
    EXPECT_NEAR(pitch[22050], 160.0f, 0.01f);  // two octaves in a second: one at half way
    EXPECT_FLOAT_EQ(pitch.back(), 320.0f);
    for (size_t i = 1; i < 44100; ++i) ASSERT_GT(pitch[i], pitch[i - 1]) << i;

    s.glideSeconds = 0.0f;
    s.startHz = 200.0f;
    s.vibratoHz = 5.0f;
    s.vibratoCents = 100.0f;
    render(s, 1.0f, &pitch);
    EXPECT_NEAR(pitch[2205], 200.0f * std::exp2(1.0 / 12.0), 0.01);  // a quarter of a vibrato cycle
}

// The same settings give the same samples; noise has the requested RMS.
TEST(SyntheticVoice, DeterministicNoise) {
    SyntheticVoiceSettings s;
    s.level = 0.0f;
    s.noiseLevel = 0.05f;
    const std::vector<float> a = render(s, 1.0f), b = render(s, 1.0f);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(vexil::measure::rms(a.data(), a.size()), 0.05, 0.05 * 0.02);
    s.seed = 2;
    EXPECT_NE(render(s, 1.0f), a);
}
