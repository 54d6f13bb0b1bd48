/*
 * Tests the Box template through Box2i and Box2f. The constructor takes (min.x, min.y, max.x,
 * max.y), and max is exclusive in contains(). PrintTo lets gtest print a failing box as its four
 * coordinates. Cases cover size and centre, containment, ordering and emptiness, intersection,
 * merge, translation, shrink and expand, and Box2f's NaN default.
 */
#include "vexil/graphics/box.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

using namespace vexil::graphics;

namespace vexil::graphics {
// gtest finds PrintTo by argument-dependent lookup, so it has to sit in the Box type's namespace.
template <class T>
void PrintTo(const Box<T>& b, std::ostream* os) {
    *os << "(" << b.min.x << ", " << b.min.y << ", " << b.max.x << ", " << b.max.y << ")";
}
}  // namespace vexil::graphics

namespace {

TEST(Box2i, Measures) {
    // rectangle takes a corner plus a width and height, so max is (5 + 10, 6 + 20).
    Box2i r = Box2i::rectangle(5, 6, 10, 20);
    EXPECT_EQ(r, Box2i(5, 6, 15, 26));
    EXPECT_EQ(r.width(), 10);
    EXPECT_EQ(r.height(), 20);
    EXPECT_EQ(r.area(), 200);
    EXPECT_EQ(r.center(), Vec2i(10, 16));
    EXPECT_EQ(Box2i(-3, -3, 0, 0).center(), Vec2i(-1, -1));  // truncation toward zero
    EXPECT_EQ(Box2i(), Box2i(0, 0, 0, 0));
    // Extreme corners: the centre is exact and nothing overflows.
    EXPECT_EQ(Box2i(INT_MAX - 1, INT_MIN, INT_MAX, INT_MAX).center(), Vec2i(INT_MAX - 1, 0));
    EXPECT_EQ(Box2i(INT_MIN, 0, INT_MAX, 1).width(), -1);  // wraps in 32 bits
}

TEST(Box2i, ContainsAndOrder) {
    Box2i b(10, 20, 30, 40);
    EXPECT_TRUE(b.contains(Vec2i(10, 20)));
    EXPECT_TRUE(b.contains(Vec2i(29, 39)));
    // max is exclusive: y = 40 lies on the bottom edge and is outside.
    EXPECT_FALSE(b.contains(Vec2i(29, 40)));
    EXPECT_FALSE(b.contains(Vec2i(30, 20)));
    EXPECT_TRUE(b.containsBox(Box2i(10, 20, 30, 40)));
    EXPECT_TRUE(b.containsBox(Box2i(15, 25, 15, 25)));
    EXPECT_FALSE(b.containsBox(Box2i(9, 20, 30, 40)));
    EXPECT_FALSE(b.containsBox(Box2i(5, 5, 5, 5)));  // an empty box gets no special treatment

    // A min above max makes the box unordered, yet it is not empty and its width is -10; the
    // zero-width box below is the empty one.
    Box2i unordered(10, 10, 0, 0);
    EXPECT_FALSE(unordered.isOrdered());
    EXPECT_FALSE(unordered.empty());
    EXPECT_EQ(unordered.width(), -10);
    EXPECT_TRUE(Box2i(5, 5, 5, 9).empty());
}

struct BinaryCase {
    Box2i a, b, expected;
};

TEST(Box2i, Intersection) {
    // In the disjoint case, min.x is max(0, 20) = 20 and max.x is min(10, 30) = 10, raised to 20,
    // which gives zero width rather than an inverted box.
    const BinaryCase cases[] = {
        {{5, 5, 5, 9}, {0, 0, 100, 100}, {5, 5, 5, 9}},        // empty first operand returned
        {{0, 0, 100, 100}, {5, 5, 5, 9}, {5, 5, 5, 9}},        // empty second operand returned
        {{0, 0, 10, 10}, {20, 0, 30, 10}, {20, 0, 20, 10}},    // disjoint: zero width, clamped
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {-5, 3, 4, 20}, {0, 3, 4, 10}},
        {{0, 0, 10, 10}, {8, 0, 2, 10}, {8, 0, 8, 10}},        // unordered operand: never unordered
    };
    for (const auto& c : cases) {
        Box2i r = c.a.intersection(c.b);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(r.empty() || r.isOrdered());
    }
    EXPECT_FALSE(Box2i(0, 0, 10, 10).intersects(Box2i(20, 0, 30, 10)));
    EXPECT_FALSE(Box2i(0, 0, 10, 10).intersects(Box2i(10, 0, 30, 10)));  // touching edges
    EXPECT_TRUE(Box2i(0, 0, 10, 10).intersects(Box2i(9, 9, 30, 10)));
}

TEST(Box2i, Merge) {
    // An empty operand, on either side, is ignored and the other returned; otherwise the result
    // spans both boxes.
    const BinaryCase cases[] = {
        {{7, 7, 7, 20}, {3, 4, 8, 9}, {3, 4, 8, 9}},
        {{3, 4, 8, 9}, {7, 7, 7, 20}, {3, 4, 8, 9}},
        {{0, 0, 1, 1}, {5, 5, 6, 6}, {0, 0, 6, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a.merge(c.b), c.expected);
}

TEST(Box2i, TranslateShrinkExpand) {
    EXPECT_EQ(Box2i(0, 0, 10, 10).shrink(2), Box2i(2, 2, 8, 8));
    // Shrinking past the middle inverts the box to (6, 6, 4, 4), and a negative amount grows it.
    EXPECT_EQ(Box2i(0, 0, 10, 10).shrink(6), Box2i(6, 6, 4, 4));
    EXPECT_EQ(Box2i(0, 0, 10, 10).shrink(-1), Box2i(-1, -1, 11, 11));
    EXPECT_EQ(Box2i(0, 0, 10, 10).translate(Vec2i(3, -4)), Box2i(3, -4, 13, 6));
    EXPECT_EQ(Box2i(0, 0, 10, 10).expandToPoint(Vec2i(20, -5)), Box2i(0, -5, 20, 10));
}

TEST(Box2f, NaNStartAndFloatOperations) {
    Box2f unset;
    EXPECT_TRUE(std::isnan(unset.min.x) && std::isnan(unset.max.y));
    // NaN corners make width and height NaN, so a default Box2f does not count as empty.
    EXPECT_FALSE(unset.empty());
    EXPECT_TRUE(std::isnan(unset.width()));
    EXPECT_TRUE(std::isnan(unset.height()));
    EXPECT_TRUE(Box2f(0.5f, 0.5f, 0.5f, 2.0f).empty());
    Box2f b(1.0f, 2.0f, 4.0f, 8.0f);
    EXPECT_EQ(b.center(), Vec2f(2.5f, 5.0f));
    EXPECT_EQ(b.width(), 3.0f);
    Box2f r = b.intersection(Box2f(3.0f, 0.0f, 10.0f, 4.5f));
    EXPECT_EQ(r.min, Vec2f(3.0f, 2.0f));
    EXPECT_EQ(r.max, Vec2f(4.0f, 4.5f));
}

}  // namespace
