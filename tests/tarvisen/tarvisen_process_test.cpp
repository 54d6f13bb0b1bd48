// The product's voice processing, measured on its outputs: the lead path and
// its low cut, the side, dry/wet, the channel configurations, empty blocks,
// silence, the low cut's glide after a reset, subnormal-free output, the
// unvoiced fall-back, recovery from non-finite input, parameter changes from
// another thread and the sub-octave partials of a voiced vowel.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

#include "signal_measure.h"
#include "tarvisen/tarvisen.h"
#include "vexil/client/params.h"
#include "vexil/client/preset.h"
#include "vexil/core/math.h"
#include "vexil/dsp/synthvoice.h"

using namespace tarvisen;
using vexil::core::HeapPtr;
namespace m = vexil::measure;

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.141592653589793;
using Signal = std::vector<float>;

Signal sine(double hz, double amplitude, size_t count, double phase = 0.0) {
    Signal x(count);
    for (size_t n = 0; n < count; ++n)
        x[n] = float(amplitude * std::sin(m::kTwoPi * hz * double(n) / kRate + phase));
    return x;
}

Signal operator+(const Signal& a, const Signal& b) {
    Signal s(a.size());
    for (size_t i = 0; i < a.size(); ++i) s[i] = a[i] + b[i];
    return s;
}

Signal voice(float hz, size_t count, vexil::dsp::Vowel vowel = vexil::dsp::Vowel::a) {
    vexil::dsp::SyntheticVoiceSettings settings;
    settings.sampleRate = kRate;
    settings.startHz = settings.endHz = hz;
    settings.vowel = vowel;
    settings.level = 0.1f;
    vexil::dsp::SyntheticVoice v;
    v.initialize(settings);
    Signal x(count);
    v.generate(x.data(), nullptr, int(count));
    return x;
}

// White noise: unvoiced input.
Signal noise(size_t count, float rms, uint32_t seed = 7) {
    vexil::dsp::SyntheticVoiceSettings settings;
    settings.sampleRate = kRate;
    settings.level = 0.0f;
    settings.noiseLevel = rms;
    settings.seed = seed;
    vexil::dsp::SyntheticVoice v;
    v.initialize(settings);
    Signal x(count);
    v.generate(x.data(), nullptr, int(count));
    return x;
}

// One client in one channel configuration, reset for blocks of `block` frames.
struct Engine {
    HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
    int numInputs, numOutputs, block;

    Engine(int inputs, int outputs, int blockFrames = 512)
        : numInputs(inputs), numOutputs(outputs), block(blockFrames) {
        client->reset(kRate, block, numInputs, numOutputs);
    }

    void setNormalized(int index, double normalized) {
        client->parameterAt(index)->setNormalizedFromHost(normalized);
    }
    // Only the lead voice: every sub amount at minus infinity.
    void leadOnly() {
        for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i) setNormalized(i, 0.0);
    }

    // One call of `frames` frames at offset `at` of the signals.
    void processBlock(const std::vector<Signal>& in, std::vector<Signal>& out, size_t at, int frames) {
        const float* ins[2];
        float* outs[2];
        for (int c = 0; c < numInputs; ++c) ins[c] = in[size_t(c)].data() + at;
        for (int c = 0; c < numOutputs; ++c) outs[c] = out[size_t(c)].data() + at;
        client->processAudio({ins, size_t(numInputs)}, {outs, size_t(numOutputs)}, frames, {});
    }

    // Processes whole signals in blocks (the last one may be short).
    std::vector<Signal> run(const std::vector<Signal>& in) {
        const size_t count = in[0].size();
        std::vector<Signal> out(size_t(numOutputs), Signal(count, -99.0f));
        for (size_t at = 0; at < count; at += size_t(block)) {
            processBlock(in, out, at, int(std::min(size_t(block), count - at)));
        }
        return out;
    }
};

// Amplitude of the sinusoid at `hz` under a Hann window, so that strong
// partials elsewhere leak nothing measurable; the largest within +-halfWidth
// Hz when the frequency is only roughly known (a tracked pitch).
double hannAmplitude(const float* x, size_t count, double hz) {
    // Both the window's cosine and the probe run as rotations (drift ~1e-12).
    const std::complex<double> step = std::polar(1.0, -m::kTwoPi * hz / kRate);
    const std::complex<double> windowStep = std::polar(1.0, m::kTwoPi / double(count));
    std::complex<double> probe = 1.0, window = 1.0, acc = 0.0;
    double sum = 0.0;
    for (size_t n = 0; n < count; ++n) {
        const double h = 0.5 - 0.5 * window.real();
        acc += (h * double(x[n])) * probe;
        sum += h;
        probe *= step;
        window *= windowStep;
    }
    return 2.0 * std::abs(acc) / sum;
}

