// Fills, runs, the subpixel splat and the antialiased line.
#include "vexil/graphics/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imagetestutil.h"

using namespace vexil::graphics;
using vexil::graphics::testing::Canvas;

namespace {

// Columns (or rows) of a w-pixel line that a run changed, as a bit mask.
uint32_t changedMask(const std::vector<L16>& line) {
    uint32_t mask = 0;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i].l != 0) mask |= 1u << i;
    return mask;
}

struct RunCase {
    int32_t from, to, at;
    uint16_t alpha;
    uint32_t expectedMask;
};

// The same table serves the horizontal runs (from/to columns, at = row) and
// the vertical runs (from/to rows, at = column) of a 10 x 10 view.
const RunCase kRunCases[] = {
    {-5, 3, 0, 65535, 0b111},           // clipped on the left
    {8, 20, 0, 65535, 0b1100000000},    // clipped on the right
    {3, 3, 0, 65535, 0},                // empty run
    {5, 2, 0, 65535, 0},                // reversed run
    {0, 10, -1, 65535, 0},              // line before the view
    {0, 10, 10, 65535, 0},              // line after the view
    {0, 10, 9, 65535, 0b1111111111},    // the last line
    {0, 10, 3, 0, 0},                   // alpha 0
    {-2147483647 - 1, 2147483647, 4, 65535, 0b1111111111},
    {2, 4, 5, 30000, 0b1100},
};

TEST(Runs, HorizontalClipping) {
    for (const auto& c : kRunCases) {
        Canvas<L16> canvas(10, 10, L16{0});
        blendHorizontalLine(canvas.view(), c.from, c.to, c.at, L16{65535}, c.alpha);
        for (int32_t y = 0; y < 10; ++y) {
            std::vector<L16> row(canvas.pixels.begin() + y * 10, canvas.pixels.begin() + y * 10 + 10);
            EXPECT_EQ(changedMask(row), y == c.at ? c.expectedMask : 0u) << c.from << ".." << c.to << " @" << c.at;
        }
    }
}

TEST(Runs, VerticalClipping) {
    for (const auto& c : kRunCases) {
        Canvas<L16> canvas(10, 10, L16{0});
        blendVerticalLine(canvas.view(), c.at, c.from, c.to, L16{65535}, c.alpha);
        for (int32_t x = 0; x < 10; ++x) {
            std::vector<L16> column;
            for (int32_t y = 0; y < 10; ++y) column.push_back(canvas.at(x, y));
            EXPECT_EQ(changedMask(column), x == c.at ? c.expectedMask : 0u) << c.from << ".." << c.to << " @" << c.at;
        }
    }
}

TEST(Runs, OpaqueAndBlendedValues) {
    Canvas<RGBA> canvas(4, 4, RGBA{0, 0, 0, 0});
    blendHorizontalLine(canvas.view(), 0, 4, 0, RGBA{10, 20, 30, 40}, 255);
    EXPECT_EQ(canvas.at(3, 0), (RGBA{10, 20, 30, 40}));  // stored exactly, alpha included
    blendHorizontalLine(canvas.view(), 0, 4, 1, RGBA{255, 255, 255, 255}, 128);
    EXPECT_EQ(canvas.at(2, 1), (RGBA{128, 128, 128, 128}));
    blendVerticalLine(canvas.view(), 3, 0, 4, RGBA{255, 255, 255, 255}, 128);
    EXPECT_EQ(canvas.at(3, 2), (RGBA{128, 128, 128, 128}));
    EXPECT_EQ(canvas.at(3, 0), (RGBA{132, 137, 142, 147}));  // blended over the first run

    Canvas<L16> depth(5, 5, L16{3});
    fillHorizontalLine(depth.view(), 1, 3, 2, L16{900});
    fillVerticalLine(depth.view(), 4, -1, 2, L16{800});
    EXPECT_EQ(depth.at(0, 2).l, 3);
    EXPECT_EQ(depth.at(1, 2).l, 900);
    EXPECT_EQ(depth.at(2, 2).l, 900);
    EXPECT_EQ(depth.at(3, 2).l, 3);
    EXPECT_EQ(depth.at(4, 0).l, 800);
    EXPECT_EQ(depth.at(4, 1).l, 800);
    EXPECT_EQ(depth.at(4, 2).l, 3);
}

