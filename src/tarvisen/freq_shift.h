#pragma once
// Pitch-driven frequency shifting: the sub voices.
//
// FreqShifter moves every partial of its input up by ratio x pitch (single
// sideband: the phase splitter's two outputs times the cosine and sine of a
// quadrature oscillator) and adds the result, scaled, into an accumulator. A
// voice with partials at k f0 comes out with partials at (k + ratio) f0, all
// multiples of ratio f0 for ratios 0.5 and 0.25, so it sounds one or two
// octaves down.

#include "vexil/core/alignedbuffer.h"
#include "vexil/dsp/envelope.h"

namespace tarvisen {

// Cosine and sine of a running phase that advances by pitch x ratio x 2pi /
// sample rate per sample. Within a block the phase is accumulated, and its
// sine and cosine taken, in long double (80-bit on x86 and x86-64); between
// blocks it is kept in [-pi, pi].
class QuadratureOscillator {
public:
    // Sets the increment for `sampleRate` and the phase to 0.
    void initialize(float sampleRate);

    // Audio thread. For each frame: phase += pitchHz[i] x ratio x increment,
    // then sine[i] = sin(phase), cosine[i] = cos(phase). Afterwards the phase
    // is reduced to [-pi, pi] (also for 0 frames).
    void generate(const float* pitchHz, float ratio, float* sine, float* cosine, int frames);

    float phaseIncrement() const { return phaseIncrement_; }
    double phase() const { return phase_; }

private:
    float phaseIncrement_ = 0.0f;  // radians per sample per Hz
    double phase_ = 0.0;
};

class FreqShifter {
public:
    FreqShifter() = default;
    FreqShifter(const FreqShifter&) = delete;
    FreqShifter& operator=(const FreqShifter&) = delete;

    // Not on the audio thread's processing path: sizes the work buffers for
    // blocks of up to maxFrames (may allocate), clears the splitter and the phase.
    void initialize(float sampleRate, int maxFrames);

    // Audio thread, allocates nothing. Adds the input shifted up by
    // ratio x pitchHz[i], times gain, into accumulator. Gain exactly 0 adds
    // nothing and leaves the splitter and oscillator untouched. frames must
    // not exceed the maxFrames of the last initialize.
    void addShifted(const float* input, float* accumulator, const float* pitchHz, int frames, float ratio,
                    float gain);

    const vexil::dsp::PhaseSplitter& splitter() const { return splitter_; }
    const QuadratureOscillator& oscillator() const { return oscillator_; }

private:
    vexil::dsp::PhaseSplitter splitter_;
    QuadratureOscillator oscillator_;
    vexil::core::AlignedBuffer<float> quadrature_;  // second chain, 90 degrees ahead
    vexil::core::AlignedBuffer<float> inPhase_;     // first chain
    vexil::core::AlignedBuffer<float> sine_;
    vexil::core::AlignedBuffer<float> cosine_;
};

}  // namespace tarvisen
