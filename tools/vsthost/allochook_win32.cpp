#include "allochook.h"

namespace vsthost {

bool allocationWatchAvailable() { return false; }
uint64_t threadWatchedAllocations() { return 0; }
ScopedAllocationWatch::ScopedAllocationWatch() : previous_(false) {}
ScopedAllocationWatch::~ScopedAllocationWatch() {}

}  // namespace vsthost
