/*
 * Tests for DirtyRectList and for the skybox of UIContext. The list tests add rectangles and then
 * pull them into a buffer. They check that the pulled set is disjoint, holds no empty rectangles
 * and covers exactly the union of what was added, and they check this both on hand-picked cases
 * and on random streams compared against a coverage bitmap. A threaded test runs adds on several
 * threads against pulls on one thread. The skybox tests check the black 11-level default, that a
 * set image becomes level 0 of a new mip chain, and that null or empty images are ignored.
 */
#include "vexil/gui/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <random>
#include <thread>
#include <vector>

#include "boxtestutil.h"

using namespace vexil;
using namespace vexil::gui;
using boxtest::Coverage;

namespace {

// Drains the list into a fresh buffer and copies it to a vector, so that the results compare with
// EXPECT_EQ; the list is left empty.
std::vector<Box2i> pull(DirtyRectList& list) {
    core::AlignedBuffer<Box2i> out;
    list.pullAllRectangles(out);
    return {out.begin(), out.end()};
}

TEST(DirtyRectList, AddExamples) {
    struct Case {
        const char* name;
        std::vector<Box2i> held;
        Box2i added;
        std::vector<Box2i> expected;
    };
    // The expected order matters: in "partial overlap" the held rectangle is replaced by its
    // pieces outside the added one, and the added rectangle comes last.
    const Case cases[] = {
        {"empty rectangle", {{0, 0, 10, 10}}, {3, 3, 3, 8}, {{0, 0, 10, 10}}},
        {"inside a held one", {{0, 0, 10, 10}}, {2, 2, 4, 4}, {{0, 0, 10, 10}}},
        {"covers held ones", {{1, 1, 2, 2}, {5, 5, 6, 6}}, {0, 0, 20, 20}, {{0, 0, 20, 20}}},
        {"partial overlap", {{0, 0, 10, 10}}, {5, 5, 15, 15}, {{0, 0, 10, 5}, {0, 5, 5, 10}, {5, 5, 15, 15}}},
        {"same twice", {{4, 4, 8, 8}}, {4, 4, 8, 8}, {{4, 4, 8, 8}}},
        {"disjoint", {{0, 0, 2, 2}}, {2, 0, 4, 2}, {{0, 0, 2, 2}, {2, 0, 4, 2}}},
        // A rectangle inside the added one moves the last one into its slot.
        {"removal keeps the others", {{1, 1, 2, 2}, {30, 30, 31, 31}, {7, 7, 8, 8}}, {0, 0, 10, 10},
         {{30, 30, 31, 31}, {0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirtyRectList list;
        for (const Box2i& b : c.held) list.addRect(b);
        list.addRect(c.added);
        EXPECT_EQ(pull(list), c.expected);
    }
}

TEST(DirtyRectList, PullAppendsAndEmpties) {
    DirtyRectList list;
    list.addRect(Box2i(0, 0, 5, 5));
    core::AlignedBuffer<Box2i> out;
    out.pushBack(Box2i(9, 9, 10, 10));
    list.pullAllRectangles(out);
    // pullAllRectangles appends after what the buffer already holds rather than clearing it.
    ASSERT_EQ(out.length(), 2u);
    EXPECT_EQ(out[0], Box2i(9, 9, 10, 10));
    EXPECT_EQ(out[1], Box2i(0, 0, 5, 5));
    EXPECT_TRUE(pull(list).empty());
}

// Random streams keep the list disjoint, free of empty rectangles, and
// covering exactly the union of what was added.
TEST(DirtyRectList, PropertyAgainstABitmap) {
    constexpr int32_t kSize = 64;
    std::mt19937 rng(777);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        DirtyRectList list;
        Coverage expected(kSize);
        // Trials cycle through 1 to 50 rectangles, with the largest side alternating between 40 on
        // even trials and 10 on odd ones.
        const int count = 1 + trial % 50;
        for (int k = 0; k < count; ++k) {
            Box2i b = boxtest::randomBox(rng, kSize, trial % 2 ? 10 : 40);
            list.addRect(b);
            expected.add(b);
        }
        Coverage got(kSize);
        for (const Box2i& b : pull(list)) {
            EXPECT_FALSE(b.empty());
            EXPECT_TRUE(b.isOrdered());
            got.add(b);
        }
        // A maximum count of 1 means no pixel is covered twice, so the pulled rectangles are
        // disjoint.
        EXPECT_LE(got.maxCount(), 1);
        EXPECT_EQ(got.covered(), expected.covered());
    }
}

// Several threads mark random rectangles dirty while the window's thread
// keeps pulling: whatever was added is pulled, at some point, exactly. Each
// thread also marks pixels of its own that nothing else covers, so a lost
// rectangle cannot hide under another one.
TEST(DirtyRectList, ConcurrentAddAndPullLoseNothing) {
    // The random area takes rows 0 to 99, and the four own bands take rows 100 to 147: for k up to
    // 1499, y = 100 + 12 t + k / 128 is at most 147. That fits inside 160.
    constexpr int32_t kSize = 160;    // coverage bitmap
    constexpr int32_t kRandom = 100;  // random rectangles in (0, 0, 100, 100)
    constexpr int kThreads = 4;
#if defined(_WIN32) && !defined(_WIN64)
    constexpr int kPerThread = 300;
#else
    constexpr int kPerThread = 1500;
#endif
    DirtyRectList list;
    std::vector<std::vector<Box2i>> added(kThreads);
    // Counts the threads still adding; the pull loop runs until it reaches zero.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(1000 + t);
            for (int k = 0; k < kPerThread; ++k) {
                Box2i b = boxtest::randomBox(rng, kRandom, 12);
                list.addRect(b);
                added[size_t(t)].push_back(b);
                // A pixel of this thread's own band (rows 100 + 12 t ...).
                Box2i own = Box2i::rectangle(k % 128, kRandom + 12 * t + k / 128, 1, 1);
                list.addRect(own);
                added[size_t(t)].push_back(own);
            }
            running.fetch_sub(1);
        });
    }
    core::AlignedBuffer<Box2i> pulled;
    int pulls = 0;
    while (running.load() > 0) {
        list.pullAllRectangles(pulled);
        ++pulls;
        std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
    // Collects whatever was added after the last pull inside the loop.
    list.pullAllRectangles(pulled);

    Coverage expected(kSize);
    for (const auto& v : added) expected.addAll(v);
    Coverage got(kSize);
    got.addAll(pulled.elements());
    EXPECT_EQ(got.covered(), expected.covered());
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kPerThread; ++k) {
            const int32_t x = k % 128, y = kRandom + 12 * t + k / 128;
            // Each own pixel is added once and nothing else covers it. A count of 0 means its
            // rectangle was lost, and 2 means it was pulled twice.
            ASSERT_EQ(got.count[size_t(y) * kSize + size_t(x)], 1) << "thread " << t << " pixel " << k;
        }
    }
    EXPECT_GT(pulls, 0);
}

}  // namespace

