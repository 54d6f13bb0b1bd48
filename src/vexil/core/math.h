#pragma once
// Small numeric helpers shared by the DSP, the parameter mappings and the GUI.
// All are pure functions.

#include <cmath>

namespace vexil::core {

// 1 - exp(-1 / (timeSeconds * sampleRate)), as -expm1 for accuracy; a time of
// 0 gives exactly 1.
inline double expSmoothingFactor(double timeSeconds, double sampleRate) {
    return -std::expm1(-1.0 / (timeSeconds * sampleRate));
}

// exp(dB * ln10/20) with the product in float and the exponential in double;
// minus infinity gives 0.
inline float decibelToGain(float dB) {
    float x = dB * 0.115129255f;
    return static_cast<float>(std::exp(static_cast<double>(x)));
}

inline double decibelToGain(double dB) {
    return std::exp(dB * 0.11512925464970229);
}

// 20 log10(gain); 0 gives minus infinity.
inline double gainToDecibel(double gain) {
    return std::log(gain) * 8.685889638065035;
}

// a (1 - t) + b t in double, rounded to float.
inline float lerp(float a, float b, double t) {
    return static_cast<float>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
}

// (1 - t) a + b t in float.
inline float lerp(float a, float b, float t) {
    return (1.0f - t) * a + b * t;
}

// 0 at or below edge0 (tested first), 1 at or above edge1, a cubic between.
inline float smoothStep(float edge0, float edge1, float x) {
    if (x <= edge0) return 0.0f;
    if (x >= edge1) return 1.0f;
    float t = (x - edge0) / (edge1 - edge0);
    return (3.0f - 2.0f * t) * (t * t);
}

// Maps x linearly from [fromMin, fromMax] to [toMin, toMax]; no clamping.
inline float mapRange(float x, float fromMin, float fromMax, float toMin, float toMax) {
    return (toMax - toMin) * (x - fromMin) / (fromMax - fromMin) + toMin;
}

// 1 / sqrt(x) with a true square root and division.
inline float inverseSqrt(float x) {
    return 1.0f / std::sqrt(x);
}

}  // namespace vexil::core
