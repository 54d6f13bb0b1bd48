/*
 * Pins down the arithmetic of the vector types and their free functions: integer and float
 * operators, mixed int and float operands, element-wise min and max, dot, distance, reflect and
 * normalization. For a zero vector, normalization gives NaN.
 */
#include "vexil/graphics/vector.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexil::graphics;

TEST(Vec, IntegerOperations) {
    // Integer division truncates toward zero, so -7 / 2 is -3, not -4.
    EXPECT_EQ(Vec2i(7, -7) / 2, Vec2i(3, -3));
    EXPECT_EQ(minByElem(Vec2i(1, 5), Vec2i(3, 2)), Vec2i(1, 2));
    EXPECT_EQ(maxByElem(Vec2i(1, 5), Vec2i(3, 2)), Vec2i(3, 5));
    EXPECT_EQ(Vec2i(1, 2) + Vec2i(3, 4), Vec2i(4, 6));
    EXPECT_EQ(Vec2i(1, 2) - Vec2i(3, 4), Vec2i(-2, -2));
    EXPECT_EQ(-Vec2i(5, -6), Vec2i(-5, 6));
    Vec2i a(1, 1);
    a += Vec2i(2, 3);
    a -= Vec2i(1, 1);
    EXPECT_EQ(a, Vec2i(2, 3));
    EXPECT_EQ(Vec2i(9), Vec2i(9, 9));
}

TEST(Vec, FloatOperations) {
    EXPECT_EQ(Vec2f(3, 4), Vec2f(3.f, 4.f));  // from ints
    EXPECT_EQ(Vec2f(3.5f, 4.f) - Vec2i(1, 2), Vec2f(2.5f, 2.f));
    EXPECT_EQ(Vec2f(1.f, -3.f) / 2, Vec2f(0.5f, -1.5f));
    EXPECT_FLOAT_EQ(distanceTo(Vec2f(1.f, 1.f), Vec2f(4.f, 5.f)), 5.f);
    EXPECT_EQ(Vec3f(1, 2, 3) * Vec3f(2.f, 0.5f, -1.f), Vec3f(2.f, 1.f, -3.f));
    EXPECT_EQ(Vec3f(1, 2, 3) * 2.f, Vec3f(2, 4, 6));
    // Worked value: 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(dot(Vec3f(1, 2, 3), Vec3f(4, -5, 6)), 12.f);

    Vec4f s = Vec4f{{1, 2, 3, 4}} + Vec4f{{0.5f, 0.5f, 0.5f, 0.5f}};
    s += Vec4f{{1, 1, 1, 1}};
    // (1.5, 2.5, 3.5, 4.5) plus 1 in each component is (2.5, 3.5, 4.5, 5.5), which doubles to 5,
    // 7, 9, 11.
    EXPECT_EQ(s * 2.f, (Vec4f{{5, 7, 9, 11}}));

    Vec2d h{};
    h[0] = 3;  // an int stored as a double
    EXPECT_EQ(h[0], 3.0);
}

TEST(Vec, UnaryMinusFlipsSignBit) {
    Vec3f n = -Vec3f(0.f, 1.f, -2.f);
    EXPECT_TRUE(std::signbit(n.x));
    // -0 compares equal to 0, so the signbit check above is the only one that shows negation
    // flipped the sign.
    EXPECT_EQ(n.x, 0.f);
    EXPECT_EQ(n.y, -1.f);
    EXPECT_EQ(n.z, 2.f);
}

TEST(Vec, NormalizeAndReflect) {
    // Against the normal (0, 1, 0), only the y component changes sign.
    EXPECT_EQ(reflect(Vec3f(1, -1, 0), Vec3f(0, 1, 0)), Vec3f(1, 1, 0));

    Vec3f v(3, 0, 4);
    normalize(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vec3f c = normalized(Vec3f(0, 2, 0));
    EXPECT_EQ(c, Vec3f(0, 1, 0));

    Vec3f zero(0.f);
    normalize(zero);
    // The length is 0 here, and every component comes out NaN. The test pins this down instead of
    // expecting the zero vector back.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    Vec3f zc = normalized(Vec3f(0.f));
    EXPECT_TRUE(std::isnan(zc.x));
}
