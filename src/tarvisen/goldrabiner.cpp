/*
 * Estimates a voice's pitch period sample by sample. processBuffer band-limits a block into the
 * work buffer, passes each filtered sample to processSample and smooths the held period and
 * confidence it returns. processSample tracks peaks and valleys to form six measurements, steps
 * the six PeriodEstimator instances and calls choosePeriod whenever any of them fires.
 * choosePeriod scores every estimator's latest period against all recent periods and updates the
 * held pair. initialize must run first: it designs the filters and sizes the buffer that
 * processBuffer writes into.
 */
#include "tarvisen/goldrabiner.h"

#include <algorithm>
#include <cmath>

#include "vexil/core/math.h"

namespace tarvisen {

using vexil::dsp::designHighpass;
using vexil::dsp::designLowpass;

namespace {
// Every filter designed here uses this Q of 1/sqrt(2).
constexpr double kQ = 0.7071067811865476;
}

// --- PeriodEstimator ---------------------------------------------------------

void PeriodEstimator::initialize(float rate) {
    sampleDuration = 1.0f / rate;
    sampleRate = rate;
    // All three periods start at 7 ms, the value period_ also starts at, so the first scoring
    // compares equal histories.
    period1 = period2 = period3 = 0.007f;
    timeSinceFiring = 0.0f;
    runDownLevel = 0.0f;
    // A count of 1 marks the estimator as not yet fired, and processSample reports invalid until
    // estimators 0 to 3 have each fired.
    warmUpCount = 1;
    // As after a firing with a period of 7 ms (1.375 x 7 ms and 0.37 x 7 ms).
    decay = static_cast<float>(1.0 - vexil::core::expSmoothingFactor(0.009625f, sampleRate));
    blankingTime = 0.00259f;
}

void PeriodEstimator::retune(float t) {
    // For example, t = 5 ms gives a run-down time constant of 6.875 ms and 1.85 ms of blanking.
    decay = static_cast<float>(1.0 - vexil::core::expSmoothingFactor(1.375f * t, sampleRate));
    blankingTime = 0.37f * t;
}

void PeriodEstimator::fire(float m) {
    // The threshold restarts at the measurement that fired and then decays from there.
    runDownLevel = m;
    period3 = period2;
    period2 = period1;
    // The new period is weighted 3 to 1 towards the measured interval: an old 8 ms and a measured
    // 4 ms give 5 ms.
    period1 = 0.25f * period1 + 0.75f * timeSinceFiring;
    timeSinceFiring = 0.0f;
    // With the 10 ms cap, a long gap between firings still limits blanking to 3.7 ms and the time
    // constant to 13.75 ms.
    retune(std::min(0.01f, period1));
    if (warmUpCount > 0) --warmUpCount;
}

// --- GoldRabinerDetector -----------------------------------------------------

void GoldRabinerDetector::initialize(float sampleRate, int maxFrames) {
    sampleRate_ = sampleRate;
    highpass_ = designHighpass(103.6, sampleRate, kQ);
    lowpass_ = designLowpass(750.0, sampleRate, kQ);
    for (PeriodEstimator& e : estimators_) e.initialize(sampleRate);
    // A non-positive maxFrames leaves the buffer empty, and then only blocks of 0 frames may be
    // processed.
    filtered_.resize(maxFrames > 0 ? static_cast<size_t>(maxFrames) : 0);
    confidenceOnePole_.initialize(sampleRate, 0.001f, 0.0f);
    periodSmoother_.initialize(sampleRate, 0.01f, 0.001f, 0.0f);
    periodLowpass_ = designLowpass(200.0, sampleRate, kQ);
    confidenceLowpass_ = designLowpass(100.0, sampleRate, kQ);

    confidence_ = 0.0f;
    previousSample_ = lastPeak_ = lastValley_ = 0.0f;
    period_ = 0.007f;
    for (auto& s : highpassState_) s.clear();
    for (auto& s : lowpassState_) s.clear();
    periodLowpassState_.clear();
    confidenceLowpassState_.clear();
    // State 0 waits for the first change of direction before any peak or valley is measured.
    state_ = 0;
}

void GoldRabinerDetector::processBuffer(const float* input, bool* valid, float* period, float* confidence,
                                        int frames) {
    // Band-limit: two high-passes, then three low-passes.
    float* filtered = filtered_.ptr();
    // The first stage reads input and writes filtered_, and every later stage works in place, so
    // input is never modified.
    highpassState_[0].processBuffer(input, filtered, frames, highpass_);
    highpassState_[1].processBuffer(filtered, filtered, frames, highpass_);
    for (auto& s : lowpassState_) s.processBuffer(filtered, filtered, frames, lowpass_);

    // Estimate, then smooth the period and the confidence. The smoothers step
    // in the same loop so that their recursions overlap with the estimation.
    for (int i = 0; i < frames; ++i) {
        float p, c;
        // The held values change only when an estimator fires, and the smoothers turn those steps
        // into gradual changes.
        valid[i] = processSample(filtered[i], p, c);
        period[i] = periodSmoother_.next(p);
        confidence[i] = confidenceOnePole_.next(c);
    }

    periodLowpassState_.processBuffer(period, period, frames, periodLowpass_);
    for (int i = 0; i < frames; ++i) {
        // The floor is applied to the final low-passed value, so the guaranteed minimum holds
        // whatever the smoothers produce.
        if (period[i] < kMinPeriod) period[i] = kMinPeriod;
    }
    confidenceLowpassState_.processBuffer(confidence, confidence, frames, confidenceLowpass_);
}

bool GoldRabinerDetector::stateIsFinite() const {
    // x * 0 is 0 for every finite x and NaN otherwise, so one sum tells.
    double sum = 0.0;
    auto add = [&sum](double x) { sum += x * 0.0; };
    auto addFilter = [&add](const vexil::dsp::BiquadState& s) {
        add(s.inputHistory.x);
        add(s.inputHistory.y);
        add(s.outputHistory.x);
        add(s.outputHistory.y);
    };
    for (const auto& s : highpassState_) addFilter(s);
    for (const auto& s : lowpassState_) addFilter(s);
    addFilter(periodLowpassState_);
    addFilter(confidenceLowpassState_);
    add(previousSample_);
    add(lastPeak_);
    add(lastValley_);
    add(period_);
    add(confidence_);
    for (const PeriodEstimator& e : estimators_) {
        add(e.period1);
        add(e.period2);
        add(e.period3);
        add(e.timeSinceFiring);
        add(e.runDownLevel);
        add(e.decay);
        add(e.blankingTime);
    }
    for (const auto& row : candidates_) {
        for (float c : row) add(c);
    }
    add(confidenceOnePole_.value());
    add(periodSmoother_.value());
    // For finite state every term is 0, so the double sum cannot overflow, and a NaN term makes
    // this comparison false.
    return sum == 0.0;
}

bool GoldRabinerDetector::processSample(float x, float& period, float& confidence) {
    // Peaks and valleys give the six measurements (0 unless set here).
    float m[kEstimators] = {};
    if (state_ == 1) {
        // While rising, the first drop makes previousSample_ a peak. Peak 0.5, last valley -0.3
        // and last peak 0.4 give 0.5, 0.8 and 0.1.
        if (previousSample_ > x) {
            const float p = previousSample_;
            m[0] = p;
            m[1] = p - lastValley_;
            m[2] = p - lastPeak_;
            lastPeak_ = p;
            state_ = 2;
        }
    } else if (state_ == 2) {
        // Equal samples change no state, so a plateau is measured only where it ends.
        if (x > previousSample_) {
            const float v = previousSample_;
            m[3] = -v;
            m[4] = lastPeak_ - v;
            m[5] = lastValley_ - v;
            lastValley_ = v;
            state_ = 1;
        }
    } else {
        if (x > previousSample_) {
            state_ = 1;
        } else if (x < previousSample_) {
            state_ = 2;
        }
    }
    previousSample_ = x;

    bool fired = false;
    // Every estimator steps every sample, including zero measurements, so its timer and run-down
    // keep advancing.
    for (int k = 0; k < kEstimators; ++k) fired |= estimators_[k].process(m[k]);
    if (fired) choosePeriod();

    period = period_;
    confidence = confidence_;
    // Validity requires only the four estimators driven by peak height, peak-to-valley and their
    // valley counterparts.
    return state_ != 0 && estimators_[0].warmUpCount == 0 && estimators_[1].warmUpCount == 0 &&
           estimators_[2].warmUpCount == 0 && estimators_[3].warmUpCount == 0;
}

void GoldRabinerDetector::choosePeriod() {
    constexpr int kEntries = kEstimators * kEstimators;
    float entries[kEntries];
    for (int k = 0; k < kEstimators; ++k) {
        const PeriodEstimator& e = estimators_[k];
        const float p12 = e.period1 + e.period2;
        // The sum rows let a period that an estimator saw as two or three shorter intervals still
        // match.
        const float column[kEstimators] = {e.period1, e.period2, e.period3, p12, e.period2 + e.period3,
                                           p12 + e.period3};
        for (int r = 0; r < kEstimators; ++r) {
            candidates_[r][k] = column[r];
            entries[r * kEstimators + k] = column[r];
        }
    }

    // Each estimator's latest period is scored by how many of the 36
    // candidates fall near it, under four windows of growing width; a tighter
    // window carries a smaller penalty. The four windows are summed side by
    // side so the loop maps onto one 4-wide vector.
    constexpr float kWindowScale[4] = {1.0f, 0.5f, 0.3333333f, 0.25f};
    constexpr float kBias[4] = {-2.0f, -3.0f, -6.0f, -8.0f};
    int winner = 0;
    float best = 0.0f;
    for (int k = 0; k < kEstimators; ++k) {
        const float F = estimators_[k].period1;
        // The windows reach 3.75, 7.5, 11.25 and 15 percent of F. With F = 5 ms, a candidate 0.1
        // ms away adds about 0.47 under the tightest window.
        const float w = 1.0f / (F * 0.0375f);
        float wj[4], sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < 4; ++j) wj[j] = w * kWindowScale[j];
        for (int e = 0; e < kEntries; ++e) {
            const float distance = std::fabs(F - entries[e]);
            for (int j = 0; j < 4; ++j) sum[j] += std::max(0.0f, 1.0f - distance * wj[j]);
        }
        float score = -1000.0f;
        for (int j = 0; j < 4; ++j) score = std::max(score, kBias[j] + sum[j]);
        // F itself is among the entries, so each of its four sums is at least 1.
        if (k == 0 || score > best) {  // equal scores keep the lower index
            best = score;
            winner = k;
        }
    }

    period_ = std::clamp(estimators_[winner].period1, kMinPeriod, kMaxPeriod);
    // Best scores from 3 to 5 map linearly onto 0 to 1, so a score of 4.2 gives 0.6 and any score
    // of 3 or below gives 0.
    confidence_ = std::clamp((std::min(5.0f, std::max(3.0f, best)) - 3.0f) * 0.5f, 0.0f, 1.0f);
}

}  // namespace tarvisen
