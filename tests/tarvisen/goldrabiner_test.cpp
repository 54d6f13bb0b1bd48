#include "tarvisen/goldrabiner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal_measure.h"
#include "vexil/dsp/synthvoice.h"

using namespace tarvisen;

namespace {
constexpr float kRate = 44100.0f;

struct Outputs {
    std::vector<bool> valid;
    std::vector<float> period, confidence;
};

// Runs `input` through a fresh detector in blocks of 512.
Outputs detect(const std::vector<float>& input, GoldRabinerDetector& d) {
    d.initialize(kRate, 512);
    Outputs o{std::vector<bool>(input.size()), std::vector<float>(input.size()), std::vector<float>(input.size())};
    bool valid[512];
    for (size_t i = 0; i < input.size(); i += 512) {
        const int n = int(std::min<size_t>(512, input.size() - i));
        d.processBuffer(input.data() + i, valid, o.period.data() + i, o.confidence.data() + i, n);
        for (int k = 0; k < n; ++k) o.valid[i + size_t(k)] = valid[k];
    }
    return o;
}

std::vector<float> voice(float hz, float seconds) {
    vexil::dsp::SyntheticVoiceSettings s;
    s.sampleRate = kRate;
    s.startHz = s.endHz = hz;
    vexil::dsp::SyntheticVoice v;
    v.initialize(s);
    std::vector<float> x(size_t(seconds * kRate));
    v.generate(x.data(), nullptr, int(x.size()));
    return x;
}

// Sets every estimator's three periods; the candidate matrix then follows.
void setPeriods(GoldRabinerDetector& d, const float (&p)[6][3]) {
    for (int k = 0; k < 6; ++k) {
        d.estimator(k).period1 = p[k][0];
        d.estimator(k).period2 = p[k][1];
        d.estimator(k).period3 = p[k][2];
    }
}
}  // namespace

TEST(GoldRabinerDetector, SilenceFindsNothing) {
    GoldRabinerDetector d;
    const Outputs o = detect(std::vector<float>(size_t(kRate * 0.5f), 0.0f), d);
    for (size_t i = 0; i < o.valid.size(); ++i) {
        ASSERT_FALSE(o.valid[i]) << i;
        ASSERT_EQ(o.confidence[i], 0.0f) << i;
        ASSERT_GE(o.period[i], GoldRabinerDetector::kMinPeriod) << i;
    }
    EXPECT_NEAR(o.period.back(), 0.007f, 1e-6f);  // the smoothed output reached the held period
    float period = 1, confidence = 1;
    EXPECT_FALSE(d.processSample(0.0f, period, confidence));
    EXPECT_EQ(period, 0.007f);
    EXPECT_EQ(confidence, 0.0f);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d.estimator(k).warmUpCount, 1) << k;
}

TEST(GoldRabinerDetector, FindsTheSteadyPeriodOfAVoice) {
    for (float hz : {100.0f, 180.0f, 330.0f}) {
        GoldRabinerDetector d;
        const Outputs o = detect(voice(hz, 0.5f), d);
        const size_t from = size_t(kRate * 0.1f);
        for (size_t i = from; i < o.valid.size(); ++i) {
            ASSERT_TRUE(o.valid[i]) << hz << " Hz, frame " << i;
            ASSERT_NEAR(o.period[i] * hz, 1.0f, 0.01f) << hz << " Hz, frame " << i;
            ASSERT_GT(o.confidence[i], 0.9f) << hz << " Hz, frame " << i;
        }
    }
}

// The held period and confidence change only on samples where an estimator fires.
TEST(GoldRabinerDetector, HeldValuesChangeOnlyWhenAnEstimatorFires) {
    GoldRabinerDetector d;
    d.initialize(kRate, 512);
    const std::vector<float> x = voice(140.0f, 0.3f);
    float lastPeriod = 0.007f, lastConfidence = 0.0f;
    int changes = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        float period, confidence;
        d.processSample(x[i], period, confidence);
        bool fired = false;
        for (int k = 0; k < 6; ++k) fired |= d.estimator(k).timeSinceFiring == 0.0f;
        if (period != lastPeriod || confidence != lastConfidence) {
            ASSERT_TRUE(fired) << i;
            ++changes;
        }
        lastPeriod = period;
        lastConfidence = confidence;
    }
    EXPECT_GT(changes, 10);
}

