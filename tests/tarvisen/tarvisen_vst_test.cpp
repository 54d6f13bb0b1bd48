// The product behind the VST 2.4 interface, driven as hosts drive it: speaker
// arrangements that are accepted or refused, each followed by blocks in every
// process mode with the channels that the answer implies; and block sizes far
// beyond any buffer worth allocating.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tarvisen/tarvisen.h"
#include "vexil/dsp/synthvoice.h"
#include "vexil/vst/aeffect.h"
#include "vexil/vst/client.h"

using namespace vexil::vst;

namespace {

constexpr float kRate = 48000.0f;
// What the accumulating mode finds in the host's outputs.
constexpr float kPrefill = 0.375f;

using Signal = std::vector<float>;
using Output = std::vector<std::vector<double>>;  // per host output channel

VstIntPtr VEXIL_VST_CALL host(AEffect*, int32_t opcode, int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr dispatch(AEffect* e, int32_t opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, opcode, 0, value, ptr, opt);
}

Signal voice(float hz, size_t count) {
    vexil::dsp::SyntheticVoiceSettings settings;
    settings.sampleRate = kRate;
    settings.startHz = hz;
    settings.endHz = 1.5f * hz;
    settings.glideSeconds = 0.1f;
    settings.level = 0.2f;
    vexil::dsp::SyntheticVoice v;
    v.initialize(settings);
    Signal x(count);
    v.generate(x.data(), nullptr, int(count));
    return x;
}

// Left and right differ, so that the side is not zero.
const std::vector<Signal>& stereoInput() {
    static const std::vector<Signal> in = {voice(150.0f, 16384), voice(210.0f, 16384)};
    return in;
}

// The product as a host makes, prepares and closes it.
struct Plugin {
    AEffect* effect = vstEntry<tarvisen::TarvisenClient>(&host);

