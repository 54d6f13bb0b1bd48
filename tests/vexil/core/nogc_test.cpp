/*
 * Tests object creation and destruction on the malloc heap, the HeapPtr owner, zero-filled and
 * copied malloc arrays, and the quickSort and mergeSort routines. The gDestroyed counters record
 * which destructors ran, so deleting through an interface pointer can be shown to destroy and free
 * the whole object. The sort tests compare against the standard library on random, sorted and
 * reversed data. They require mergeSort to keep equal keys in input order, but require quickSort
 * only to order the keys and keep every element.
 */
#include "vexil/core/nogc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace vexil::core;

namespace {

// Destructor counters: Multi adds to index 0, Base to index 1 and ISecond to index 2.
int gDestroyed[4];

struct Defaults {
    int untouched = 42;
    float alsoUntouched = 1.5f;
    int assigned = 0;
    // The constructor assigns only one field, so the other two show that createWithMalloc keeps
    // the default member initializers.
    explicit Defaults(int v) { assigned = v; }
};

struct IFirst {
    virtual ~IFirst() = default;
    virtual int first() = 0;
};
struct ISecond {
    virtual ~ISecond() { gDestroyed[2]++; }
    virtual int second() = 0;
};
struct Base {
    virtual ~Base() { gDestroyed[1]++; }
    // The 24-byte pad puts space before the interface subobjects, so their addresses differ from
    // the start of the block.
    char pad[24] = {};
};
// ISecond is not the first base: a pointer to it does not point at the block start.
struct Multi final : Base, IFirst, ISecond {
    ~Multi() override { gDestroyed[0]++; }
    int first() override { return 1; }
    int second() override { return 2; }
    // A string this long needs its own heap storage, so skipping Multi's destructor would leak it.
    std::string text = "heap-owned text that outgrows any small buffer";
};

}  // namespace

TEST(Heap, FieldsKeepDeclaredDefaults) {
    Defaults* d = createWithMalloc<Defaults>(7);
    EXPECT_EQ(d->untouched, 42);
    EXPECT_EQ(d->alsoUntouched, 1.5f);
    EXPECT_EQ(d->assigned, 7);
    deleteWithFree(d);
}

TEST(Heap, DeleteNullDoesNothing) {
    // Null is accepted both for the complete type and for an interface type.
    deleteWithFree(static_cast<Multi*>(nullptr));
    deleteWithFree(static_cast<ISecond*>(nullptr));
}

TEST(Heap, DeleteThroughSecondaryInterfaceFreesWholeObject) {
    std::fill(std::begin(gDestroyed), std::end(gDestroyed), 0);
    Multi* m = createWithMalloc<Multi>();
    ISecond* s = m;
    // This proves the ISecond pointer is offset, so deleteWithFree must find the start of the
    // block through the virtual destructor.
    ASSERT_NE(static_cast<void*>(s), static_cast<void*>(m));
    EXPECT_EQ(s->second(), 2);
    deleteWithFree(s);  // ASan reports a bad free if the block start is wrong
    EXPECT_EQ(gDestroyed[0], 1);
    EXPECT_EQ(gDestroyed[1], 1);
    // All three destructors in the chain ran exactly once.
    EXPECT_EQ(gDestroyed[2], 1);
}

TEST(Heap, HeapPtrOwnsItsObject) {
    std::fill(std::begin(gDestroyed), std::end(gDestroyed), 0);
    {
        // HeapPtr frees through IFirst, whose virtual destructor reaches Multi's.
        HeapPtr<IFirst> p(createWithMalloc<Multi>());
        EXPECT_EQ(p->first(), 1);
    }
    EXPECT_EQ(gDestroyed[0], 1);
}

TEST(Heap, MallocArrayZeroesAndCopies) {
    auto a = mallocArray<void*>(5);
    ASSERT_EQ(a.size(), 5u);
    // mallocArray zero-fills its block, so pointer elements start as null.
    for (void* p : a) EXPECT_EQ(p, nullptr);
    freeArray(a);

    auto empty = mallocArray<float>(0);
    EXPECT_TRUE(empty.empty());
    // A zero-length array is empty, and freeArray is still called on it.
    freeArray(empty);

    float values[] = {1.f, -2.f, 3.5f};
    auto copy = mallocCopy(std::span<const float>(values));
    ASSERT_EQ(copy.size(), 3u);
    // mallocCopy makes a new block rather than viewing the source.
    EXPECT_NE(copy.data(), values);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), values));
    freeArray(copy);
}

