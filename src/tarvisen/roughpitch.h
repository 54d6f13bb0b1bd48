#pragma once
// RoughPitchTracker: a pitch in Hz for every sample that is always usable.
// It follows the period estimator while the estimator is valid and confident
// (above 0.2), holds the last accepted pitch otherwise, and starts from 300 Hz.

#include "tarvisen/goldrabiner.h"
#include "vexil/core/alignedbuffer.h"

namespace tarvisen {

class RoughPitchTracker {
public:
    static constexpr float kStartFrequency = 300.0f;

    RoughPitchTracker() = default;
    RoughPitchTracker(const RoughPitchTracker&) = delete;
    RoughPitchTracker& operator=(const RoughPitchTracker&) = delete;

    // Not on the processing path (may allocate): restarts the detector, sizes
    // the work buffers for blocks of up to maxFrames, resets the pitch to 300 Hz.
    void initialize(float sampleRate, int maxFrames);

    // Audio thread, allocates nothing. Writes the pitch in Hz and the
    // detector's confidence for each of `frames` input samples (at most the
    // maxFrames of the last initialize).
    void process(const float* input, float* pitchHz, float* confidence, int frames);

    // The per-frame rule of process, on the detector's outputs: a valid frame
    // whose confidence (in double) exceeds 0.2 sets the held pitch to
    // 1 / period; every frame reports the held pitch.
    void holdPitch(const bool* valid, const float* periods, const float* confidence, float* pitchHz,
                   int frames);

    float heldFrequency() const { return heldFrequency_; }
    const GoldRabinerDetector& detector() const { return detector_; }

private:
    float heldFrequency_ = kStartFrequency;
    GoldRabinerDetector detector_;
    vexil::core::AlignedBuffer<bool> validFlags_;
    vexil::core::AlignedBuffer<float> periods_;
};

}  // namespace tarvisen
