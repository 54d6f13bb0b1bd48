#include "vexil/core/ringbuf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "concurrency_helpers.h"

using namespace vexil::core;
using namespace vexil::core::testing;

TEST(RingBufferNoGC, FullRingDropsTheOldest) {
    RingBufferNoGC<int> ring(3);
    for (int v : {1, 2, 3, 4}) ring.pushBack(v);
    EXPECT_EQ(ring.length(), 3u);
    EXPECT_EQ(ring.popFront(), 2);
    EXPECT_EQ(ring.popBack(), 4);
    EXPECT_EQ(ring.popFront(), 3);
    EXPECT_TRUE(ring.empty());
}

// Random pushes and pops at both ends against a reference deque, for
// capacities where the wrap happens at every step and where it is rare.
TEST(RingBufferNoGC, MatchesAReferenceDequeAcrossWraps) {
    for (size_t capacity : {1u, 2u, 5u, 64u}) {
        SCOPED_TRACE(capacity);
        RingBufferNoGC<uint32_t> ring(capacity);
        std::deque<uint32_t> model;
        std::mt19937 rng(static_cast<uint32_t>(capacity));
        for (uint32_t step = 0; step < 5000; ++step) {
            uint32_t op = rng() % 4;
            if (op <= 1 || model.empty()) {
                ring.pushBack(step);
                if (model.size() == capacity) model.pop_front();
                model.push_back(step);
            } else if (op == 2) {
                ASSERT_EQ(ring.popFront(), model.front());
                model.pop_front();
            } else {
                ASSERT_EQ(ring.popBack(), model.back());
                model.pop_back();
            }
            ASSERT_EQ(ring.length(), model.size());
        }
    }
}

// ---------------------------------------------------------------------------

namespace vexil::core {
// Reaches the FIFO's inner state: its lock (to hold it from another thread)
// and its counters (to start them near the 32-bit wrap).
struct TimedFIFOTestAccess {
    template <class T>
    static UncheckedMutex& lock(TimedFIFO<T>& f) { return f.lock_; }
    template <class T>
    static int32_t count(TimedFIFO<T>& f) { return f.count_; }
    template <class T>
    static float fraction(TimedFIFO<T>& f) { return f.fraction_; }
    template <class T>
    static float sampleRate(TimedFIFO<T>& f) { return f.sampleRate_.load(); }
    template <class T>
    static void setCounters(TimedFIFO<T>& f, uint32_t inputCounter, uint32_t readIndex) {
        f.inputCounter_ = inputCounter;
        f.readIndex_ = readIndex;
    }
};
}  // namespace vexil::core

namespace {

using Access = TimedFIFOTestAccess;

// The FIFO as the scope uses it; input sample n (1-based, counted since
// setup) has the value n, so what is kept and what is dropped can be read
// off the values.
class TimedFIFOTest : public ::testing::Test {
protected:
    void SetUp() override { fifo.setup(16384, 4); }

    void pushRange(uint32_t count, float sampleRate = 44100.0f) {
        std::vector<float> block(count);
        for (float& v : block) v = static_cast<float>(++pushed);
        fifo.pushSamples(block, sampleRate);
    }

    // Reads without letting time pass (nothing is dropped).
    std::vector<float> peek(size_t max = 16384) {
        std::vector<float> out(max);
        int32_t n = fifo.readAndDrain(out, 0.0, 0);
        out.resize(static_cast<size_t>(n));
        return out;
    }

    TimedFIFO<float> fifo;
    uint32_t pushed = 0;
};

}  // namespace

TEST_F(TimedFIFOTest, KeepsEveryFourthSampleAcrossBlocks) {
    pushRange(8);
    EXPECT_EQ(peek(), (std::vector<float>{4, 8}));
    pushRange(2);
    pushRange(2);
    EXPECT_EQ(peek(), (std::vector<float>{4, 8, 12}));
}

