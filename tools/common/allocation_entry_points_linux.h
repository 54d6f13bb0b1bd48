// The C allocator's entry points, counting every heap request through
// allocationcount::noteAllocation(), which the including program defines
// (and which must not allocate). Include this from exactly one file of a
// Linux program.
//
// Plain builds define malloc and its relatives in the executable: the dynamic
// linker binds every library's calls (a dlopen'ed plug-in's and the C++
// runtime's too) to these first, and they hand the request on to glibc's own
// allocator. Sanitizer builds must keep the sanitizer's allocator, so they
// count through the hooks it offers instead.

#pragma once

#include <errno.h>
#include <stddef.h>

namespace allocationcount {
void noteAllocation();
}  // namespace allocationcount

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace allocationcount {
namespace {
void onMalloc(const volatile void*, size_t) { noteAllocation(); }
void onFree(const volatile void*) {}
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace
}  // namespace allocationcount

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    allocationcount::noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    allocationcount::noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    allocationcount::noteAllocation();
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
    allocationcount::noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    allocationcount::noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    allocationcount::noteAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p && size != 0) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t size) {
    allocationcount::noteAllocation();
    return __libc_memalign(4096, size);
}
}  // extern "C"

#endif
