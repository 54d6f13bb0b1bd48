#include "tarvisen/freq_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal_measure.h"

using namespace tarvisen;
namespace m = vexil::measure;

namespace {
constexpr double kPi = 3.141592653589793;

std::vector<float> sine(double hz, float sampleRate, size_t count) {
    std::vector<float> x(count);
    for (size_t n = 0; n < count; ++n) x[n] = float(std::sin(m::kTwoPi * hz * double(n) / sampleRate));
    return x;
}

// Shifts `input` with a steady pitch, in blocks, into a zeroed accumulator.
std::vector<float> shift(const std::vector<float>& input, float sampleRate, float pitchHz, float ratio, float gain,
                         int block) {
    FreqShifter s;
    s.initialize(sampleRate, block);
    std::vector<float> out(input.size(), 0.0f), pitch(size_t(block), pitchHz);
    for (size_t i = 0; i < input.size(); i += size_t(block)) {
        const int frames = int(std::min(size_t(block), input.size() - i));
        s.addShifted(input.data() + i, out.data() + i, pitch.data(), frames, ratio, gain);
    }
    return out;
}
}  // namespace

// A partial at f moves to f + ratio x pitch; the other sideband and the
// original are suppressed.
TEST(FreqShifter, MovesPartialsUpByRatioTimesPitch) {
    struct Case {
        double inHz;
        float pitch, ratio;
        double outHz;
    };
    const Case cases[] = {
        {400, 200, 0.25f, 450},  // the two-octave-down voice
        {200, 200, 0.5f, 300},   // the one-octave-down voice
        {1000, 150, 0.5f, 1075},
        {100, 80, 0.25f, 120},
    };
    const float fs = 44100.0f;
    for (const Case& c : cases) {
        // A window of one second holds whole cycles of every integer frequency,
        // so the fits at neighbouring frequencies do not leak into each other.
        const size_t settle = 44100, window = 44100;
        const std::vector<float> out = shift(sine(c.inHz, fs, settle + window), fs, c.pitch, c.ratio, 0.5f, 512);
        const float* w = out.data() + settle;
        EXPECT_NEAR(m::zeroCrossingFrequency(w, window, fs), c.outHz, 0.05) << c.inHz;
        EXPECT_NEAR(m::fitSinusoid(w, window, c.outHz, fs).amplitude, 0.5, 0.5 * 1e-3) << c.inHz;
        const double mirror = c.inHz - (c.outHz - c.inHz);
        // 0.2 degrees off quadrature leave the other sideband near -55 dB.
        EXPECT_LT(m::fitSinusoid(w, window, mirror, fs).amplitude, 0.5 * 0.00316) << c.inHz;  // below -50 dB
        EXPECT_LT(m::fitSinusoid(w, window, c.inHz, fs).amplitude, 0.5 * 1e-4) << c.inHz;     // below -80 dB
    }
}

