// A frame of the editor allocates nothing once its lists and maps have grown
// to the frame's needs: every C heap request of every thread (the pool's
// workers too) is counted while frames are painted. The allocator's entry
// points are defined here, in the test program, and hand on to glibc;
// sanitizer builds count through the sanitizer's hooks instead.

#include <gtest/gtest.h>
#include <stddef.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "editortestutil.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gCount{0};

inline void noteAllocation() {
    if (gCounting.load(std::memory_order_relaxed)) gCount.fetch_add(1, std::memory_order_relaxed);
}

struct CountAllocations {
    CountAllocations() {
        gCount.store(0);
        gCounting.store(true);
    }
    ~CountAllocations() { gCounting.store(false); }
    uint64_t count() const { return gCount.load(); }
};
}  // namespace

#include "allocation_entry_points_linux.h"

void allocationcount::noteAllocation() { ::noteAllocation(); }

namespace {

using namespace editortest;

TEST(GUIGraphicsAllocation, TheCounterSeesAllocations) {
    CountAllocations counting;
    void* volatile p = std::malloc(24);
    std::free(p);
    EXPECT_GE(counting.count(), 1u);
}

// The same sequence of frames twice (a full frame, each plate alone, two
// plates at once, a paint with nothing pending): the first pass grows the
// lists, the second allocates nothing.
TEST(GUIGraphicsAllocation, RepeatedFramesAllocateNothing) {
    HeadlessWindows windows;
    auto editor = core::makeHeap<SceneEditor>(200, 120);
    editor->uiContext->setSkybox(makeSkybox());
    window::HeadlessWindow* w = openHeadless(*editor);
    renderGoldenFrame(*editor, *w);

    auto frames = [&] {
        editor->setDirty();
        w->timerTick();
        for (PlateElement* p : editor->plates_) {
            p->setDirty();
            w->timerTick();
        }
        editor->plates_[0]->setDirty();
        editor->plates_[3]->setDirty();
        w->mouseMove(10, 10);
        editor->redraw(gui::WindowPixelFormat::BGRA8);
    };
    frames();
    CountAllocations counting;
    frames();
    EXPECT_EQ(counting.count(), 0u);
}

}  // namespace
