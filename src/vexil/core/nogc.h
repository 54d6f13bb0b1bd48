#pragma once
// The memory discipline: every class object lives in one block of the C heap
// made by createWithMalloc and released by its single owner with
// deleteWithFree; arrays are (length, pointer) pairs made by mallocArray or
// mallocCopy and released by freeArray. Nothing is reference counted.
// Also the system's two in-place sorts, and the bridges from strings (length
// and pointer, no terminating zero) to the zero-terminated text that the
// operating system and hosts want.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vexil/core/fatal.h"

namespace vexil::core {

// Allocates `size` bytes from the C heap; a refused non-zero request is the
// out-of-memory error. A zero request returns null and is no failure.
inline void* mallocOrDie(size_t size) {
    if (size == 0) return nullptr;
    void* p = std::malloc(size);
    if (!p) onOutOfMemory();
    return p;
}

// A new T on the C heap, constructed with `args`. Fields the constructor does
// not assign keep their declared defaults (C++ default member initialisers).
template <class T, class... Args>
T* createWithMalloc(Args&&... args) {
    void* block = mallocOrDie(sizeof(T) > 0 ? sizeof(T) : 1);
    return ::new (block) T(std::forward<Args>(args)...);
}

namespace detail {
// The start of the block holding `p`: for a pointer to a base or an interface
// of a polymorphic object that is the most derived object's address.
template <class T>
void* blockOf(T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        return const_cast<void*>(dynamic_cast<const volatile void*>(p));
    } else {
        return const_cast<void*>(static_cast<const volatile void*>(p));
    }
}
}  // namespace detail

// Runs the destructor chain of `p` (most derived first) and returns the block
// to the C heap. Null does nothing. `p` may point to a base or an interface:
// polymorphic classes must then have a virtual destructor.
template <class T>
void deleteWithFree(T* p) {
    static_assert(!std::is_polymorphic_v<T> || std::has_virtual_destructor_v<T>,
                  "deleting through a base needs a virtual destructor");
    if (!p) return;
    void* block = detail::blockOf(p);
    p->~T();
    std::free(block);
}

// Runs the destructor chain but keeps the block; the object is dead after.
template <class T>
void destroyObject(T* p) {
    static_assert(!std::is_polymorphic_v<T> || std::has_virtual_destructor_v<T>,
                  "destroying through a base needs a virtual destructor");
    if (p) p->~T();
}

// Owning handle for objects made by createWithMalloc.
struct FreeDeleter {
    template <class T>
    void operator()(T* p) const { deleteWithFree(p); }
};
template <class T>
using HeapPtr = std::unique_ptr<T, FreeDeleter>;

template <class T, class... Args>
HeapPtr<T> makeHeap(Args&&... args) {
    return HeapPtr<T>(createWithMalloc<T>(std::forward<Args>(args)...));
}

// count elements of T from the C heap, each value-initialised (zero for the
// plain types in use). Count 0 gives an empty array with a null pointer.
template <class T>
std::span<T> mallocArray(size_t count) {
    if (count == 0) return {};
    if (count > SIZE_MAX / sizeof(T)) onOutOfMemory();
    T* p = static_cast<T*>(mallocOrDie(count * sizeof(T)));
    for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(p + i)) T();
    return {p, count};
}

// A new C heap array holding a byte copy of `src`.
template <class T>
std::span<std::remove_const_t<T>> mallocCopy(std::span<T> src) {
    using U = std::remove_const_t<T>;
    static_assert(std::is_trivially_copyable_v<U>, "mallocCopy copies bytes");
    if (src.empty()) return {};
    U* p = static_cast<U*>(mallocOrDie(src.size_bytes()));
    std::memcpy(p, src.data(), src.size_bytes());
    return {p, src.size()};
}

// Returns the array's block to the C heap; runs no element destructor.
template <class T>
void freeArray(std::span<T> array) {
    std::free(const_cast<std::remove_const_t<T>*>(array.data()));
}

// ---------------------------------------------------------------------------
// Sorting. A comparison cmp(a, b) returns a signed 32-bit integer: zero or
// negative when a may stand before b, positive when b must stand before a.
// Indices are signed 32-bit: arrays are limited to 2^31 - 1 elements.