namespace {

using graphics::Mipmap;
using graphics::OwnedImage;
using graphics::RGBA;

TEST(UIContextSkybox, StartsBlackWithElevenLevels) {
    UIContext ctx;
    ASSERT_NE(ctx.skybox, nullptr);
    // A width of 1024 halves to 1 in ten steps, giving levels 0 to 10.
    ASSERT_EQ(ctx.skybox->numLevels(), 11);
    EXPECT_EQ(ctx.skybox->width(), 1024);
    EXPECT_EQ(ctx.skybox->levels[10]->width, 1);
    for (OwnedImage<RGBA>* level : ctx.skybox->levels) {
        uint32_t any = 0;
        for (const RGBA& p : level->allPixels()) any |= std::bit_cast<uint32_t>(p);
        ASSERT_EQ(any, 0u) << level->width;
    }
}

TEST(UIContextSkybox, SetTakesTheImageAsLevelZero) {
    UIContext ctx;
    auto* image = core::createWithMalloc<OwnedImage<RGBA>>(1024, 640);
    for (int32_t y = 0; y < 640; ++y)
        for (int32_t x = 0; x < 1024; ++x) image->scanline(y)[size_t(x)] = RGBA{uint8_t(x), uint8_t(y), 7, 255};
    // The image passed in becomes level 0 itself, as the pointer check below shows, and the
    // context then frees it.
    ctx.setSkybox(image);
    // For 1024 x 640 the chain stops at level 9, where the height reaches 1 while the width is
    // still 2.
    ASSERT_EQ(ctx.skybox->numLevels(), 10);
    EXPECT_EQ(ctx.skybox->levels[0], image);
    EXPECT_EQ(ctx.skybox->levels[9]->width, 2);
    EXPECT_EQ(ctx.skybox->levels[9]->height, 1);
    // Level 1 is the 2 x 2 box average of level 0.
    EXPECT_EQ(ctx.skybox->levels[1]->scanline(3)[5], (RGBA{11, 7, 7, 255}));  // (10+11+10+11+2)>>2, (6+6+7+7+2)>>2

    // Replacing it frees the previous one (checked by the sanitizers); a null
    // or empty image keeps the current skybox.
    ctx.setSkybox(core::createWithMalloc<OwnedImage<RGBA>>(64, 32));
    // For 64 x 32 the height reaches 1 after five halvings, which gives 6 levels.
    EXPECT_EQ(ctx.skybox->numLevels(), 6);
    Mipmap<RGBA>* kept = ctx.skybox;
    ctx.setSkybox(nullptr);
    // A zero width counts as empty, so the 64 x 32 skybox stays.
    ctx.setSkybox(core::createWithMalloc<OwnedImage<RGBA>>(0, 5));
    EXPECT_EQ(ctx.skybox, kept);
}

}  // namespace