TEST(FreqShifter, AddsIntoTheAccumulator) {
    FreqShifter s;
    s.initialize(48000.0f, 64);
    const std::vector<float> x = sine(300, 48000.0f, 64);
    std::vector<float> pitch(64, 100.0f), alone(64, 0.0f), onTop(64, 2.0f);
    s.addShifted(x.data(), alone.data(), pitch.data(), 64, 0.5f, 0.7f);
    s.initialize(48000.0f, 64);
    s.addShifted(x.data(), onTop.data(), pitch.data(), 64, 0.5f, 0.7f);
    for (size_t i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(onTop[i], 2.0f + alone[i]) << i;
}

// Gain 0 leaves everything alone; the next block with a gain resumes from the
// splitter histories and phase that the last block that ran left.
TEST(FreqShifter, GainZeroFreezesTheState) {
    const float fs = 44100.0f;
    const std::vector<float> x = sine(330, fs, 3 * 256);
    std::vector<float> pitch(256, 210.0f);
    FreqShifter a, b;
    a.initialize(fs, 256);
    b.initialize(fs, 256);
    std::vector<float> outA(3 * 256, 0.0f), outB(3 * 256, 0.0f);
    a.addShifted(x.data(), outA.data(), pitch.data(), 256, 0.5f, 1.0f);
    b.addShifted(x.data(), outB.data(), pitch.data(), 256, 0.5f, 1.0f);

    const double phase = a.oscillator().phase();
    std::vector<float> acc(256, 0.25f);
    a.addShifted(x.data() + 256, acc.data(), pitch.data(), 256, 0.5f, 0.0f);
    for (float v : acc) ASSERT_EQ(v, 0.25f);
    EXPECT_EQ(a.oscillator().phase(), phase);
    for (int i = 0; i < vexil::dsp::PhaseSplitter::kSections; ++i) {
        EXPECT_EQ(a.splitter().inputHistory()[i], b.splitter().inputHistory()[i]);
        EXPECT_EQ(a.splitter().outputHistory()[i], b.splitter().outputHistory()[i]);
    }
    a.addShifted(x.data() + 512, outA.data() + 512, pitch.data(), 256, 0.5f, 1.0f);
    b.addShifted(x.data() + 512, outB.data() + 512, pitch.data(), 256, 0.5f, 1.0f);
    EXPECT_EQ(outA, outB);
}

// With pitch 0 the phase stays put: the output is the in-phase chain times
// cos(phase) plus the quadrature chain times sin(phase).
TEST(FreqShifter, PitchZeroHoldsThePhase) {
    const float fs = 44100.0f;
    const std::vector<float> x = sine(500, fs, 1024);
    FreqShifter s;
    s.initialize(fs, 512);
    vexil::dsp::PhaseSplitter reference;
    reference.initialize(fs);
    std::vector<float> first(512), second(512), out(512, 0.0f);

    std::vector<float> zero(512, 0.0f), some(512, 333.0f);
    s.addShifted(x.data(), out.data(), zero.data(), 512, 0.5f, 1.0f);
    reference.process(x.data(), first.data(), second.data(), 512);
    EXPECT_EQ(s.oscillator().phase(), 0.0);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], first[i]) << i;  // cos 0 = 1, sin 0 = 0

    // Move the phase to 333 Hz x 0.5 x 100 samples, then hold it.
    s.addShifted(x.data(), out.data(), some.data(), 100, 0.5f, 1.0f);
    reference.process(x.data(), first.data(), second.data(), 100);
    const double phase = s.oscillator().phase();
    EXPECT_NEAR(phase, std::remainder(m::kTwoPi / fs * 333.0 * 0.5 * 100.0, m::kTwoPi), 1e-5);
    std::fill(out.begin(), out.end(), 0.0f);
    s.addShifted(x.data() + 512, out.data(), zero.data(), 512, 0.5f, 2.0f);
    reference.process(x.data() + 512, first.data(), second.data(), 512);
    EXPECT_EQ(s.oscillator().phase(), phase);
    for (size_t i = 0; i < 512; ++i) {
        const double expected = 2.0 * (std::cos(phase) * first[i] + std::sin(phase) * second[i]);
        ASSERT_NEAR(out[i], expected, 1e-6) << i;
    }
}

TEST(QuadratureOscillator, PhaseStaysWithinPlusMinusPi) {
    QuadratureOscillator osc;
    osc.initialize(44100.0f);
    std::vector<float> pitch(512), s(512), c(512);
    uint32_t r = 99;
    for (int block = 0; block < 300; ++block) {
        r = r * 1664525u + 1013904223u;
        const float hz = float(r >> 8) / float(1 << 24) * 1568.0f;
        std::fill(pitch.begin(), pitch.end(), block % 7 == 3 ? -hz : hz);
        const int frames = int(r % 513);  // includes 0
        osc.generate(pitch.data(), block % 2 ? 0.5f : 0.25f, s.data(), c.data(), frames);
        ASSERT_GE(osc.phase(), -kPi) << block;
        ASSERT_LE(osc.phase(), kPi) << block;
        for (int i = 0; i < frames; ++i) ASSERT_NEAR(double(s[i]) * s[i] + double(c[i]) * c[i], 1.0, 1e-6);
    }
}

