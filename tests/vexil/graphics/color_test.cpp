/*
 * Checks the integer colour arithmetic. blendColor for 8-bit RGBA and 16-bit L16 must equal the
 * truncated quotient (fg * a + bg * (max - a)) / max. average4 must give rounded four-pixel means,
 * and coverageToAlpha must round to nearest while sending NaN, infinities and 1e30 to 0. The table
 * cases are traced by hand, and the exhaustive and lattice loops compare with that formula in 64
 * bits.
 */
#include "vexil/graphics/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imagetestutil.h"

using namespace vexil::graphics;

namespace {

// One blend of fg over bg at alpha, with the expected result; every component, alpha included, is
// blended on its own.
struct RGBABlendCase {
    RGBA fg, bg;
    uint8_t alpha;
    RGBA expected;
};

TEST(BlendColor, RGBACases) {
    // Traced: at alpha 128, 255 over 0 gives 255 * 128 / 255 = 128 and 0 over 255 gives 255 * 127
    // / 255 = 127. At alpha 1, 255 over 0 gives 1 and 0 over 255 gives 254.
    const RGBABlendCase cases[] = {
        {{100, 0, 0, 0}, {0, 0, 0, 0}, 128, {50, 0, 0, 0}},              // 12800 / 255 = 50.2, truncated
        {{1, 0, 0, 0}, {0, 0, 0, 0}, 254, {0, 0, 0, 0}},                 // no rounding term
        {{255, 0, 0, 255}, {0, 0, 255, 0}, 128, {128, 0, 127, 128}},     // alpha mixed like the others
        {{10, 20, 30, 40}, {200, 210, 220, 230}, 0, {200, 210, 220, 230}},  // alpha 0: bg
        {{10, 20, 30, 40}, {200, 210, 220, 230}, 255, {10, 20, 30, 40}},    // full alpha: fg
        {{255, 255, 255, 255}, {0, 0, 0, 0}, 1, {1, 1, 1, 1}},
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 1, {254, 254, 254, 254}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blendColor(c.fg, c.bg, c.alpha), c.expected)
            << "fg r " << int(c.fg.r) << " bg r " << int(c.bg.r) << " alpha " << int(c.alpha);
    }
}

// Every component value pair and alpha against the exact quotient formed in
// 64 bits: the arithmetic is exact, the identities hold everywhere.
TEST(BlendColor, RGBAExhaustive) {
    for (uint32_t f = 0; f < 256; ++f) {
        for (uint32_t b = 0; b < 256; ++b) {
            for (uint32_t a = 0; a < 256; ++a) {
                // fg and bg swap values between the r and a components, so r checks f over b while
                // a checks b over f at the same alpha; 2^24 blends in all.
                RGBA fg{uint8_t(f), uint8_t(b), uint8_t(f), uint8_t(b)};
                RGBA bg{uint8_t(b), uint8_t(f), uint8_t(b), uint8_t(f)};
                RGBA r = blendColor(fg, bg, uint8_t(a));
                uint64_t want = (uint64_t(f) * a + uint64_t(b) * (255 - a)) / 255;
                uint64_t wantSwapped = (uint64_t(b) * a + uint64_t(f) * (255 - a)) / 255;
                ASSERT_EQ(r.r, want) << f << " " << b << " " << a;
                ASSERT_EQ(r.a, wantSwapped) << f << " " << b << " " << a;
            }
            // A value blended over itself comes back for every alpha (b serves as the alpha here),
            // since f * a + f * (255 - a) = 255 * f divides exactly.
            ASSERT_EQ(blendColor(RGBA{uint8_t(f), 0, 0, 0}, RGBA{uint8_t(f), 0, 0, 0}, uint8_t(b)).r, f);
        }
    }
}