double peakNear(const float* x, size_t count, double hz, double halfWidth = 3.0) {
    double best = 0.0;
    for (double f = hz - halfWidth; f <= hz + halfWidth + 1e-9; f += 0.5)
        best = std::max(best, hannAmplitude(x, count, f));
    return best;
}

bool allFinite(const float* x, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(x[i])) return false;
    }
    return true;
}

// The magnitude of a second-order Butterworth high-pass designed by the
// bilinear transform at `cutoff`, at `hz`.
double butterworthHighpassGain(double hz, double cutoff) {
    const double r = std::tan(kPi * hz / kRate) / std::tan(kPi * cutoff / kRate);
    return r * r / std::sqrt(1.0 + r * r * r * r);
}

// ---------------------------------------------------------------------------

// All sub amounts at minus infinity, lead, level 0 dB, fully wet: the outputs
// are the low-cut mid plus and minus the side.
TEST(TarvisenProcess, LeadOnlyIsTheLowCutMidPlusTheSide) {
    const size_t count = size_t(3 * kRate);
    const Signal mid = sine(1000, 0.2, count) + sine(120, 0.2, count) + sine(60, 0.2, count);
    const Signal side = sine(50, 0.2, count, 0.3) + sine(700, 0.05, count);
    Signal left(count), right(count);
    for (size_t i = 0; i < count; ++i) {
        left[i] = mid[i] + side[i];
        right[i] = mid[i] - side[i];
    }
    Engine stereo(2, 2);
    stereo.leadOnly();
    const auto out = stereo.run({left, right});

    // After the 200 Hz -> 120 Hz glide has settled, one second of output.
    const size_t from = size_t(2 * kRate), window = size_t(kRate);
    Signal sum(window), difference(window);
    for (size_t i = 0; i < window; ++i) {
        sum[i] = 0.5f * (out[0][from + i] + out[1][from + i]);
        difference[i] = 0.5f * (out[0][from + i] - out[1][from + i]);
        // The side comes back unchanged (up to the rounding of the split).
        ASSERT_NEAR(difference[i], 0.5f * (left[from + i] - right[from + i]), 2e-7) << i;
    }
    for (double hz : {1000.0, 120.0, 60.0}) {
        const double gain = m::fitSinusoid(sum.data(), window, hz, kRate).amplitude / 0.2;
        EXPECT_NEAR(m::toDecibels(gain), m::toDecibels(butterworthHighpassGain(hz, 120.0)), 0.01) << hz;
    }
    EXPECT_NEAR(m::toDecibels(butterworthHighpassGain(120.0, 120.0)), -3.01, 0.01);
    EXPECT_LT(m::fitSinusoid(sum.data(), window, 50, kRate).amplitude, 1e-6);

    // One in, one out: the output is the low-cut input.
    Engine mono(1, 1);
    mono.leadOnly();
    const auto monoOut = mono.run({mid});
    for (double hz : {1000.0, 120.0, 60.0}) {
        const double gain = m::fitSinusoid(monoOut[0].data() + from, window, hz, kRate).amplitude / 0.2;
        EXPECT_NEAR(m::toDecibels(gain), m::toDecibels(butterworthHighpassGain(hz, 120.0)), 0.01) << hz;
    }
}

// Dry/wet 0: once the mix has glided to dry, the inputs come back.
TEST(TarvisenProcess, DryWetZeroGivesBackTheInputs) {
    const size_t count = size_t(2 * kRate);
    const Signal v = voice(180, count);
    const Signal left = v + sine(330, 0.05, count), right = v + sine(90, 0.03, count);
    Engine e(2, 2);
    e.setNormalized(kFirstSubOctave, 1.0);
    e.setNormalized(kSecondSubOctave, 0.8);
    e.setNormalized(kDryWet, 0.0);
    const auto out = e.run({left, right});
    const size_t settled = size_t(kRate);  // 94 glide steps: far below 1e-10 of the step
    for (size_t i = settled; i < count; ++i) {
        ASSERT_NEAR(out[0][i], left[i], 1e-7) << i;
        ASSERT_NEAR(out[1][i], right[i], 1e-7) << i;
    }
    // While the mix was still gliding the processed voice was in the output.
    double early = 0.0;
    for (size_t i = 0; i < 2048; ++i) early = std::max(early, double(std::fabs(out[0][i] - left[i])));
    EXPECT_GT(early, 1e-3);
}

