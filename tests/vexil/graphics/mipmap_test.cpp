/*
 * Tests the Mipmap pyramid against worked numbers. The tests cover how many levels are built and
 * how they are sized and aligned, what each reduction filter produces, and that every SSE2 row
 * routine matches its scalar one. They also check how nextLevelRect shrinks a dirty rectangle and
 * that chaining updateNextLevel from level 1 upward gives the same levels as a full rebuild.
 * Finally they cover bilinear and trilinear sampling at edges, at deep levels and at non-finite
 * positions. fillRandom and sameLevel are the seeded fill and the exact comparison the tests
 * share.
 */
#include "vexil/graphics/mipmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "imagetestutil.h"
#include "vexil/core/nogc.h"

using namespace vexil::graphics;
using vexil::core::createWithMalloc;
using vexil::core::makeHeap;

namespace {

// Writes every channel of every pixel from a Mersenne twister, truncating each 32-bit draw to the
// component type. The same seed always gives the same image, so the tests can reproduce what they
// compare.
template <class C>
void fillRandom(OwnedImage<C>& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& p : img.allPixels()) {
        forEachChannel<C>([&](auto i) { p.*C::channels[i] = static_cast<typename C::Component>(rng()); });
    }
}

// Compares the dimensions first, so the index loop never runs past the smaller pixel array. Pixels
// must then match exactly, with no tolerance.
template <class C>
bool sameLevel(const OwnedImage<C>& a, const OwnedImage<C>& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (size_t i = 0; i < a.allPixels().size(); ++i)
        if (a.allPixels()[i] != b.allPixels()[i]) return false;
    return true;
}

// Each case gives maxLevel, the size of level 0, the expected number of levels and the size of the
// last level. Levels stop at maxLevel + 1 or as soon as halving would make either side zero. For
// example, 1024 x 640 with max 12 stops after 10 levels, because 640 >> 10 is 0, and its last
// level is 1024 >> 9 = 2 by 640 >> 9 = 1. A negative maxLevel, a zero side or a negative side
// gives no levels. A maxLevel of INT32_MAX on 3 x 3 still gives just 3 x 3 and 1 x 1.
TEST(Mipmap, LevelCounts) {
    struct Case {
        int32_t maxLevel, w, h, levels, lastW, lastH;
    };
    const Case cases[] = {
        {10, 1024, 1024, 11, 1, 1}, {12, 1024, 640, 10, 2, 1}, {5, 666, 412, 6, 20, 12}, {4, 666, 412, 5, 41, 25},
        {-1, 64, 64, 0, 0, 0},      {3, 0, 5, 0, 0, 0},        {3, 5, 0, 0, 0, 0},       {3, -8, 8, 0, 0, 0},
        {2147483647, 3, 3, 2, 1, 1},
    };
    for (const auto& c : cases) {
        auto m = makeHeap<Mipmap<RGBA>>(c.maxLevel, c.w, c.h);
        ASSERT_EQ(m->numLevels(), c.levels) << c.w << "x" << c.h << " max " << c.maxLevel;
        for (int32_t i = 0; i < m->numLevels(); ++i) {
            // Each level is the previous one halved and rounded down, so an odd side drops its
            // last column or row.
            EXPECT_EQ(m->level(i).width, c.w >> i);
            EXPECT_EQ(m->level(i).height, c.h >> i);
            // Every level's pixel storage must start on a 128-byte boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(m->level(i).pixels) % 128, 0u);
        }
        if (c.levels) {
            EXPECT_EQ(m->level(c.levels - 1).width, c.lastW);
            EXPECT_EQ(m->level(c.levels - 1).height, c.lastH);
        }
    }
}

