#pragma once
// TarvisenClient: the product. A monophonic voice in, the voice plus one- and
// two-octave sub voices out.
//
// The input is split into mid and side. The mid is tracked for pitch and
// confidence, cut below an adjustable frequency, and becomes a lead voice
// plus two sub voices made by shifting every partial of the voice down the
// scale (FreqShifter with ratio 0.5 for one octave, 0.25 for two). Where the
// tracker is unsure, the sub voices fall back to the low-cut voice itself.
// Dry/wet against the unfiltered mid and an output level follow; the side
// goes back on unchanged.
//
// Lifecycle: made with createClient<TarvisenClient>() (the VST entry point
// does this); nothing of the DSP is usable before the first reset. reset and
// processAudio run on the host's audio thread and never overlap; processAudio
// allocates nothing and never waits. The editor, when the product has one, is
// reached from the audio thread only through tryAcquireEditor.

#include <span>

#include "tarvisen/freq_shift.h"
#include "tarvisen/roughpitch.h"
#include "vexil/client/client.h"
#include "vexil/dsp/iir.h"
#include "vexil/dsp/smooth.h"

namespace tarvisen {

// Parameter indices, in the order the host sees them.
enum ParameterIndex : int {
    kLeadGain = 0,         // dB, -inf to +6
    kSecondSubOctave = 1,  // dB, -inf to 0: two octaves down
    kSecondSubFifth = 2,   // dB, -inf to 0: only in the unvoiced fall-back
    kFirstSubOctave = 3,   // dB, -inf to 0: one octave down
    kFirstSubFifth = 4,    // dB, -inf to 0: only in the unvoiced fall-back
    kDryWet = 5,           // %, 0 to 100
    kLowCutFrequency = 6,  // Hz, 30 to 500 (logarithmic)
    kOutputLevel = 7,      // dB, -inf to +6
    kPlacebo = 8,          // on/off; shown by the editor, no effect on the audio
    kFirstReserved = 9,    // 9 to 14: no widget, no effect
    kNumParameters = 15,
};

class TarvisenClient : public vexil::client::Client {
public:
    static constexpr int kMaxFramesInProcess = 512;
    static constexpr int kNumSubVoices = 4;

    explicit TarvisenClient(vexil::client::ClientKey key);
    ~TarvisenClient() override;

    // Audio thread. Re-initialises the tracker, the shifters and every
    // smoother (the parameter glides restart: the low cut glides from 200 Hz
    // to its parameter after every reset) and sizes the work buffers for
    // blocks of up to maxFrames. The channel counts are not used.
    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) override;

    int maxFramesInProcess() override { return kMaxFramesInProcess; }

    // Audio thread; allocates nothing, never waits. One or two inputs and one
    // or two outputs (the configurations above), each holding at least
    // `frames` samples; frames (0 allowed) is at most the maxFrames of the
    // last reset. The parameter smoothers step once per call, whatever the
    // frame count.
    void processAudio(std::span<const float* const> inputs, std::span<float* const> outputs, int frames,
                      const vexil::client::TransportInfo& transport) override;

    // Frees the work buffers (the destructor's first step); a later reset
    // sizes them again.
    void releaseBuffers();

    // Read-only views for tests and tools.
    const RoughPitchTracker& pitchTracker() const { return tracker_; }
    float sampleRate() const { return sampleRate_; }

protected:
    // Main thread, once: the product's editor (none while it builds without one).
    vexil::client::IGraphics* createGraphics() override;
    std::span<vexil::client::Parameter*> buildParameters() override;
    std::span<vexil::client::Preset*> buildPresets() override;
    vexil::client::PluginInfo makePluginInfo() override;
    std::span<vexil::client::IOConfiguration> buildIOConfigurations() override;

private:
    // Between blocks: any filter, splitter, estimator or smoother state that
    // a non-finite sample has reached is put back to its reset value, so that
    // one bad sample costs one block instead of the rest of the session.
    // Finite state is left exactly as it is.
    void clearNonFiniteState();

    float sampleRate_ = 0.0f;
    int maxFrames_ = 0;  // of the last reset

    vexil::dsp::BiquadState lowCutState_;
    vexil::dsp::BiquadCoefficients lowCut_;
    RoughPitchTracker tracker_;
    // One per sub voice, in parameter order: 2nd sub octave, 2nd sub fifth,
    // 1st sub octave, 1st sub fifth. Only the two octave voices run; the
    // fifths have no shift of their own and act only in the fall-back.
    FreqShifter shifters_[kNumSubVoices];

    bool buffersAllocated_ = false;
    // Work buffers on the C heap, sized by reset (alignment 1).
    std::span<float> mid_;
    std::span<float> side_;
    std::span<float> lowCutMid_;  // the mid after the low cut
    std::span<float> pitchHz_;
    std::span<float> confidence_;
    std::span<float> smoothedConfidence_;
    std::span<float> subVoices_;  // accumulator of the shifted voices
    std::span<float> output_;

    // Per sample: rises at once, falls over 0.1 s.
    vexil::dsp::AttackReleaseSmoother confidenceSmoother_;
    // Stepped once per processAudio call.
    vexil::dsp::AttackReleaseSmoother leadSmoother_;
    vexil::dsp::AttackReleaseSmoother subSmoothers_[kNumSubVoices];
    vexil::dsp::AttackReleaseSmoother outputSmoother_;
    vexil::dsp::AttackReleaseSmoother wetSmoother_;
    vexil::dsp::AttackReleaseSmoother cutoffSmoother_;
};

}  // namespace tarvisen