// One input, two outputs: both carry the processed mid, which is what the
// one-in, one-out configuration makes of the same input.
TEST(TarvisenProcess, OneInputTwoOutputs) {
    const size_t count = size_t(kRate);
    const Signal x = voice(150, count, vexil::dsp::Vowel::u);
    Engine wide(1, 2), mono(1, 1);
    for (Engine* e : {&wide, &mono}) e->setNormalized(kFirstSubOctave, 1.0);
    const auto out = wide.run({x});
    const auto reference = mono.run({x});
    EXPECT_EQ(out[0], reference[0]);
    EXPECT_EQ(out[1], reference[0]);
    EXPECT_NE(out[0], x);  // processed: lead and sub voices
}

// Two inputs, one output: the processed mid; the side is dropped.
TEST(TarvisenProcess, TwoInputsOneOutput) {
    const size_t count = size_t(kRate);
    const Signal v = voice(220, count, vexil::dsp::Vowel::i);
    const Signal left = v + sine(500, 0.05, count), right = v + sine(75, 0.05, count);
    Signal mid(count);
    for (size_t i = 0; i < count; ++i) mid[i] = (left[i] + right[i]) * 0.5f;
    Engine narrow(2, 1), mono(1, 1);
    const auto out = narrow.run({left, right});
    const auto reference = mono.run({mid});
    EXPECT_EQ(out[0], reference[0]);
}

// The cutoff that an impulse response shows, from its gain at 150 Hz.
double measuredCutoff(const float* impulseResponse, size_t count) {
    const double hz = 150.0;
    double re = 0, im = 0;
    for (size_t n = 0; n < count; ++n) {
        re += impulseResponse[n] * std::cos(m::kTwoPi * hz * double(n) / kRate);
        im -= impulseResponse[n] * std::sin(m::kTwoPi * hz * double(n) / kRate);
    }
    const double g2 = re * re + im * im;  // |H|^2 = r^4 / (1 + r^4)
    const double r = std::pow(g2 / (1.0 - g2), 0.25);
    return hz / r;
}

// An empty block still steps the parameter glides and redesigns the low cut,
// and touches no sample.
TEST(TarvisenProcess, EmptyBlocksStepTheGlidesOnly) {
    Engine e(2, 2);
    e.setNormalized(kDryWet, 0.0);
    float inSentinel[4] = {1, 2, 3, 4}, outSentinel[4] = {5, 6, 7, 8};
    const float* ins[2] = {inSentinel, nullptr};
    float* outs[2] = {outSentinel, nullptr};
    for (int k = 0; k < 200; ++k) e.client->processAudio({ins, 2}, {outs, 2}, 0, {});
    EXPECT_EQ(outSentinel[0], 5.0f);
    EXPECT_EQ(outSentinel[3], 8.0f);

    // The mix reached dry during the empty calls: the first real block is dry.
    const size_t count = 512;
    const Signal left = voice(200, count), right = sine(440, 0.1, count);
    const auto out = e.run({left, right});
    for (size_t i = 0; i < count; ++i) {
        ASSERT_NEAR(out[0][i], left[i], 1e-7) << i;
        ASSERT_NEAR(out[1][i], right[i], 1e-7) << i;
    }

    // The low cut glided too: an impulse in the first real block meets the
    // 120 Hz parameter, not the 185 Hz that one step from 200 Hz would give.
    Engine lowCut(1, 1);
    lowCut.leadOnly();
    for (int k = 0; k < 200; ++k) lowCut.client->processAudio({ins, 1}, {outs, 1}, 0, {});
    Signal impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    const auto response = lowCut.run({impulse});
    EXPECT_NEAR(measuredCutoff(response[0].data(), response[0].size()), 120.0, 0.6);
}

// Digital silence from reset on: silence out, the tracker at 300 Hz with
// confidence 0 throughout, with every voice on.
TEST(TarvisenProcess, SilenceStaysSilent) {
    for (int inputs : {1, 2}) {
        Engine e(inputs, 2, 256);
        for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i) e.setNormalized(i, 1.0);
        const size_t count = 256;
        const std::vector<Signal> in(size_t(inputs), Signal(count, 0.0f));
        for (int block = 0; block < 400; ++block) {
            const auto out = e.run(in);
            for (const Signal& channel : out) {
                for (float s : channel) ASSERT_EQ(s, 0.0f) << "block " << block;
            }
            ASSERT_EQ(e.client->pitchTracker().heldFrequency(), 300.0f);
            ASSERT_EQ(e.client->pitchTracker().detector().heldConfidence(), 0.0f);
        }
    }
}