TEST(BlendColor, L16Cases) {
    struct Case {
        uint16_t fg, bg, alpha, expected;
    };
    const Case cases[] = {
        {40000, 40000, 30000, 40000},   // self blend unchanged
        {0, 65535, 0, 65535},           // alpha 0: bg
        {12345, 65535, 65535, 12345},   // full alpha: fg
        {65535, 0, 65534, 65534},
        {65535, 0, 1, 1},
        {0, 65535, 1, 65534},
        {65535, 65535, 32768, 65535},   // the weighted sum reaches 65535^2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blendColor(L16{c.fg}, L16{c.bg}, c.alpha).l, c.expected)
            << c.fg << " over " << c.bg << " alpha " << c.alpha;
    }
    // 65535 over 65535 stays 65535 for every alpha (a 32-bit signed sum
    // would overflow here).
    for (uint32_t a = 0; a <= 65535; ++a) {
        ASSERT_EQ(blendColor(L16{65535}, L16{65535}, uint16_t(a)).l, 65535) << a;
    }
    // A lattice of values against the exact 64-bit quotient.
    for (uint32_t f = 0; f <= 65535; f += 257) {
        for (uint32_t b = 0; b <= 65535; b += 1285) {
            // 256 foreground values by 52 background values by 16 alphas, each step chosen so that
            // the last value is exactly 65535.
            for (uint32_t a = 0; a <= 65535; a += 4369) {
                uint64_t want = (uint64_t(f) * a + uint64_t(b) * (65535 - a)) / 65535;
                ASSERT_EQ(blendColor(L16{uint16_t(f)}, L16{uint16_t(b)}, uint16_t(a)).l, want);
            }
        }
    }
}

TEST(Average4, Rounding) {
    struct Case {
        uint8_t p1, p2, p3, p4, expected;
    };
    // The expectations fit (sum + 2) / 4: sums 2 and 3 give 1, and sum 1 gives 0.
    const Case cases[] = {{0, 0, 1, 1, 1}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}, {255, 255, 255, 255, 255}};
    for (const auto& c : cases) {
        RGBA r = average4(RGBA{c.p1, 0, 0, c.p1}, RGBA{c.p2, 0, 0, c.p2}, RGBA{c.p3, 0, 0, c.p3},
                          RGBA{c.p4, 0, 0, c.p4});
        EXPECT_EQ(r, (RGBA{c.expected, 0, 0, c.expected}));
    }
    EXPECT_EQ(average4(L16{65535}, L16{65535}, L16{65535}, L16{65535}).l, 65535);  // 32-bit sum
    EXPECT_EQ(average4(L16{0}, L16{0}, L16{1}, L16{1}).l, 1);
}

TEST(CoverageToAlpha, RoundsToNearestAndRefusesNonFinite) {
    struct Case {
        float c;
        uint8_t rgba;
        uint16_t l16;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.5 gives trunc(0.5 * 255 + 0.5) = 128, and 32768 for L16; 0.998 gives trunc(254.49 + 0.5) =
    // 254 and trunc(65403.93 + 0.5) = 65404. 1e30 gives 0 like the infinities, not a clamped full
    // alpha.
    const Case cases[] = {{0.0f, 0, 0},       {0.5f, 128, 32768}, {1.0f, 255, 65535}, {0.998f, 254, 65404},
                          {nan, 0, 0},        {inf, 0, 0},        {-inf, 0, 0},       {1e30f, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(coverageToAlpha<RGBA>(c.c), c.rgba) << c.c;
        EXPECT_EQ(coverageToAlpha<L16>(c.c), c.l16) << c.c;
    }
}

TEST(OrderPair, SwapsOnlyWhenStrictlyGreater) {
    float a = 3, b = 1;
    orderPair(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    float c = 2, d = 2;
    orderPair(c, d);
    EXPECT_EQ(c, 2);
    // NaN > 1 is false, so neither value moves.
    float n = std::numeric_limits<float>::quiet_NaN(), e = 1;
    orderPair(n, e);
    EXPECT_TRUE(std::isnan(n));
    EXPECT_EQ(e, 1);
    int32_t i = 7, j = -7;
    orderPair(i, j);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(j, 7);
}

TEST(SignOfAndLinearMap, Values) {
    // Negative zero and NaN both count as sign 0; any positive float, however small, is 1.
    EXPECT_EQ(signOf(-0.0f), 0);
    EXPECT_EQ(signOf(0.0f), 0);
    EXPECT_EQ(signOf(1e-30f), 1);
    EXPECT_EQ(signOf(-3.0f), -1);
    EXPECT_EQ(signOf(std::numeric_limits<float>::quiet_NaN()), 0);
    // The arguments are output start, output end, value, input start, input end. 5 in [0, 20] maps
    // to 2.5 in [0, 10], and 3, the end of [0, 3], maps to 0, the end of the reversed range [1,
    // 0].
    EXPECT_EQ(linearMap(0, 10, 5, 0, 20), 2.5f);
    EXPECT_EQ(linearMap(1, 0, 3, 0, 3), 0.0f);
}

}  // namespace
