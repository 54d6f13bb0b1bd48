#include "tarvisen/tarvisen.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "tarvisen/editorlink.h"
#include "vexil/client/params.h"
#include "vexil/client/preset.h"
#include "vexil/core/alignedbuffer.h"
#include "vexil/core/math.h"
#include "vexil/core/nogc.h"
#include "vexil/dsp/denormal.h"

namespace tarvisen {

using vexil::client::BoolParameter;
using vexil::client::GainParameter;
using vexil::client::IGraphics;
using vexil::client::IOConfiguration;
using vexil::client::LinearFloatParameter;
using vexil::client::LogFloatParameter;
using vexil::client::Parameter;
using vexil::client::PluginInfo;
using vexil::client::Preset;
using vexil::core::createWithMalloc;
using vexil::dsp::AttackReleaseSmoother;
using vexil::dsp::BiquadState;
using vexil::dsp::flushDenormal;

namespace {

constexpr double kLowCutQ = 0.7071067811865476;

// Parameter glides: one step per processAudio call, a time constant of
// 0.05 s when the calls carry 512 frames.
constexpr float kGlideSeconds = 0.05f;
constexpr double kGlideStepFrames = 512.0;  // the smoothers' rate is the sample rate / this
constexpr float kLeadStart = 1.0f;
constexpr float kSubStart = 0.0f;
constexpr float kOutputStart = 1.0f;
constexpr float kWetStart = 1.0f;
constexpr float kCutoffStartHz = 200.0f;

// The voiced confidence rises at once and falls over 0.1 s.
constexpr float kConfidenceRiseSeconds = 0.0f;
constexpr float kConfidenceFallSeconds = 0.1f;

// Shift ratios of the two octave voices, in units of the tracked pitch.
constexpr float kTwoOctavesDown = 0.25f;
constexpr float kOneOctaveDown = 0.5f;

bool isFinite(const BiquadState& s) {
    return std::isfinite(s.inputHistory.x) && std::isfinite(s.inputHistory.y) &&
           std::isfinite(s.outputHistory.x) && std::isfinite(s.outputHistory.y);
}

bool isFinite(const FreqShifter& shifter) {
    const vexil::dsp::PhaseSplitter& splitter = shifter.splitter();
    float sum = 0.0f;  // x * 0 is 0 for finite x, NaN otherwise
    for (float v : splitter.inputHistory()) sum += v * 0.0f;
    for (float v : splitter.outputHistory()) sum += v * 0.0f;
    return sum == 0.0f && std::isfinite(shifter.oscillator().phase());
}

// Puts a smoother whose value is no longer finite back to its start.
void mendSmoother(AttackReleaseSmoother& s, float riseSeconds, float fallSeconds, float initialValue) {
    if (!std::isfinite(s.value())) s.initialize(s.sampleRate(), riseSeconds, fallSeconds, initialValue);
}

void resizeWorkBuffer(std::span<float>& buffer, size_t frames) {
    vexil::core::reallocBuffer(buffer, frames, 1);
}

void freeWorkBuffer(std::span<float>& buffer) {
    vexil::core::reallocBuffer(buffer, 0, 1);
}

}  // namespace

TarvisenClient::TarvisenClient(vexil::client::ClientKey key) : Client(key) {
    buffersAllocated_ = true;
}

TarvisenClient::~TarvisenClient() {
    releaseBuffers();
    // The shifters (last to first) and then the tracker go with the members.
}

// ---------------------------------------------------------------------------
// Description

PluginInfo TarvisenClient::makePluginInfo() {
    PluginInfo info;
    info.vendorName = "Quenby Didavi";
    info.vendorUniqueId = vexil::client::fourChars("Qnby");
    info.pluginName = "Tarvisen";
    info.pluginUniqueId = vexil::client::fourChars("@v11");
    info.version = {1, 2, 0};
    info.hasEditor = true;
    info.isInstrument = false;
    return info;
}

std::span<IOConfiguration> TarvisenClient::buildIOConfigurations() {
    std::span<IOConfiguration> configurations = vexil::core::mallocArray<IOConfiguration>(4);
    configurations[0] = {1, 1};
    configurations[1] = {2, 1};
    configurations[2] = {1, 2};
    configurations[3] = {2, 2};
    return configurations;
}

std::span<Parameter*> TarvisenClient::buildParameters() {
    // The low-cut frequency reads as whole hertz, rounded half up.
    class CutoffParameter : public LogFloatParameter {
    public:
        using LogFloatParameter::LogFloatParameter;
        void writeValueText(char* buffer, size_t size) const override {
            // The value is kept within [30, 500], so the conversion is exact.
            std::snprintf(buffer, size, "%d", static_cast<int>(value() + 0.5));
        }
    };
    // The mix reads with one decimal: 100.0.
    class DryWetParameter : public LinearFloatParameter {
    public:
        using LinearFloatParameter::LinearFloatParameter;
        void writeValueText(char* buffer, size_t size) const override {
            std::snprintf(buffer, size, "%2.1f", value());
        }
    };

    constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
    constexpr double kShape = 2.0;
    std::span<Parameter*> p = vexil::core::mallocArray<Parameter*>(kNumParameters);
    p[kLeadGain] = createWithMalloc<GainParameter>(kLeadGain, "Lead Gain", 6.0, 0.0, kShape);
    p[kSecondSubOctave] = createWithMalloc<GainParameter>(kSecondSubOctave, "2nd Sub Octave Amount", 0.0,
                                                          kMinusInfinity, kShape);
    p[kSecondSubFifth] =
        createWithMalloc<GainParameter>(kSecondSubFifth, "2nd Sub Fifth Amount", 0.0, -6.0, kShape);
    p[kFirstSubOctave] =
        createWithMalloc<GainParameter>(kFirstSubOctave, "1st Sub Octave Amount", 0.0, -6.0, kShape);
    p[kFirstSubFifth] =
        createWithMalloc<GainParameter>(kFirstSubFifth, "1st Sub Fifth Amount", 0.0, kMinusInfinity, kShape);
    p[kDryWet] = createWithMalloc<DryWetParameter>(kDryWet, "Dry/Wet Mix", "%", 0.0f, 100.0f, 100.0f);
    p[kLowCutFrequency] =
        createWithMalloc<CutoffParameter>(kLowCutFrequency, "Low Cut Frequency", "Hz", 30.0, 500.0, 120.0);
    p[kOutputLevel] = createWithMalloc<GainParameter>(kOutputLevel, "Output Level", 6.0, 0.0, kShape);
    p[kPlacebo] = createWithMalloc<BoolParameter>(kPlacebo, "Placebo", false);
    constexpr std::string_view kReservedNames[6] = {"Reserved 0", "Reserved 1", "Reserved 2",
                                                    "Reserved 3", "Reserved 4", "Reserved 5"};
    constexpr float kReservedDefaults[6] = {0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        const int index = kFirstReserved + i;
        p[static_cast<size_t>(index)] = createWithMalloc<LinearFloatParameter>(
            index, kReservedNames[i], "", 0.0f, 1.0f, kReservedDefaults[i]);
    }
    return p;
}

std::span<Preset*> TarvisenClient::buildPresets() {
    // A program stores normalized values for parameters 0 to 7 (kKeep leaves
    // the default) and switches Placebo on or off; 9 to 14 keep their defaults.
    constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
    using Values = std::array<float, 8>;
    vexil::core::AlignedBuffer<Preset*> presets;
    auto addPreset = [this, &presets](std::string_view name, const Values& values, bool placebo) {
        Preset* preset = makeDefaultPreset();
        preset->rename(name);
        for (int i = 0; i < 8; ++i) {
            if (std::isfinite(values[static_cast<size_t>(i)]))
                preset->setValueAt(i, values[static_cast<size_t>(i)]);
        }
        preset->setValueAt(kPlacebo, placebo ? 1.0f : 0.0f);
        presets.pushBack(preset);
    };
    // clang-format off
    //                          lead   2ndOct 2ndFif 1stOct 1stFif dryWet cutoff output  Placebo
    addPreset("Default",       {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep}, false);
    addPreset("Just Octave I", {kKeep, 0.0f,  0.0f,  1.0f,  0.0f,  0.5f,  0.0f,  0.6f},  false);
    addPreset("Serious Male",  {kKeep, 0.25f, 0.0f,  0.5f,  0.0f,  1.0f,  0.0f,  0.7f},  false);
    addPreset("Robot Heart",   {0.0f,  0.75f, 0.25f, 0.55f, 0.95f, 1.0f,  0.5f,  kKeep}, false);
    addPreset("Coleoptera",    {0.33f, 0.0f,  1.0f,  0.8f,  1.0f,  1.0f,  1.0f,  0.6f},  false);
    addPreset("All In",        {kKeep, 0.45f, 1.0f,  1.0f,  1.0f,  1.0f,  0.0f,  0.53f}, true);
    addPreset("Do nothing",    {kKeep, 0.0f,  0.0f,  0.0f,  0.0f,  1.0f,  0.0f,  kKeep}, true);
    // clang-format on
    return presets.takeStorage();
}

IGraphics* TarvisenClient::createGraphics() {
    return createEditor(*this);
}

// ---------------------------------------------------------------------------
// Processing

void TarvisenClient::reset(double sampleRate, int maxFrames, int, int) {
    sampleRate_ = static_cast<float>(sampleRate);
    lowCutState_.clear();
    maxFrames_ = maxFrames > 0 ? maxFrames : 0;
    tracker_.initialize(sampleRate_, maxFrames_);
    for (FreqShifter& s : shifters_) s.initialize(sampleRate_, maxFrames_);

    const float blockRate = static_cast<float>(sampleRate * (1.0 / kGlideStepFrames));
    leadSmoother_.initialize(blockRate, kGlideSeconds, kGlideSeconds, kLeadStart);
    for (AttackReleaseSmoother& s : subSmoothers_)
        s.initialize(blockRate, kGlideSeconds, kGlideSeconds, kSubStart);
    outputSmoother_.initialize(blockRate, kGlideSeconds, kGlideSeconds, kOutputStart);
    wetSmoother_.initialize(blockRate, kGlideSeconds, kGlideSeconds, kWetStart);
    cutoffSmoother_.initialize(blockRate, kGlideSeconds, kGlideSeconds, kCutoffStartHz);
    confidenceSmoother_.initialize(sampleRate_, kConfidenceRiseSeconds, kConfidenceFallSeconds, 0.0f);

    // The old contents stay: every block writes what it reads.
    const size_t n = static_cast<size_t>(maxFrames_);
    for (std::span<float>* b :
         {&mid_, &side_, &lowCutMid_, &pitchHz_, &confidence_, &smoothedConfidence_, &subVoices_, &output_}) {
        resizeWorkBuffer(*b, n);
    }
    // The buffers exist again even after releaseBuffers, so the destructor
    // must free them.
    buffersAllocated_ = true;
}

void TarvisenClient::releaseBuffers() {
    if (!buffersAllocated_) return;
    for (std::span<float>* b :
         {&mid_, &side_, &lowCutMid_, &pitchHz_, &confidence_, &smoothedConfidence_, &subVoices_, &output_}) {
        freeWorkBuffer(*b);
    }
    buffersAllocated_ = false;
}

void TarvisenClient::processAudio(std::span<const float* const> inputs, std::span<float* const> outputs,
                                  int frames, const vexil::client::TransportInfo&) {
    using vexil::core::decibelToGain;

    // Each parameter is read once, without its lock, and glides one step.
    const float lead = leadSmoother_.next(decibelToGain(floatParameterValue(kLeadGain)));
    float sub[kNumSubVoices];
    for (int v = 0; v < kNumSubVoices; ++v) {
        sub[v] = subSmoothers_[v].next(decibelToGain(floatParameterValue(kSecondSubOctave + v)));
    }
    const float outputGain = outputSmoother_.next(decibelToGain(floatParameterValue(kOutputLevel)));
    const float wet = wetSmoother_.next(floatParameterValue(kDryWet) * 0.01f);
    const float cutoff = cutoffSmoother_.next(floatParameterValue(kLowCutFrequency));

    lowCut_ = vexil::dsp::designHighpass(cutoff, sampleRate_, kLowCutQ);

    float* mid = mid_.data();
    float* side = side_.data();
    float* lowCutMid = lowCutMid_.data();
    float* pitchHz = pitchHz_.data();
    float* confidence = confidence_.data();
    float* smoothedConfidence = smoothedConfidence_.data();
    float* subVoices = subVoices_.data();
    float* output = output_.data();

    if (frames > 0) {
        const float* left = inputs[0];
        const float* right = inputs.size() > 1 ? inputs[1] : inputs[0];
        for (int i = 0; i < frames; ++i) {
            mid[i] = (left[i] + right[i]) * 0.5f;
            side[i] = (left[i] - right[i]) * 0.5f;
        }
    }

    tracker_.process(mid, pitchHz, confidence, frames);
    lowCutState_.processBuffer(mid, lowCutMid, frames, lowCut_);

    for (int i = 0; i < frames; ++i) subVoices[i] = 0.0f;
    shifters_[0].addShifted(lowCutMid, subVoices, pitchHz, frames, kTwoOctavesDown, sub[0]);
    shifters_[2].addShifted(lowCutMid, subVoices, pitchHz, frames, kOneOctaveDown, sub[2]);

    confidenceSmoother_.processBuffer(confidence, smoothedConfidence, frames);

    // The shifted voices count as much as the tracker trusts its pitch. While
    // the voice is unpitched the low-cut voice stands in for them, at the sum
    // of all four sub amounts, fading with the smoothed confidence (which
    // rises at once and falls over 0.1 s). Then dry/wet against the
    // unfiltered mid, and the output level.
    const float subSum = ((sub[0] + sub[1]) + sub[2]) + sub[3];
    for (int i = 0; i < frames; ++i) {
        const float voices = (1.0f - smoothedConfidence[i]) * (lowCutMid[i] * subSum) +
                             (subVoices[i] * confidence[i] + lead * lowCutMid[i]);
        output[i] = flushDenormal((voices * outputGain - mid[i]) * wet + mid[i]);
    }

    if (IGraphics* editor = tryAcquireEditor()) {
        feedEditor(editor, output, frames, sampleRate_);
        releaseEditor();
    }

    if (outputs.size() == 2) {
        float* out0 = outputs[0];
        float* out1 = outputs[1];
        for (int i = 0; i < frames; ++i) {
            out0[i] = flushDenormal(output[i] + side[i]);
            out1[i] = flushDenormal(output[i] - side[i]);
        }
    } else if (outputs.size() == 1) {
        float* out0 = outputs[0];
        for (int i = 0; i < frames; ++i) out0[i] = output[i];
    }

    clearNonFiniteState();
}

void TarvisenClient::clearNonFiniteState() {
    if (!isFinite(lowCutState_)) lowCutState_.clear();
    if (!std::isfinite(tracker_.heldFrequency()) || !tracker_.detector().stateIsFinite()) {
        // Within the room the last reset made: allocates nothing.
        tracker_.initialize(sampleRate_, maxFrames_);
    }
    for (FreqShifter& s : shifters_) {
        if (!isFinite(s)) s.initialize(sampleRate_, maxFrames_);
    }
    mendSmoother(confidenceSmoother_, kConfidenceRiseSeconds, kConfidenceFallSeconds, 0.0f);
    // The parameter glides take only checked parameter values; they are
    // mended all the same, so that no state of the engine can stay poisoned.
    mendSmoother(leadSmoother_, kGlideSeconds, kGlideSeconds, kLeadStart);
    for (AttackReleaseSmoother& s : subSmoothers_) mendSmoother(s, kGlideSeconds, kGlideSeconds, kSubStart);
    mendSmoother(outputSmoother_, kGlideSeconds, kGlideSeconds, kOutputStart);
    mendSmoother(wetSmoother_, kGlideSeconds, kGlideSeconds, kWetStart);
    mendSmoother(cutoffSmoother_, kGlideSeconds, kGlideSeconds, kCutoffStartHz);
}

}  // namespace tarvisen
