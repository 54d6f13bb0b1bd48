/*
 * Tests the biquad designs and BiquadState. designBiquad makes five coefficients from a
 * BiquadType, a frequency, a sample rate, a gain in dB and a Q. designHighpass and designLowpass
 * must give exactly the same result. BiquadState::processBuffer filters one block at a time and
 * carries inputHistory and outputHistory from call to call. Responses are measured with fitted
 * sinusoids. Other tests require results that do not depend on block size or in-place use, exact
 * silence, and flushing of tiny history values.
 */
#include "vexil/dsp/iir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal_measure.h"

using namespace vexil::dsp;

namespace {
// The Q of the low-pass, high-pass and shelf cases; with it the table expects -3.0103 dB at the
// cutoff.
constexpr double kQ = 0.7071067811865476;

// Runs a unit sine at `hz` through the filter in blocks of 512 and returns the
// gain in dB measured over the last quarter second, after a settling time.
double measuredGainDb(const BiquadCoefficients& c, double hz, double sampleRate) {
    // 1.5 s is filtered and only the last 0.25 s is fitted, which leaves 1.25 s to settle. At
    // 44100 Hz that is 66150 samples, with the fit starting at 55125.
    const size_t total = size_t(sampleRate * 1.5), window = size_t(sampleRate * 0.25);
    std::vector<float> x(total), y(total);
    for (size_t n = 0; n < total; ++n) x[n] = float(std::sin(vexil::measure::kTwoPi * hz * double(n) / sampleRate));
    BiquadState s;
    // Both histories start at zero, so the first block sees no leftover state.
    s.clear();
    for (size_t i = 0; i < total; i += 512) {
        s.processBuffer(x.data() + i, y.data() + i, int(std::min<size_t>(512, total - i)), c);
    }
    const size_t start = total - window;
    const double in = vexil::measure::fitSinusoid(x.data() + start, window, hz, sampleRate).amplitude;
    const double out = vexil::measure::fitSinusoid(y.data() + start, window, hz, sampleRate).amplitude;
    // The ratio of the fitted amplitudes in dB, where 0 dB means unity gain.
    return vexil::measure::toDecibels(out / in);
}
}  // namespace

TEST(Biquad, ShortcutsEqualTheGeneralDesign) {
    for (double hz : {20.0, 120.0, 1000.0, 15000.0}) {
        // EXPECT_EQ compares every coefficient exactly, so each shortcut must produce the same
        // floats as the general design at 0 dB gain.
        EXPECT_EQ(designHighpass(hz, 44100.0, kQ), designBiquad(BiquadType::highPass, hz, 44100.0, 0.0, kQ)) << hz;
        EXPECT_EQ(designLowpass(hz, 48000.0, kQ), designBiquad(BiquadType::lowPass, hz, 48000.0, 0.0, kQ)) << hz;
    }
}

TEST(Biquad, UnknownTypeAndDefaultAreNaN) {
    // A BiquadType of 7 is treated as unknown and yields NaN in all five slots, as a
    // default-constructed BiquadCoefficients does.
    const BiquadCoefficients designed = designBiquad(static_cast<BiquadType>(7), 1000.0, 44100.0, 0.0, kQ);
    const BiquadCoefficients fresh;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::isnan(designed[i])) << i;
        EXPECT_TRUE(std::isnan(fresh[i])) << i;
    }
}

TEST(Biquad, ZeroGainPeakAndShelvesAreUnity) {
    for (BiquadType t : {BiquadType::peak, BiquadType::lowShelf, BiquadType::highShelf}) {
        for (double hz : {50.0, 1000.0, 12000.0}) {
            // For each shaping type and centre frequency, 0 dB gain must give c[0] of 1 and c[1],
            // c[2] equal to c[3], c[4] within 1e-6.
            const BiquadCoefficients c = designBiquad(t, hz, 44100.0, 0.0, 1.3);
            EXPECT_NEAR(c[0], 1.0f, 1e-6f) << int(t) << " " << hz;
            EXPECT_NEAR(c[1], c[3], 1e-6f) << int(t) << " " << hz;
            EXPECT_NEAR(c[2], c[4], 1e-6f) << int(t) << " " << hz;
        }
    }
}

