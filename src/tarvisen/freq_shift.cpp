#include "tarvisen/freq_shift.h"

#include <cmath>

#include "vexil/dsp/denormal.h"

namespace tarvisen {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

void QuadratureOscillator::initialize(float sampleRate) {
    phaseIncrement_ = static_cast<float>(kTwoPi / static_cast<double>(sampleRate));
    phase_ = 0.0;
}

void QuadratureOscillator::generate(const float* pitchHz, float ratio, float* sine, float* cosine,
                                    int frames) {
    const float k = phaseIncrement_ * ratio;
    long double phase = phase_;
    for (int i = 0; i < frames; ++i) {
        phase += static_cast<long double>(pitchHz[i] * k);
        sine[i] = static_cast<float>(std::sin(phase));
        cosine[i] = static_cast<float>(std::cos(phase));
    }
    // The nearest-integer remainder lies in [-pi, pi]; narrowing to double
    // cannot leave that range, whose ends are doubles themselves.
    phase_ = static_cast<double>(std::remainder(phase, static_cast<long double>(kTwoPi)));
}

void FreqShifter::initialize(float sampleRate, int maxFrames) {
    splitter_.initialize(sampleRate);
    oscillator_.initialize(sampleRate);
    const size_t n = maxFrames > 0 ? static_cast<size_t>(maxFrames) : 0;
    quadrature_.resize(n);
    inPhase_.resize(n);
    sine_.resize(n);
    cosine_.resize(n);
}

void FreqShifter::addShifted(const float* input, float* accumulator, const float* pitchHz, int frames,
                             float ratio, float gain) {
    if (gain == 0.0f) return;
    float* inPhase = inPhase_.ptr();
    float* quadrature = quadrature_.ptr();
    float* sine = sine_.ptr();
    float* cosine = cosine_.ptr();
    splitter_.process(input, inPhase, quadrature, frames);
    oscillator_.generate(pitchHz, ratio, sine, cosine, frames);
    for (int i = 0; i < frames; ++i) {
        const float shifted = (cosine[i] * inPhase[i]) + (sine[i] * quadrature[i]);
        accumulator[i] = vexil::dsp::flushDenormal(shifted * gain + accumulator[i]);
    }
}

}  // namespace tarvisen
