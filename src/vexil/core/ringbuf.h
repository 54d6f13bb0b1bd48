#pragma once
// RingBufferNoGC: a ring of fixed capacity on the C heap whose push overwrites
// the oldest element when full.
//
// TimedFIFO: a decimating sample FIFO from the audio thread to the editor
// (the output scope). The audio thread pushes blocks, the editor reads at its
// own pace and then drops as many samples as the real time since its last
// read accounts for, so the display scrolls at the audio's speed whatever the
// tick rate. Neither side ever waits: each takes the lock only when it is free
// at once, and otherwise skips its turn.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/sync.h"

namespace vexil::core {

// Elements are plain values copied as bytes. No operation checks the count:
// callers pop only from a non-empty ring, and push or pop only when the
// capacity is at least 1. Not copyable (it owns its storage).
template <class T>
class RingBufferNoGC {
    static_assert(std::is_trivially_copyable_v<T>, "ring elements are copied as bytes");

public:
    // Storage for `capacity` elements; their content is undefined.
    explicit RingBufferNoGC(size_t capacity) { reallocBuffer(data_, capacity, 1); }
    ~RingBufferNoGC() { reallocBuffer(data_, 0, 1); }
    RingBufferNoGC(const RingBufferNoGC&) = delete;
    RingBufferNoGC& operator=(const RingBufferNoGC&) = delete;

    // Appends `element`; when the ring is full the oldest element is dropped.
    void pushBack(const T& element) {
        size_t capacity = data_.size();
        if (count_ == capacity) {
            first_ = (first_ + 1) % capacity;
            count_ = capacity - 1;
        }
        data_[(first_ + count_) % capacity] = element;
        ++count_;
    }

    // Removes and returns the oldest element.
    T popFront() {
        T element = data_[first_];
        first_ = (first_ + 1) % data_.size();
        --count_;
        return element;
    }

    // Removes and returns the newest element.
    T popBack() {
        --count_;
        return data_[(first_ + count_) % data_.size()];
    }

    size_t length() const { return count_; }
    size_t capacity() const { return data_.size(); }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == data_.size(); }

private:
    std::span<T> data_;
    size_t first_ = 0;  // index of the oldest element
    size_t count_ = 0;  // elements held, 0 to capacity
};

// Generic over the sample type (the system uses float). Threads: the audio
// thread calls only pushSamples, the editor only readAndDrain; setup and
// destruction happen while the audio thread cannot reach the FIFO.
template <class T>
class TimedFIFO {
    static_assert(std::is_trivially_copyable_v<T>, "samples are copied as bytes");
    static_assert(std::atomic<float>::is_always_lock_free, "the audio thread stores the rate without a lock");

public:
    TimedFIFO() = default;
    ~TimedFIFO() { reallocBuffer(data_, 0, 1); }
    TimedFIFO(const TimedFIFO&) = delete;
    TimedFIFO& operator=(const TimedFIFO&) = delete;

    // Editor thread, once, before the audio thread can push. `size` (the
    // capacity) and `divider` (one sample kept out of `divider`) are powers of
    // two between 1 and 2^30.
    void setup(uint32_t size, uint32_t divider) {
        count_ = 0;
        readIndex_ = 0;
        inputCounter_ = 0;
        indexMask_ = size - 1;
        dividerMask_ = divider - 1;
        invDivider_ = 1.0f / static_cast<float>(divider);
        reallocBuffer(data_, size, 1);
        timeDebt_ = 0.0f;
        fraction_ = 0.0f;
    }

    // Audio thread. Never waits: when the editor holds the lock the block is
    // lost to the display (the sample rate is stored all the same).
    void pushSamples(std::span<const T> samples, float sampleRate) {
        sampleRate_.exchange(sampleRate);
        if (!lock_.tryLock()) return;
        const uint32_t capacity = indexMask_ + 1;
        for (const T& sample : samples) {
            // The counters are unsigned and wrap modulo 2^32 after hours of
            // audio; capacity and divider divide 2^32, so the masks stay valid
            // across the wrap.
            ++inputCounter_;
            if ((inputCounter_ & dividerMask_) != 0) continue;
            data_[(static_cast<uint32_t>(count_) + readIndex_) & indexMask_] = sample;
            if (static_cast<uint32_t>(count_) < capacity) {
                ++count_;
            } else {
                ++readIndex_;  // full: the new sample took the oldest one's slot
            }
        }
        lock_.unlock();
    }

    // Editor thread. Copies up to output.size() of the oldest samples into
    // `output` and returns how many (0 when the audio thread holds the lock or
    // the FIFO is empty). Then drops the samples that `elapsedSeconds` (time
    // since the previous call) accounts for, plus 1 % so that the FIFO drains
    // a little faster than it fills, but keeps at least `keepAtLeast`.
    int32_t readAndDrain(std::span<T> output, double elapsedSeconds, int32_t keepAtLeast) {
        // Time is counted even when the read is skipped.
        timeDebt_ = static_cast<float>(static_cast<double>(timeDebt_) + elapsedSeconds * 1.01);
        if (!lock_.tryLock()) return 0;

        int32_t n = count_;
        if (output.size() < static_cast<size_t>(n)) n = static_cast<int32_t>(output.size());
        if (n == 0) {
            lock_.unlock();
            return 0;
        }
        for (int32_t k = 0; k < n; ++k) {
            output[static_cast<size_t>(k)] = data_[(readIndex_ + static_cast<uint32_t>(k)) & indexMask_];
        }

        float rate = sampleRate_.load();
        float d = rate * timeDebt_ * invDivider_ + fraction_;
        // A NaN (from a host's garbage sample rate) must not reach the integer
        // conversion below: it drops nothing.
        if (d != d) d = 0.0f;
        if (keepAtLeast < 0) keepAtLeast = 0;
        float limit = static_cast<float>(count_ - keepAtLeast);
        if (d > limit) d = limit;
        if (d < 0.0f) d = 0.0f;
        int32_t drop = static_cast<int32_t>(d);
        fraction_ = d - static_cast<float>(drop);
        timeDebt_ = 0.0f;
        count_ -= drop;
        readIndex_ += static_cast<uint32_t>(drop);

        lock_.unlock();
        return n;
    }

    size_t capacity() const { return data_.size(); }

private:
    friend struct TimedFIFOTestAccess;

    std::span<T> data_;
    int32_t count_ = 0;          // samples held, 0 to capacity
    uint32_t readIndex_ = 0;     // oldest sample; grows without bound, masked on access
    uint32_t inputCounter_ = 0;  // input samples seen since setup
    std::atomic<float> sampleRate_{44100.0f};
    uint32_t indexMask_ = 0;
    uint32_t dividerMask_ = 0;
    float invDivider_ = 1.0f;
    UncheckedMutex lock_;  // guards everything but sampleRate_ during a push or a read
    float timeDebt_ = 0.0f;  // editor thread only
    float fraction_ = 0.0f;
};

}  // namespace vexil::core