// Lowering the count destroys the surplus levels (the leak checker of the
// sanitizer build watches), raising it adds new ones.
TEST(Mipmap, ResizeChangesTheLevelCountBothWays) {
    // 256 x 128 with max 5 gives 6 levels. After resize to 100 x 60 with max 2, level 2 is 100 >>
    // 2 = 25 wide. A negative max after that empties the mipmap completely, so width() reports 0.
    Mipmap<L16> m(5, 256, 128);
    EXPECT_EQ(m.numLevels(), 6);
    m.resize(2, 100, 60);
    EXPECT_EQ(m.numLevels(), 3);
    EXPECT_EQ(m.level(2).width, 25);
    m.resize(8, 512, 512);
    EXPECT_EQ(m.numLevels(), 9);
    EXPECT_EQ(m.level(8).width, 2);
    m.resize(-1, 512, 512);
    EXPECT_EQ(m.numLevels(), 0);
    EXPECT_EQ(m.width(), 0);
}

// A 2 x 2 (or 4 x 4) level 0 reduced into a 1 x 1 (2 x 2) level 1.
template <class C>
std::vector<C> reduce(MipmapFilter f, int32_t w, int32_t h, const std::vector<C>& pixels) {
    // Builds a two-level mipmap, copies the given pixels into level 0 and reduces the whole of it
    // into level 1, which is then returned. pixels must hold exactly w * h entries, because the
    // copy does not check the size.
    Mipmap<C> m(1, w, h);
    std::copy(pixels.begin(), pixels.end(), m.level(0).allPixels().begin());
    m.updateNextLevel(f, Box2i(0, 0, w, h), 1);
    auto out = m.level(1).allPixels();
    return std::vector<C>(out.begin(), out.end());
}