// Golden values from the x86-64 build: every build must agree to float rounding.
TEST(Biquad, LowCutCoefficientsAgreeAcrossBuilds) {
    const BiquadCoefficients c = designHighpass(120.0, 44100.0, kQ);
    const float expected[5] = {0x1.f9d8f2p-1f, -0x1.f9d8f2p+0f, 0x1.f9d8f2p-1f, -0x1.f9cf7cp+0f, 0x1.f3c4d2p-1f};
    // A relative tolerance of 2e-7 times each value's magnitude, just under two float epsilons.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(c[i], expected[i], 2e-7f * std::fabs(expected[i])) << i;
}

TEST(Biquad, MeasuredResponsesMatchTheDesigns) {
    struct Case {
        BiquadType type;
        double hz, gainDb, Q, probeHz, expectedDb, toleranceDb;
    };
    // Probe points include 30 Hz, two octaves below the 120 Hz high-pass cutoff, where a
    // second-order high-pass is about 24 dB down. Each shelf is expected to reach half its gain at
    // its corner frequency: 3 dB for the +6 dB low shelf and -3 dB for the -6 dB high shelf.
    const Case cases[] = {
        {BiquadType::lowPass, 1000, 0, kQ, 1000, -3.0103, 0.01},
        {BiquadType::lowPass, 1000, 0, kQ, 50, 0.0, 0.01},
        {BiquadType::highPass, 120, 0, kQ, 120, -3.0103, 0.01},
        {BiquadType::highPass, 120, 0, kQ, 5000, 0.0, 0.01},
        {BiquadType::highPass, 120, 0, kQ, 30, -24.1, 0.2},
        {BiquadType::bandPass, 1000, 0, 2.0, 1000, 0.0, 0.01},
        {BiquadType::notch, 1000, 0, 2.0, 1000, -80.0, 80.0},  // at most -80 dB
        {BiquadType::notch, 1000, 0, 2.0, 100, 0.0, 0.05},
        {BiquadType::peak, 1000, 6, 1.0, 1000, 6.0, 0.01},
        {BiquadType::peak, 1000, -9, 1.0, 1000, -9.0, 0.01},
        {BiquadType::peak, 1000, 6, 1.0, 40, 0.0, 0.05},
        {BiquadType::lowShelf, 300, 6, kQ, 20, 6.0, 0.1},
        {BiquadType::lowShelf, 300, 6, kQ, 300, 3.0, 0.05},
        {BiquadType::lowShelf, 300, 6, kQ, 10000, 0.0, 0.05},
        {BiquadType::highShelf, 2000, -6, kQ, 2000, -3.0, 0.05},
        {BiquadType::highShelf, 2000, -6, kQ, 40, 0.0, 0.05},
        {BiquadType::highShelf, 2000, -6, kQ, 18000, -6.0, 0.1},
    };
    for (const Case& c : cases) {
        const double db = measuredGainDb(designBiquad(c.type, c.hz, 44100.0, c.gainDb, c.Q), c.probeHz, 44100.0);
        // The notch at its own frequency only has to fall below -80 dB, so its tolerance field is
        // not used.
        if (c.type == BiquadType::notch && c.probeHz == c.hz) {
            EXPECT_LT(db, c.expectedDb);
        } else {
            EXPECT_NEAR(db, c.expectedDb, c.toleranceDb) << "type " << int(c.type) << " at " << c.probeHz << " Hz";
        }
    }
}

