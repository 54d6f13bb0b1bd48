// Allocation counting on Linux.
//
// Plain builds define the C allocator's entry points in the executable. The
// dynamic linker binds every library's malloc (a dlopen'ed plug-in's and its
// C++ runtime's included) to the executable's definition first, so these see
// every allocation of the process; they count when the calling thread is
// being watched and hand the request on to glibc's own allocator.
//
// Sanitizer builds must keep the sanitizer's allocator, so they count through
// the hooks it offers instead.

#include <errno.h>
#include <stddef.h>

#include <cstdint>

#include "allochook.h"

namespace vsthost {
namespace {
// Static TLS of the executable: reading it never allocates.
__thread bool tWatching = false;
__thread uint64_t tWatched = 0;

inline void noteAllocation() {
    if (tWatching) ++tWatched;
}
}  // namespace

bool allocationWatchAvailable() { return true; }
uint64_t threadWatchedAllocations() { return tWatched; }

ScopedAllocationWatch::ScopedAllocationWatch() : previous_(tWatching) { tWatching = true; }
ScopedAllocationWatch::~ScopedAllocationWatch() { tWatching = previous_; }

}  // namespace vsthost

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void onMalloc(const volatile void*, size_t) { vsthost::noteAllocation(); }
void onFree(const volatile void*) {}

struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); }
} gInstallHooks;
}  // namespace

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    vsthost::noteAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    vsthost::noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    vsthost::noteAllocation();
    return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t size) {
    vsthost::noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    vsthost::noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    vsthost::noteAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p && size != 0) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) {
    vsthost::noteAllocation();
    return __libc_memalign(4096, size);
}
}  // extern "C"

#endif
