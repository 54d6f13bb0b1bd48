// The Carbon window's operations and teardown, against recording fakes put in
// place of the bound Carbon and CoreGraphics functions.

#include "vexil/window/carbonwindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexil/core/nogc.h"

using namespace vexil::window;
namespace carbon = brevallo::carbon;

namespace {

// Every fake release call is logged here in call order as "kind value". SetUp clears it, so each
// test sees only its own windows' teardown.
std::vector<std::string> released;

template <class T>
std::string entry(const char* call, T* ref) {
    // The pointer is printed as an integer, so a ref made by fakeRef reads back as the number
    // given in SetUp; the provider made from 50 logs "provider 50".
    return std::string(call) + " " + std::to_string(reinterpret_cast<uintptr_t>(ref));
}

void fakeProviderRelease(carbon::CGDataProviderRef p) { released.push_back(entry("provider", p)); }
void fakeColorSpaceRelease(carbon::CGColorSpaceRef s) { released.push_back(entry("colorspace", s)); }
// The remove fakes return 0, the success status, after recording.
carbon::OSStatus fakeRemoveTimer(carbon::EventLoopTimerRef t) {
    released.push_back(entry("timer", t));
    return 0;
}
carbon::OSStatus fakeRemoveHandler(carbon::EventHandlerRef h) {
    released.push_back(entry("handler", h));
    return 0;
}

// This pointer is only stored, compared and printed by the fakes, never dereferenced.
template <class T>
T* fakeRef(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

class CarbonWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        released.clear();
        // The window's destructor calls through these bound pointers, so they must point at the
        // fakes before any window is made.
        carbon::CGDataProviderRelease = fakeProviderRelease;
        carbon::CGColorSpaceRelease = fakeColorSpaceRelease;
        carbon::RemoveEventLoopTimer = fakeRemoveTimer;
        carbon::RemoveEventHandler = fakeRemoveHandler;
        // Each part gets a distinct value, so every entry in released shows which resource was
        // freed.
        parts.controlHandle = fakeRef<carbon::OpaqueControlRef>(10);
        parts.eventHandlers[0] = fakeRef<carbon::OpaqueEventHandlerRef>(21);
        parts.eventHandlers[1] = fakeRef<carbon::OpaqueEventHandlerRef>(22);
        parts.timer = fakeRef<carbon::OpaqueEventLoopTimerRef>(30);
        parts.colorSpace = fakeRef<carbon::CGColorSpace>(40);
        parts.dataProvider = fakeRef<carbon::CGDataProvider>(50);
        // A nonzero frequency; AClockOfNoFrequencyReadsZero overrides it with 0.
        parts.ticksPerSecond = 1000000000;
    }
    void TearDown() override {
        // The bound pointers are cleared after each test so the recording fakes are not left in
        // them.
        carbon::CGDataProviderRelease = nullptr;
        carbon::CGColorSpaceRelease = nullptr;
        carbon::RemoveEventLoopTimer = nullptr;
        carbon::RemoveEventHandler = nullptr;
    }
    CarbonWindowParts parts;
};

}  // namespace

TEST_F(CarbonWindowTest, OperationsWhileOpenThroughTheWindowInterface) {
    // The editor knows a window only as an IWindow it destroys with
    // deleteWithFree.
    IWindow* window = vexil::core::createWithMalloc<CarbonWindow>(parts);
    // The system handle the window reports is the control handle.
    EXPECT_EQ(window->systemHandle(), parts.controlHandle);
    EXPECT_FALSE(window->terminated());
    EXPECT_EQ(window->getTimeMs(), 0u) << "this build reads no clock";
    EXPECT_TRUE(released.empty());
    vexil::core::deleteWithFree(window);
    // Five entries: one provider, one color space, one timer and two handlers.
    EXPECT_EQ(released.size(), 5u) << "the teardown ran through the interface";
}

TEST_F(CarbonWindowTest, TeardownReleasesEverythingInOrder) {
    { CarbonWindow window(parts); }
    // The provider goes before the color space, then the timer, then the handlers in array order.
    EXPECT_EQ(released, (std::vector<std::string>{"provider 50", "colorspace 40", "timer 30", "handler 21",
                                                   "handler 22"}));
    // Without a data provider there is nothing to release for it.
    released.clear();
    parts.dataProvider = nullptr;
    { CarbonWindow window(parts); }
    EXPECT_EQ(released, (std::vector<std::string>{"colorspace 40", "timer 30", "handler 21", "handler 22"}));
}

TEST_F(CarbonWindowTest, AClockOfNoFrequencyReadsZero) {
    parts.ticksPerSecond = 0;
    CarbonWindow window(parts);
    EXPECT_EQ(window.getTimeMs(), 0u);
}

TEST(CarbonWindowClock, TicksToMilliseconds) {
    struct Case {
        int64_t ticks;
        int64_t frequency;
        uint64_t ms;
    };
    // {3,3} is one second, 1000 ms; {2,3} is 2000/3 = 666.67, truncated to 666. With INT64_MAX at
    // 1e9 the result is 9223372036.854 s, 9223372036854 ms, which multiplying the ticks by 1000
    // first would overflow. (3<<61)/(1<<62) is 1.5 s. A non-positive frequency or negative ticks
    // give 0.
    const Case cases[] = {
        {0, 1000000000, 0},
        {1500000, 1000000, 1500},
        {999, 1000, 999},
        {3, 3, 1000},
        {2, 3, 666},                                  // the fraction truncates
        {INT64_MAX, 1000000000, 9223372036854ull},   // no overflow on the way
        {int64_t{3} << 61, int64_t{1} << 62, 1500},   // frequency above 2^64 / 1000
        {5, 0, 0},
        {5, -1, 0},
        {-1, 1000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ticksToMilliseconds(c.ticks, c.frequency), c.ms) << c.ticks << " at " << c.frequency;
    }
}

TEST_F(CarbonWindowTest, WaitingForEventsStopsTheProcess) {
    // In the threadsafe style the child process re-runs the test from the start rather than
    // forking in mid-test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CarbonWindow window(parts);
    EXPECT_DEATH(window.waitEventAndDispatch(), "not supported");
}
