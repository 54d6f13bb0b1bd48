#pragma once
// Pitch-period estimation, sample by sample, after Gold and Rabiner's
// parallel-processing estimator.
//
// The voice is band-limited (two 103.6 Hz high-passes, three 750 Hz
// low-passes); six measurements taken at its peaks and valleys drive six
// period estimators with blanking and an exponential run-down threshold.
// Whenever one of them fires, a 6 x 6 matrix of recent period candidates is
// scored with four coincidence windows to choose the period and derive a
// confidence in [0, 1]. Both outputs are then smoothed.

#include "vexil/core/alignedbuffer.h"
#include "vexil/dsp/iir.h"
#include "vexil/dsp/smooth.h"

namespace tarvisen {

// One of the six elementary estimators: fires when its measurement exceeds a
// decaying threshold outside the blanking time after its last firing, and
// keeps its three latest (smoothed) periods.
struct PeriodEstimator {
    float period1 = 0.007f;  // smoothed latest period in seconds (P1)
    float timeSinceFiring = 0.0f;
    float sampleDuration = 0.0f;
    float sampleRate = 0.0f;
    float runDownLevel = 0.0f;  // never negative
    float decay = 1.0f;         // per-sample factor of the run-down
    float blankingTime = 0.0f;
    float period2 = 0.007f;  // previous period1 (P2)
    float period3 = 0.007f;  // the one before (P3)
    int warmUpCount = 1;     // 0 once the estimator has fired

    void initialize(float sampleRate);

    // One sample with measurement m; returns true when the estimator fires.
    // A measurement of 0 or less never fires.
    bool process(float m) {
        timeSinceFiring += sampleDuration;
        // The two additions flush a level that has decayed to nothing to 0.
        runDownLevel = (runDownLevel * decay + 1e-10f) - 1e-10f;
        if (!(timeSinceFiring >= blankingTime && m > runDownLevel)) return false;
        fire(m);
        return true;
    }

private:
    void fire(float m);
    // Run-down and blanking follow the period t (capped at 10 ms).
    void retune(float t);
};

class GoldRabinerDetector {
public:
    static constexpr int kEstimators = 6;
    static constexpr float kMinPeriod = 0.0006377551f;  // 1/1568 s
    static constexpr float kMaxPeriod = 0.025f;         // 40 Hz

    GoldRabinerDetector() = default;
    GoldRabinerDetector(const GoldRabinerDetector&) = delete;
    GoldRabinerDetector& operator=(const GoldRabinerDetector&) = delete;

    // Not on the processing path (may allocate): designs the filters, sizes the
    // work buffer for blocks of up to maxFrames and restarts every estimator.
    // May be called again at any time between blocks.
    void initialize(float sampleRate, int maxFrames);

    // Audio thread, allocates nothing. Writes per frame the validity, the
    // smoothed period in seconds (never below 1/1568 s) and the smoothed
    // confidence. frames must not exceed the maxFrames of the last initialize.
    void processBuffer(const float* input, bool* valid, float* period, float* confidence, int frames);

    // One band-limited sample in; the held (unsmoothed) period and confidence
    // out. Returns the validity: a peak or valley direction is known and
    // estimators 0 to 3 have each fired since initialize.
    bool processSample(float x, float& period, float& confidence);

    // Fills the candidate matrix from the estimators and chooses the held
    // period and confidence from it; processSample does this whenever an
    // estimator fires.
    void choosePeriod();

    // False when a non-finite sample (or an overflow) has reached any part of
    // the state: the filter histories, the peak tracking, the estimators, the
    // candidates or the smoothers. Only initialize brings such a state back.
    bool stateIsFinite() const;

    float heldPeriod() const { return period_; }
    float heldConfidence() const { return confidence_; }
    PeriodEstimator& estimator(int k) { return estimators_[k]; }
    const PeriodEstimator& estimator(int k) const { return estimators_[k]; }

private:
    int state_ = 0;  // 0 start, 1 rising, 2 falling
    float previousSample_ = 0.0f;
    float lastPeak_ = 0.0f;
    float lastValley_ = 0.0f;
    float period_ = 0.007f;
    float confidence_ = 0.0f;
    float sampleRate_ = 0.0f;

    vexil::dsp::BiquadCoefficients highpass_;  // 103.6 Hz
    vexil::dsp::BiquadState highpassState_[2];
    vexil::dsp::BiquadCoefficients lowpass_;  // 750 Hz
    vexil::dsp::BiquadState lowpassState_[3];
    vexil::dsp::BiquadCoefficients periodLowpass_;  // 200 Hz
    vexil::dsp::BiquadState periodLowpassState_;
    vexil::dsp::BiquadCoefficients confidenceLowpass_;  // 100 Hz
    vexil::dsp::BiquadState confidenceLowpassState_;

    PeriodEstimator estimators_[kEstimators];
    vexil::dsp::OnePoleSmoother confidenceOnePole_;
    vexil::dsp::AttackReleaseSmoother periodSmoother_;

    float candidates_[kEstimators][kEstimators] = {};  // [row][estimator]
    vexil::core::AlignedBuffer<float> filtered_;
};

}  // namespace tarvisen