// After every reset the low cut starts at 200 Hz and glides to its parameter
// (120 Hz) with a time constant of 0.05 s, one step per call.
TEST(TarvisenProcess, LowCutGlidesFrom200HzAfterReset) {
    Engine e(1, 1);
    e.leadOnly();
    const double f = vexil::core::expSmoothingFactor(0.05, kRate / 512.0);
    const size_t block = 512, span = 4 * block;
    for (int round = 0; round < 2; ++round) {
        e.client->reset(kRate, int(block), 1, 1);
        double previous = 200.0;
        for (int k = 0; k < 120; k += 4) {
            // An impulse at the start of every fourth block; its response
            // (a few milliseconds) has died out before the next one. The
            // filter of the impulse's own block shapes nearly all of it.
            Signal in(span, 0.0f);
            in[0] = 1.0f;
            const auto out = e.run({in});
            const double expected = 120.0 + 80.0 * std::pow(1.0 - f, k + 1);
            const double cutoff = measuredCutoff(out[0].data(), span);
            EXPECT_NEAR(cutoff, expected, 0.005 * expected) << "round " << round << " block " << k;
            if (k < 40) {
                EXPECT_LT(cutoff, previous) << k;
            }
            previous = cutoff;
        }
        EXPECT_NEAR(previous, 120.0, 0.2);
    }
}

// Whatever came before, a reset makes the engine as new: after its buffers
// were released (they must exist again, and the destructor must free them:
// the address sanitizer's leak check sees it), or after resets for a largest
// block of 0 or below, which allocate nothing and still take empty blocks.
TEST(TarvisenProcess, ResetAfterReleasedBuffersOrAnEmptyLargestBlockIsAsNew) {
    struct Case {
        const char* name;
        bool release;
        int maxFrames;  // of the reset before, when not released
    };
    const Case cases[] = {
        {"released buffers", true, 0},
        {"largest block 0", false, 0},
        {"largest block -1", false, -1},
        {"largest block INT_MIN", false, std::numeric_limits<int>::min()},
    };
    const size_t count = size_t(kRate / 2);
    const Signal left = voice(180, count), right = voice(260, count, vexil::dsp::Vowel::i);
    Engine fresh(2, 2);
    for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i) fresh.setNormalized(i, 0.8);
    const auto reference = fresh.run({left, right});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(2, 2);
        for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i) e.setNormalized(i, 0.8);
        e.run({left, right});
        if (c.release) {
            e.client->releaseBuffers();
            e.client->releaseBuffers();  // a second time does nothing
        } else {
            e.client->reset(kRate, c.maxFrames, 2, 2);
            float inSentinel[2] = {1, 2}, outSentinel[2] = {5, 6};
            const float* ins[2] = {inSentinel, inSentinel};
            float* outs[2] = {outSentinel, outSentinel};
            for (int k = 0; k < 3; ++k) e.client->processAudio({ins, 2}, {outs, 2}, 0, {});
            EXPECT_EQ(outSentinel[0], 5.0f);
            EXPECT_EQ(outSentinel[1], 6.0f);
        }
        e.client->reset(kRate, 512, 2, 2);
        const auto out = e.run({left, right});
        EXPECT_EQ(out, reference);
    }
}

// No subnormal sample leaves the engine, whatever the level: a voice fading
// into silence, and a voice near the bottom of the float range.
TEST(TarvisenProcess, NoSubnormalOutput) {
    const size_t count = size_t(2 * kRate);
    Signal fading = voice(170, count);
    for (size_t i = size_t(kRate / 2); i < count; ++i) fading[i] = 0.0f;
    Signal tiny = voice(170, count);
    for (float& x : tiny) x *= 1e-36f;
    for (const Signal* x : {&fading, &tiny}) {
        for (double wet : {1.0, 0.37}) {
            Engine e(2, 2);
            for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i) e.setNormalized(i, 0.6);
            e.setNormalized(kOutputLevel, 0.3);
            e.setNormalized(kDryWet, wet);
            Signal other(*x);
            for (float& s : other) s *= -0.7f;
            const auto out = e.run({*x, other});
            EXPECT_EQ(m::countSubnormals(out[0].data(), count), 0u) << wet;
            EXPECT_EQ(m::countSubnormals(out[1].data(), count), 0u) << wet;
        }
    }
}

