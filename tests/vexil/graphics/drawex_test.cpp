// Antialiased rectangles, blended rectangles, soft discs, ring sectors and
// gradients.
#include "vexil/graphics/drawex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "imagetestutil.h"

using namespace vexil::graphics;
using vexil::graphics::testing::Canvas;
using vexil::graphics::testing::checksum;

namespace {

// A float pi; ring sectors from -kPi to kPi span the full circle.
constexpr float kPi = 3.14159265358979f;
const RGBA kWhite{255, 255, 255, 255};
const RGBA kBlack{0, 0, 0, 0};

// White drawn over black leaves in every component the alpha it was blended
// with; this reads it back.
uint8_t alphaAt(Canvas<RGBA>& c, int32_t x, int32_t y) { return c.at(x, y).r; }

TEST(FillRectAntialiased, WholeCornersSetExactlyTheRectangle) {
    // Integer corners give full coverage inside and none outside, and opacity 1 stores the colour
    // unchanged, alpha 6 included. Swapped corners must give the same half-open rectangle, x
    // 10..29 and y 20..39.
    for (bool reversed : {false, true}) {
        Canvas<RGBA> c(40, 50, kBlack);
        if (reversed) {
            fillRectAntialiased(c.view(), 30, 40, 10, 20, RGBA{9, 8, 7, 6}, 1.0f);
        } else {
            fillRectAntialiased(c.view(), 10, 20, 30, 40, RGBA{9, 8, 7, 6}, 1.0f);
        }
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
                ASSERT_EQ(c.at(x, y), (inside ? RGBA{9, 8, 7, 6} : kBlack)) << x << "," << y;
            }
    }
}

TEST(FillRectAntialiased, FractionalEdgesAndOpacity) {
    Canvas<RGBA> c(32, 4, kBlack);
    // x from 10.25 to 20.75 covers 0.75 of pixels 10 and 20, so trunc(0.75 * 255 + 0.5) = 191; y
    // from 0 to 1 touches only row 0.
    fillRectAntialiased(c.view(), 10.25f, 0.0f, 20.75f, 1.0f, kWhite, 1.0f);
    EXPECT_EQ(alphaAt(c, 9, 0), 0);
    EXPECT_EQ(alphaAt(c, 10, 0), 191);
    for (int32_t x = 11; x < 20; ++x) EXPECT_EQ(alphaAt(c, x, 0), 255) << x;
    EXPECT_EQ(alphaAt(c, 20, 0), 191);
    EXPECT_EQ(alphaAt(c, 21, 0), 0);
    for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(alphaAt(c, x, 1), 0) << x;

    Canvas<L16> d(32, 4, L16{0});
    fillRectAntialiased(d.view(), 10.25f, 0.0f, 20.75f, 1.0f, L16{65535}, 1.0f);
    EXPECT_EQ(d.at(10, 0).l, 49151);  // trunc(0.75 * 65535 + 0.5)
    EXPECT_EQ(d.at(15, 0).l, 65535);

    Canvas<RGBA> half(40, 50, kBlack);
    // Opacity 0.5 scales full coverage to trunc(127.5 + 0.5) = 128 at every inside pixel.
    fillRectAntialiased(half.view(), 10, 20, 30, 40, kWhite, 0.5f);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            ASSERT_EQ(alphaAt(half, x, y), inside ? 128 : 0) << x << "," << y;
        }

    // Coverage on both axes: a quarter pixel at each corner.
    Canvas<RGBA> q(8, 8, kBlack);
    // Coverage is the product of both axes, so a corner pixel gets 0.5 * 0.5 = 0.25, which is
    // trunc(63.75 + 0.5) = 64. The right and bottom edges end halfway into pixel 4 and row 3.
    fillRectAntialiased(q.view(), 1.5f, 1.5f, 4.5f, 3.5f, kWhite, 1.0f);
    EXPECT_EQ(alphaAt(q, 1, 1), 64);   // 0.25
    EXPECT_EQ(alphaAt(q, 2, 1), 128);  // top edge 0.5
    EXPECT_EQ(alphaAt(q, 4, 1), 64);
    EXPECT_EQ(alphaAt(q, 1, 2), 128);  // left edge
    EXPECT_EQ(alphaAt(q, 3, 2), 255);  // interior
    EXPECT_EQ(alphaAt(q, 4, 3), 64);
    EXPECT_EQ(alphaAt(q, 5, 2), 0);
}

