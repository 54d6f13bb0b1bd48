/*
 * Checks the float and double decibel/gain conversions, the exponential smoothing factor, lerp,
 * smoothStep, mapRange and inverseSqrt against hand-worked values. Most checks allow a small
 * tolerance, while the zero, infinity and exact-rounding cases are compared for equality.
 */
#include "vexil/core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexil::core;

static constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Math, DecibelsAndGains) {
    struct Case {
        float dB;
        float gain;
        float tolerance;
    };
    const Case cases[] = {
        {0.f, 1.f, 0.f}, {-6.f, 0.501187f, 1e-6f}, {6.f, 1.995262f, 1e-6f},
        {-20.f, 0.1f, 1e-7f}, {-kInf, 0.f, 0.f}, {-120.f, 1e-6f, 1e-11f},
    };
    for (const Case& c : cases) {
        // Each case runs through both the float and the double overload. Minus infinity decibels
        // gives gain 0, and -120 dB gives a gain of 1e-6.
        EXPECT_NEAR(decibelToGain(c.dB), c.gain, c.tolerance) << c.dB;
        EXPECT_NEAR(decibelToGain(double(c.dB)), c.gain, c.tolerance) << c.dB;
    }
    EXPECT_EQ(decibelToGain(-kInf), 0.0f);
    EXPECT_EQ(gainToDecibel(1.0), 0.0);
    // A gain of zero maps to minus infinity rather than to a large finite negative number.
    EXPECT_EQ(gainToDecibel(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(gainToDecibel(0.5), -6.0206, 1e-4);
    // The float product is taken in float before the exponential.
    float x = -7.3f * 0.115129255f;
    EXPECT_EQ(decibelToGain(-7.3f), float(std::exp(double(x))));
}

TEST(Math, SmoothingFactor) {
    // A time of zero makes the factor 1, so smoothing jumps straight to the target.
    EXPECT_EQ(expSmoothingFactor(0.0, 44100.0), 1.0);
    // Worked case: 44100/512 gives about 86.13 updates per second, and 1 - exp(-1/(0.05 x 86.13))
    // = 1 - exp(-0.2322), about 0.2072.
    EXPECT_NEAR(expSmoothingFactor(0.05, 44100.0 / 512.0), 0.2072, 1e-4);
    EXPECT_NEAR(expSmoothingFactor(1.0, 1000.0), 1.0 - std::exp(-1e-3), 1e-15);
}

TEST(Math, Interpolation) {
    EXPECT_EQ(lerp(2.f, 4.f, 0.5), 3.f);
    EXPECT_EQ(lerp(2.f, 4.f, 0.25f), 2.5f);
    EXPECT_EQ(lerp(-1.f, 1.f, 0.0), -1.f);
    EXPECT_EQ(lerp(-1.f, 1.f, 1.0f), 1.f);

    struct Case {
        float e0, e1, x, expected;
    };
    const Case cases[] = {
        {0, 1, -1, 0},    {0, 1, 0, 0},       {0, 1, 1, 1}, {0, 1, 2, 1},
        {0, 1, 0.5f, 0.5f}, {0, 2, 0.5f, 0.15625f},
        {1, 0, 1, 0},     // edge0 >= edge1: x <= edge0 tested first
        {1, 0, 0.5f, 0},  {1, 0, 2, 1},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(smoothStep(c.e0, c.e1, c.x), c.expected);

    EXPECT_FLOAT_EQ(mapRange(5.f, 0.f, 10.f, 100.f, 200.f), 150.f);
    EXPECT_FLOAT_EQ(mapRange(20.f, 0.f, 10.f, 100.f, 200.f), 300.f);  // extrapolates
    // With reversed output ends, (-10 - 0)/10 = -1 maps to 1 + (-1)(0 - 1) = 2.
    EXPECT_FLOAT_EQ(mapRange(-10.f, 0.f, 10.f, 1.f, 0.f), 2.f);
}

TEST(Math, InverseSqrt) {
    // Zero maps to positive infinity, and 2 must match 1/sqrt exactly, so no fast approximation
    // passes.
    EXPECT_EQ(inverseSqrt(0.f), kInf);
    EXPECT_EQ(inverseSqrt(4.f), 0.5f);
    EXPECT_EQ(inverseSqrt(2.f), 1.0f / std::sqrt(2.f));
}
