/*
 * Tests PhaseSplitter, which turns one input into two outputs that must stay 90 degrees apart at
 * unit gain across the audio band. splitSine feeds a unit sine through a fresh splitter in blocks
 * of 512. The tests then fit sinusoids to the input and both outputs after a settling time, using
 * the signal_measure.h helpers. Other tests require silence to drive the input and output
 * histories to exact zeros, a zero-frame call to write nothing, and outputs to match stored
 * samples.
 */
#include "vexil/dsp/envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "signal_measure.h"

using namespace vexil::dsp;
namespace m = vexil::measure;

namespace {
// The input and the splitter's two outputs, all the same length.
struct Split {
    std::vector<float> input, first, second;
};

// A unit sine through a fresh splitter in blocks of 512.
Split splitSine(double hz, float sampleRate, size_t total) {
    Split s{std::vector<float>(total), std::vector<float>(total), std::vector<float>(total)};
    for (size_t n = 0; n < total; ++n) s.input[n] = float(std::sin(m::kTwoPi * hz * double(n) / sampleRate));
    PhaseSplitter p;
    p.initialize(sampleRate);
    // The last block may be shorter. For 66150 samples (1.5 s at 44100 Hz), 129 full blocks cover
    // 66048 samples and the last call gets 102 frames.
    for (size_t i = 0; i < total; i += 512) {
        const int frames = int(std::min<size_t>(512, total - i));
        p.process(s.input.data() + i, s.first.data() + i, s.second.data() + i, frames);
    }
    return s;
}
}  // namespace

// The second chain leads the first by 90 degrees, both at the input's level.
TEST(PhaseSplitter, QuadratureAcrossTheBand) {
    struct Case {
        float sampleRate;
        double hz, toleranceDegrees;
    };
    // The 13.5 Hz and 12000 Hz cases, the outermost frequencies here, are given a looser 1 degree
    // of phase tolerance.
    const Case cases[] = {
        {44100, 1000, 0.2},  {44100, 30, 0.2},   {44100, 100, 0.2},  {44100, 440, 0.2},
        {44100, 3000, 0.2},  {44100, 10000, 0.2}, {48000, 30, 0.2},   {48000, 1000, 0.2},
        {48000, 10000, 0.2}, {44100, 13.5, 1.0},  {44100, 12000, 1.0},
    };
    for (const Case& c : cases) {
        // The first second is skipped so the filters settle, and only the following half second is
        // fitted.
        const size_t settle = size_t(c.sampleRate * 1.0), window = size_t(c.sampleRate * 0.5);
        const Split s = splitSine(c.hz, c.sampleRate, settle + window);
        const m::Sinusoid in = m::fitSinusoid(s.input.data() + settle, window, c.hz, c.sampleRate);
        const m::Sinusoid a = m::fitSinusoid(s.first.data() + settle, window, c.hz, c.sampleRate);
        const m::Sinusoid b = m::fitSinusoid(s.second.data() + settle, window, c.hz, c.sampleRate);
        // The phase difference is wrapped before being turned into degrees, so a whole turn in the
        // raw difference does not disturb the comparison with 90.
        const double lead = m::wrapPhase(b.phase - a.phase) * 360.0 / m::kTwoPi;
        EXPECT_NEAR(lead, 90.0, c.toleranceDegrees) << c.hz << " Hz at " << c.sampleRate;
        EXPECT_NEAR(a.amplitude / in.amplitude, 1.0, 1e-4) << c.hz << " Hz at " << c.sampleRate;
        EXPECT_NEAR(b.amplitude / in.amplitude, 1.0, 1e-4) << c.hz << " Hz at " << c.sampleRate;
    }
}

