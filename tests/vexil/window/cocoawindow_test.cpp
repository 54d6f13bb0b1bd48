// The Cocoa window's operations and closing, inside a host and on its own,
// against the fake Objective-C runtime.

#include "vexil/window/cocoawindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "../../brevallo/fake/fakeruntime.h"
#include "vexil/core/nogc.h"

using namespace vexil::window;
using brevallo::cocoa::Id;
using brevallo::cocoa::NSWindow;
using brevallo::fakes::FakeRuntime;

namespace {

// Each Id made here is a distinct integer, so the receivers recorded in fake.sent can be matched
// to parts.
Id ref(uintptr_t value) { return reinterpret_cast<Id>(value); }

class CocoaWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // inHost fills the fields used by a window inside a host (parent view, view, timer); own
        // fills those used by a window of its own (window, application).
        inHost.parentView = ref(0x100);
        inHost.view = ref(0x200);
        inHost.timer = ref(0x300);
        own.window = NSWindow{ref(0x400)};
        own.application = ref(0x500);
        // From here on, messages are answered as void and recorded in fake.sent until a test
        // installs another messenger.
        fake.useMessenger(FakeRuntime::msgVoid);
    }
    FakeRuntime fake;
    CocoaWindowParts inHost;
    CocoaWindowParts own;
};

}  // namespace

TEST_F(CocoaWindowTest, InsideAHostClosingInvalidatesTheTimerAndLetsTheViewGo) {
    {
        // The editor knows a window only as an IWindow it destroys with
        // deleteWithFree.
        IWindow* window = vexil::core::createWithMalloc<CocoaWindow>(inHost);
        EXPECT_FALSE(window->terminated());
        EXPECT_EQ(window->systemHandle(), inHost.view);
        // Constructing the window sends no message.
        EXPECT_TRUE(fake.sent.empty());
        vexil::core::deleteWithFree(window);
    }
    // Closing sends three messages in order: the timer is invalidated, then the view is removed
    // from its superview and released.
    ASSERT_EQ(fake.sent.size(), 3u);
    EXPECT_EQ(fake.sent[0].receiver, inHost.timer);
    EXPECT_EQ(fake.sent[0].selector, fake.sel("invalidate"));
    EXPECT_EQ(fake.sent[1].receiver, inHost.view);
    EXPECT_EQ(fake.sent[1].selector, fake.sel("removeFromSuperview"));
    EXPECT_EQ(fake.sent[2].receiver, inHost.view);
    EXPECT_EQ(fake.sent[2].selector, fake.sel("release"));

    // Without a timer only the view goes.
    fake.sent.clear();
    // With a null timer no invalidate message is sent.
    inHost.timer = nullptr;
    { CocoaWindow window(inHost); }
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[0].selector, fake.sel("removeFromSuperview"));
    EXPECT_EQ(fake.sent[1].selector, fake.sel("release"));
}

TEST_F(CocoaWindowTest, AWindowOfItsOwnDispatchesEventsAndClosesSilently) {
    {
        CocoaWindow window(own);
        // These replies are scripted for the two messages waitEventAndDispatch sends, the event
        // fetch and then its dispatch.
        fake.useScript({FakeRuntime::messenger(FakeRuntime::msgObjectNumber),
                        FakeRuntime::messenger(FakeRuntime::msgVoidObject)});
        window.waitEventAndDispatch();
        ASSERT_EQ(fake.sent.size(), 2u);
        EXPECT_EQ(fake.sent[0].receiver, own.window.ref);
        EXPECT_EQ(fake.sent[0].selector, fake.sel("nextEventMatchingMask:"));
        // The mask has every bit set, so an event of any type is taken.
        EXPECT_EQ(fake.sent[0].number, ~brevallo::cocoa::NSUInteger{0});
        EXPECT_EQ(fake.sent[1].receiver, own.application);
        EXPECT_EQ(fake.sent[1].selector, fake.sel("sendEvent:"));
        // sendEvent: receives the object that nextEventMatchingMask: returned.
        EXPECT_EQ(fake.sent[1].object, fake.replyObject) << "the event just taken";

        fake.sent.clear();
        fake.useMessenger(FakeRuntime::msgObject);
        // For a window of its own the handle is asked from the window as contentView on each call.
        EXPECT_EQ(window.systemHandle(), fake.replyObject);
        ASSERT_EQ(fake.sent.size(), 1u);
        EXPECT_EQ(fake.sent[0].receiver, own.window.ref);
        EXPECT_EQ(fake.sent[0].selector, fake.sel("contentView"));
        // The log is cleared so the check after the block sees only what the destructor sends.
        fake.sent.clear();
    }
    EXPECT_TRUE(fake.sent.empty()) << "closing a window of its own sends nothing";
}

TEST_F(CocoaWindowTest, TimeIsTheDateClassSecondsInMillisecondsWrappingAt32Bits) {
    CocoaWindow window(own);
    IWindow& w = window;
    // Each message is answered with replySeconds as a double.
    fake.useMessenger(FakeRuntime::msgDouble);
    struct Case {
        double seconds;
        uint32_t ms;
    };
    const Case cases[] = {
        {1.5, 1500},
        {7.5e8 + 0.0129, static_cast<uint32_t>(750000000012ull)},  // today's dates pass 2^32 ms
        {-0.002, static_cast<uint32_t>(-2)},                       // before the reference date
    };
    for (const Case& c : cases) {
        fake.sent.clear();
        fake.replySeconds = c.seconds;
        EXPECT_EQ(w.getTimeMs(), c.ms) << c.seconds;
        ASSERT_EQ(fake.sent.size(), 1u);
        EXPECT_EQ(fake.sent[0].receiver, fake.cls("NSDate"));
        EXPECT_EQ(fake.sent[0].selector, fake.sel("timeIntervalSinceReferenceDate"));
    }
    // Consecutive readings across the wrap still differ by the elapsed time.
    fake.replySeconds = 7.5e8;
    const uint32_t before = w.getTimeMs();
    // 4294967.296 s is exactly 2^32 ms, so the 32-bit readings differ by only the extra 15 ms.
    fake.replySeconds = 7.5e8 + 4294967.296 + 0.015;
    EXPECT_EQ(static_cast<uint32_t>(w.getTimeMs() - before), 15u);
}

TEST(CocoaWindowClock, SecondsToMilliseconds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        uint64_t ms;
    };
    // 9.2e15 s is 9.2e18 ms, below INT64_MAX (about 9.223e18); 9.3e15 s is above it and gives 0,
    // as do NaN and both infinities. -1.5 s is -1500 ms, stored as its 64-bit two's complement.
    const Case cases[] = {
        {0.0, 0},
        {1.2349, 1234},                                      // truncated
        {-1.5, static_cast<uint64_t>(int64_t{-1500})},       // before the reference date
        {9.2e15, 9200000000000000000ull},                    // still inside the 64-bit range
        {9.3e15, 0},                                         // beyond it
        {std::nan(""), 0},
        {inf, 0},
        {-inf, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(secondsToMilliseconds(c.seconds), c.ms) << c.seconds;
}

TEST_F(CocoaWindowTest, InsideAHostWaitingForEventsStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CocoaWindow window(inHost);
    // A window inside a host does not pump events itself, so calling this ends the process with
    // that message.
    EXPECT_DEATH(window.waitEventAndDispatch(), "does not run the event loop");
}