TEST_F(TimedFIFOTest, PushWhileTheReaderHoldsTheLockStoresOnlyTheRate) {
    pushRange(8);
    std::atomic<int> phase{0};
    std::thread reader([&] {
        Access::lock(fifo).lock();
        phase = 1;
        while (phase != 2) std::this_thread::yield();
        Access::lock(fifo).unlock();
    });
    while (phase != 1) std::this_thread::yield();
    pushRange(8, 48000.0f);
    phase = 2;
    reader.join();
    EXPECT_EQ(peek(), (std::vector<float>{4, 8}));
    EXPECT_EQ(Access::sampleRate(fifo), 48000.0f);
}

TEST_F(TimedFIFOTest, DropsWhatTheElapsedTimeAccountsFor) {
    pushRange(4 * 600);  // 600 kept samples
    std::vector<float> out(336);
    EXPECT_EQ(fifo.readAndDrain(out, 0.015, 336), 336);
    EXPECT_EQ(out.front(), 4.0f);
    // 44100 x 0.015 x 1.01 / 4 = 167.029: 167 dropped, 0.029 carried.
    EXPECT_EQ(Access::count(fifo), 600 - 167);
    EXPECT_NEAR(Access::fraction(fifo), 0.029f, 1e-3f);
    EXPECT_EQ(peek(1).front(), 4.0f * 168);
}

TEST_F(TimedFIFOTest, CarriedFractionsAddUpOverManyReads) {
    pushRange(4 * 16000);
    // 1000 reads of 1 ms each account for 44100 x 1.01 / 4 = 11135.25
    // samples; the per-read fractions are carried, not lost.
    std::vector<float> out(16);
    for (int i = 0; i < 1000; ++i) fifo.readAndDrain(out, 0.001, 16);
    EXPECT_NEAR(16000 - Access::count(fifo), 11135, 2);
}

TEST_F(TimedFIFOTest, KeepsAtLeastWhatIsAsked) {
    pushRange(4 * 100);
    std::vector<float> out(336);
    EXPECT_EQ(fifo.readAndDrain(out, 1.0, 336), 100) << "fewer than keepAtLeast: copies all";
    EXPECT_EQ(Access::count(fifo), 100) << "and drops nothing";
    pushRange(4 * 300);
    EXPECT_EQ(fifo.readAndDrain(out, 1.0, 336), 336);
    EXPECT_EQ(Access::count(fifo), 336);
    EXPECT_EQ(peek(1).front(), 4.0f * 65) << "the newest 336 stay";
}

TEST_F(TimedFIFOTest, EmptyOutputOrEmptyFifoDropsNothingAndKeepsTheTime) {
    std::vector<float> none;
    EXPECT_EQ(fifo.readAndDrain(none, 0.01, 0), 0) << "empty FIFO";
    pushRange(4 * 1000);
    EXPECT_EQ(fifo.readAndDrain(none, 0.01, 0), 0) << "empty output";
    EXPECT_EQ(Access::count(fifo), 1000);
    // The 0.02 s of both skipped reads is dropped at the next real one:
    // 44100 x 0.02 x 1.01 / 4 = 222.7.
    std::vector<float> out(4);
    EXPECT_EQ(fifo.readAndDrain(out, 0.0, 0), 4);
    EXPECT_EQ(Access::count(fifo), 1000 - 222);
}

TEST(TimedFIFO, FullFifoReplacesTheOldest) {
    TimedFIFO<float> fifo;
    fifo.setup(8, 1);
    std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    fifo.pushSamples(in, 44100.0f);
    std::vector<float> out(16);
    ASSERT_EQ(fifo.readAndDrain(out, 0.0, 0), 8);
    out.resize(8);
    EXPECT_EQ(out, (std::vector<float>{3, 4, 5, 6, 7, 8, 9, 10}));
}

