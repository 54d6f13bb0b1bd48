#include <windows.h>

#include "vexil/core/fatal.h"
#include "vexil/core/sync.h"

namespace vexil::core {

namespace {
CRITICAL_SECTION* section(UncheckedMutex& m) { return static_cast<CRITICAL_SECTION*>(m.native()); }
}  // namespace

static_assert(sizeof(CRITICAL_SECTION) <= 64, "UncheckedMutex storage too small");

UncheckedMutex::UncheckedMutex() {
    InitializeCriticalSectionAndSpinCount(section(*this), 40);
    initialized_ = true;
}

UncheckedMutex::~UncheckedMutex() {
    if (initialized_) {
        DeleteCriticalSection(section(*this));
        initialized_ = false;
    }
}

void UncheckedMutex::lock() { EnterCriticalSection(section(*this)); }
void UncheckedMutex::unlock() { LeaveCriticalSection(section(*this)); }
bool UncheckedMutex::tryLock() { return TryEnterCriticalSection(section(*this)) != 0; }

}  // namespace vexil::core
