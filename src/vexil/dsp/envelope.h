#pragma once
// PhaseSplitter: one signal in, two out whose phases differ by 90 degrees over
// the audio band, both at unit gain. Two chains of six first-order all-pass
// sections; the second chain leads the first (at 44.1 and 48 kHz within 0.2
// degrees of +90 from 30 Hz to 10 kHz). The frequency shifter multiplies the
// two outputs by its oscillator's cosine and sine.

#include <span>

namespace vexil::dsp {

class PhaseSplitter {
public:
    static constexpr int kSections = 12;  // 0-5 first chain, 6-11 second chain

    // Computes the coefficients for `sampleRate` and clears the histories.
    void initialize(float sampleRate);

    // Audio thread. Filters `frames` samples of `input` through the first chain
    // into `firstChain` and through the second (90 degrees ahead) into
    // `secondChain`. The outputs must not alias the input. After the block the
    // histories are flushed, so silence decays to exact zeros (also for 0 frames).
    void process(const float* input, float* firstChain, float* secondChain, int frames);

    std::span<const float, kSections> coefficients() const { return coefficients_; }
    std::span<const float, kSections> inputHistory() const { return inputHistory_; }
    std::span<const float, kSections> outputHistory() const { return outputHistory_; }

private:
    void runChain(int firstSection, const float* input, float* output, int frames);

    float coefficients_[kSections] = {};
    float inputHistory_[kSections] = {};
    float outputHistory_[kSections] = {};
};

}  // namespace vexil::dsp
