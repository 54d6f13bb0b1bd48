// Pitch accuracy on synthetic voices with a known pitch (the figures of the
// pitch-accuracy tool): every case must reach its floor, and the scoring must
// reject plainly broken trackers.

#include "pitch_accuracy.h"

#include <gtest/gtest.h>

using namespace tarvisen::accuracy;

namespace {
constexpr float kRate = 44100.0f;

struct Rendered {
    VoiceCase voiceCase;
    std::vector<float> truth, tracked;
};
}  // namespace

class PitchAccuracy : public ::testing::Test {
protected:
    // Rendering and tracking all cases once serves every test below.
    static void SetUpTestSuite() {
        for (const VoiceCase& c : standardCases()) {
            Rendered r{c, {}, {}};
            std::vector<float> voice;
            renderCase(c, kRate, voice, r.truth);
            r.tracked = trackPitch(voice, kRate, 512);
            rendered().push_back(std::move(r));
        }
    }
    static std::vector<Rendered>& rendered() {
        static std::vector<Rendered> all;
        return all;
    }
};

TEST_F(PitchAccuracy, SyntheticVoicesAreTracked) {
    Score all;
    for (const Rendered& r : rendered()) {
        const Score s = scorePitch(r.truth, r.tracked, kRate);
        EXPECT_GE(s.share(), r.voiceCase.minimumShare) << r.voiceCase.name;
        all += s;
    }
    EXPECT_GE(all.share(), kMinimumOverallShare);
}

// Trackers that are stuck, an octave off or 100 ms late score far below the floor.
TEST_F(PitchAccuracy, BrokenTrackersFail) {
    Score stuck, octave, late;
    for (const Rendered& r : rendered()) {
        std::vector<float> s(r.truth.size(), 300.0f), o(r.tracked), l(r.truth.size(), 300.0f);
        for (float& p : o) p *= 2.0f;
        const size_t lag = size_t(0.1f * kRate);
        for (size_t i = lag; i < l.size(); ++i) l[i] = r.tracked[i - lag];
        stuck += scorePitch(r.truth, s, kRate);
        octave += scorePitch(r.truth, o, kRate);
        late += scorePitch(r.truth, l, kRate);
    }
    EXPECT_LT(stuck.share(), 0.2);
    EXPECT_LT(octave.share(), 0.01);
    EXPECT_GT(octave.octaveShare(), 0.9);
    EXPECT_LT(late.share(), kMinimumOverallShare);
}

TEST_F(PitchAccuracy, OtherRatesAndBlockSizes) {
    for (const VoiceCase& c : standardCases()) {
        if (c.minimumShare < 0.97) continue;  // the clean, moderate cases
        EXPECT_GE(measureCase(c, 48000.0f, 64).share(), c.minimumShare) << c.name << " at 48 kHz";
#if !(defined(_WIN32) && !defined(_WIN64))  // emulated 32-bit runs are slow
        EXPECT_GE(measureCase(c, 96000.0f, 512).share(), c.minimumShare) << c.name << " at 96 kHz";
#endif
    }
}
