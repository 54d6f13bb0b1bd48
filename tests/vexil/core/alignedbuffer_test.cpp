/*
 * Tests the aligned allocation layer. reallocAligned and freeAligned handle raw blocks,
 * reallocBuffer resizes a span, and AlignedBuffer is a growable array built on them. The raw tests
 * fill blocks with a position-dependent byte pattern, so that data copied to the wrong place is
 * detected. The AlignedBuffer tests fix its growth to twice the needed count, with no shrinking.
 * They also check that a zero alignment becomes 1, and that pushing elements taken from its own
 * storage works across reallocation.
 */
#include "vexil/core/alignedbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace vexil::core;

namespace {
bool isAligned(const void* p, size_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }
// Byte i becomes seed + 7 * i, wrapping modulo 256. hasPattern checks the same formula, so a
// shifted or truncated copy shows as a mismatch.
void fillPattern(void* p, size_t n, uint8_t seed) {
    auto* b = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
}
bool hasPattern(const void* p, size_t n, uint8_t seed) {
    auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != uint8_t(seed + i * 7)) return false;
    return true;
}
}  // namespace

TEST(ReallocAligned, ZeroSizes) {
    for (size_t a : {size_t(1), size_t(16), size_t(128)}) {
        // A null pointer with size 0 gives null. A live block resized to 0 is released and also
        // gives null.
        EXPECT_EQ(reallocAligned(nullptr, 0, a), nullptr);
        void* p = reallocAligned(nullptr, 64, a);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reallocAligned(p, 0, a), nullptr);  // released: LeakSanitizer checks
    }
}

TEST(ReallocAligned, PointersAreAlignedAndWritable) {
    for (size_t a : {size_t(16), size_t(128), size_t(256)}) {
        for (size_t size : {size_t(1), size_t(3), size_t(100), size_t(4097)}) {
            void* p = reallocAligned(nullptr, size, a);
            ASSERT_TRUE(isAligned(p, a)) << "alignment " << a << " size " << size;
            std::memset(p, 0xAB, size);  // ASan flags a write past the block
            freeAligned(p, a);
        }
    }
}

// In place when request <= stored < 4 x request, with request = size + alignment
// - 1 + two words; otherwise a new block receives min(size, stored) bytes.
TEST(ReallocAligned, InPlaceAndReplacePaths) {
    // With 8-byte pointers, extra is 15 + 16 = 31. The cases take the stored size to be the `from`
    // size. For 1000 to 900, the request is 931. For 10000 to 100, it is 131, and 4 * 131 = 524 <=
    // 10000, so the block is replaced. For 400 to 200, it is 231, and 231 <= 400 < 924, so the
    // block stays in place.
    const size_t extra = 16 - 1 + 2 * sizeof(void*);
    struct Case {
        size_t from, to;
        bool inPlace;
    };
    const Case cases[] = {
        {1000, 1000 - extra, true},       // exactly fits the stored size
        {1000, 900, true},                // 931 (x86: 923) <= 1000 < 4 x request
        {1000, 1000, false},              // request 1031 > 1000
        {1000, 1000 - extra + 1, false},  // one byte too many
        {10000, 100, false},              // 10000 >= 4 x 131: too big, shrink
        {400, 200, true},
    };
    for (const Case& c : cases) {
        void* p = reallocAligned(nullptr, c.from, 16);
        fillPattern(p, c.from, 3);
        void* q = reallocAligned(p, c.to, 16);
        EXPECT_EQ(q == p, c.inPlace) << c.from << " -> " << c.to;
        EXPECT_TRUE(isAligned(q, 16));
        // Only the first min(from, to) bytes can survive, since a shrink keeps just the first `to`
        // bytes.
        EXPECT_TRUE(hasPattern(q, std::min(c.from, c.to), 3)) << c.from << " -> " << c.to;
        freeAligned(q, 16);
    }
}

TEST(ReallocAligned, RepeatedGrowthKeepsContent) {
    for (size_t a : {size_t(1), size_t(16), size_t(128), size_t(256)}) {
        size_t size = 10;
        void* p = reallocAligned(nullptr, size, a);
        fillPattern(p, size, 9);
        for (int i = 0; i < 12; ++i) {
            // Sizes follow 11 * 2^n - 1, so they are always odd: 21, 43, and so on, up to 45055
            // after 12 steps.
            size_t bigger = size * 2 + 1;
            p = reallocAligned(p, bigger, a);
            ASSERT_TRUE(isAligned(p, a));
            ASSERT_TRUE(hasPattern(p, size, 9)) << "alignment " << a << " step " << i;
            // Refilling the whole new size lets the next step check the bytes past the old size as
            // well.
            fillPattern(p, bigger, 9);
            size = bigger;
        }
        freeAligned(p, a);
    }
}

TEST(ReallocBuffer, ResizesAndEmpties) {
    std::span<float> a;
    reallocBuffer(a, 10, 1);
    ASSERT_EQ(a.size(), 10u);
    for (int i = 0; i < 10; ++i) a[i] = float(i);
    reallocBuffer(a, 1000, 1);
    ASSERT_EQ(a.size(), 1000u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], float(i));
    reallocBuffer(a, 0, 1);
    EXPECT_TRUE(a.empty());
    // Resizing to zero leaves an empty span with a null data pointer, not an empty span over live
    // storage.
    EXPECT_EQ(a.data(), nullptr);
}