TEST(FillRectBlended, OpacityAndEmptyCases) {
    Canvas<RGBA> a(16, 16, RGBA{50, 60, 70, 80});
    fillRectBlended(a.view(), 2, 2, 6, 6, RGBA{1, 2, 3, 4}, 1.0f);
    EXPECT_EQ(a.at(2, 2), (RGBA{1, 2, 3, 4}));
    Canvas<RGBA> b(16, 16, RGBA{50, 60, 70, 80});
    // 0.999 * 255 + 0.5 = 255.2 truncates to 255, so this must match opacity 1 pixel for pixel.
    fillRectBlended(b.view(), 6, 6, 2, 2, RGBA{1, 2, 3, 4}, 0.999f);  // alpha 255, reversed corners
    EXPECT_EQ(a.pixels, b.pixels);

    Canvas<L16> h(16, 16, L16{1000});
    fillRectBlended(h.view(), 0, 0, 16, 16, L16{3000}, 0.5f);
    EXPECT_EQ(h.at(15, 15).l, 2000);  // alpha 32768: (3000 * 32768 + 1000 * 32767) / 65535

    // Each box has zero width or lies wholly left of, above, right of or below the 16 x 16 view.
    // The opacity-0 fill that follows must also leave every pixel black.
    const int32_t empty[][4] = {{5, 5, 5, 20}, {-20, 0, 0, 16}, {0, -20, 16, 0}, {16, 0, 30, 16}, {0, 16, 16, 30}};
    for (const auto& r : empty) {
        Canvas<RGBA> c(16, 16, kBlack);
        fillRectBlended(c.view(), r[0], r[1], r[2], r[3], kWhite, 1.0f);
        fillRectBlended(c.view(), 0, 0, 16, 16, kWhite, 0.0f);
        for (auto p : c.pixels) ASSERT_EQ(p, kBlack) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    }
}

TEST(FillSoftDisc, FadeInSquaredDistance) {
    Canvas<RGBA> c(24, 24, kBlack);
    // Inner radius 2, outer 4: coverage falls linearly in squared distance, from 1 at d2 = 4 to 0
    // at d2 = 16. So d2 = 9 gives (16 - 9) / 12, and 7/12 * 255 = 148.75 rounds to 149, while 7/12
    // * 65535 = 38228.75 rounds to 38229.
    fillSoftDisc(c.view(), 10, 10, 2, 4, kWhite, 1.0f);
    EXPECT_EQ(alphaAt(c, 10, 10), 255);
    EXPECT_EQ(alphaAt(c, 13, 10), 149);  // d2 = 9: coverage 7/12
    EXPECT_EQ(alphaAt(c, 14, 10), 0);    // d2 = 16: outside
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            if (x < 5 || x > 14) {
                ASSERT_EQ(alphaAt(c, x, y), 0) << x << "," << y;
            }
        }
    }

    Canvas<L16> d(24, 24, L16{0});
    fillSoftDisc(d.view(), 10, 10, 2, 4, L16{65535}, 1.0f);
    EXPECT_EQ(d.at(13, 10).l, 38229);
    Canvas<L16> p(24, 24, L16{0});
    // The pow variant reshapes the same fade: 42615 rather than 38229 at d2 = 9, with the centre
    // still full.
    fillSoftDiscPow(p.view(), 10, 10, 2, 4, L16{65535}, 1.0f);
    EXPECT_EQ(p.at(13, 10).l, 42615);
    EXPECT_EQ(p.at(10, 10).l, 65535);

    Canvas<RGBA> faint(24, 24, kBlack);
    fillSoftDisc(faint.view(), 10, 10, 2, 4, kWhite, 0.5f);
    EXPECT_EQ(alphaAt(faint, 10, 10), 128);
    EXPECT_EQ(alphaAt(faint, 13, 10), 74);  // trunc(7/12 * 255 * 0.5 + 0.5)
}

