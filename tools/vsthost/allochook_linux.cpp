// Allocation counting on Linux: the allocator's entry points (shared with the
// tests) see every allocation of the process, a dlopen'ed plug-in's included;
// they count when the calling thread is being watched.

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

#include "../common/allocation_entry_points_linux.h"

void allocationcount::noteAllocation() { vsthost::noteAllocation(); }