// The slowest section decays by less than half a rounding step over a block;
// silence must still end in exact zeros, never in subnormals.
TEST(PhaseSplitter, SilenceAfterALoudBlockEndsInExactZeros) {
    struct Case {
        float sampleRate;
        int block;
    };
    // Rates up to 192 kHz and blocks down to one frame, so the end-of-block handling runs every
    // sample in the smallest cases.
    for (const Case c : {Case{44100, 512}, Case{48000, 512}, Case{96000, 512}, Case{192000, 1}, Case{44100, 64}, Case{44100, 1}}) {
        PhaseSplitter p;
        p.initialize(c.sampleRate);
        std::vector<float> x(512), a(512), b(512);
        // A full-scale square wave with a period of 50 samples loads every section's history
        // before the silence starts.
        for (size_t n = 0; n < x.size(); ++n) x[n] = (n % 50 < 25) ? 1.0f : -1.0f;
        p.process(x.data(), a.data(), b.data(), 512);
        std::fill(x.begin(), x.end(), 0.0f);
        size_t subnormals = 0;
        // For example, 8 * 44100 / 64 = 5512 calls of 64 frames in the 44100 Hz, 64-frame case.
        const int blocks = int(8.0f * c.sampleRate) / c.block;  // 8 s of silence
        for (int i = 0; i < blocks; ++i) {
            p.process(x.data(), a.data(), b.data(), c.block);
            subnormals += m::countSubnormals(a.data(), size_t(c.block)) + m::countSubnormals(b.data(), size_t(c.block));
        }
        EXPECT_EQ(subnormals, 0u) << c.sampleRate << " " << c.block;
        // Every history entry up to kSections must be exactly 0, not just small.
        for (int i = 0; i < PhaseSplitter::kSections; ++i) {
            EXPECT_EQ(p.inputHistory()[i], 0.0f) << i << " at " << c.sampleRate << " " << c.block;
            EXPECT_EQ(p.outputHistory()[i], 0.0f) << i << " at " << c.sampleRate << " " << c.block;
        }
        // The last sample written in the final block must also be exactly zero.
        EXPECT_EQ(a[size_t(c.block) - 1], 0.0f);
        EXPECT_EQ(b[size_t(c.block) - 1], 0.0f);
    }
}

TEST(PhaseSplitter, ZeroFramesChangeNothingButTheFlush) {
    PhaseSplitter p;
    p.initialize(48000.0f);
    std::vector<float> x = {0.9f, -0.4f, 0.1f}, a(3), b(3);
    p.process(x.data(), a.data(), b.data(), 3);
    // Snapshots of both histories after a 3-frame block, for comparison after the zero-frame call.
    std::vector<float> in(p.inputHistory().begin(), p.inputHistory().end());
    std::vector<float> out(p.outputHistory().begin(), p.outputHistory().end());
    float sentinel = 5.0f;
    // Both output pointers aim at one float; with 0 frames it must keep its value of 5.
    p.process(x.data(), &sentinel, &sentinel, 0);
    EXPECT_EQ(sentinel, 5.0f);
    // The histories were flushed after the last block; a second flush keeps them.
    EXPECT_EQ(std::vector<float>(p.inputHistory().begin(), p.inputHistory().end()), in);
    EXPECT_EQ(std::vector<float>(p.outputHistory().begin(), p.outputHistory().end()), out);
}

// Golden samples from the x86-64 build: every build must agree to float
// rounding (the input sine comes from the platform's libm).
TEST(PhaseSplitter, OutputAgreesAcrossBuilds) {
    // 2048 samples are four full blocks of 512; the probed indices include the first and the last
    // sample.
    const Split s = splitSine(997.0, 44100.0f, 2048);
    const size_t at[] = {0, 1, 100, 1000, 2047};
    const float first[] = {0x0p+0f, 0x1.b726f6p-8f, 0x1.651aa8p-1f, -0x1.f60174p-1f, 0x1.3c7beep-1f};
    const float second[] = {0x0p+0f, -0x1.86ceep-6f, -0x1.9c0a84p-1f, -0x1.38d92p-3f, -0x1.949c72p-1f};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(s.first[at[i]], first[i], 1e-6f) << at[i];
        EXPECT_NEAR(s.second[at[i]], second[i], 1e-6f) << at[i];
    }
}