// Where the voice is unpitched, the low-cut voice stands in for the sub
// voices at the sum of all four sub amounts, fading in with the confidence's
// 0.1 s fall; while the voice is pitched the fall-back is silent.
TEST(TarvisenProcess, UnvoicedInputFallsBackToTheLowCutVoice) {
    struct Case {
        const char* name;
        double amounts[4];  // normalized, parameters 1 to 4
        double sum;         // of the linear gains
    };
    const Case cases[] = {
        {"fifths at 0 dB", {0, 1, 0, 1}, 2.0},
        {"octaves at 0 dB", {1, 0, 1, 0}, 2.0},
        {"all at -6 dB", {0.70795, 0.70795, 0.70795, 0.70795}, 4 * 0.501187},
    };
    const size_t half = size_t(kRate);
    Signal x = voice(200, half);
    const Signal unvoiced = noise(half, 0.1f);
    x.insert(x.end(), unvoiced.begin(), unvoiced.end());
    Engine leadOnly(1, 1);
    leadOnly.leadOnly();
    const Signal lowCutVoice = leadOnly.run({x})[0];
    // Output level relative to the low-cut voice over 10 ms from `at`.
    auto ratio = [&](const Signal& y, double at) {
        const size_t from = size_t(at * kRate), w = 480;
        return m::rms(y.data() + from, w) / m::rms(lowCutVoice.data() + from, w);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(1, 1);
        e.setNormalized(kLeadGain, 0.0);
        for (int i = 0; i < 4; ++i) e.setNormalized(kSecondSubOctave + i, c.amounts[i]);
        const Signal y = e.run({x})[0];
        if (c.amounts[0] == 0 && c.amounts[2] == 0) {
            EXPECT_LT(ratio(y, 0.9), 1e-3);  // pitched: the fifths alone are silent
        }
        EXPECT_LT(ratio(y, 1.03), 0.5 * c.sum);  // fading in
        EXPECT_NEAR(ratio(y, 1.6), c.sum, 0.05 * c.sum);
        EXPECT_NEAR(ratio(y, 1.9), c.sum, 0.05 * c.sum);
    }
}

// A non-finite sample costs its own block only: from the next block on the
// output is finite again, and the voice is tracked and shifted as before (the
// voice changes pitch after the bad block, so a tracker frozen at the old
// pitch shows).
TEST(TarvisenProcess, RecoversFromNonFiniteInput) {
    struct Case {
        const char* name;
        int inputs, outputs;
        int channel;  // where the bad sample goes
        float bad;
    };
    const Case cases[] = {
        {"NaN, stereo", 2, 2, 0, std::numeric_limits<float>::quiet_NaN()},
        {"+inf in the right channel", 2, 2, 1, std::numeric_limits<float>::infinity()},
        {"-inf, mono", 1, 1, 0, -std::numeric_limits<float>::infinity()},
        {"NaN, two in one out", 2, 1, 1, std::numeric_limits<float>::quiet_NaN()},
    };
    const size_t block = 512, badBlock = 40;
    const size_t before = (badBlock + 1) * block, count = before + size_t(2 * kRate);
    Signal v = voice(160, before);
    const Signal after = voice(240, count - before);
    v.insert(v.end(), after.begin(), after.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(c.inputs, c.outputs, int(block));
        for (int i = kSecondSubOctave; i <= kFirstSubFifth; ++i) e.setNormalized(i, 0.9);
        std::vector<Signal> in(size_t(c.inputs), v);
        in[size_t(c.channel)][badBlock * block + 100] = c.bad;
        const auto out = e.run(in);
        for (const Signal& channel : out) {
            EXPECT_TRUE(allFinite(channel.data(), badBlock * block));
            EXPECT_TRUE(allFinite(channel.data() + before, count - before));
        }
        // The new pitch is found and the one-octave voice follows it.
        EXPECT_NEAR(e.client->pitchTracker().heldFrequency(), 240.0f, 240.0f * 0.03f);
        const size_t window = size_t(kRate) / 2;
        EXPECT_GT(peakNear(out[0].data() + count - window, window, 1.5 * 240.0, 6.0), 1e-3);
    }
}