// After hours of audio the input counter and the read index pass 2^32. The
// decimation and the order of the samples go on as if nothing happened (and
// the sanitizer build sees no overflow).
TEST(TimedFIFO, CountersWrapAfterHoursOfAudio) {
    TimedFIFO<float> fifo;
    fifo.setup(16, 4);
    TimedFIFOTestAccess::setCounters(fifo, 0xFFFFFFF0u, 0xFFFFFFFAu);
    std::vector<float> in(96);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i + 1);
    // Input samples 1..96 continue the count 0xFFFFFFF1..: every 4th is kept
    // (4, 8, ..., 96) and the 16 newest stay once the FIFO is full.
    fifo.pushSamples(in, 44100.0f);
    std::vector<float> out(16);
    ASSERT_EQ(fifo.readAndDrain(out, 0.0, 0), 16);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[static_cast<size_t>(k)], 4.0f * (9 + k));
    // Drop 10 (the read index crosses 2^32 again if it had not), push more.
    fifo.readAndDrain(out, 10 * 4 / 44100.0 / 1.01 + 1e-7, 0);
    EXPECT_EQ(TimedFIFOTestAccess::count(fifo), 6);
    std::vector<float> more = {97, 98, 99, 100};
    fifo.pushSamples(more, 44100.0f);
    std::vector<float> all(16);
    ASSERT_EQ(fifo.readAndDrain(all, 0.0, 0), 7);
    all.resize(7);
    EXPECT_EQ(all, (std::vector<float>{76, 80, 84, 88, 92, 96, 100}));
}

// A host's nonsense sample rate must not turn into an undefined float to
// integer conversion: NaN drops nothing, infinity drops down to keepAtLeast.
TEST(TimedFIFO, NonFiniteSampleRateDropsSafely) {
    struct Case {
        float rate;
        int32_t countAfter;
    };
    for (Case c : {Case{std::numeric_limits<float>::quiet_NaN(), 100},
                   Case{std::numeric_limits<float>::infinity(), 10}}) {
        SCOPED_TRACE(c.rate);
        TimedFIFO<float> fifo;
        fifo.setup(128, 1);
        std::vector<float> in(100, 0.5f);
        fifo.pushSamples(in, c.rate);
        std::vector<float> out(4);
        EXPECT_EQ(fifo.readAndDrain(out, 0.01, 10), 4);
        EXPECT_EQ(TimedFIFOTestAccess::count(fifo), c.countAfter);
    }
}

// The audio thread pushes while the editor reads and drains. Whatever each
// side skips, a read always sees kept samples oldest first, every 4th input,
// with gaps only of whole blocks that the audio thread dropped while the
// reader held the lock.
TEST(TimedFIFO, PushAndReadConcurrently) {
    Watchdog watchdog("TimedFIFO concurrency", 120);
    TimedFIFO<float> fifo;
    fifo.setup(1024, 4);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> block(64);
        float next = 1;
        while (!stop) {
            for (float& v : block) v = next++;
            fifo.pushSamples(block, 44100.0f);
            if (next > 1 << 22) next = 1;  // stay exact in float
        }
    });
    std::vector<float> out(336);
    int reads = 0, broken = 0;
    while (reads < 2000 / kSlowFactor) {
        int32_t n = fifo.readAndDrain(out, 0.001, 336);
        if (n > 0) ++reads;
        std::this_thread::yield();
        for (int32_t k = 1; k < n; ++k) {
            float d = out[static_cast<size_t>(k)] - out[static_cast<size_t>(k - 1)];
            // Consecutive kept samples, or a gap of whole blocks that were
            // pushed while the reader held the lock.
            bool consecutive = d > 0 && std::fmod(d - 4.0f, 64.0f) == 0.0f;
            // The producer's counter restarts at 1 after 2^22.
            bool wrapped = d < 0 && out[static_cast<size_t>(k - 1)] > float((1 << 22) - 4096) &&
                           out[static_cast<size_t>(k)] < 4096.0f;
            if (!consecutive && !wrapped && out[static_cast<size_t>(k)] > 4) ++broken;
        }
    }
    stop = true;
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
}
