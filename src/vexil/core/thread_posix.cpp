/*
 * Runs a Thread's callback on a POSIX thread. start creates the thread with an optional stack
 * size, ThreadEntry::run calls the stored callback, and join or the destructor (by detaching)
 * releases the pthread handle.
 */
#include <pthread.h>
#include <unistd.h>

#include "vexil/core/fatal.h"
#include "vexil/core/thread.h"

namespace vexil::core {

// handle_ stores the pthread_t, so it must fit in uintptr_t.
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

struct ThreadEntry {
    static void* run(void* argument) {
        ThreadCallback& callback = static_cast<Thread*>(argument)->callback_;
        callback.function(callback.context);
        return nullptr;
    }
};

int32_t processorCount() {
    // sysconf returns -1 on error, which the next line turns into 1.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int32_t>(n) : 1;
}

Thread::~Thread() {
    if (hasHandle_ && ownsHandle_) pthread_detach(static_cast<pthread_t>(handle_));
}

// POSIX threads cannot be created suspended: the thread starts at once, which
// is what creating it suspended and resuming it amounts to.
void Thread::start() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) stopProcess("cannot create a thread");
    if (stackSize_ != 0 && pthread_attr_setstacksize(&attr, stackSize_) != 0) {
        stopProcess("cannot create a thread with this stack size");
    }
    pthread_t t;
    // The Thread itself is the argument, so it must stay at its address while the thread runs.
    int r = pthread_create(&t, &attr, &ThreadEntry::run, this);
    pthread_attr_destroy(&attr);
    if (r != 0) stopProcess("cannot create a thread");
    handle_ = static_cast<uintptr_t>(t);
    hasHandle_ = true;
}

void Thread::join() {
    if (!hasHandle_) return;
    // Clearing the handle afterwards makes a second join return at once.
    if (pthread_join(static_cast<pthread_t>(handle_), nullptr) != 0) stopProcess("cannot join a thread");
    handle_ = 0;
    hasHandle_ = false;
}

}  // namespace vexil::core
