#pragma once
// Counting the heap allocations a thread makes while it is inside a
// plug-in's process call. The audio thread marks the stretch with a
// ScopedAllocationWatch; every malloc, calloc, realloc or aligned allocation
// the thread makes in it (from any library, the plug-in's C++ runtime
// included) is counted.
//
// Linux only: the host replaces the C library's allocator entry points (or,
// in sanitizer builds, installs the sanitizer's allocation hooks). Elsewhere
// nothing is counted and allocationWatchAvailable() is false.

#include <cstdint>

namespace vsthost {

bool allocationWatchAvailable();

// Allocations counted so far in the calling thread's watched stretches.
uint64_t threadWatchedAllocations();

// Turns counting on for the calling thread for the lifetime of the object.
class ScopedAllocationWatch {
public:
    ScopedAllocationWatch();
    ~ScopedAllocationWatch();
    ScopedAllocationWatch(const ScopedAllocationWatch&) = delete;
    ScopedAllocationWatch& operator=(const ScopedAllocationWatch&) = delete;

private:
    bool previous_;
};

}  // namespace vsthost