TEST(FillRingSector, CoverageAndAngles) {
    struct Case {
        float start, end;
        int32_t x, y;
        uint8_t alpha;
    };
    // Centre (50, 50), radii 10 and 20. (60, 53) lies at sqrt(109) = 10.44, coverage 0.44,
    // trunc(0.44 * 255 + 0.5) = 112. For start 3pi/2 above end pi/2, the cases match adding 2pi to
    // an angle below start and comparing it with end + 2pi. Angle 0 becomes 6.28, inside
    // 4.71..7.85, while pi becomes 9.42, outside.
    const Case cases[] = {
        {-kPi, kPi, 60, 53, 112},  // distance 10.44: inner ramp
        {-kPi, kPi, 60, 50, 0},    // distance 10: coverage 0
        {-kPi, kPi, 65, 50, 255},  // distance 15
        {-kPi, kPi, 70, 50, 0},    // distance 20: outside
        {-kPi, kPi, 69, 50, 255},  // distance 19: outer ramp, coverage 1
        {-kPi, kPi, 50, 69, 255},
        {0, kPi / 2, 65, 50, 255},         // angle 0 included
        {0, kPi / 2, 50, 35, 0},           // angle -pi/2
        {0, kPi / 2, 50, 65, 255},         // angle pi/2 (y down)
        {3 * kPi / 2, kPi / 2, 65, 50, 255},  // wraps: angle + 2 pi
        {3 * kPi / 2, kPi / 2, 35, 50, 0},
        {3 * kPi / 2, kPi / 2, 60, 35, 255},  // angle -0.98 + 2 pi
        {1.0f, 1.0f, 65, 50, 0},               // equal angles draw nothing
    };
    for (const auto& k : cases) {
        Canvas<RGBA> c(100, 100, kBlack);
        fillRingSector(c.view(), 50, 50, 10, 20, k.start, k.end, kWhite);
        EXPECT_EQ(alphaAt(c, k.x, k.y), k.alpha) << k.start << ".." << k.end << " at " << k.x << "," << k.y;
    }
    // A ring thinner than two pixels: the outer ramp wins.
    Canvas<RGBA> thin(40, 40, kBlack);
    fillRingSector(thin.view(), 20, 20, 10, 11, -kPi, kPi, kWhite);
    EXPECT_EQ(alphaAt(thin, 30, 21), 242);  // distance 10.05: 11 - 10.05, not 0.05
    EXPECT_EQ(alphaAt(thin, 30, 20), 0);    // distance 10: on the inner edge
}

TEST(Gradients, RowsApproachTheSecondColour) {
    Canvas<L16> v(3, 6, L16{7});
    // Box rows 1 to 4 get 0, 1/4, 1/2 and 3/4 of the way to the second colour, so the last row
    // stops short of it. The values match blending the second colour over the first with alpha
    // trunc(t * 65535 + 0.5): at t = 1/2 that alpha is 32768, which gives 32768 here and 65535 *
    // 32767 / 65535 = 32767 in the falling horizontal gradient.
    fillVerticalGradient(v.view(), Box2i(0, 1, 3, 5), L16{0}, L16{65535});
    const uint16_t rows[] = {7, 0, 16384, 32768, 49151, 7};
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(v.at(x, y).l, rows[y]) << x << "," << y;

    Canvas<L16> moved(3, 4, L16{7});
    // The box starts at row -2, so its first two steps are clipped, and canvas rows 0 and 1 take
    // its third and fourth.
    fillVerticalGradient(moved.view(), Box2i(0, -2, 3, 2), L16{0}, L16{65535});
    EXPECT_EQ(moved.at(1, 0).l, 32768);
    EXPECT_EQ(moved.at(1, 1).l, 49151);
    EXPECT_EQ(moved.at(1, 2).l, 7);

    Canvas<L16> h(6, 2, L16{7});
    fillHorizontalGradient(h.view(), Box2i(1, 0, 5, 1), L16{65535}, L16{0});
    const uint16_t cols[] = {7, 65535, 49151, 32767, 16384, 7};
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(h.at(x, 0).l, cols[x]) << x;
        EXPECT_EQ(h.at(x, 1).l, 7);
    }

    // Zero-height, zero-width and reversed boxes all draw nothing.
    Canvas<L16> e(6, 6, L16{7});
    fillVerticalGradient(e.view(), Box2i(2, 2, 2, 5), L16{0}, L16{65535});
    fillHorizontalGradient(e.view(), Box2i(2, 2, 5, 2), L16{0}, L16{65535});
    fillVerticalGradient(e.view(), Box2i(4, 4, 1, 1), L16{0}, L16{65535});
    for (auto p : e.pixels) EXPECT_EQ(p.l, 7);
}