// Valid needs a known direction and estimators 0-3 fired at least once;
// estimators 4 and 5 do not count.
TEST(GoldRabinerDetector, Validity) {
    struct Case {
        const char* name;
        float offset;  // added to a 200 Hz sine of amplitude 0.5
        bool everValid;
    };
    // Only positive peaks and valleys: m4 = -valley is never positive, so
    // estimator 3 never fires. Only negative ones: estimator 0 never fires.
    const Case cases[] = {{"centred", 0.0f, true}, {"all positive", 1.0f, false}, {"all negative", -1.0f, false}};
    for (const Case& c : cases) {
        GoldRabinerDetector d;
        d.initialize(kRate, 512);
        bool everValid = false;
        for (int i = 0; i < 8000; ++i) {
            float p, conf;
            const float x = c.offset + 0.5f * float(std::sin(vexil::measure::kTwoPi * 200.0 * i / kRate));
            everValid |= d.processSample(x, p, conf);
        }
        EXPECT_EQ(everValid, c.everValid) << c.name;
    }

    GoldRabinerDetector d;
    d.initialize(kRate, 512);
    float p, conf;
    for (int k = 0; k < 4; ++k) d.estimator(k).warmUpCount = 0;
    EXPECT_FALSE(d.processSample(0.0f, p, conf));  // no direction yet
    EXPECT_TRUE(d.processSample(0.1f, p, conf));   // rising: valid although 4 and 5 never fired
    d.estimator(2).warmUpCount = 1;
    EXPECT_FALSE(d.processSample(0.2f, p, conf));
}

TEST(PeriodEstimator, NonPositiveMeasurementsNeverFire) {
    for (float m : {0.0f, -0.0f, -1e-30f, -1.0f}) {
        PeriodEstimator e;
        e.initialize(kRate);
        for (int i = 0; i < 10000; ++i) ASSERT_FALSE(e.process(m)) << m;
        EXPECT_EQ(e.warmUpCount, 1);
    }
}

// A steady large measurement fires as often as the blanking time allows; the
// estimator never fires twice within it, and it fires strictly above the level.
TEST(PeriodEstimator, BlankingAndRunDown) {
    PeriodEstimator e;
    e.initialize(kRate);
    EXPECT_NEAR(e.blankingTime, 0.00259f, 1e-8f);
    int last = -1, firings = 0;
    float blanking = e.blankingTime;
    for (int i = 0; i < 20000; ++i) {
        if (e.process(1.0f)) {
            const float elapsed = float(i - last) / kRate;
            EXPECT_GE(elapsed, blanking - 1.5f / kRate) << i;  // time accumulates in float steps
            EXPECT_LE(elapsed, blanking + 1.5f / kRate) << i;
            EXPECT_EQ(e.runDownLevel, 1.0f);
            EXPECT_EQ(e.warmUpCount, 0);
            blanking = e.blankingTime;
            last = i;
            ++firings;
        }
    }
    EXPECT_GT(firings, 100);

    // Strictly above the run-down level.
    e.runDownLevel = 0.5f;
    e.decay = 1.0f;
    e.timeSinceFiring = 1.0f;
    EXPECT_FALSE(e.process(0.5f));
    EXPECT_TRUE(e.process(std::nextafter(0.5f, 1.0f)));
}

// Every entry that coincides with a candidate adds 1; with all other entries
// far away the score is (matching entries - 2), and the confidence maps
// scores 3..5 onto 0..1.
TEST(GoldRabinerDetector, ConfidenceLimits) {
    struct Case {
        int matching;  // entries equal to 0.002 s: columns fully at 0.002 give 3 each
        float confidence;
    };
    // Far values: none of them, their sums or multiples lie within 15% of 0.002.
    const float far[6][3] = {{0.0031f, 0.0037f, 0.0043f}, {0.0032f, 0.0038f, 0.0044f}, {0.0033f, 0.0039f, 0.0045f},
                             {0.0034f, 0.0040f, 0.0046f}, {0.0035f, 0.0041f, 0.0047f}, {0.0036f, 0.0042f, 0.0048f}};
    const Case cases[] = {{3, 0.0f}, {5, 0.0f}, {6, 0.5f}, {7, 1.0f}, {9, 1.0f}};
    for (const Case& c : cases) {
        float p[6][3];
        for (int k = 0; k < 6; ++k)
            for (int r = 0; r < 3; ++r) p[k][r] = far[k][r];
        for (int n = 0; n < c.matching; ++n) p[n / 3][n % 3] = 0.002f;
        GoldRabinerDetector d;
        d.initialize(kRate, 16);
        setPeriods(d, p);
        d.choosePeriod();
        EXPECT_EQ(d.heldConfidence(), c.confidence) << c.matching;
        if (c.confidence > 0.0f) {
            EXPECT_EQ(d.heldPeriod(), 0.002f) << c.matching;
        }
    }
}

