/*
 * Sets up both smoothers: initialize turns times into per-step factors and sets the start value,
 * and processBuffer steps once per frame through next.
 */
#include "vexil/dsp/smooth.h"

#include "vexil/core/math.h"

namespace vexil::dsp {

namespace {
float factorFor(float time, float rate) {
    // Computed in double by core, then rounded to float.
    return static_cast<float>(core::expSmoothingFactor(time, rate));
}
}  // namespace

void AttackReleaseSmoother::initialize(float sampleRate, float riseTime, float fallTime, float initialValue) {
    sampleRate_ = sampleRate;
    current_ = initialValue;
    risingFactor_ = factorFor(riseTime, sampleRate);
    fallingFactor_ = factorFor(fallTime, sampleRate);
}

void AttackReleaseSmoother::processBuffer(const float* input, float* output, int frames) {
    // next reads each input before its output is written, so both may be one buffer.
    for (int i = 0; i < frames; ++i) output[i] = next(input[i]);
}

void OnePoleSmoother::initialize(float sampleRate, float time, float initialValue) {
    current_ = initialValue;
    factor_ = factorFor(time, sampleRate);
}

void OnePoleSmoother::processBuffer(const float* input, float* output, int frames) {
    for (int i = 0; i < frames; ++i) output[i] = next(input[i]);
}

}  // namespace vexil::dsp
