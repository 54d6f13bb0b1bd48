#pragma once
// C heap blocks with a chosen alignment, and AlignedBuffer, the system's one
// growable array.
//
// An aligned block (alignment > 1, a power of two) is carved from a raw heap
// block of size + alignment - 1 + two words. The word just before the handed
// out pointer holds the raw block's address, the word before that the size
// requested when the block was made. Alignment 1 means a plain heap block
// with no header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "vexil/core/nogc.h"

namespace vexil::core {

// Resizes `p` (or allocates when null) to `size` bytes at `alignment`.
// Size 0 releases `p` and returns null. A refused non-zero request is the
// out-of-memory error; `p` is then still intact.
void* reallocAligned(void* p, size_t size, size_t alignment);

// Releases a block from reallocAligned made with the same alignment.
void freeAligned(void* p, size_t alignment) noexcept;

// Resizes a plain array to `count` elements; count 0 leaves it empty (0, null).
template <class T>
void reallocBuffer(std::span<T>& array, size_t count, size_t alignment) {
    static_assert(std::is_trivially_copyable_v<T>, "arrays are moved as bytes");
    if (count > SIZE_MAX / sizeof(T)) onOutOfMemory();
    void* p = reallocAligned(array.data(), count * sizeof(T), alignment);
    if (p) {
        array = std::span<T>(static_cast<T*>(p), count);
    } else {
        array = {};
    }
}

// A growable array of plain data on the C heap. Not copyable; moving takes
// the storage over. Elements between length and allocated are undefined, and
// so are the first elements of a buffer constructed with a non-zero length.
// No bounds checks: callers keep indices below length().
template <class T>
class AlignedBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "AlignedBuffer moves its elements as bytes");

public:
    AlignedBuffer() = default;

    // Alignment 0 is taken as 1 (plain heap).
    explicit AlignedBuffer(size_t initialLength, size_t alignment = 1)
        : alignment_(alignment ? alignment : 1) {
        if (initialLength) {
            grow(initialLength);
            length_ = initialLength;
        }
    }

    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    AlignedBuffer(AlignedBuffer&& other) noexcept { takeFields(other); }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
        assign(other);
        return *this;
    }

    ~AlignedBuffer() { release(); }

    // Releases this buffer's storage and takes over `other`'s; `other` is left
    // empty with no storage. Assigning a buffer to itself changes nothing.
    void assign(AlignedBuffer& other) noexcept {
        if (&other == this) return;
        release();
        takeFields(other);
    }

    void pushBack(const T& element) {
        if (length_ + 1 > allocated_) {
            // `element` may live in our own storage: copy it before growing.
            T copy = element;
            grow(length_ + 1);
            data_[length_++] = copy;
        } else {
            data_[length_++] = element;
        }
    }

    // Appends all elements, growing once to the final count.
    void pushBackAll(std::span<const T> elements) {
        if (elements.empty()) return;
        size_t needed = length_ + elements.size();
        if (needed > allocated_) {
            const T* src = elements.data();
            if (data_ && src >= data_ && src < data_ + allocated_) {
                // Appending a part of ourselves: keep it valid across the move.
                size_t offset = static_cast<size_t>(src - data_);
                grow(needed);
                std::memmove(data_ + length_, data_ + offset, elements.size() * sizeof(T));
                length_ = needed;
                return;
            }
            grow(needed);
        }
        std::memmove(data_ + length_, elements.data(), elements.size() * sizeof(T));
        length_ = needed;
    }

    T popBack() { return data_[--length_]; }

    // Stores the last element at `index` (order is not kept) and shortens by one.
    T swapRemove(size_t index) {
        T last = data_[--length_];
        data_[index] = last;
        return last;
    }

    // Index of the first element equal to `element` (byte equality for plain
    // data, identity for pointers); -1 when none.
    int32_t indexOf(const T& element) const {
        for (size_t i = 0; i < length_; ++i) {
            if (equal(data_[i], element)) return static_cast<int32_t>(i);
        }
        return -1;
    }

    T& at(size_t index) { return data_[index]; }
    const T& at(size_t index) const { return data_[index]; }
    T& operator[](size_t index) { return data_[index]; }
    const T& operator[](size_t index) const { return data_[index]; }
    void setAt(size_t index, const T& element) { data_[index] = element; }

    void clear() { length_ = 0; }

    // Sets the length; grows the storage to twice `count` when too small and
    // never shrinks it, so a resize to a count that fits never allocates.
    void resize(size_t count) {
        if (allocated_ < count) grow(count);
        length_ = count;
    }

    void fill(const T& element) {
        for (size_t i = 0; i < length_; ++i) data_[i] = element;
    }

    std::span<T> elements() { return {data_, length_}; }
    std::span<const T> elements() const { return {data_, length_}; }
    size_t length() const { return length_; }
    T* ptr() { return data_; }
    const T* ptr() const { return data_; }
    size_t allocated() const { return allocated_; }
    size_t alignment() const { return alignment_; }

    T* begin() { return data_; }
    T* end() { return data_ + length_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + length_; }

    // Hands the storage to the caller as a plain C heap array and leaves the
    // buffer empty (alignment 1). Only valid for alignment 1: the caller
    // releases the array with freeArray.
    std::span<T> takeStorage() {
        std::span<T> result(data_, length_);
        data_ = nullptr;
        length_ = 0;
        allocated_ = 0;
        alignment_ = 1;
        return result;
    }

private:
    static bool equal(const T& a, const T& b) {
        if constexpr (std::is_scalar_v<T>) {
            return a == b;
        } else {
            return std::memcmp(&a, &b, sizeof(T)) == 0;
        }
    }

    // Room for twice the needed count: doubles what is needed, not the old room.
    void grow(size_t needed) {
        if (needed > SIZE_MAX / 2 / sizeof(T)) onOutOfMemory();
        data_ = static_cast<T*>(reallocAligned(data_, 2 * needed * sizeof(T), alignment_));
        allocated_ = 2 * needed;
    }

    void release() noexcept {
        if (data_) freeAligned(data_, alignment_);
        data_ = nullptr;
        length_ = 0;
        allocated_ = 0;
    }

    void takeFields(AlignedBuffer& other) noexcept {
        length_ = other.length_;
        data_ = other.data_;
        allocated_ = other.allocated_;
        alignment_ = other.alignment_;
        other.length_ = 0;
        other.data_ = nullptr;
        other.allocated_ = 0;
    }

    size_t length_ = 0;
    T* data_ = nullptr;
    size_t allocated_ = 0;
    size_t alignment_ = 1;  // never 0
};

}  // namespace vexil::core
