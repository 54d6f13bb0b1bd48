/*
 * Tests AttackReleaseSmoother and OnePoleSmoother, which move a value toward each target given to
 * next() or processBuffer. AttackReleaseSmoother::initialize takes a step rate, rise time, fall
 * time and starting value; OnePoleSmoother's takes a rate, one time and a starting value. The
 * cases cover an instant rise for a zero time, the per-step factor, exact snapping within 1e-10,
 * time constants at a block rate, in-place buffers, NaN, and subnormal handling.
 */
#include "vexil/dsp/smooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vexil::dsp;

TEST(AttackReleaseSmoother, RiseTimeZeroStepsUpAtOnceAndFallsByItsFactor) {
    AttackReleaseSmoother s;
    s.initialize(44100.0f, 0.0f, 0.1f, 0.0f);
    EXPECT_EQ(s.next(0.8f), 0.8f);
    const float fall = s.fallingFactor();
    // A 0.1 s fall at 44100 steps per second is a time constant of 4410 steps, so each step covers
    // 1 - e^(-1/4410) of the gap.
    EXPECT_NEAR(fall, 1.0 - std::exp(-1.0 / 4410.0), 1e-9);
    const float v = s.next(0.2f);
    // Falling from 0.8 toward 0.2 covers only fall times the 0.6 gap, so after one step the value
    // is still just under 0.8.
    EXPECT_NEAR(v, 0.8f - 0.6f * fall, 1e-7f);
    EXPECT_GT(v, 0.79f);
    EXPECT_EQ(s.next(1.0f), 1.0f);  // rising again: instant
}

TEST(AttackReleaseSmoother, TargetsWithinATenthOfANanoAreTakenExactly) {
    AttackReleaseSmoother s;
    s.initialize(100.0f, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(s.next(0.5f), 0.5f);  // equal: untouched
    // 1e-10 is far below one float step at 0.5, so probe around 0.
    s.initialize(100.0f, 1.0f, 1.0f, 0.0f);
    // Each target lies within 1e-10 of the current value (the second is 9e-11 from the first), so
    // both are taken exactly.
    EXPECT_EQ(s.next(5e-11f), 5e-11f);
    EXPECT_EQ(s.next(-4e-11f), -4e-11f);
    const float beyond = s.next(2e-10f);  // more than 1e-10 away: an ordinary step
    EXPECT_GT(beyond, -4e-11f);
    EXPECT_LT(beyond, 2e-10f);

    OnePoleSmoother op;
    op.initialize(100.0f, 1.0f, 0.0f);
    EXPECT_EQ(op.next(9e-11f), 9e-11f);
    // With a 1 s time at 100 steps per second, one step covers about 1 percent of the gap, far
    // below half.
    EXPECT_LT(op.next(1.0f), 0.5f);
}

TEST(AttackReleaseSmoother, ZeroFramesWriteNothing) {
    AttackReleaseSmoother s;
    s.initialize(100.0f, 1.0f, 1.0f, 0.25f);
    float in = 1.0f, out = -7.0f;
    s.processBuffer(&in, &out, 0);
    EXPECT_EQ(out, -7.0f);
    // The value is left unchanged too.
    EXPECT_EQ(s.value(), 0.25f);
}

// Stepped at sampleRate / 512, the smoother's time constant is its rise or
// fall time in seconds: after that time it has covered 1 - 1/e of the way.
TEST(Smoothers, TimeConstantAtTheBlockRate) {
    const float blockRate = 48000.0f / 512.0f;  // 93.75 steps per second
    const int steps = 30;                       // 0.32 s
    AttackReleaseSmoother ar;
    // 30 steps at 93.75 per second is 0.32 s, one rise time. The fall time is doubled, so the 60
    // falling steps below are one fall time constant and leave e^-1 of the reached value.
    ar.initialize(blockRate, 0.32f, 0.32f * 2.0f, 0.0f);
    float v = 0.0f;
    for (int i = 0; i < steps; ++i) v = ar.next(1.0f);
    EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 2e-6);
    for (int i = 0; i < 2 * steps; ++i) v = ar.next(0.0f);  // falls over twice the time
    EXPECT_NEAR(v, (1.0 - std::exp(-1.0)) * std::exp(-1.0), 2e-6);

    OnePoleSmoother op;
    op.initialize(blockRate, 0.32f, 0.0f);
    std::vector<float> in(steps, 1.0f), out(steps);
    op.processBuffer(in.data(), out.data(), steps);
    EXPECT_NEAR(out.back(), 1.0 - std::exp(-1.0), 2e-6);
}

TEST(Smoothers, InPlaceBuffersMatchSingleSteps) {
    std::vector<float> buffer = {1, 1, 1, 0.5f, 0, -2, -2, 3, 3, 3};
    std::vector<float> expectedAR, expectedOP;
    AttackReleaseSmoother ar;
    OnePoleSmoother op;
    ar.initialize(1000.0f, 0.002f, 0.005f, 0.0f);
    op.initialize(1000.0f, 0.003f, 0.0f);
    for (float t : buffer) {
        expectedAR.push_back(ar.next(t));
        expectedOP.push_back(op.next(t));
    }
    std::vector<float> a = buffer, b = buffer;
    ar.initialize(1000.0f, 0.002f, 0.005f, 0.0f);
    op.initialize(1000.0f, 0.003f, 0.0f);
    // Input and output are the same pointer; the results must equal the next() sequence exactly.
    ar.processBuffer(a.data(), a.data(), int(a.size()));
    op.processBuffer(b.data(), b.data(), int(b.size()));
    EXPECT_EQ(a, expectedAR);
    EXPECT_EQ(b, expectedOP);
}

TEST(Smoothers, NaNTargetPoisonsTheValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AttackReleaseSmoother ar;
    ar.initialize(100.0f, 0.1f, 0.1f, 1.0f);
    // A NaN target is not filtered out: the value itself becomes NaN.
    EXPECT_TRUE(std::isnan(ar.next(nan)));
    OnePoleSmoother op;
    op.initialize(100.0f, 0.1f, 1.0f);
    EXPECT_TRUE(std::isnan(op.next(nan)));
}

// A subnormal target is not passed on as a subnormal value.
TEST(Smoothers, NoSubnormalValues) {
    const float tiny = 1e-40f;
    ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
    AttackReleaseSmoother ar;
    // Zero rise and fall times jump straight to the target, yet the subnormal target must come out
    // as 0.
    ar.initialize(100.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ar.next(tiny), 0.0f);
    OnePoleSmoother op;
    // Starting at 1e-9 with a time constant of 50 steps, the value is within 1e-10 of the target
    // after about 115 steps. It then snaps to the target, which must end as an exact 0 without any
    // subnormal along the way.
    op.initialize(100.0f, 0.5f, 1e-9f);
    float v = 1.0f;
    for (int i = 0; i < 1000; ++i) {
        v = op.next(tiny);
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << i;
    }
    EXPECT_EQ(v, 0.0f);
}
