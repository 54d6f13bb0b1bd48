/*
 * Tracks a rough pitch per sample: the detector fills per-frame validity and period buffers, which
 * holdPitch turns into a held frequency. initialize must run first to size these buffers, since
 * process writes into them without resizing.
 */
#include "tarvisen/roughpitch.h"

namespace tarvisen {

void RoughPitchTracker::initialize(float sampleRate, int maxFrames) {
    detector_.initialize(sampleRate, maxFrames);
    heldFrequency_ = kStartFrequency;
    // A negative maxFrames leaves the buffers empty.
    const size_t n = maxFrames > 0 ? static_cast<size_t>(maxFrames) : 0;
    validFlags_.resize(n);
    periods_.resize(n);
}

void RoughPitchTracker::process(const float* input, float* pitchHz, float* confidence, int frames) {
    detector_.processBuffer(input, validFlags_.ptr(), periods_.ptr(), confidence, frames);
    holdPitch(validFlags_.ptr(), periods_.ptr(), confidence, pitchHz, frames);
}

void RoughPitchTracker::holdPitch(const bool* valid, const float* periods, const float* confidence,
                                  float* pitchHz, int frames) {
    for (int i = 0; i < frames; ++i) {
        // Only frames that are valid and above 0.2 confidence move the held value; for example, a
        // period of 0.005 gives 200.
        if (valid[i] && static_cast<double>(confidence[i]) > 0.2) heldFrequency_ = 1.0f / periods[i];
        pitchHz[i] = heldFrequency_;
    }
}

}  // namespace tarvisen