namespace detail {
template <class T, class Cmp>
int32_t partition(T* a, int32_t lo, int32_t hi, Cmp& cmp) {
    int32_t mid = lo + (hi - lo) / 2;
    std::swap(a[mid], a[lo]);
    int32_t i = lo + 1;
    int32_t j = hi;
    while (i <= j) {
        while (i <= j && cmp(a[i], a[lo]) <= 0) ++i;
        while (i <= j && cmp(a[j], a[lo]) > 0) --j;
        if (i < j) std::swap(a[i], a[j]);
    }
    std::swap(a[i - 1], a[lo]);
    return i - 1;
}

template <class T, class Cmp>
void quickSortRange(T* a, int32_t lo, int32_t hi, Cmp& cmp) {
    while (lo < hi) {
        int32_t p = partition(a, lo, hi, cmp);
        quickSortRange(a, lo, p - 1, cmp);
        lo = p + 1;
    }
}

template <class T, class Cmp>
void mergeSortRange(T* target, T* source, int32_t start, int32_t end, Cmp& cmp) {
    if (end - start <= 1) return;
    int32_t mid = (start + end) / 2;
    mergeSortRange(source, target, start, mid, cmp);
    mergeSortRange(source, target, mid, end, cmp);
    int32_t i = start, j = mid;
    for (int32_t k = start; k < end; ++k) {
        if (i >= mid) {
            target[k] = source[j++];
        } else if (j >= end) {
            target[k] = source[i++];
        } else if (cmp(source[i], source[j]) <= 0) {
            target[k] = source[i++];
        } else {
            target[k] = source[j++];
        }
    }
}
}  // namespace detail

// Unstable in-place sort; elements comparing equal to the pivot go left.
template <class T, class Cmp>
void quickSort(std::span<T> array, Cmp cmp) {
    if (array.size() <= 1) return;
    detail::quickSortRange(array.data(), 0, static_cast<int32_t>(array.size() - 1), cmp);
}

// Stable in-place sort. `scratch` must have exactly the array's length; its
// content is overwritten.
template <class T, class Cmp>
void mergeSort(std::span<T> array, std::span<T> scratch, Cmp cmp) {
    size_t n = array.size();
    if (n == 0) return;
    for (size_t k = 0; k < n; ++k) scratch[k] = array[k];
    detail::mergeSortRange(array.data(), scratch.data(), 0, static_cast<int32_t>(n), cmp);
}

// ---------------------------------------------------------------------------
// Strings

// Writes `source` into a buffer of `destinationSize` characters and always
// leaves it zero-terminated: at most destinationSize - 1 characters are
// copied, then a zero. Size 0 writes nothing.
template <class Char>
void copyTruncatedString(Char* destination, size_t destinationSize,
                         std::type_identity_t<std::basic_string_view<Char>> source) {
    if (destinationSize == 0) return;
    size_t n = source.size() < destinationSize ? source.size() : destinationSize - 1;
    if (n) std::memcpy(destination, source.data(), n * sizeof(Char));
    destination[n] = Char(0);
}

// A zero-terminated view of a string (8-bit or 16-bit characters), copying
// only when it must. A string view carries no promise about the character
// after its end, so it is copied to the C heap (text + zero) unless empty;
// text that is zero-terminated by construction (a C string, a std::string) is
// used in place. The empty string is a shared static text. When `owned()` is
// false the ZString must not outlive the text it was made from.
template <class Char>
class ZString {
public:
    explicit ZString(std::basic_string_view<Char> s) {
        if (s.empty()) return;
        size_t n = s.size();
        if (n > SIZE_MAX / sizeof(Char) - 1) onOutOfMemory();
        Char* copy = static_cast<Char*>(mallocOrDie((n + 1) * sizeof(Char)));
        std::memcpy(copy, s.data(), n * sizeof(Char));
        copy[n] = Char(0);
        text_ = copy;
        owned_ = true;
    }
    // Null is taken as the empty text.
    explicit ZString(const Char* zeroTerminated) {
        if (zeroTerminated) text_ = zeroTerminated;
    }
    explicit ZString(const std::basic_string<Char>& s) : text_(s.c_str()) {}
    // A temporary std::string would be gone before the view is used.
    explicit ZString(std::basic_string<Char>&&) = delete;

    ~ZString() {
        if (owned_) std::free(const_cast<Char*>(text_));
    }
    ZString(const ZString&) = delete;
    ZString& operator=(const ZString&) = delete;

    const Char* text() const { return text_; }
    bool owned() const { return owned_; }

private:
    static constexpr Char kEmpty[1] = {Char(0)};
    const Char* text_ = kEmpty;
    bool owned_ = false;
};

// Opens `address` with the system's default handler (a web address in the
// user's browser): ShellExecute "open" on Windows; on Linux the desktop's
// opener (xdg-open) is started directly, the address being its one argument,
// never parsed by a shell. Reports nothing: an address the system cannot
// open is ignored. An empty address is still passed on.
void openURL(std::string_view address);

// What openURL calls with the zero-terminated address. Tests put a recorder
// in place of the system's opener; null puts the system's back. Returns the
// previous opener.
using URLOpener = void (*)(const char* address);
URLOpener setURLOpener(URLOpener opener);

// The platform's opener, used when no other is set.
void systemOpenURL(const char* address);

}  // namespace vexil::core
