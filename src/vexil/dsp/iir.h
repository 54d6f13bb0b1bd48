#pragma once
// Second-order IIR sections: Audio EQ Cookbook designs with float
// coefficients, run over float blocks with a double-precision history.
//
// The engine uses them for the low cut of the voice and for the pitch
// estimator's band-limiting and output filters. Coefficients are designed at
// most once per block (on the audio thread, without allocating) and may be
// redesigned between blocks without touching the state.

#include "vexil/graphics/vector.h"

namespace vexil::dsp {

// b0, b1, b2, a1, a2, already divided by a0. The default value is five NaN,
// so a filter that was never designed cannot pass for a working one.
struct BiquadCoefficients {
    graphics::Vec5f v;

    BiquadCoefficients();
    BiquadCoefficients(float b0, float b1, float b2, float a1, float a2) : v{{b0, b1, b2, a1, a2}} {}

    float& operator[](int i) { return v[static_cast<size_t>(i)]; }
    float operator[](int i) const { return v[static_cast<size_t>(i)]; }
    bool operator==(const BiquadCoefficients&) const = default;
};

enum class BiquadType : int {
    lowPass = 0,
    highPass = 1,
    bandPass = 2,  // 0 dB at the centre frequency
    notch = 3,
    peak = 4,
    lowShelf = 5,
    highShelf = 6,
};

// Designs one section (all in double, rounded to float at the end). gainDb
// matters only to peak and shelves. An unknown type gives five NaN.
BiquadCoefficients designBiquad(BiquadType type, double frequency, double sampleRate, double gainDb,
                                double Q);
BiquadCoefficients designHighpass(double frequency, double sampleRate, double Q);
BiquadCoefficients designLowpass(double frequency, double sampleRate, double Q);

// The history of one section: (x[n-1], x[n-2]) and (y[n-1], y[n-2]).
// A plain value; its owner clears it on initialize or reset.
struct BiquadState {
    graphics::Vec2d inputHistory;
    graphics::Vec2d outputHistory;

    void clear();

    // Audio thread. Filters `frames` samples; input and output may be the same
    // buffer. After the block the history is flushed (values below about
    // 1e-26 become 0), so silence decays to exact zeros.
    void processBuffer(const float* input, float* output, int frames, const BiquadCoefficients& c);
};

}  // namespace vexil::dsp