// The host's other thread switches programs and moves every parameter while
// the audio thread renders: each value is read whole, lock-free, so the output
// stays finite; under the thread sanitizer this also shows that the two
// threads share nothing unsynchronised.
TEST(TarvisenProcess, ParameterChangesWhileProcessing) {
    Engine e(2, 2, 128);
    const Signal v = voice(190, 128);
    std::atomic<bool> done{false};
    std::thread host([&] {
        vexil::client::PresetBank* bank = e.client->presetBank();
        for (int k = 0; !done.load(); ++k) {
            bank->switchToPreset(k % 7);
            for (int i = 0; i < kNumParameters; ++i) e.setNormalized(i, double((k * 7 + i * 3) % 11) / 10.0);
            std::this_thread::yield();
        }
    });
    bool finite = true;
    for (int block = 0; block < 400; ++block) {
        const auto out = e.run({v, v});
        finite = finite && allFinite(out[0].data(), out[0].size()) && allFinite(out[1].data(), out[1].size());
    }
    done.store(true);
    host.join();
    EXPECT_TRUE(finite);
}

// ---------------------------------------------------------------------------
// Sub-octave partials on a steady voiced vowel at f0. The last half second is
// measured: a whole number of periods of f0 / 4, so partials on that grid
// leak nothing into each other at their exact frequencies. Shifted partials
// follow the tracked pitch and are looked for within a few hertz.

class TarvisenSubOctaves : public ::testing::Test {
protected:
    static constexpr float kF0 = 200.0f;
    static constexpr size_t kCount = size_t(2 * kRate);
    static constexpr size_t kWindow = size_t(kRate / 2);
    static constexpr size_t kFrom = kCount - kWindow;
    // What "absent" means: 80 dB under the partial it would come from.
    static constexpr double kAbsent = 1e-4;

    static const Signal& input() {
        static const Signal x = voice(kF0, kCount);
        return x;
    }

    // The output with the lead at 0 dB and the two octave amounts at the
    // given normalized values; the fifths at minus infinity unless keepFifths.
    static Signal render(double secondOctave, double firstOctave, bool keepFifths = false) {
        Engine e(1, 1);
        e.setNormalized(kSecondSubOctave, secondOctave);
        e.setNormalized(kFirstSubOctave, firstOctave);
        if (!keepFifths) {
            e.setNormalized(kSecondSubFifth, 0.0);
            e.setNormalized(kFirstSubFifth, 0.0);
        }
        return e.run({input()})[0];
    }

    static double level(const Signal& x, double hz) { return hannAmplitude(x.data() + kFrom, kWindow, hz); }
    static double peak(const Signal& x, double hz) { return peakNear(x.data() + kFrom, kWindow, hz); }

    // Only one octave voice on: partial k of the low-cut voice reappears at
    // (k + ratio) f0 at the voice's amount (0 dB here; -12.04 dB at half the
    // normalized amount), and nothing at the other voice's places.
    static void checkVoice(int parameter, double ratio, double otherRatio) {
        const bool first = parameter == kFirstSubOctave;
        const Signal lead = render(0.0, 0.0);
        const Signal full = first ? render(0.0, 1.0) : render(1.0, 0.0);
        const Signal quarter = first ? render(0.0, 0.5) : render(0.5, 0.0);
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const double hz = (k + ratio) * kF0;
            const double source = level(lead, k * kF0);
            EXPECT_LT(level(input(), hz), kAbsent * source);
            EXPECT_LT(level(lead, hz), kAbsent * source);
            EXPECT_NEAR(m::toDecibels(peak(full, hz) / source), 0.0, 0.5);
            EXPECT_NEAR(m::toDecibels(peak(quarter, hz) / peak(full, hz)), -12.04, 0.05);
            EXPECT_LT(level(full, (k + otherRatio) * kF0), kAbsent * source);
        }
    }
};

TEST_F(TarvisenSubOctaves, FirstSubOctaveAddsOddMultiplesOfHalfThePitch) {
    checkVoice(kFirstSubOctave, 0.5, 0.25);
}

TEST_F(TarvisenSubOctaves, SecondSubOctaveAddsQuarterSteps) {
    checkVoice(kSecondSubOctave, 0.25, 0.5);
}

// Both octave amounts at minus infinity: no shifted partial, even with the
// fifth amounts up (they act only in the unvoiced fall-back).
TEST_F(TarvisenSubOctaves, NoneWhenBothOctavesAreOff) {
    const Signal out = render(0.0, 0.0, true);
    for (int k = 1; k <= 4; ++k) {
        const double source = level(out, k * kF0);
        ASSERT_GT(source, 1e-3) << k;
        for (double offset : {0.25, 0.5, 0.75}) {
            EXPECT_LT(level(out, (k + offset) * kF0), kAbsent * source) << k << " " << offset;
        }
    }
}

}  // namespace
