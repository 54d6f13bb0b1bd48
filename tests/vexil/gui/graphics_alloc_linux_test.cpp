// A frame of the editor allocates nothing once its lists and maps have grown
// to the frame's needs: every C heap request of every thread (the pool's
// workers too) is counted while frames are painted. The allocator's entry
// points are defined here, in the test program, and hand on to glibc;
// sanitizer builds count through the sanitizer's hooks instead.

#include <errno.h>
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
namespace {
void onMalloc(const volatile void*, size_t) {
    noteAllocation();
}
void onFree(const volatile void*) {}
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p && size != 0) return ENOMEM;
    *out = p;
    return 0;
}
}  // extern "C"

#endif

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
