#include "vexil/core/alignedbuffer.h"

#include <cstdlib>
#include <cstring>

namespace vexil::core {

namespace {

constexpr size_t kWord = sizeof(void*);

// Raw request for an aligned block of `size` bytes; 0 when it cannot be
// expressed in size_t.
size_t rawRequest(size_t size, size_t alignment) {
    size_t extra = alignment - 1 + 2 * kWord;
    if (size > SIZE_MAX - extra) return 0;
    return size + extra;
}

void** header(void* aligned) { return static_cast<void**>(aligned); }

void* rawOf(void* aligned) { return header(aligned)[-1]; }

size_t storedSizeOf(void* aligned) {
    size_t stored;
    std::memcpy(&stored, static_cast<char*>(aligned) - 2 * kWord, sizeof stored);
    return stored;
}

void* makeAligned(size_t size, size_t alignment) {
    size_t request = rawRequest(size, alignment);
    if (request == 0) onOutOfMemory();
    void* raw = std::malloc(request);
    if (!raw) onOutOfMemory();
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + alignment - 1 + 2 * kWord;
    start &= ~static_cast<uintptr_t>(alignment - 1);
    void* aligned = reinterpret_cast<void*>(start);
    header(aligned)[-1] = raw;
    std::memcpy(static_cast<char*>(aligned) - 2 * kWord, &size, sizeof size);
    return aligned;
}

}  // namespace

void* reallocAligned(void* p, size_t size, size_t alignment) {
    if (alignment <= 1) {
        // realloc(p, 0) is implementation-defined: release explicitly.
        if (size == 0) {
            std::free(p);
            return nullptr;
        }
        void* q = std::realloc(p, size);
        if (!q) onOutOfMemory();
        return q;
    }
    if (!p) return size == 0 ? nullptr : makeAligned(size, alignment);
    if (size == 0) {
        std::free(rawOf(p));
        return nullptr;
    }
    size_t request = rawRequest(size, alignment);
    size_t stored = storedSizeOf(p);
    // Keep the block when it is big enough and less than four times too big.
    // (stored / 4 < request is stored < 4 * request without overflow.)
    if (request != 0 && request <= stored && stored / 4 < request) return p;
    void* q = makeAligned(size, alignment);
    std::memcpy(q, p, size < stored ? size : stored);
    std::free(rawOf(p));
    return q;
}

void freeAligned(void* p, size_t alignment) noexcept {
    if (alignment <= 1) {
        std::free(p);
        return;
    }
    if (p) std::free(rawOf(p));
}

}  // namespace vexil::core