// Fixture with 4096 pseudo-random samples that are the same on every run. run() filters them in
// blocks of a chosen size, either from input into out or in place, with out first filled with the
// input.
class BiquadBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        input.resize(4096);
        uint32_t r = 7;
        for (float& x : input) {
            // A fixed-seed linear congruential step; reading r as int32 and scaling by 2^-31 maps
            // it into [-1, 1).
            r = r * 1664525u + 1013904223u;
            x = float(int32_t(r)) * 0x1p-31f;
        }
    }
    std::vector<float> run(const BiquadCoefficients& c, int block, bool inPlace) {
        BiquadState s;
        s.clear();
        std::vector<float> out(input.size());
        if (inPlace) out = input;
        for (size_t i = 0; i < input.size(); i += size_t(block)) {
            // The last block is shorter when block does not divide 4096: with 37, 110 full blocks
            // cover 4070 samples and the last has 26.
            const int n = int(std::min(size_t(block), input.size() - i));
            s.processBuffer(inPlace ? out.data() + i : input.data() + i, out.data() + i, n, c);
        }
        return out;
    }
    std::vector<float> input;
};

TEST_F(BiquadBlocks, InPlaceAndBlockSizeDoNotChangeTheResult) {
    const BiquadCoefficients c = designBiquad(BiquadType::peak, 3000.0, 44100.0, 9.0, 4.0);
    const std::vector<float> reference = run(c, 512, false);
    // The in-place result must match bit for bit, while the 37-frame run is only held to 1e-6 per
    // sample.
    EXPECT_EQ(run(c, 512, true), reference);
    const std::vector<float> small = run(c, 37, false);
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_NEAR(small[i], reference[i], 1e-6f) << i;
}

TEST(Biquad, SilenceStaysExactlySilent) {
    BiquadState s;
    s.clear();
    // out starts at 1, so any sample left unwritten or not exactly 0 fails.
    std::vector<float> zeros(512, 0.0f), out(512, 1.0f);
    s.processBuffer(zeros.data(), out.data(), 512, designLowpass(750.0, 44100.0, kQ));
    for (float y : out) ASSERT_EQ(y, 0.0f);
}

// An impulse decays to exact zeros in the history; no output is ever subnormal.
TEST(Biquad, DecayEndsInExactZerosWithoutSubnormals) {
    for (const BiquadCoefficients& c : {designLowpass(15000.0, 44100.0, kQ), designHighpass(103.6, 44100.0, kQ),
                                        designBiquad(BiquadType::bandPass, 8000.0, 44100.0, 0.0, 0.3)}) {
        BiquadState s;
        s.clear();
        std::vector<float> x(512, 0.0f), y(512);
        // A single impulse in the first of 200 blocks of 512; x[0] is cleared after the first
        // block, so every later block is silent.
        x[0] = 1.0f;
        size_t subnormals = 0;
        for (int block = 0; block < 200; ++block) {
            s.processBuffer(x.data(), y.data(), 512, c);
            subnormals += vexil::measure::countSubnormals(y.data(), y.size());
            x[0] = 0.0f;
        }
        EXPECT_EQ(subnormals, 0u);
        // After 102400 samples, both two-entry histories must be exactly zero.
        EXPECT_EQ(s.inputHistory, vexil::graphics::Vec2d(0.0, 0.0));
        EXPECT_EQ(s.outputHistory, vexil::graphics::Vec2d(0.0, 0.0));
    }
}

TEST(Biquad, ZeroFramesOnlyFlushesTheHistory) {
    BiquadState s;
    // The x entries hold tiny values (1e-30 and -1e-27) and the y entries hold ordinary ones. A
    // zero-frame call must zero only the tiny ones and keep 0.25 and -0.5.
    s.inputHistory = vexil::graphics::Vec2d(1e-30, 0.25);
    s.outputHistory = vexil::graphics::Vec2d(-0.5, -1e-27);
    float untouched = 42.0f;
    s.processBuffer(&untouched, &untouched, 0, designLowpass(750.0, 44100.0, kQ));
    EXPECT_EQ(untouched, 42.0f);
    EXPECT_EQ(s.inputHistory.x, 0.0);
    EXPECT_NEAR(s.inputHistory.y, 0.25, 1e-16);
    EXPECT_NEAR(s.outputHistory.x, -0.5, 1e-16);
    EXPECT_EQ(s.outputHistory.y, 0.0);
}