TEST(MipmapFilters, TwoByTwoKinds) {
    using V = std::vector<RGBA>;
    // The box filter rounds half up: three of the four inputs are 1, and (3 + 2) >> 2 = 1. On the
    // next line, alpha is 3 + 3 + 3 + 6 = 15, and (15 + 2) >> 2 = 4.
    EXPECT_EQ(reduce(MipmapFilter::box, 2, 2, V{{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}),
              (V{{1, 1, 1, 1}}));
    EXPECT_EQ(reduce(MipmapFilter::box, 2, 2, V{{0, 10, 255, 3}, {0, 10, 255, 3}, {0, 10, 255, 3}, {1, 11, 255, 6}}),
              (V{{0, 10, 255, 4}}));
    // The alpha-weighted box weighs each colour by its alpha. When all four alphas are 0, every
    // output channel is 0. When only one pixel is opaque, its colour passes through unchanged with
    // alpha (255 + 2) >> 2 = 64.
    EXPECT_EQ(reduce(MipmapFilter::boxAlphaWeighted, 2, 2,
                     V{{200, 10, 30, 0}, {5, 6, 7, 0}, {255, 255, 255, 0}, {9, 9, 9, 0}}),
              (V{{0, 0, 0, 0}}));
    EXPECT_EQ(reduce(MipmapFilter::boxAlphaWeighted, 2, 2,
                     V{{200, 10, 30, 0}, {5, 6, 7, 255}, {255, 255, 255, 0}, {9, 9, 9, 0}}),
              (V{{5, 6, 7, 64}}));
    EXPECT_EQ(reduce(MipmapFilter::boxAlphaWeighted, 2, 2,
                     V{{100, 0, 0, 255}, {0, 0, 0, 85}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
              (V{{75, 0, 0, 85}}));  // 25500 / 340 = 75; alpha (340 + 2) >> 2
    // The premultiplied box multiplies each channel by alpha before summing, and alpha is
    // multiplied by itself too. All four opaque white pixels give (4 * 255 * 255 + 512) >> 10 =
    // 254, not 255. In the next case, alpha and green both give (128 * 128 + 512) >> 10 = 16.
    EXPECT_EQ(reduce(MipmapFilter::boxPremultiplied, 2, 2,
                     V{{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}),
              (V{{254, 254, 254, 254}}));
    EXPECT_EQ(reduce(MipmapFilter::boxPremultiplied, 2, 2,
                     V{{255, 128, 0, 128}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
              (V{{32, 16, 0, 16}}));  // (255 * 128 + 512) >> 10 = 32
    EXPECT_EQ(reduce(MipmapFilter::box, 2, 2, std::vector<L16>{{65535}, {65535}, {65535}, {65534}}),
              (std::vector<L16>{{65535}}));  // (262139 + 2) >> 2, a 32-bit sum
}

// The tent reads 4 x 4 taps weighted 1 3 3 1, clamped at the edges: a lone
// pixel in a corner is seen by its own output pixel with weight (1 + 3)^2.
TEST(MipmapFilters, TentClampsAtTheEdges) {
    // A single 6400 in a 4 x 4 image. The tent's weights total 8 * 8 = 64, so a pixel that reaches
    // an output with weight w contributes 6400 * w / 64 = 100 * w.
    std::vector<L16> img(16, L16{0});
    img[0] = L16{6400};
    EXPECT_EQ(reduce(MipmapFilter::tent, 4, 4, img), (std::vector<L16>{{1600}, {0}, {0}, {0}}));
    img[0] = L16{0};
    img[15] = L16{6400};  // last column and row of an even-sized level
    EXPECT_EQ(reduce(MipmapFilter::tent, 4, 4, img), (std::vector<L16>{{0}, {0}, {0}, {1600}}));
    img[15] = L16{0};
    img[5] = L16{6400};  // pixel (1, 1): tap 3 of output (0, 0), tap 1 of output (1, 1)
    // Output (0, 0) reads pixel 1 with weight 3 on each axis, giving 9, so 900. Output (1, 0)
    // reads it with 1 horizontally and 3 vertically, so 300. Output (1, 1) reads it with 1 on both
    // axes, so 100.
    EXPECT_EQ(reduce(MipmapFilter::tent, 4, 4, img), (std::vector<L16>{{900}, {300}, {300}, {100}}));

    // A uniform image must stay exactly uniform at full scale. With 16-bit samples, 65535 times
    // the weight sum of 64 does not fit in 16 bits, so this also checks the accumulator is wide
    // enough.
    std::vector<RGBA> white(36, RGBA{255, 255, 255, 255});
    for (auto p : reduce(MipmapFilter::tent, 6, 6, white)) EXPECT_EQ(p, (RGBA{255, 255, 255, 255}));
    std::vector<L16> full(36, L16{65535});
    for (auto p : reduce(MipmapFilter::tent, 6, 6, full)) EXPECT_EQ(p.l, 65535);
}

// The SSE2 rows give the scalar rows' pixels, over odd widths and every
// start and end column.
TEST(MipmapFilters, VectorRowsEqualScalarRows) {
    // A 37-wide source has 18 output columns (37 >> 1) and 3 output rows (6 >> 1). Every seed is
    // run over every x0..x1 span, including empty spans, so the vector loops' tails are always
    // exercised.
    auto src = makeHeap<OwnedImage<RGBA>>(37, 6);
    auto depth = makeHeap<OwnedImage<L16>>(37, 6);
    std::vector<RGBA> a(18), b(18);
    std::vector<L16> c(18), d(18);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        fillRandom(*src, seed);
        fillRandom(*depth, seed);
        if (seed % 5 == 0)  // saturated alphas and values
            for (auto& p : src->allPixels()) p.a = 255;
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x0 = 0; x0 <= 18; ++x0) {
                // The output buffers are reused and compared whole. That works because, after each
                // passing assertion, the scalar and SIMD buffers are equal everywhere, including
                // outside the span that was just written.
                for (int32_t x1 = x0; x1 <= 18; ++x1) {
                    detail::boxRowScalar(*src, a.data(), y, x0, x1);
                    detail::boxRowSimd(*src, b.data(), y, x0, x1);
                    ASSERT_EQ(a, b) << "box " << seed << " " << x0 << ".." << x1;
                    detail::tentRowScalar(*src, a.data(), y, x0, x1);
                    detail::tentRowSimd(*src, b.data(), y, x0, x1);
                    ASSERT_EQ(a, b) << "tent " << seed << " " << x0 << ".." << x1;
                    detail::boxPremultipliedRowScalar(*src, a.data(), y, x0, x1);
                    detail::boxPremultipliedRowSimd(*src, b.data(), y, x0, x1);
                    ASSERT_EQ(a, b) << "premultiplied " << seed << " " << x0 << ".." << x1;
                    detail::boxRowScalar(*depth, c.data(), y, x0, x1);
                    detail::boxRowSimd(*depth, d.data(), y, x0, x1);
                    ASSERT_EQ(c, d) << "L16 box " << seed << " " << x0 << ".." << x1;
                }
            }
        }
    }
}

// The box filters halve the rectangle with min rounded down and max rounded up: 2..5 maps to (2 /
// 2) = 1 .. (5 + 1) / 2 = 3. The tent first widens the rectangle by one source pixel on each side:
// min (2 - 1) / 2 = 0, and 90..100 maps to 44 .. 51, which is clipped to 50. Results are clipped
// to the next level's size: row 9 of a 9-high level gives 4, and an INT32_MAX corner still gives
// 32 x 32.
TEST(NextLevelRect, HalvesAndWidens) {
    struct Case {
        MipmapFilter f;
        Box2i r;
        int32_t w, h;
        Box2i expected;
    };
    const Case cases[] = {
        {MipmapFilter::box, {2, 2, 5, 5}, 100, 100, {1, 1, 3, 3}},
        {MipmapFilter::boxPremultiplied, {2, 2, 5, 5}, 100, 100, {1, 1, 3, 3}},
        {MipmapFilter::tent, {2, 2, 5, 5}, 100, 100, {0, 0, 3, 3}},
        {MipmapFilter::tent, {0, 0, 4, 4}, 100, 100, {0, 0, 3, 3}},   // (0 - 1) / 2 truncates to 0
        {MipmapFilter::tent, {90, 90, 100, 100}, 100, 100, {44, 44, 50, 50}},
        {MipmapFilter::box, {98, 0, 99, 9}, 99, 9, {49, 0, 49, 4}},   // last column of an odd width: zero width
        {MipmapFilter::tent, {0, 0, 2147483647, 2147483647}, 64, 64, {0, 0, 32, 32}},
    };
    for (const auto& c : cases) {
        Box2i r = nextLevelRect(c.f, c.r, c.w, c.h);
        EXPECT_EQ(r.min, c.expected.min);
        EXPECT_EQ(r.max, c.expected.max);
    }
}

// The chains the editor runs: updating a dirty rectangle level by level gives
// exactly the levels of a full rebuild.
template <class C>
void checkDirtyUpdates(int32_t maxLevel, std::vector<MipmapFilter> filters) {
    const int32_t w = 157, h = 101;
    Mipmap<C> dirty(maxLevel, w, h), fresh(maxLevel, w, h);
    std::mt19937 rng(99);
    fillRandom(dirty.level(0), 5);
    auto chain = [&](Mipmap<C>& m, Box2i r) {
        for (int32_t level = 1; level < m.numLevels(); ++level)
            r = m.updateNextLevel(filters[size_t(level - 1)], r, level);
    };
    // The chain first builds every level from scratch, so later partial updates start from
    // consistent levels. The chain passes the rectangle returned for one level on as the input for
    // the next.
    chain(dirty, Box2i(0, 0, w, h));
    for (int round = 0; round < 40; ++round) {
        // A random rectangle, sometimes reaching outside the image.
        int32_t x0 = int32_t(rng() % 190) - 20, y0 = int32_t(rng() % 130) - 20;
        // Origins run from -20 to 169 and from -20 to 109, with sides of 1 to 61. Parts of a
        // rectangle may fall outside the image, but the chain is still given the unclipped
        // rectangle.
        Box2i r = Box2i::rectangle(x0, y0, int32_t(rng() % 61) + 1, int32_t(rng() % 61) + 1);
        Box2i inside = r.intersection(Box2i(0, 0, w, h));
        // Only the clipped part of level 0 is rewritten. Its values come from a generator seeded
        // by the round number, so a failing round can be reproduced.
        std::mt19937 pix{uint32_t(round)};
        for (int32_t y = inside.min.y; y < inside.max.y; ++y)
            for (int32_t x = inside.min.x; x < inside.max.x; ++x)
                forEachChannel<C>([&](auto i) {
                    dirty.level(0).pixelRef(x, y).*C::channels[i] = static_cast<typename C::Component>(pix());
                });
        chain(dirty, r);
        // fresh receives dirty's level 0 and is rebuilt completely. Any level that the dirty chain
        // under-updated would then differ from fresh's.
        std::copy(dirty.level(0).allPixels().begin(), dirty.level(0).allPixels().end(),
                  fresh.level(0).allPixels().begin());
        chain(fresh, Box2i(0, 0, w, h));
        for (int32_t level = 1; level < dirty.numLevels(); ++level)
            ASSERT_TRUE(sameLevel(dirty.level(level), fresh.level(level))) << "round " << round << " level " << level;
    }
}

// The mixes cover premultiplied followed by tent, and the 16-bit box. They also cover box followed
// by tent, and alpha-weighted at every level.
TEST(Mipmap, DirtyUpdateEqualsFullRebuild) {
    using F = MipmapFilter;
    checkDirtyUpdates<RGBA>(5, {F::boxPremultiplied, F::tent, F::tent, F::tent, F::tent});
    checkDirtyUpdates<L16>(4, {F::box, F::box, F::tent, F::tent});
    checkDirtyUpdates<RGBA>(5, {F::box, F::box, F::tent, F::tent, F::tent});
    checkDirtyUpdates<RGBA>(3, {F::boxAlphaWeighted, F::boxAlphaWeighted, F::boxAlphaWeighted});
}

// rebuildAllLevels with box must equal box for levels 1 and 2 and tent for levels 3 to 5. The
// expected levels in b are built by hand with that chain.
TEST(Mipmap, RebuildAllLevelsSwitchesBoxToTentFromLevelThree) {
    Mipmap<RGBA> a(5, 130, 90), b(5, 130, 90);
    fillRandom(a.level(0), 3);
    std::copy(a.level(0).allPixels().begin(), a.level(0).allPixels().end(), b.level(0).allPixels().begin());
    a.rebuildAllLevels(MipmapFilter::box);
    Box2i r(0, 0, 130, 90);
    const MipmapFilter chain[] = {MipmapFilter::box, MipmapFilter::box, MipmapFilter::tent, MipmapFilter::tent,
                                  MipmapFilter::tent};
    for (int32_t level = 1; level < 6; ++level) r = b.updateNextLevel(chain[level - 1], r, level);
    for (int32_t level = 1; level < 6; ++level) EXPECT_TRUE(sameLevel(a.level(level), b.level(level))) << level;
}

// Rectangles mapping to zero width or height, levels out of range and filters
// an L16 mipmap lacks change nothing.
TEST(Mipmap, EmptyUpdatesChangeNothing) {
    // The image is 9 x 9, so level 1 is 4 x 4 and level 2 is 2 x 2. Column 8 falls away when the
    // width is halved, so the box filters map it to an empty rectangle. The tent's widening can
    // still reach output column 3.
    Mipmap<RGBA> m(2, 9, 9);
    fillRandom(m.level(0), 8);
    fillRandom(m.level(1), 9);
    std::vector<RGBA> before(m.level(1).allPixels().begin(), m.level(1).allPixels().end());
    for (auto f : {MipmapFilter::box, MipmapFilter::tent, MipmapFilter::boxAlphaWeighted, MipmapFilter::boxPremultiplied}) {
        Box2i r = m.updateNextLevel(f, Box2i(8, 0, 9, 9), 1);  // the last column of an odd width
        EXPECT_TRUE(r.empty() || f == MipmapFilter::tent);
        EXPECT_TRUE(m.updateNextLevel(f, Box2i(20, 20, 40, 40), 1).empty());  // outside the image
        EXPECT_TRUE(m.updateNextLevel(f, Box2i(-9, 3, -2, 5), 1).empty());
        EXPECT_TRUE(m.updateNextLevel(f, Box2i(3, 3, 3, 3), 1).empty());      // nothing dirty
        // Level 0 has no level below it to read from. Level 3 is past the last level, because the
        // levels run from 0 to 2.
        m.updateNextLevel(f, Box2i(0, 0, 9, 9), 0);
        m.updateNextLevel(f, Box2i(0, 0, 9, 9), 3);
    }
    Box2i r = m.updateNextLevel(MipmapFilter::box, Box2i(8, 0, 9, 9), 1);
    EXPECT_TRUE(r.empty());
    // Level 1 is 4 wide, so pixel (x, y) is at index y * 4 + x.
    std::vector<RGBA> after(m.level(1).allPixels().begin(), m.level(1).allPixels().end());
    // Only the tent's update of the last column may have changed column 3.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(after[size_t(y * 4 + x)], before[size_t(y * 4 + x)]) << x << "," << y;

    // An L16 mipmap has no alpha channel. The premultiplied and alpha-weighted filters must leave
    // its level 1 untouched.
    Mipmap<L16> d(1, 8, 8);
    fillRandom(d.level(0), 1);
    fillRandom(d.level(1), 2);
    std::vector<L16> dBefore(d.level(1).allPixels().begin(), d.level(1).allPixels().end());
    d.updateNextLevel(MipmapFilter::boxPremultiplied, Box2i(0, 0, 8, 8), 1);
    d.updateNextLevel(MipmapFilter::boxAlphaWeighted, Box2i(0, 0, 8, 8), 1);
    EXPECT_TRUE(std::equal(dBefore.begin(), dBefore.end(), d.level(1).allPixels().begin()));
}

// Level 0 holds 100..400 in row 0 and 500..800 in row 1. Positions are in level-0 pixels, with
// each pixel's centre at +0.5.
TEST(MipmapSampling, BilinearEdgesAndLevels) {
    Mipmap<L16> m(2, 4, 2);  // levels 4 x 2, 2 x 1
    auto& l0 = m.level(0);
    const uint16_t values[] = {100, 200, 300, 400, 500, 600, 700, 800};
    for (int i = 0; i < 8; ++i) l0.allPixels()[size_t(i)] = L16{values[i]};
    m.level(1).allPixels()[0] = L16{1000};
    m.level(1).allPixels()[1] = L16{3000};

    // x = 0 lies left of column 0's centre, so it clamps to column 0 alone. x = 1.0 is halfway
    // between the centres of columns 0 and 1, giving (100 + 200) / 2 = 150.
    EXPECT_EQ(m.sampleBilinear(0, 0.0f, 0.0f), 100.0f);  // column 0 with weight 1
    EXPECT_EQ(m.sampleBilinear(0, 1.5f, 0.5f), 200.0f);  // a pixel centre
    EXPECT_FLOAT_EQ(m.sampleBilinear(0, 1.0f, 0.5f), 150.0f);
    // Beyond the right edge: the last two columns, fx just below 1.
    float right = m.sampleBilinear(0, 100.0f, 0.5f);
    EXPECT_GT(right, 399.0f);
    EXPECT_LT(right, 400.0f);
    EXPECT_EQ(m.sampleBilinear(0, -50.0f, -50.0f), 100.0f);
    // Level 1 is 2 x 1: rows clamp to row 0 for both taps.
    EXPECT_FLOAT_EQ(m.sampleBilinear(1, 2.0f, 1.0f), 2000.0f);
    EXPECT_FLOAT_EQ(m.sampleBilinear(7, 2.0f, 1.0f), 2000.0f);  // level clamped to the last
    // Non-finite positions sample inside the image.
    EXPECT_EQ(m.sampleBilinear(0, std::numeric_limits<float>::quiet_NaN(), 0.0f), 100.0f);
    // Positive infinity clamps like a large x, toward the last column.
    float inf = m.sampleBilinear(0, std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_GT(inf, 399.0f);

    // On a single-pixel level both horizontal and vertical taps read column 0 and row 0, so any
    // position returns that pixel up to float rounding.
    Mipmap<RGBA> c(0, 1, 1);  // one pixel wide: column 0 for both taps
    c.level(0).allPixels()[0] = RGBA{10, 20, 30, 40};
    Vec4f s = c.sampleBilinear(0, 0.7f, 0.2f);
    EXPECT_NEAR(s[0], 10.0f, 1e-3f);
    EXPECT_NEAR(s[3], 40.0f, 1e-3f);
}

// At an integer level, trilinear sampling must equal bilinear sampling at that level, bit for bit.
TEST(MipmapSampling, Trilinear) {
    Mipmap<RGBA> m(3, 64, 64);
    fillRandom(m.level(0), 11);
    m.rebuildAllLevels(MipmapFilter::box);
    for (float x : {0.0f, 13.3f, 63.9f}) {
        EXPECT_EQ(m.sampleTrilinear(2.0f, x, 20.5f), m.sampleBilinear(2, x, 20.5f));
        Vec4f a = m.sampleBilinear(1, x, 20.5f), b = m.sampleBilinear(2, x, 20.5f);
        Vec4f t = m.sampleTrilinear(1.25f, x, 20.5f);
        // A level of 1.25 blends 0.75 of level 1 with 0.25 of level 2. The test uses exact
        // equality, so it also fixes the order of this arithmetic.
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t[k], a[k] * 0.75f + b[k] * 0.25f);
        // Above the last level: the last level blended with itself.
        Vec4f top = m.sampleTrilinear(3.5f, x, 20.5f), last = m.sampleBilinear(3, x, 20.5f);
        for (size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(top[k], last[k]);
    }
    // A NaN level falls back to level 0.
    Vec4f nan = m.sampleTrilinear(std::numeric_limits<float>::quiet_NaN(), 3.0f, 3.0f);
    EXPECT_EQ(nan, m.sampleBilinear(0, 3.0f, 3.0f));
}

// Beyond 14 levels the scale 2^-level is computed, not read from a table.
TEST(MipmapSampling, DeepLevels) {
    // Seventeen 1 x 1 levels are appended directly after level 0, giving 18 levels. That goes past
    // the 14-level table mentioned above. Because each of those levels has a single pixel, any
    // position returns that pixel, for example 1500 on level 15.
    Mipmap<L16> m(0, 2, 2);
    for (uint16_t i = 1; i <= 17; ++i) {
        auto* level = createWithMalloc<OwnedImage<L16>>(1, 1);
        level->allPixels()[0] = L16{uint16_t(i * 100)};
        m.levels.pushBack(level);
    }
    ASSERT_EQ(m.numLevels(), 18);
    EXPECT_EQ(m.sampleBilinear(15, 1e6f, 1e6f), 1500.0f);
    EXPECT_EQ(m.sampleBilinear(17, 3.0f, 3.0f), 1700.0f);
    // A default-constructed Mipmap has no levels, and sampling it returns 0.
    Mipmap<L16> empty;
    EXPECT_EQ(empty.sampleBilinear(0, 1.0f, 1.0f), 0.0f);
}

}  // namespace