    explicit Plugin(VstIntPtr blockSize = 1024) {
        dispatch(effect, effSetSampleRate, 0, nullptr, kRate);
        dispatch(effect, effSetBlockSize, blockSize);
    }
    ~Plugin() { dispatch(effect, effClose); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    VstIntPtr arrange(int32_t inputs, int32_t outputs) {
        VstSpeakerArrangement in{}, out{};
        in.numChannels = inputs;
        out.numChannels = outputs;
        return dispatch(effect, effSetSpeakerArrangement, reinterpret_cast<VstIntPtr>(&in), &out);
    }
};

enum class Mode { replacing, accumulating, doubleReplacing };

// One process call of `frames` frames from `at` of the stereo input, with
// `inputs` host inputs and `outputs` host outputs. The replacing modes find
// NaN in every output, so a sample the plug-in does not write shows; the
// accumulating mode finds kPrefill.
Output processBlock(Plugin& p, Mode mode, int inputs, int outputs, size_t at, int frames) {
    const std::vector<Signal>& source = stereoInput();
    const size_t n = size_t(frames);
    const size_t numIn = static_cast<size_t>(inputs), numOut = static_cast<size_t>(outputs);
    std::vector<Signal> in(numIn), out(numOut);
    std::vector<std::vector<double>> din(numIn), dout(numOut);
    std::vector<float*> inPtr, outPtr;
    std::vector<double*> dinPtr, doutPtr;
    for (size_t c = 0; c < in.size(); ++c) {
        const Signal& s = source[c % source.size()];
        in[c].assign(s.begin() + long(at), s.begin() + long(at + n));
        din[c].assign(in[c].begin(), in[c].end());
        inPtr.push_back(in[c].data());
        dinPtr.push_back(din[c].data());
    }
    for (size_t c = 0; c < out.size(); ++c) {
        out[c].assign(n, mode == Mode::accumulating ? kPrefill : std::nanf(""));
        dout[c].assign(n, std::nan(""));
        outPtr.push_back(out[c].data());
        doutPtr.push_back(dout[c].data());
    }
    AEffect* e = p.effect;
    switch (mode) {
        case Mode::replacing:
            e->processReplacing(e, inPtr.data(), outPtr.data(), frames);
            break;
        case Mode::accumulating:
            e->process(e, inPtr.data(), outPtr.data(), frames);
            break;
        case Mode::doubleReplacing:
            e->processDoubleReplacing(e, dinPtr.data(), doutPtr.data(), frames);
            break;
    }
    if (mode == Mode::doubleReplacing) return dout;
    Output result(out.size());
    for (size_t c = 0; c < out.size(); ++c) result[c].assign(out[c].begin(), out[c].end());
    return result;
}

// An arrangement is taken (answer 1) only when the product has a
// configuration for it and neither count is negative or beyond the record's
// two; then the host passes that many buffers. Otherwise the answer is 0 and
// the host goes on passing the record's two inputs and two outputs. Either
// way every output the host passes is written, in every mode, and finite.
TEST(ProductThroughVst, SpeakerArrangementsAndTheBuffersTheyImply) {
    struct Case {
        int32_t inputs, outputs;
        bool accepted;
    };
    const Case cases[] = {
        {1, 1, true},
        {1, 2, true},
        {2, 1, true},
        {2, 2, true},
        {0, 1, true},
        {0, 2, true},
        {2, 0, true},
        {0, 0, true},
        {0, 10004, false},
        {-1, 2, false},
        {-1, 10005, false},
        {3, 2, false},
        {2, 3, false},
        {6, 6, false},
        {1 << 30, 1 << 30, false},
        {INT32_MAX, INT32_MIN, false},
    };
    constexpr int kFrames = 1000;  // not a multiple of the product's 512-frame sub-blocks
    constexpr int kBlocks = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inputs << " in, " << c.outputs << " out");
        // One instance per mode, each with the same history. The host goes
        // by the answer it gets.
        Plugin replacing, accumulating, doubled;
        const VstIntPtr answer = replacing.arrange(c.inputs, c.outputs);
        EXPECT_EQ(answer, c.accepted ? 1 : 0);
        const bool accepted = answer == 1;
        for (Plugin* p : {&accumulating, &doubled}) ASSERT_EQ(p->arrange(c.inputs, c.outputs), answer);
        for (Plugin* p : {&replacing, &accumulating, &doubled}) {
            const IO hostIO = VSTClient::fromEffect(p->effect)->hostIO();
            EXPECT_EQ(hostIO, accepted ? (IO{c.inputs, c.outputs}) : (IO{2, 2}));
        }
        const int inputs = accepted ? c.inputs : replacing.effect->numInputs;
        const int outputs = accepted ? c.outputs : replacing.effect->numOutputs;
        for (int block = 0; block < kBlocks; ++block) {
            SCOPED_TRACE(block);
            const size_t at = size_t(block) * kFrames;
            const Output r = processBlock(replacing, Mode::replacing, inputs, outputs, at, kFrames);
            const Output a = processBlock(accumulating, Mode::accumulating, inputs, outputs, at, kFrames);
            const Output d = processBlock(doubled, Mode::doubleReplacing, inputs, outputs, at, kFrames);
            for (size_t ch = 0; ch < size_t(outputs); ++ch) {
                for (size_t i = 0; i < size_t(kFrames); ++i) {
                    ASSERT_TRUE(std::isfinite(r[ch][i])) << "output " << ch << " frame " << i;
                    ASSERT_EQ(d[ch][i], r[ch][i]) << "output " << ch << " frame " << i;
                    ASSERT_EQ(a[ch][i], double(kPrefill + float(r[ch][i])))
                        << "output " << ch << " frame " << i;
                }
            }
            // A voice goes in, so the outputs carry sound unless no input does.
            if (inputs > 0 && outputs > 0 && block > 0) {
                double energy = 0.0;
                for (double v : r[0]) energy += v * v;
                EXPECT_GT(energy, 1e-6);
            }
        }
    }
}

// A block size of 2^30 or 2^31 - 1 costs no more memory than a bounded one,
// and a 4096-frame block in every mode comes out as with a block size of 4096.
TEST(ProductThroughVst, HugeBlockSizesProcessAsABlockSizeOf4096) {
    auto render = [](VstIntPtr blockSize) {
        Plugin p(blockSize);
        dispatch(p.effect, effMainsChanged, 1);
        std::vector<Output> outputs;
        size_t at = 0;
        for (Mode mode : {Mode::replacing, Mode::accumulating, Mode::doubleReplacing, Mode::replacing}) {
            outputs.push_back(processBlock(p, mode, 2, 2, at, 4096));
            at += 4096;
        }
        return outputs;
    };
    const std::vector<Output> reference = render(4096);
    for (const Output& block : reference) {
        for (const auto& channel : block) {
            for (double v : channel) ASSERT_TRUE(std::isfinite(v));
        }
    }
    for (VstIntPtr blockSize : {VstIntPtr{1} << 30, VstIntPtr{INT32_MAX}}) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(render(blockSize), reference);
    }
}

}  // namespace
