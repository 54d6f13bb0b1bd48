// Every shape and line drawn across and far beyond the edges of a sub-view
// of a larger canvas leaves every pixel outside the sub-view untouched:
// huge, negative, NaN and infinite coordinates and sizes included.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

#include "imagetestutil.h"
#include "vexil/graphics/draw.h"
#include "vexil/graphics/drawex.h"

using namespace vexil::graphics;
using vexil::graphics::testing::Canvas;

namespace {

// Comparisons with NaN are always false, so a clip test written as `x < min || x > max` lets NaN
// through; the NaN entries in the tables below target that path.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPi = 3.14159265358979f;

// Positions relative to a 32 x 24 sub-view: inside, on and across its edges,
// just outside, in the canvas around it, far away, and not numbers at all.
const float kCoords[] = {-kInf, -1e30f, -3e9f, -70000.0f, -16.5f, -1.0f, -0.4f, 0.0f, 5.25f, 12.5f,
                         23.75f, 24.0f, 31.6f, 32.0f, 40.5f, 1e9f, 1e30f, kInf, kNaN};
// Inner and outer radii are both drawn from this table, so the disc calls also see an inner radius
// larger than the outer one, negative radii and NaN radii.
const float kRadii[] = {0.0f, 0.5f, 3.5f, 20.0f, 60.0f, 1e9f, kInf, -5.0f, kNaN};
const float kAngles[] = {-kPi, kPi, 0.0f, 3 * kPi / 2, 1e30f, -kInf, kNaN};
const float kOpacities[] = {1.0f, 0.5f, 2.0f, -1.0f, kNaN};
// INT_MIN and INT_MAX make differences such as b - a overflow a 32-bit int when run ends or box
// corners are computed, and 31, 32 and 33 straddle the sub-view's right edge.
const int32_t kInts[] = {INT_MIN, -100000, -40, -1, 0, 7, 23, 24, 31, 32, 33, 90, INT_MAX};

// Wraps a 64 x 48 canvas filled with a sentinel pixel. Drawing goes through views of the central
// 32 x 24 block, which leaves a 16-column and 12-row border on each side. Any border pixel that
// stops equalling the sentinel is a stray write.
template <class C>
class Guard {
public:
    // The canvas is filled from the `sentinel` parameter, not from the member, so it does not
    // depend on member initialisation order.
    Guard(C sentinel, C ink) : sentinel_(sentinel), ink_(ink), canvas_(64, 48, sentinel) {}

    // Runs `draw` on the sub-view (16, 12)-(48, 36) as a sub-image and as a
    // crop, and checks that nothing outside it changed.
    template <class Draw>
    void check(const char* what, Draw draw) {
        // The box's max corner is exclusive: 48 - 16 = 32 columns and 36 - 12 = 24 rows, matching
        // the loops in insideChanged and expectOutsideUntouched.
        const Box2i box(16, 12, 48, 36);
        draw(subImage(canvas_.view(), box));
        expectOutsideUntouched(what, "sub-image");
        // Both draws land on the same canvas. Pixels inside the box keep both results, but the
        // border has already been restored by the first expectOutsideUntouched, so each view kind
        // is judged on its own writes.
        draw(cropToBox(canvas_.view(), box));
        expectOutsideUntouched(what, "crop");
    }

    // Scans only the sub-view, with a row stride of 64 canvas pixels, and reports whether any
    // pixel differs from the sentinel.
    bool insideChanged() const {
        for (int32_t y = 12; y < 36; ++y)
            for (int32_t x = 16; x < 48; ++x)
                if (canvas_.pixels[size_t(y) * 64 + size_t(x)] != sentinel_) return true;
        return false;
    }
    // Restores the sub-view to the sentinel so that a following insideChanged sees only what the
    // next check drew.
    void resetInside() {
        for (int32_t y = 12; y < 36; ++y)
            for (int32_t x = 16; x < 48; ++x) canvas_.pixels[size_t(y) * 64 + size_t(x)] = sentinel_;
    }
    C ink() const { return ink_; }
    int failures() const { return failures_; }

private:
    // Reports each stray pixel separately and then puts the sentinel back, so one bad primitive is
    // counted once instead of failing every later check.
    void expectOutsideUntouched(const char* what, const char* viewKind) {
        for (int32_t y = 0; y < 48; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                bool inside = x >= 16 && x < 48 && y >= 12 && y < 36;
                if (!inside && canvas_.pixels[size_t(y) * 64 + size_t(x)] != sentinel_) {
                    ADD_FAILURE() << what << " on a " << viewKind << " wrote pixel " << x << "," << y;
                    ++failures_;
                    canvas_.pixels[size_t(y) * 64 + size_t(x)] = sentinel_;
                }
            }
        }
    }