TEST(FillView, CropChangesOnlyItsRectangle) {
    Canvas<RGBA> canvas(10, 10, RGBA{0, 0, 0, 0});
    fillView(cropView(canvas.view(), 2, 2, 4, 4), RGBA{1, 2, 3, 4});
    int changed = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            if (canvas.at(x, y) != RGBA{0, 0, 0, 0}) {
                ++changed;
                EXPECT_TRUE(x >= 2 && x < 4 && y >= 2 && y < 4) << x << "," << y;
            }
    EXPECT_EQ(changed, 4);
    pixelAt(canvas.view(), 9, 9) = RGBA{5, 5, 5, 5};
    EXPECT_EQ(canvas.at(9, 9), (RGBA{5, 5, 5, 5}));
}

// Drawing white over black, each changed pixel holds the alpha it was
// blended with.
struct SplatCase {
    float x, y;
    uint8_t alpha;
    struct Pixel {
        int32_t x, y;
        uint8_t value;
    } expected[4];
    int count;
};

TEST(BlendSubpixelPoint, Weights) {
    const SplatCase cases[] = {
        {2.5f, 3.0f, 255, {{2, 3, 125}, {3, 3, 126}}, 2},    // fx = 128, fy = 0
        {-0.5f, 0.0f, 255, {{0, 0, 126}}, 1},                // pixel -1 skipped, weight 127
        {3.0f, 3.0f, 255, {{3, 3, 253}}, 1},                 // on a pixel: 253, neighbours untouched
        {1.25f, 1.5f, 128, {{1, 1, 47}, {1, 2, 47}, {2, 1, 15}, {2, 2, 16}}, 4},
        {7.75f, 7.75f, 255, {{7, 7, 14}}, 1},                // only the pixel inside the 8 x 8 view
    };
    for (const auto& c : cases) {
        Canvas<RGBA> canvas(8, 8, RGBA{0, 0, 0, 0});
        blendSubpixelPoint(canvas.view(), c.x, c.y, RGBA{255, 255, 255, 255}, c.alpha);
        Canvas<RGBA> expected(8, 8, RGBA{0, 0, 0, 0});
        for (int i = 0; i < c.count; ++i) {
            const auto& p = c.expected[i];
            expected.at(p.x, p.y) = RGBA{p.value, p.value, p.value, p.value};
        }
        EXPECT_EQ(canvas.pixels, expected.pixels) << "splat at " << c.x << ", " << c.y;
    }
}

// The walk as plainly described, unbounded: ends only for coordinates below
// 2^24 in magnitude. The bounded walk must give the same pixels.
void plainWalk(const ImageView<RGBA>& view, float x1, float y1, float x2, float y2, RGBA colour, uint8_t alpha) {
    const bool alongX = std::fabs(x1 - x2) > std::fabs(y1 - y2);
    const float a1 = alongX ? x1 : y1, a2 = alongX ? x2 : y2;
    const float b1 = alongX ? y1 : x1, b2 = alongX ? y2 : x2;
    const float s = signOf(a2 - a1);
    for (float m = a1; signOf(a1 - a2) != signOf(a2 - m); m += s) {
        const float b = linearMap(b1, b2, m, a1, a2);
        if (alongX) {
            blendSubpixelPoint(view, m, b, colour, alpha);
        } else {
            blendSubpixelPoint(view, b, m, colour, alpha);
        }
    }
}

struct Point {
    float x, y;
};

