#pragma once
// Helpers for tests of blocking code: a test that would hang on a fault fails
// instead, with a message.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vexil::core::testing {

// 32-bit Windows tests run under qemu-emulated wine, 5-20x slower: loops that
// only add confidence run fewer rounds there.
#if defined(_WIN32) && !defined(_WIN64)
inline constexpr int kSlowFactor = 8;
#else
inline constexpr int kSlowFactor = 1;
#endif

// Aborts the test program (with a message naming `what`) when it is still
// alive after `seconds`: a deadlock or a lost wake-up becomes a failure
// rather than a hang.
class Watchdog {
public:
    Watchdog(const char* what, double seconds) : what_(what) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> hold(m_);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            if (!cv_.wait_until(hold, deadline, [this] { return done_; })) {
                std::fprintf(stderr, "watchdog: %s did not finish within %.0f s (deadlock or lost wake-up)\n",
                             what_, seconds);
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* what_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Polls `predicate` every millisecond until it holds or `seconds` pass.
template <class Predicate>
bool eventually(Predicate predicate, double seconds = 10.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace vexil::core::testing
