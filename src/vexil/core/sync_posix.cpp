#include <pthread.h>

#include "vexil/core/fatal.h"
#include "vexil/core/sync.h"

namespace vexil::core {

namespace {
pthread_mutex_t* mutexOf(UncheckedMutex& m) { return static_cast<pthread_mutex_t*>(m.native()); }
}  // namespace

static_assert(sizeof(pthread_mutex_t) <= 64, "UncheckedMutex storage too small");

UncheckedMutex::UncheckedMutex() {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0 ||
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0 ||
        pthread_mutex_init(mutexOf(*this), &attr) != 0) {
        stopProcess("cannot create a mutex");
    }
    pthread_mutexattr_destroy(&attr);
    initialized_ = true;
}

UncheckedMutex::~UncheckedMutex() {
    if (initialized_) {
        pthread_mutex_destroy(mutexOf(*this));
        initialized_ = false;
    }
}

void UncheckedMutex::lock() {
    if (pthread_mutex_lock(mutexOf(*this)) != 0) stopProcess("cannot lock a mutex");
}

void UncheckedMutex::unlock() { pthread_mutex_unlock(mutexOf(*this)); }

bool UncheckedMutex::tryLock() { return pthread_mutex_trylock(mutexOf(*this)) == 0; }

}  // namespace vexil::core