TEST(GoldRabinerDetector, EqualScoresChooseTheLowerEstimator) {
    // Estimators 0-2 agree on 2.6 ms, estimators 3-5 on 2 ms: nine matching
    // entries each, nothing else within reach, equal scores.
    for (bool lowFirst : {false, true}) {
        const float a = lowFirst ? 0.002f : 0.0026f, b = lowFirst ? 0.0026f : 0.002f;
        const float p[6][3] = {{a, a, a}, {a, a, a}, {a, a, a}, {b, b, b}, {b, b, b}, {b, b, b}};
        GoldRabinerDetector d;
        d.initialize(kRate, 16);
        setPeriods(d, p);
        d.choosePeriod();
        EXPECT_EQ(d.heldPeriod(), a);
        EXPECT_EQ(d.heldConfidence(), 1.0f);
    }
}

TEST(GoldRabinerDetector, ChosenPeriodIsLimited) {
    struct Case {
        float period, reported;
    };
    for (const Case c : {Case{0.0004f, GoldRabinerDetector::kMinPeriod}, Case{0.03f, 0.025f}, Case{0.01f, 0.01f}}) {
        const float p[6][3] = {{c.period, c.period, c.period}, {c.period, c.period, c.period},
                               {c.period, c.period, c.period}, {c.period, c.period, c.period},
                               {c.period, c.period, c.period}, {c.period, c.period, c.period}};
        GoldRabinerDetector d;
        d.initialize(kRate, 16);
        setPeriods(d, p);
        d.choosePeriod();
        EXPECT_EQ(d.heldPeriod(), c.reported) << c.period;
    }
}

TEST(GoldRabinerDetector, NoSubnormalOutputs) {
    std::vector<float> x = voice(150.0f, 0.3f);
    x.resize(size_t(kRate * 5.0f), 0.0f);  // then silence
    GoldRabinerDetector d;
    const Outputs o = detect(x, d);
    EXPECT_EQ(vexil::measure::countSubnormals(o.period.data(), o.period.size()), 0u);
    EXPECT_EQ(vexil::measure::countSubnormals(o.confidence.data(), o.confidence.size()), 0u);
}

// Golden values from the x86-64 build: every build must agree to float rounding.
TEST(GoldRabinerDetector, OutputAgreesAcrossBuilds) {
    GoldRabinerDetector d;
    const Outputs o = detect(voice(123.0f, 0.25f), d);
    const size_t at[] = {300, 2000, 5000, 11000};
    const float period[] = {0x1.8f03acp-9f, 0x1.ee5746p-8f, 0x1.0a5628p-7f, 0x1.0a34a2p-7f};
    const float confidence[] = {0x1.6b065ap-1f, 0x1.034178p+0f, 0x1.ffcb2ap-1f, 0x1.ffcb2ap-1f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(o.period[at[i]], period[i], 1e-7f) << at[i];
        EXPECT_NEAR(o.confidence[at[i]], confidence[i], 1e-6f) << at[i];
    }
}

// A non-finite sample leaves the state poisoned (the band-limiting filters
// keep it), and stateIsFinite says so until initialize.
TEST(GoldRabinerDetector, StateIsFiniteReportsPoisonedState) {
    GoldRabinerDetector d;
    std::vector<float> x = voice(150, 0.5f);
    detect(x, d);
    EXPECT_TRUE(d.stateIsFinite());
    for (float bad : {NAN, INFINITY}) {
        x[1000] = bad;
        detect(x, d);
        EXPECT_FALSE(d.stateIsFinite()) << bad;
        d.initialize(kRate, 512);
        EXPECT_TRUE(d.stateIsFinite()) << bad;
    }
}
