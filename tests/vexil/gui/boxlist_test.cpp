#include "vexil/gui/boxlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "boxtestutil.h"

using namespace vexil;
using namespace vexil::gui;
using boxtest::Coverage;

namespace {

std::vector<Box2i> toVector(const core::AlignedBuffer<Box2i>& b) { return {b.begin(), b.end()}; }

core::AlignedBuffer<Box2i> fromList(std::initializer_list<Box2i> boxes) {
    core::AlignedBuffer<Box2i> b;
    for (const Box2i& x : boxes) b.pushBack(x);
    return b;
}

TEST(BoundingBox, MergesSkippingEmptyBoxes) {
    EXPECT_EQ(boundingBox({}), Box2i(0, 0, 0, 0));
    const Box2i one[] = {{3, 4, 5, 6}};
    EXPECT_EQ(boundingBox(one), Box2i(3, 4, 5, 6));
    const Box2i several[] = {{10, 10, 20, 20}, {50, 50, 50, 60}, {0, 15, 12, 30}, {200, 0, 200, 0}};
    EXPECT_EQ(boundingBox(several), Box2i(0, 10, 20, 30));
    const Box2i emptyFirst[] = {{7, 7, 7, 9}, {1, 2, 3, 4}};
    EXPECT_EQ(boundingBox(emptyFirst), Box2i(1, 2, 3, 4));
}

TEST(BoxSubtraction, AboveLeftRightBelow) {
    auto pieces = boxSubtraction(Box2i(0, 0, 10, 10), Box2i(2, 3, 6, 8));
    EXPECT_EQ(pieces[0], Box2i(0, 0, 10, 3));
    EXPECT_EQ(pieces[1], Box2i(0, 3, 2, 8));
    EXPECT_EQ(pieces[2], Box2i(6, 3, 10, 8));
    EXPECT_EQ(pieces[3], Box2i(0, 8, 10, 10));
    // The pieces and the hole tile the box exactly.
    Coverage c(10);
    for (const Box2i& p : pieces) c.add(p);
    c.add(Box2i(2, 3, 6, 8));
    EXPECT_EQ(c.maxCount(), 1);
    EXPECT_EQ(c.covered(), std::vector<bool>(100, true));

    auto same = boxSubtraction(Box2i(0, 0, 10, 10), Box2i(0, 0, 10, 10));
    for (const Box2i& p : same) EXPECT_TRUE(p.empty());
}

TEST(RemoveOverlappingAreas, Examples) {
    struct Case {
        const char* name;
        std::vector<Box2i> input;
        std::vector<Box2i> expected;
    };
    const Case cases[] = {
        {"equal boxes collapse", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"contained first box dropped", {{0, 0, 4, 4}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"contained later box removed", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
        {"zero area dropped", {{5, 5, 5, 9}, {1, 1, 3, 1}, {0, 0, 2, 2}}, {{0, 0, 2, 2}}},
        {"disjoint kept in order", {{0, 0, 2, 2}, {5, 5, 6, 6}}, {{0, 0, 2, 2}, {5, 5, 6, 6}}},
        // The first box is cut around the second: its pieces follow it.
        {"partial overlap", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{5, 5, 15, 15}, {0, 0, 10, 5}, {0, 5, 5, 10}}},
        {"none", {}, {}},
        // Unordered boxes cover no pixel and overlap nothing. One reversed on
        // both axes has a positive width times height and is passed through;
        // one reversed on a single axis has a negative area and is dropped.
        {"unordered boxes", {{0, 0, 10, 10}, {8, 8, 2, 2}, {12, 0, 11, 5}, {4, 4, 6, 6}},
         {{0, 0, 10, 10}, {8, 8, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::AlignedBuffer<Box2i> in;
        for (const Box2i& b : c.input) in.pushBack(b);
        core::AlignedBuffer<Box2i> out = fromList({{100, 100, 101, 101}});  // appended to
        removeOverlappingAreas(in, out);
        std::vector<Box2i> expected{{100, 100, 101, 101}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(toVector(out), expected);
    }
}

TEST(RemoveOverlappingAreas, HugeBoxesDoNotWrap) {
    // Widths near 2^32 would wrap in 32 bits; the box is kept as it is.
    auto in = fromList({{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 10, 10}});
    core::AlignedBuffer<Box2i> out;
    removeOverlappingAreas(in, out);
    EXPECT_EQ(toVector(out), (std::vector<Box2i>{{INT_MIN, INT_MIN, INT_MAX, INT_MAX}}));
}

// Random streams: the output is pairwise disjoint, holds no empty box and
// covers exactly the pixels the input covered.
TEST(RemoveOverlappingAreas, PropertyAgainstABitmap) {
    constexpr int32_t kSize = 64;
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int count = 1 + trial % 40;
        core::AlignedBuffer<Box2i> in;
        Coverage expected(kSize);
        for (int k = 0; k < count; ++k) {
            Box2i b = boxtest::randomBox(rng, kSize, trial % 3 == 0 ? 8 : 40);
            in.pushBack(b);
            expected.add(b);
        }
        core::AlignedBuffer<Box2i> out;
        removeOverlappingAreas(in, out);
        Coverage got(kSize);
        for (const Box2i& b : out) {
            EXPECT_FALSE(b.empty());
            EXPECT_TRUE(b.isOrdered());
            got.add(b);
        }
        EXPECT_LE(got.maxCount(), 1);
        EXPECT_EQ(got.covered(), expected.covered());
    }
}

TEST(TileAreas, Examples) {
    const Box2i areas[] = {{10, 20, 150, 60}};
    core::AlignedBuffer<Box2i> out;
    tileAreas(areas, 64, 32, out);
    EXPECT_EQ(toVector(out), (std::vector<Box2i>{{10, 20, 74, 52},
                                                 {74, 20, 138, 52},
                                                 {138, 20, 150, 52},
                                                 {10, 52, 74, 60},
                                                 {74, 52, 138, 60},
                                                 {138, 52, 150, 60}}));

    // Several areas are appended one after the other, each on its own grid;
    // zero-size areas give nothing.
    const Box2i more[] = {{0, 0, 0, 50}, {5, 5, 69, 37}, {3, 3, 40, 3}, {-70, -1, -60, 1}};
    core::AlignedBuffer<Box2i> tiles = fromList({{1, 1, 2, 2}});
    tileAreas(more, 64, 32, tiles);
    EXPECT_EQ(toVector(tiles), (std::vector<Box2i>{{1, 1, 2, 2}, {5, 5, 69, 37}, {-70, -1, -60, 1}}));

    core::AlignedBuffer<Box2i> none;
    tileAreas(areas, 0, 32, none);  // a tile size below 1 gives no tiles
    EXPECT_EQ(none.length(), 0u);
}

TEST(TileAreas, FullEditorFrameIs143Tiles) {
    const Box2i frame[] = {{0, 0, 666, 412}};
    core::AlignedBuffer<Box2i> tiles;
    tileAreas(frame, 64, 32, tiles);
    EXPECT_EQ(tiles.length(), 143u);
    Coverage c(666);
    c.addAll(tiles.elements());
    EXPECT_EQ(c.maxCount(), 1);
    int64_t covered = 0;
    for (int32_t v : c.count) covered += v;
    EXPECT_EQ(covered, 666 * 412);
    EXPECT_EQ(tiles[142], Box2i(640, 384, 666, 412));
}

}  // namespace
