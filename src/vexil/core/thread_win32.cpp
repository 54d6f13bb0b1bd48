/*
 * Runs a Thread's callback on a Windows thread made through the C runtime. start creates it
 * suspended and resumes it, and ThreadEntry::run calls the stored callback. join waits and closes
 * the handle; otherwise the destructor closes an owned handle that was left unjoined.
 */
#include <windows.h>
#include <process.h>

#include "vexil/core/fatal.h"
#include "vexil/core/thread.h"

namespace vexil::core {

static_assert(sizeof(HANDLE) <= sizeof(uintptr_t));

struct ThreadEntry {
    // The __stdcall signature returning unsigned is what _beginthreadex requires.
    static unsigned __stdcall run(void* argument) {
        ThreadCallback& callback = static_cast<Thread*>(argument)->callback_;
        callback.function(callback.context);
        return 0;
    }
};

int32_t processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int32_t n = static_cast<int32_t>(info.dwNumberOfProcessors);
    return n > 0 ? n : 1;
}

Thread::~Thread() {
    if (hasHandle_ && ownsHandle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void Thread::start() {
    // The C runtime's thread creation, so that the runtime's per-thread state
    // is set up for the callback.
    uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stackSize_), &ThreadEntry::run, this,
                                 CREATE_SUSPENDED, nullptr);
    // _beginthreadex returns 0 when it fails.
    if (h == 0) stopProcess("cannot create a thread");
    handle_ = h;
    hasHandle_ = true;
    // ResumeThread reports failure as (DWORD)-1. hasHandle_ is already set, so from here on the
    // destructor closes the handle.
    if (ResumeThread(reinterpret_cast<HANDLE>(handle_)) == static_cast<DWORD>(-1)) {
        stopProcess("cannot start a thread");
    }
}

void Thread::join() {
    if (!hasHandle_) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) stopProcess("cannot join a thread");
    CloseHandle(h);
    handle_ = 0;
    hasHandle_ = false;
}

}  // namespace vexil::core