TEST(DrawAntialiasedLine, SplatPositions) {
    struct Case {
        Point from, to;
        std::vector<Point> splats;
    };
    const Case cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 1.0f / 3.0f}, {2, 2.0f / 3.0f}, {3, 1}}},
        {{0, 0.5f}, {3.5f, 0.5f}, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}}},
        {{3, 0.5f}, {0, 1.25f}, {{3, 0.5f}, {2, 0.75f}, {1, 1.0f}, {0, 1.25f}}},
        {{1, 1}, {1, 1}, {}},
        {{0, 0}, {2, 2}, {{0, 0}, {1, 1}, {2, 2}}},  // equal extents: walked along y
        {{0.5f, 6.25f}, {2.0f, 1.25f}, {{0.5f, 6.25f}, {0.8f, 5.25f}, {1.1f, 4.25f}, {1.4f, 3.25f}, {1.7f, 2.25f}, {2.0f, 1.25f}}},
    };
    for (const auto& c : cases) {
        Canvas<RGBA> drawn(8, 8, RGBA{0, 0, 0, 0});
        drawAntialiasedLine(drawn.view(), c.from.x, c.from.y, c.to.x, c.to.y, RGBA{200, 100, 50, 255}, 200);
        Canvas<RGBA> expected(8, 8, RGBA{0, 0, 0, 0});
        for (const auto& p : c.splats) blendSubpixelPoint(expected.view(), p.x, p.y, RGBA{200, 100, 50, 255}, 200);
        EXPECT_EQ(drawn.pixels, expected.pixels)
            << "(" << c.from.x << ", " << c.from.y << ") to (" << c.to.x << ", " << c.to.y << ")";
    }
}

// Lines crossing the view from far outside, in every direction, with
// fractional ends: the bounded walk draws exactly what the plain walk draws.
TEST(DrawAntialiasedLine, BoundedWalkEqualsPlainWalk) {
    std::mt19937 rng(1234);
    auto coord = [&](int range) {
        return float(int32_t(rng() % uint32_t(2 * range * 16)) - range * 16) / 16.0f + float(rng() % 7) / 7.0f;
    };
    for (int i = 0; i < 400; ++i) {
        const int range = i % 2 ? 40 : 3000;
        const float x1 = coord(range), y1 = coord(range), x2 = coord(range), y2 = coord(range);
        Canvas<RGBA> drawn(24, 17, RGBA{0, 0, 0, 0});
        Canvas<RGBA> plain(24, 17, RGBA{0, 0, 0, 0});
        drawAntialiasedLine(drawn.view(), x1, y1, x2, y2, RGBA{255, 255, 255, 255}, 255);
        plainWalk(plain.view(), x1, y1, x2, y2, RGBA{255, 255, 255, 255}, 255);
        ASSERT_EQ(drawn.pixels, plain.pixels) << x1 << "," << y1 << " -> " << x2 << "," << y2;
    }
}

// Far beyond 2^24 a float walk stepping by 1 stands still; the bounded walk
// still ends and draws the part inside the view.
TEST(DrawAntialiasedLine, FarEndsTerminate) {
    Canvas<RGBA> far(40, 8, RGBA{0, 0, 0, 0});
    drawAntialiasedLine(far.view(), -3e7f, 2.5f, 50.0f, 2.5f, RGBA{255, 255, 255, 255}, 255);
    Canvas<RGBA> near(40, 8, RGBA{0, 0, 0, 0});
    drawAntialiasedLine(near.view(), -10.0f, 2.5f, 50.0f, 2.5f, RGBA{255, 255, 255, 255}, 255);
    EXPECT_EQ(far.pixels, near.pixels);
    EXPECT_NE(far.at(20, 2), (RGBA{0, 0, 0, 0}));

    Canvas<RGBA> reverse(40, 8, RGBA{0, 0, 0, 0});
    drawAntialiasedLine(reverse.view(), 1e30f, 2.5f, -1e30f, 2.5f, RGBA{255, 255, 255, 255}, 255);
    EXPECT_NE(reverse.at(20, 2), (RGBA{0, 0, 0, 0}));
}

}  // namespace