    C sentinel_, ink_;
    Canvas<C> canvas_;
    // Counts stray pixels across every check, so a test can assert a single total at the end.
    int failures_ = 0;
};

// Runs the primitives that work with any pixel type C that provides `fullAlpha`; the RGBA-only
// primitives are in drawRGBAOnly.
template <class C>
void drawEverything(Guard<C>& g) {
    const C ink = g.ink();
    const auto half = C::fullAlpha / 2;
    for (float x1 : kCoords) {
        for (float x2 : kCoords) {
            int k = 0;
            for (float y1 : {-1e30f, -0.4f, 12.5f, 40.5f, kInf, kNaN}) {
                // Pairs each y1 with a y2 without a full cross product: (k * 5 + 3) % 19 gives
                // indices 3, 8, 13, 18, 4, 9, i.e. -70000, 5.25, 32, NaN, -16.5, 12.5. The counter
                // k restarts for every x2.
                const float y2 = kCoords[(k++ * 5 + 3) % std::size(kCoords)];
                for (float opacity : {1.0f, 0.5f}) {
                    g.check("fillRectAntialiased", [&](const auto& v) {
                        fillRectAntialiased(v, x1, y1, x2, y2, ink, opacity);
                        // Swapping x and y puts every horizontal test value on the vertical axis
                        // too.
                        fillRectAntialiased(v, y1, x1, y2, x2, ink, opacity);
                    });
                }
            }
        }
    }
    // Opacities above 1, negative and NaN are applied to a rectangle that crosses the left and top
    // edges.
    for (float opacity : kOpacities) {
        g.check("fillRectAntialiased opacity", [&](const auto& v) {
            fillRectAntialiased(v, -3.5f, -2.25f, 40.5f, 30.75f, ink, opacity);
        });
    }
    // Each of the 13 x 13 pairs of integers is used as run ends, a fixed row or column, and
    // rectangle corners, in both orders.
    for (int32_t a : kInts) {
        for (int32_t b : kInts) {
            g.check("runs and blended rectangles", [&](const auto& v) {
                blendHorizontalLine(v, a, b, 5, ink, half);
                blendHorizontalLine(v, 3, 9, a, ink, C::fullAlpha);
                blendVerticalLine(v, 5, a, b, ink, half);
                blendVerticalLine(v, a, 3, 9, ink, C::fullAlpha);
                fillHorizontalLine(v, a, b, b, ink);
                fillVerticalLine(v, b, a, b, ink);
                fillRectBlended(v, a, b, b, a, ink, 1.0f);
                fillRectBlended(v, a, -3, b, 27, ink, 0.5f);
                fillRectBlended(v, -5, a, 40, b, ink, 0.25f);
                // Box2i(a, b, b, a) is unordered whenever a != b. C{} is a value-initialised pixel
                // used as the other gradient end.
                fillVerticalGradient(v, Box2i(a, b, b, a), ink, C{});
                fillHorizontalGradient(v, Box2i(a, -5, b, 30), ink, C{});
                fillVerticalGradient(v, Box2i(-5, a, 40, b), C{}, ink);
            });
        }
    }
    for (float cx : kCoords) {
        for (float cy : {-1e30f, -16.5f, 5.25f, 31.6f, 1e9f, kNaN}) {
            for (float inner : kRadii) {
                for (float outer : kRadii) {
                    g.check("soft discs", [&](const auto& v) {
                        fillSoftDisc(v, cx, cy, inner, outer, ink, 1.0f);
                        fillSoftDisc(v, cy, cx, inner, outer, ink, 0.5f);
                        fillSoftDiscPow(v, cx, cy, inner, outer, ink, 0.7f);
                    });
                }
            }
        }
    }
    for (float opacity : kOpacities) {
        // In view coordinates (16, 12) is the centre of the 32 x 24 view, and outer radius 30
        // reaches past every edge.
        g.check("soft disc opacity", [&](const auto& v) { fillSoftDisc(v, 16, 12, 5, 30, ink, opacity); });
    }
}