// One scene of every primitive at fractional positions; its checksum must be
// the same on every platform and architecture (pixels are bit-identical).
template <class C>
void drawScene(ImageView<C> v, C a, C b, C c) {
    // The opening fill gives the whole view a known value. Cropped calls take coordinates relative
    // to the crop and are confined to it.
    fillView(v, c);
    fillRectAntialiased(v, 3.3f, 2.6f, 40.9f, 21.15f, a, 0.8f);
    fillRectAntialiased(cropToBox(v, Box2i(20, 10, 90, 50)), -4.5f, 7.25f, 33.3f, 70.0f, b, 0.37f);
    fillRectBlended(v, 50, 5, 90, 12, a, 0.61f);
    fillSoftDisc(v, 30.4f, 30.7f, 5.5f, 14.2f, b, 0.9f);
    fillSoftDisc(cropToBox(v, Box2i(60, 20, 97, 61)), 12.2f, 19.9f, 0.0f, 9.7f, a, 1.0f);
    fillSoftDiscPow(v, 75.1f, 40.3f, 3.0f, 17.0f, c, 0.7f);
    fillVerticalGradient(v, Box2i(2, 40, 30, 58), a, b);
    fillHorizontalGradient(v, Box2i(30, 45, 70, 59), b, a);
    blendHorizontalLine(v, 1, 96, 59, b, C::fullAlpha / 3);
    blendVerticalLine(v, 95, 0, 61, a, C::fullAlpha / 5);
}

// The RGBA-only layer: three ring sectors, of which the second and third have start above end and
// so wrap; twelve lines toward (48, 30) with alphas 100 to 210; and one splat.
template <class C>
void drawRGBAScene(ImageView<C> v) {
    fillRingSector(v, 48.3f, 30.6f, 11.2f, 25.8f, -2.4f, 1.1f, C{200, 30, 90, 255});
    fillRingSector(v, 48.3f, 30.6f, 4.0f, 9.5f, 2.9f, -2.9f, C{20, 230, 90, 128});
    fillRingSector(v, 20.0f, 20.0f, 6.0f, 16.0f, 3 * kPi / 2, kPi / 4, C{120, 130, 140, 150});
    for (int i = 0; i < 12; ++i) {
        float t = float(i) * 0.37f;
        drawAntialiasedLine(v, 48.0f + 40.0f * std::cos(t), 30.0f + 40.0f * std::sin(t), 48.0f, 30.0f,
                            C{255, 255, 0, 255}, uint8_t(100 + 10 * i));
    }
    blendSubpixelPoint(v, 10.3f, 50.9f, C{0, 0, 255, 255}, 255);
}

// Draws the shared scene in both pixel types, adds the RGBA-only layer to the RGBA canvas, then
// hashes each canvas.
TEST(Drawing, IdenticalPixelsOnEveryPlatform) {
    Canvas<RGBA> rgba(97, 61, kBlack);
    drawScene(rgba.view(), RGBA{250, 120, 30, 255}, RGBA{20, 90, 240, 200}, RGBA{60, 60, 60, 10});
    drawRGBAScene(rgba.view());
    Canvas<L16> depth(97, 61, L16{0});
    drawScene(depth.view(), L16{61234}, L16{1234}, L16{30000});
    const uint64_t rgbaSum = checksum(rgba.pixels);
    const uint64_t depthSum = checksum(depth.pixels);
    std::printf("scene checksums: RGBA %016llx L16 %016llx\n", (unsigned long long)rgbaSum,
                (unsigned long long)depthSum);
    // The constants fix every pixel of both scenes, so a change to rounding or coverage in any
    // primitive changes them; the printed line shows the checksums actually obtained.
    EXPECT_EQ(rgbaSum, 0x20e9843f9aa82b3eull);
    EXPECT_EQ(depthSum, 0x140bc442201d5b50ull);
}

}  // namespace