TEST(AlignedBuffer, GrowthDoublesTheNeededCount) {
    AlignedBuffer<int> b(0, 1);
    std::vector<size_t> room;
    for (int i = 0; i < 3; ++i) {
        b.pushBack(i);
        room.push_back(b.allocated());
    }
    // The first push needs 1 element and gets room for 2. The second fits. The third needs 3 and
    // gets 6.
    EXPECT_EQ(room, (std::vector<size_t>{2, 2, 6}));
    b.resize(5);  // fits: no growth
    EXPECT_EQ(b.allocated(), 6u);
    b.resize(7);
    // 7 elements do not fit in 6, so the room becomes 2 * 7 = 14.
    EXPECT_EQ(b.allocated(), 14u);
    int* before = b.ptr();
    b.resize(1);  // never shrinks
    EXPECT_EQ(b.ptr(), before);
    EXPECT_EQ(b.allocated(), 14u);
}

TEST(AlignedBuffer, ConstructedLengthHasDoubleRoom) {
    AlignedBuffer<float> b(4, 16);
    EXPECT_EQ(b.length(), 4u);
    // A constructed length of 4 gets room for 8.
    EXPECT_EQ(b.allocated(), 8u);
    EXPECT_TRUE(isAligned(b.ptr(), 16));
}

TEST(AlignedBuffer, AlignmentIsNeverZero) {
    AlignedBuffer<int> byDefault;
    EXPECT_EQ(byDefault.alignment(), 1u);
    AlignedBuffer<int> zero(3, 0);
    EXPECT_EQ(zero.alignment(), 1u);
    zero.pushBack(1);
    // Growth after takeStorage must work: alignment 1 again, not 0.
    AlignedBuffer<int> b(0, 1);
    for (int i = 0; i < 10; ++i) b.pushBack(i);
    // takeStorage hands the block to the caller, who releases it with freeArray. The buffer is
    // left with no storage but alignment 1, so later pushes can allocate again.
    auto storage = b.takeStorage();
    EXPECT_EQ(b.ptr(), nullptr);
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(b.allocated(), 0u);
    EXPECT_EQ(b.alignment(), 1u);
    for (int i = 0; i < 100; ++i) b.pushBack(i);
    EXPECT_EQ(b.at(99), 99);
    ASSERT_EQ(storage.size(), 10u);
    EXPECT_EQ(storage[9], 9);
    freeArray(storage);
}

TEST(AlignedBuffer, ElementOperations) {
    AlignedBuffer<int> b;
    EXPECT_EQ(b.indexOf(5), -1);  // empty: no storage read
    for (int v : {10, 20, 30, 20}) b.pushBack(v);
    EXPECT_EQ(b.indexOf(20), 1);
    EXPECT_EQ(b.indexOf(99), -1);
    // In both calls the returned value is the former last element. The first moves into index 0;
    // the second is simply dropped.
    EXPECT_EQ(b.swapRemove(0), 20);  // last moves to index 0
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{20, 20, 30}));
    EXPECT_EQ(b.swapRemove(2), 30);  // removing the last just shortens
    EXPECT_EQ(b.length(), 2u);
    EXPECT_EQ(b.popBack(), 20);
    b.setAt(0, 7);
    EXPECT_EQ(b.at(0), 7);
    b.resize(4);
    b.fill(3);
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{3, 3, 3, 3}));
    b.clear();
    EXPECT_EQ(b.length(), 0u);
    // clear resets the length but keeps the storage.
    EXPECT_NE(b.ptr(), nullptr);
}

TEST(AlignedBuffer, PushBackOfOwnElementAcrossReallocation) {
    AlignedBuffer<uint64_t> b;
    b.pushBack(0x1122334455667788ull);
    for (int i = 0; i < 20; ++i) {
        // The pushed value refers into the block that growth replaces, so it must be read before
        // the old block is freed. The buffer ends with 21 elements.
        b.pushBack(b.at(0));  // the argument refers into the storage being moved
    }
    for (size_t i = 0; i < b.length(); ++i) EXPECT_EQ(b.at(i), 0x1122334455667788ull);

    AlignedBuffer<int> c;
    for (int i = 0; i < 3; ++i) c.pushBack(i);
    while (c.length() < 40) {
        // The length goes 3, 6, 12, 24, 48, each copy appending the buffer's own span.
        c.pushBackAll(c.elements());  // doubles itself, including across growth
    }
    for (size_t i = 0; i < c.length(); ++i) EXPECT_EQ(c.at(i), int(i % 3)) << i;
}

TEST(AlignedBuffer, PushBackAllAppendsInOrder) {
    AlignedBuffer<int> b(0, 128);
    const int more[] = {4, 5, 6, 7, 8};
    b.pushBack(1);
    b.pushBackAll(std::span<const int>(more));
    // After one push the room is 2. Appending 5 more needs 6, so the buffer grows once, to 12.
    EXPECT_EQ(b.allocated(), 12u);  // grown once to twice the final count
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(isAligned(b.ptr(), 128));
}

TEST(AlignedBuffer, AssignTakesOverAndSelfAssignKeepsData) {
    AlignedBuffer<int> a(0, 16), b(0, 256);
    for (int i = 0; i < 5; ++i) a.pushBack(i);
    for (int i = 0; i < 3; ++i) b.pushBack(100 + i);
    // assign takes over b's storage and alignment. b is left with a null pointer and length 0.
    a.assign(b);
    EXPECT_EQ(a.alignment(), 256u);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(b.ptr(), nullptr);
    EXPECT_EQ(b.length(), 0u);

    // Self-assignment, directly and through a move from an alias, must keep the three elements.
    a.assign(a);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{100, 101, 102}));
    AlignedBuffer<int>& alias = a;
    a = std::move(alias);
    EXPECT_EQ(a.length(), 3u);
    a.pushBack(103);  // still growable after the self-assignments
    EXPECT_EQ(a.at(3), 103);
}
