// A host thread sets parameters (as a host does from its audio thread) while
// another thread adds and removes listeners and destroys them right after
// removal, as an editor does while it is built and torn down. Run under the
// address and thread sanitizers, any walk over a freed list or a call into a
// destroyed listener shows.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fakes.h"

using namespace vexil::client;
using namespace vexil::client::testing;
using vexil::core::createWithMalloc;
using vexil::core::deleteWithFree;

namespace {

#if defined(_WIN32) && !defined(_WIN64)
// kHostSets is the number of host set calls in the first test, spread round-robin over its three
// parameters. kListenerCycles is the least number of add/remove cycles there, and the number of
// edits on each side in the second test.
constexpr int kHostSets = 4000;   // 32-bit Windows tests run under emulation
constexpr int kListenerCycles = 400;
#else
constexpr int kHostSets = 40000;
constexpr int kListenerCycles = 4000;
#endif

// A listener that lives for only a few cycles. It counts every callback, and it counts in the
// shared counter each callback that arrives after the test has flagged it as removed.
class TransientListener : public IParameterListener {
public:
    explicit TransientListener(std::atomic<int>& callsAfterRemoval) : callsAfterRemoval_(callsAfterRemoval) {}
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0};

    void parameterValueChanged(Parameter*) override { touch(); }
    void parameterGestureBegan(Parameter*) override { touch(); }
    void parameterGestureEnded(Parameter*) override { touch(); }

private:
    void touch() {
        // The flag is set only after removeListener has returned for every parameter, so any count
        // here is a notification that reached a listener already taken off the lists.
        if (removed.load()) ++callsAfterRemoval_;
        ++calls;
    }
    std::atomic<int>& callsAfterRemoval_;
};

// Stays registered on every parameter for the whole run. It counts value changes only and ignores
// gestures.
class StableListener : public IParameterListener {
public:
    std::atomic<int> changes{0};
    void parameterValueChanged(Parameter*) override { ++changes; }
    void parameterGestureBegan(Parameter*) override {}
    void parameterGestureEnded(Parameter*) override {}
};

TEST(ParameterConcurrency, HostSetsWhileListenersComeAndGo) {
    Recipe r;
    r.parameters = [] {
        return std::vector<Parameter*>{
            createWithMalloc<GainParameter>(0, "Gain", 6.0, 0.0),
            createWithMalloc<BoolParameter>(1, "On", false),
            createWithMalloc<IntegerParameter>(2, "Steps", "", 0, 9, 0),
        };
    };
    auto client = createClient<TestClient>(r);
    auto params = client->parameters();

    StableListener stable;
    for (Parameter* p : params) p->addListener(&stable);

    // The shared late-call counter, checked at the end. hostDone stretches the listener loop until
    // the host is finished. started holds that loop back until the host thread runs, so the two
    // overlap.
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<bool> hostDone{false};
    std::atomic<bool> started{false};

    std::thread host([&] {
        started = true;
        for (int i = 0; i < kHostSets; ++i) {
            // Picks parameters 0, 1, 2 in turn and sweeps the normalized value 0.00..1.00 in 0.01
            // steps. For example, i = 150 sets parameter 0 to 49 / 100 = 0.49.
            Parameter* p = params[static_cast<size_t>(i) % params.size()];
            p->setNormalizedFromHost((i % 101) / 100.0);
            (void)p->normalizedForHost();
            (void)client->floatParameterValue(0);
        }
        hostDone = true;
    });

    while (!started) std::this_thread::yield();
    std::vector<TransientListener*> live;
    // Runs at least kListenerCycles times and goes on until the host is done, so the churn covers
    // every host set. It does not stop as soon as both conditions could be met.
    for (int cycle = 0; cycle < kListenerCycles || !hostDone; ++cycle) {
        Parameter* p = params[static_cast<size_t>(cycle) % params.size()];
        auto* l = createWithMalloc<TransientListener>(callsAfterRemoval);
        p->addListener(l);
        live.push_back(l);
        // After a push there are four live listeners. The oldest goes, so three stay registered
        // between cycles.
        if (live.size() > 3) {
            // Remove and destroy at once, as a widget does in its destructor.
            TransientListener* old = live.front();
            live.erase(live.begin());
            // Removed from every parameter, not only the one it was added to. Removing a listener
            // a parameter does not hold leaves that parameter's list as it was.
            for (Parameter* q : params) q->removeListener(old);
            // Flagged before the memory is freed, so the listener's own callbacks can still check
            // the flag up to the free.
            old->removed = true;
            deleteWithFree(old);
        }
        // A bound on the loop in case hostDone is never seen.
        if (cycle > 100 * kListenerCycles) break;  // the host thread must have finished by now
    }
    host.join();
    // Whatever the listener loop left registered (three listeners) is detached and freed only
    // after the host thread has been joined.
    for (TransientListener* l : live) {
        for (Parameter* q : params) q->removeListener(l);
        deleteWithFree(l);
    }
    for (Parameter* p : params) p->removeListener(&stable);

    EXPECT_TRUE(hostDone);
    EXPECT_EQ(callsAfterRemoval, 0) << "a removed listener was still being called";
    // The counts must match exactly: every host set notifies once, even when the stored value does
    // not change. For example, the bool parameter is set to "off" again by small values such as
    // 0.01.
    EXPECT_EQ(stable.changes, kHostSets) << "every notification reached the listener present throughout";
}

TEST(ParameterConcurrency, EditorEditsWhileTheHostSetsTheSameParameter) {
    EventLog log;
    Recipe r;
    r.parameters = [] {
        return std::vector<Parameter*>{createWithMalloc<LinearFloatParameter>(0, "Mix", "%", 0.0f, 100.0f, 0.0f)};
    };
    auto client = createClient<TestClient>(r);
    auto* mix = static_cast<LinearFloatParameter*>(client->parameterAt(0));
    StableListener stable;
    mix->addListener(&stable);

    // Both threads make kEdits edits of the same parameter, so the listener sees the host's and
    // the editor's notifications mixed.
    constexpr int kEdits = kListenerCycles;
    std::thread host([&] {
        for (int i = 0; i < kEdits; ++i) {
            mix->setNormalizedFromHost((i % 11) / 10.0);
            float v = client->floatParameterValue(0);
            // Reads the value while the editor thread writes it. It must stay within the 0..100
            // plain range.
            EXPECT_TRUE(v >= 0.0f && v <= 100.0f);
        }
    });
    // Only the set between the gestures counts toward the 2 × kEdits expected below, because
    // StableListener ignores the begin and end calls.
    for (int i = 0; i < kEdits; ++i) {
        mix->beginGesture();
        mix->setNormalizedFromEditor((i % 7) / 6.0);
        mix->endGesture();
    }
    host.join();
    mix->removeListener(&stable);
    EXPECT_EQ(stable.changes, 2 * kEdits);
}

}  // namespace
