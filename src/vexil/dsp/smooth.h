#pragma once
// First-order smoothers that move a value toward a target by a fixed fraction
// per step: parameter glides (one step per block), the voiced confidence (one
// step per sample) and the pitch estimator's output smoothing.
//
// A factor is expSmoothingFactor(time, rate) rounded to float: a smoother
// stepped at `rate` has a time constant of `time` seconds; time 0 jumps to the
// target in one step. All stepping runs on the audio thread and allocates
// nothing.

#include <cmath>

#include "vexil/dsp/denormal.h"

namespace vexil::dsp {

// Separate speeds for rising and falling values.
class AttackReleaseSmoother {
public:
    void initialize(float sampleRate, float riseTime, float fallTime, float initialValue);

    // One step toward `target`; returns the new value. A target within 1e-10
    // of the value is taken exactly; a NaN target makes the value NaN.
    float next(float target) {
        const float d = target - current_;
        if (d == 0.0f) return current_;
        if (std::fabs(static_cast<double>(d)) < 1e-10) {
            current_ = settle(target);
            return current_;
        }
        const float f = d > 0.0f ? risingFactor_ : fallingFactor_;
        current_ = settle(static_cast<float>(static_cast<double>(current_) +
                                             static_cast<double>(d) * static_cast<double>(f)));
        return current_;
    }

    // One step per frame with input[i] as the target, writing each new value.
    // Input and output may be the same buffer.
    void processBuffer(const float* input, float* output, int frames);

    float value() const { return current_; }
    float risingFactor() const { return risingFactor_; }
    float fallingFactor() const { return fallingFactor_; }
    float sampleRate() const { return sampleRate_; }

private:
    // Subnormal results (in practice only a subnormal target leads there) become 0.
    static float settle(float x) { return flushDenormal(x); }

    float current_ = 0.0f;
    float risingFactor_ = 1.0f;
    float fallingFactor_ = 1.0f;
    float sampleRate_ = 0.0f;
};

// One speed both ways; the step is evaluated in float.
class OnePoleSmoother {
public:
    void initialize(float sampleRate, float time, float initialValue);

    float next(float target) {
        const float d = target - current_;
        if (d == 0.0f) return current_;
        if (std::fabs(static_cast<double>(d)) < 1e-10) {
            current_ = settle(target);
            return current_;
        }
        current_ = settle(d * factor_ + current_);
        return current_;
    }

    void processBuffer(const float* input, float* output, int frames);

    float value() const { return current_; }
    float factor() const { return factor_; }

private:
    static float settle(float x) { return flushDenormal(x); }

    float current_ = 0.0f;
    float factor_ = 1.0f;
};

}  // namespace vexil::dsp