// The oscillator keeps its phase across blocks: any block size gives the same
// sine, up to float rounding.
TEST(QuadratureOscillator, ContinuousAcrossBlocks) {
    const int total = 4096;
    std::vector<float> pitch(total);
    for (int i = 0; i < total; ++i) pitch[i] = 100.0f + float(i) * 0.1f;
    auto render = [&](int block) {
        QuadratureOscillator osc;
        osc.initialize(48000.0f);
        std::vector<float> s(total), c(total);
        for (int i = 0; i < total; i += block) {
            osc.generate(pitch.data() + i, 0.5f, s.data() + i, c.data() + i, std::min(block, total - i));
        }
        return s;
    };
    const std::vector<float> a = render(512), b = render(37);
    for (int i = 0; i < total; ++i) ASSERT_NEAR(a[i], b[i], 2e-7f) << i;
    // And it is the sine of the running sum of pitch x ratio x 2 pi / rate.
    double phase = 0.0;
    for (int i = 0; i < total; ++i) {
        phase += double(pitch[i]) * 0.5 * m::kTwoPi / 48000.0;
        ASSERT_NEAR(a[i], std::sin(phase), 1e-5) << i;
    }
}

// The fast sine and cosine against the library's long double ones on the same
// extended-precision phases: equal after rounding to float, but for a rare
// one-step difference where the exact value lies next to a rounding boundary.
TEST(QuadratureOscillator, MatchesLongDoubleSineAndCosine) {
    QuadratureOscillator osc;
    osc.initialize(44100.0f);
    const int frames = 512;
    std::vector<float> pitch(frames), s(frames), c(frames);
    uint32_t r = 1;
    size_t compared = 0, different = 0;
    for (int block = 0; block < 400; ++block) {
        for (float& p : pitch) {
            r = r * 1664525u + 1013904223u;
            p = float(r >> 8) / float(1 << 24) * 3000.0f - 200.0f;  // includes negative pitches
        }
        const float ratio = block % 2 ? 0.5f : 0.25f;
        const float k = osc.phaseIncrement() * ratio;
        long double phase = osc.phase();
        osc.generate(pitch.data(), ratio, s.data(), c.data(), frames);
        for (int i = 0; i < frames; ++i) {
            phase += static_cast<long double>(pitch[i] * k);
            const float rs = float(std::sin(phase)), rc = float(std::cos(phase));
            compared += 2;
            different += (s[i] != rs) + (c[i] != rc);
            ASSERT_LE(std::fabs(s[i] - rs), std::fabs(std::nextafter(rs, 2.0f) - rs)) << block << " " << i;
            ASSERT_LE(std::fabs(c[i] - rc), std::fabs(std::nextafter(rc, 2.0f) - rc)) << block << " " << i;
        }
    }
    EXPECT_LT(double(different) / double(compared), 1e-4);
}

// Phases beyond the fast path's range (here from an absurd pitch) still give
// a sine and cosine.
TEST(QuadratureOscillator, HugePhases) {
    QuadratureOscillator osc;
    osc.initialize(44100.0f);
    std::vector<float> pitch(4, 1e20f), s(4), c(4);
    osc.generate(pitch.data(), 0.5f, s.data(), c.data(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(double(s[i]) * s[i] + double(c[i]) * c[i], 1.0, 1e-6);
    EXPECT_GE(osc.phase(), -kPi);
    EXPECT_LE(osc.phase(), kPi);
}

TEST(FreqShifter, NoSubnormalOutput) {
    const float fs = 44100.0f;
    std::vector<float> x(512, 0.0f), pitch(512, 150.0f), acc(512);
    for (size_t i = 0; i < 64; ++i) x[i] = (i % 2) ? 1e-30f : -1e-30f;
    FreqShifter s;
    s.initialize(fs, 512);
    size_t subnormals = 0;
    for (int block = 0; block < 200; ++block) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        s.addShifted(x.data(), acc.data(), pitch.data(), 512, 0.25f, 1e-9f);
        subnormals += m::countSubnormals(acc.data(), acc.size());
        std::fill(x.begin(), x.begin() + 64, 0.0f);
    }
    EXPECT_EQ(subnormals, 0u);
}

// Golden samples from the x86-64 build: every build must agree to float rounding.
TEST(FreqShifter, OutputAgreesAcrossBuilds) {
    const std::vector<float> out = shift(sine(400, 44100.0f, 2048), 44100.0f, 200.0f, 0.25f, 1.0f, 512);
    const size_t at[] = {1, 100, 1000, 2047};
    const float expected[] = {0x1.4f6b0ap-9f, 0x1.d0f57p-4f, -0x1.7fa55ep-1f, 0x1.c942fap-1f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[at[i]], expected[i], 1e-6f) << at[i];
}