// --- sorting ---------------------------------------------------------------

namespace {
struct Item {
    int key;
    int tag;  // original position, to check stability
};
// Three-way comparator: a negative result, zero or a positive result for less, equal or greater.
// Both sorts take this form.
int byKey(const Item& a, const Item& b) { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); }
// Collects the original positions in their current order, so element order can be compared apart
// from the keys.
std::vector<int> tags(const std::vector<Item>& v) {
    std::vector<int> t;
    for (auto& i : v) t.push_back(i.tag);
    return t;
}
}  // namespace

TEST(Sort, EmptyAndSingleNeverCompare) {
    for (size_t n : {0u, 1u}) {
        std::vector<Item> v(n, Item{3, 0}), scratch(n);
        int calls = 0;
        // The comparator counts its calls, so any comparison made on zero or one element shows up.
        auto cmp = [&](const Item&, const Item&) { ++calls; return 0; };
        quickSort(std::span<Item>(v), cmp);
        mergeSort(std::span<Item>(v), std::span<Item>(scratch), cmp);
        EXPECT_EQ(calls, 0) << "n=" << n;
    }
}

TEST(Sort, AlwaysEqualComparison) {
    struct Case {
        std::vector<int> quick;  // expected tag order after quickSort
    };
    // With every comparison equal, quickSort still reorders: two elements come out as tags 1,0 and
    // three as 0,2,1. This shows that quickSort is not stable.
    const Case cases[] = {{{1, 0}}, {{0, 2, 1}}};
    for (const Case& c : cases) {
        std::vector<Item> v;
        for (size_t i = 0; i < c.quick.size(); ++i) v.push_back({0, int(i)});
        auto always0 = [](const Item&, const Item&) { return 0; };
        std::vector<Item> q = v, m = v, scratch(v.size());
        quickSort(std::span<Item>(q), always0);
        mergeSort(std::span<Item>(m), std::span<Item>(scratch), always0);
        EXPECT_EQ(tags(q), c.quick);
        EXPECT_EQ(tags(m), tags(v)) << "mergeSort must keep equal elements in order";
    }
}

TEST(Sort, RandomArraysSortLikeStdAndMergeIsStable) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 200; ++trial) {
        size_t n = rng() % 300;
        // Keys come from a range of 1 to 20 values centred on zero, so duplicates are common and
        // stability is tested.
        int range = 1 + int(rng() % 20);  // many duplicates
        std::vector<Item> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = {int(rng() % range) - range / 2, int(i)};

        std::vector<Item> expected = v;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Item& a, const Item& b) { return a.key < b.key; });

        std::vector<Item> m = v, scratch(n);
        mergeSort(std::span<Item>(m), std::span<Item>(scratch), byKey);
        // Tags must match std::stable_sort exactly, which checks both order and stability.
        EXPECT_EQ(tags(m), tags(expected)) << "trial " << trial;

        std::vector<Item> q = v;
        quickSort(std::span<Item>(q), byKey);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(q[i].key, expected[i].key);
        std::vector<int> qt = tags(q);
        std::sort(qt.begin(), qt.end());
        // For quickSort only the keys must match. The sorted tags must be exactly 0..n-1, so no
        // element was lost or duplicated.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(qt[i], int(i)) << "quickSort lost an element";
    }
}

TEST(Sort, SortedAndReversedInputs) {
    for (bool reversed : {false, true}) {
        std::vector<Item> v(1000);
        // Already ordered and fully reversed inputs of 1000 elements are the usual worst cases for
        // a poorly chosen pivot.
        for (int i = 0; i < 1000; ++i) v[i] = {reversed ? 1000 - i : i, i};
        std::vector<Item> q = v, m = v, scratch(v.size());
        quickSort(std::span<Item>(q), byKey);
        mergeSort(std::span<Item>(m), std::span<Item>(scratch), byKey);
        for (size_t i = 1; i < v.size(); ++i) {
            EXPECT_LE(q[i - 1].key, q[i].key);
            EXPECT_LE(m[i - 1].key, m[i].key);
        }
    }
}