// Called only with the RGBA guard, for the ring-sector, line and point primitives.
void drawRGBAOnly(Guard<RGBA>& g) {
    const RGBA ink = g.ink();
    for (float cx : kCoords) {
        for (float cy : {-1e30f, -16.5f, 5.25f, 31.6f, 1e9f, kNaN}) {
            for (float outer : kRadii) {
                for (float start : kAngles) {
                    g.check("fillRingSector", [&](const auto& v) {
                        fillRingSector(v, cx, cy, 2.0f, outer, start, kPi / 2, ink);
                        fillRingSector(v, cy, cx, outer * 0.5f, outer, -kPi / 3, start, ink);
                    });
                }
            }
        }
    }
    for (float x1 : kCoords) {
        for (float y1 : kCoords) {
            for (float x2 : {-1e30f, -16.5f, 12.5f, 31.6f, 1e9f, kNaN}) {
                for (float y2 : {-kInf, -70000.0f, 5.25f, 40.5f, 1e30f}) {
                    g.check("lines and splats", [&](const auto& v) {
                        drawAntialiasedLine(v, x1, y1, x2, y2, ink, 255);
                        drawAntialiasedLine(v, y2, x2, y1, x1, ink, 128);
                        blendSubpixelPoint(v, x1, y1, ink, 255);
                    });
                }
            }
        }
    }
}

TEST(DrawingGuard, NothingOutsideTheViewChangesRGBA) {
    // Sentinel and ink differ in every channel, so a stray write shows whichever channel it
    // changes.
    Guard<RGBA> g(RGBA{1, 2, 3, 4}, RGBA{250, 240, 230, 220});
    drawEverything(g);
    drawRGBAOnly(g);
    // ADD_FAILURE has already reported each pixel; this gives one summary line.
    EXPECT_EQ(g.failures(), 0);
}

TEST(DrawingGuard, NothingOutsideTheViewChangesL16) {
    // Only drawEverything runs for L16; the RGBA-only primitives are not exercised here.
    Guard<L16> g(L16{4321}, L16{60000});
    drawEverything(g);
    EXPECT_EQ(g.failures(), 0);
}

// The guard is not vacuous: shapes across the edges do draw inside.
TEST(DrawingGuard, ShapesAcrossTheEdgesDrawInside) {
    Guard<RGBA> g(RGBA{1, 2, 3, 4}, RGBA{250, 240, 230, 220});
    // Each case resets the inside, draws through both view kinds (which also checks the border),
    // and then requires that something landed inside the sub-view.
    auto expectDraws = [&](const char* what, auto draw) {
        g.resetInside();
        g.check(what, draw);
        EXPECT_TRUE(g.insideChanged()) << what;
    };
    const RGBA ink = g.ink();
    expectDraws("rect", [&](const auto& v) { fillRectAntialiased(v, -10.5f, -3.3f, 8.2f, 40.0f, ink, 1.0f); });
    expectDraws("rect far", [&](const auto& v) { fillRectAntialiased(v, -1e30f, -kInf, 1e9f, 3.5f, ink, 1.0f); });
    expectDraws("blended", [&](const auto& v) { fillRectBlended(v, INT_MIN, -5, INT_MAX, 2, ink, 0.5f); });
    expectDraws("disc", [&](const auto& v) { fillSoftDisc(v, -3.0f, 30.0f, 4.0f, 9.0f, ink, 1.0f); });
    // The centre (34, -6) lies beyond the right edge and above the top edge of the 32 x 24 view,
    // yet the ring from radius 8 to 14 reaches into it.
    expectDraws("ring", [&](const auto& v) { fillRingSector(v, 34.0f, -6.0f, 8.0f, 14.0f, -kPi, kPi, ink); });
    expectDraws("line", [&](const auto& v) { drawAntialiasedLine(v, -1e30f, 5.0f, 1e30f, 20.0f, ink, 255); });
    expectDraws("splat", [&](const auto& v) { blendSubpixelPoint(v, 31.5f, 23.5f, ink, 255); });
    expectDraws("gradient", [&](const auto& v) {
        fillHorizontalGradient(v, Box2i(INT_MIN, -3, INT_MAX, 5), ink, RGBA{});
    });
    EXPECT_EQ(g.failures(), 0);
}

}  // namespace
