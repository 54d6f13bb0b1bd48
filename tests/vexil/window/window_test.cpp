// The window interfaces, createWindow, and the headless window that stands
// for the native window on Linux and in the editor's tests everywhere.

#include "vexil/window/window.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "recordinglistener.h"
#include "vexil/core/nogc.h"
#include "vexil/window/headlesswindow.h"

namespace vexil::graphics {
// GoogleTest finds this PrintTo overload by argument-dependent lookup in the graphics namespace,
// so a failing box comparison prints the min corner and then the max corner instead of raw bytes.
template <class T>
void PrintTo(const Box<T>& b, std::ostream* os) {
    *os << "(" << b.min.x << ", " << b.min.y << ", " << b.max.x << ", " << b.max.y << ")";
}
}  // namespace vexil::graphics

using namespace vexil;
using namespace vexil::window;
using graphics::Box2i;
using graphics::ImageView;
using graphics::RGBA;
using windowtest::RecordingListener;
using Events = std::vector<std::string>;

namespace {

// Backend values 0 and 1 must each yield a live window with a system handle; 2, -1 and 99 must
// yield null, so a value outside the enum never reaches a factory.
TEST(CreateWindow, BackendSelectsTheWindowKind) {
    RecordingListener listener;
    listener.takeClicks = false;
    for (int32_t backend : {0, 1}) {
        IWindow* w =
            createWindow(nullptr, nullptr, &listener, static_cast<client::WindowBackend>(backend), 40, 30);
        ASSERT_NE(w, nullptr) << backend;
        EXPECT_NE(w->systemHandle(), nullptr);
        EXPECT_FALSE(w->terminated());
        core::deleteWithFree(w);
    }
    for (int32_t backend : {2, -1, 99}) {
        EXPECT_EQ(
            createWindow(nullptr, nullptr, &listener, static_cast<client::WindowBackend>(backend), 40, 30),
            nullptr)
            << backend;
    }
}

// The window most recently built by makeHeadless, so a test can check that createWindow returned
// exactly that object.
HeadlessWindow* gLastMade = nullptr;
// A replacement factory that ignores its first argument and builds a manual-clock HeadlessWindow
// with createWithMalloc; whoever receives it releases it with deleteWithFree.
IWindow* makeHeadless(void*, IWindowListener* listener, int32_t w, int32_t h) {
    gLastMade = core::createWithMalloc<HeadlessWindow>(listener, w, h, HeadlessWindow::Clock::manual);
    return gLastMade;
}

TEST(CreateWindow, FactoryCanBeReplacedAndRestored) {
    RecordingListener listener;
    WindowFactory previous = setWindowFactory(makeHeadless);
    EXPECT_EQ(previous, nullptr);
    IWindow* w = createWindow(nullptr, nullptr, &listener, client::WindowBackend::platformDefault, 10, 10);
    EXPECT_EQ(w, gLastMade);
    // A headless window's system handle is the window object itself.
    EXPECT_EQ(w->systemHandle(), static_cast<void*>(gLastMade));
    // The backend still decides first.
    EXPECT_EQ(createWindow(nullptr, nullptr, &listener, static_cast<client::WindowBackend>(2), 10, 10),
              nullptr);
    core::deleteWithFree(w);
    // Putting null back returns makeHeadless, which checks the swap and restores the global state.
    EXPECT_EQ(setWindowFactory(nullptr), makeHeadless);
}

// A headless window of 100 x 50 on the manual clock with a recording listener.
class Headless : public ::testing::Test {
protected:
    // Declared before the window, so it is built first and destroyed last; the window may still
    // report to it while being destroyed, as the captured-drag test shows.
    RecordingListener listener;
    core::HeapPtr<HeadlessWindow> window =
        core::makeHeap<HeadlessWindow>(&listener, 100, 50, HeadlessWindow::Clock::manual);
};

// MouseState{false, true} sets the second flag, which the log renders as "-R------"; with no
// earlier move, the click lands at the origin.
TEST_F(Headless, ClickBeforeAnyMoveIsAtOriginAndTakesFocusAndCapture) {
    EXPECT_FALSE(window->hasFocus());
    window->mouseDown(MouseButton::right, false, MouseState{false, true});
    EXPECT_TRUE(window->hasFocus());
    EXPECT_TRUE(window->hasCapture());
    EXPECT_EQ(listener.events(), (Events{"click(0,0,right,single,-R------)"}));
}

// Deltas are taken from the previous move, starting at the origin: (10,20) from (0,0), then
// 7-10=-3 and 25-20=5, then -3-7=-10 and 0. The click has no state argument, so its flags are all
// clear.
TEST_F(Headless, MovesCarryDeltasAndClicksUseTheLastMovePosition) {
    MouseState held;
    held.leftButtonDown = true;
    held.ctrlPressed = true;
    window->mouseMove(10, 20);
    window->mouseMove(7, 25, held);
    window->mouseMove(-3, 25, held);  // captured and left of the window
    window->mouseDown(MouseButton::middle);
    EXPECT_EQ(listener.events(),
              (Events{"move(10,20,10,20,--------)", "move(7,25,-3,5,L----c--)", "move(-3,25,-10,0,L----c--)",
                      "click(-3,25,middle,single,--------)"}));
}

// Each mouseUp first reports captureCancelled and then the release, so capture is gone before the
// second press. That press passes true and is reported as a double click.
TEST_F(Headless, DoubleClickSequenceAndCaptureLossBeforeRelease) {
    window->mouseMove(5, 6);
    window->mouseDown(MouseButton::left);
    window->mouseUp(MouseButton::left);
    EXPECT_FALSE(window->hasCapture());
    window->mouseDown(MouseButton::left, true);
    window->mouseUp(MouseButton::left);
    EXPECT_EQ(listener.events(),
              (Events{"move(5,6,5,6,--------)", "click(5,6,left,single,--------)", "captureCancelled",
                      "release(5,6,left,--------)", "click(5,6,left,double,--------)", "captureCancelled",
                      "release(5,6,left,--------)"}));
}

TEST_F(Headless, RepaintFollowsMovesTicksAndHandledEventsOnly) {
    // Whether a repaint is asked for: the gathering runs after every move and
    // tick, and after clicks, releases and keys only when they were handled.
    struct Case {
        // Label printed when this case fails.
        const char* name;
        // Value given to all three take flags, deciding whether the event is handled.
        bool taken;
        std::function<void(HeadlessWindow&)> event;
        // Whether the event must end with "recompute" followed by "dirty".
        bool gathers;
    };
    const std::vector<Case> cases = {
        {"move", false, [](HeadlessWindow& w) { w.mouseMove(1, 1); }, true},
        {"tick", false, [](HeadlessWindow& w) { w.timerTick(); }, true},
        {"click taken", true, [](HeadlessWindow& w) { w.mouseDown(MouseButton::left); }, true},
        {"click refused", false, [](HeadlessWindow& w) { w.mouseDown(MouseButton::left); }, false},
        {"release taken", true, [](HeadlessWindow& w) { w.mouseUp(MouseButton::left); }, true},
        {"release refused", false, [](HeadlessWindow& w) { w.mouseUp(MouseButton::left); }, false},
        {"key taken", true, [](HeadlessWindow& w) { w.keyDown(Key::space); }, true},
        {"key refused", false, [](HeadlessWindow& w) { w.keyUp(Key::unsupported); }, false},
        {"wheel", true, [](HeadlessWindow& w) { w.mouseWheel(0, 120); }, false},
    };
    for (const Case& c : cases) {
        listener.log.clear();
        // One flag drives clicks, releases and keys, so each case is either fully handled or fully
        // refused.
        listener.takeClicks = listener.takeReleases = listener.takeKeys = c.taken;
        c.event(*window);
        const bool gathered = !listener.log.empty() && listener.log.back() == "dirty";
        EXPECT_EQ(gathered, c.gathers) << c.name;
        if (c.gathers) {
            ASSERT_GE(listener.log.size(), 2u);
            EXPECT_EQ(listener.log[listener.log.size() - 2], "recompute") << c.name;
        }
    }
    // No case sets pendingDirty, so none of these gatherings leads to a paint.
    EXPECT_EQ(window->paintCount(), 0);  // nothing was ever dirty
}

// keyDown returns the listener's answer; a refused key is still logged and makes keyUp return
// false.
TEST_F(Headless, KeysAreOfferedAndRefusalsReported) {
    EXPECT_TRUE(window->keyDown(Key::digit7));
    listener.takeKeys = false;
    EXPECT_FALSE(window->keyUp(Key::escape));
    EXPECT_EQ(listener.events(), (Events{"keydown(12)", "keyup(16)"}));
}

// The checked values fit two entries per tick: the interval since the previous tick, then the
// clock in ms modulo 2^32, in seconds. The wrap leaves the interval at 31 ms because the unsigned
// subtraction wraps as well.
TEST_F(Headless, TicksMeasureTimeAcrossTheWrapOfTheCounter) {
    window->advanceTime(15);
    window->timerTick();
    // 0xFFFFFFFF - 20 = 4294967275 ms, which is entry [2] as 4294967.275 s.
    window->advanceTime(0xFFFFFFFFu - 20);  // the count is now just below 2^32
    window->timerTick();
    window->advanceTime(31);  // and wraps
    window->timerTick();
    ASSERT_EQ(listener.animateTimes.size(), 6u);
    EXPECT_DOUBLE_EQ(listener.animateTimes[0], 0.015);
    EXPECT_DOUBLE_EQ(listener.animateTimes[1], 0.015);
    EXPECT_DOUBLE_EQ(listener.animateTimes[2], 4294967.275);
    EXPECT_DOUBLE_EQ(listener.animateTimes[4], 0.031);
    EXPECT_DOUBLE_EQ(listener.animateTimes[5], 0.025);  // 15 + 2^32 - 21 + 31 ms, modulo 2^32
}

// The first call only paints, reporting the size before the draw. Each later call advances the
// manual clock by 15 ms and ticks, so two calls give 30 ms.
TEST_F(Headless, WaitEventPaintsFirstThenTicksEvery15ms) {
    window->waitEventAndDispatch();  // the newly shown window's first paint
    EXPECT_EQ(listener.events(), (Events{"resized(100,50)", "draw(0)"}));
    listener.log.clear();
    window->waitEventAndDispatch();
    window->waitEventAndDispatch();
    EXPECT_EQ(listener.events(), (Events{"animate", "animate"}));
    EXPECT_EQ(window->getTimeMs(), 30u);
    EXPECT_DOUBLE_EQ(listener.animateTimes[3], 0.030);
}

TEST_F(Headless, PaintsOnlyWhatIsInvalidAndResizesTheFramebufferOnce) {
    // Writes x into red and y into green, so a pixel's position can be read back from the screen.
    listener.painter = [](ImageView<RGBA> fb) {
        for (int32_t y = 0; y < fb.height; ++y) {
            for (int32_t x = 0; x < fb.width; ++x) fb.setPixel(RGBA{uint8_t(x), uint8_t(y), 7, 255}, x, y);
        }
    };
    window->paint();  // creation left the whole client invalid
    EXPECT_EQ(window->paintCount(), 1);
    // Row 49, column 99 holding red 99 shows that the whole 100 x 50 client was painted.
    EXPECT_EQ(window->screen().scanline(49)[99].r, 99);
    window->paint();  // nothing invalid: no paint
    EXPECT_EQ(window->paintCount(), 1);

    // The host grows the window: recorded, not reported; the framebuffer
    // keeps its size and only its pixels reach the screen.
    window->resizeClient(120, 60);
    // Enlarging the client makes it invalid again, so this paint counts. The framebuffer stays 100
    // wide, and pixels outside it keep alpha 0.
    window->paint();
    EXPECT_EQ(window->paintCount(), 2);
    EXPECT_EQ(listener.framebuffer.width, 100);
    EXPECT_EQ(window->screen().scanline(10)[99].r, 99);
    EXPECT_EQ(window->screen().scanline(10)[100].a, 0);
    EXPECT_EQ(window->screen().scanline(55)[10].a, 0);
    int resizes = 0;
    // rfind(prefix, 0) == 0 is a starts-with test; exactly one resize must be reported across both
    // paints.
    for (const std::string& s : listener.log) resizes += s.rfind("resized", 0) == 0;
    EXPECT_EQ(resizes, 1);
}

TEST_F(Headless, HandledEventRepaintsTheDirtyRectangleAtOnce) {
    window->paint();
    listener.painter = [](ImageView<RGBA> fb) {
        for (int32_t y = 0; y < fb.height; ++y) {
            for (int32_t x = 0; x < fb.width; ++x) fb.setPixel(RGBA{1, 2, 3, 255}, x, y);
        }
    };
    listener.pendingDirty = Box2i(10, 5, 20, 8);
    window->keyDown(Key::enter);
    // Handling the key repaints at once, with no explicit paint() call, and leaves no update
    // region behind.
    EXPECT_EQ(window->paintCount(), 2);
    EXPECT_TRUE(window->updateRegion().empty());
    const ImageView<RGBA> screen = window->screen();
    EXPECT_EQ(screen.scanline(5)[10].b, 3);
    EXPECT_EQ(screen.scanline(7)[19].b, 3);
    EXPECT_EQ(screen.scanline(8)[19].b, 0);  // outside the rectangle: still the first paint's
    EXPECT_EQ(screen.scanline(5)[20].b, 0);
}

TEST(HeadlessWindowFaults, ZeroSizeWindowNeverPaints) {
    RecordingListener listener;
    listener.pendingDirty = Box2i(0, 0, 10, 10);
    // A height of -4 gives an empty screen of 0 x 0, so even with a dirty rectangle pending,
    // nothing is ever painted.
    HeadlessWindow window(&listener, 0, -4, HeadlessWindow::Clock::manual);
    window.timerTick();
    window.paint();
    EXPECT_EQ(window.paintCount(), 0);
    EXPECT_EQ(window.screen().width, 0);
    EXPECT_EQ(window.screen().height, 0);
}

TEST(HeadlessWindowFaults, WithoutListenerEveryEventIsIgnored) {
    // With a null listener, every event is dropped, and mouseDown reports the click as not taken.
    HeadlessWindow window(nullptr, 10, 10, HeadlessWindow::Clock::manual);
    window.mouseMove(1, 1);
    EXPECT_FALSE(window.mouseDown(MouseButton::left));
    window.timerTick();
    window.paint();
    EXPECT_EQ(window.paintCount(), 0);
}

// close ends the capture with one captureCancelled and clears the system handle; afterwards no
// call reaches the listener.
TEST_F(Headless, CloseLeavesTheWindowInertAndEndsTheCapture) {
    window->mouseDown(MouseButton::left);
    listener.log.clear();
    window->close();
    EXPECT_EQ(listener.events(), (Events{"captureCancelled"}));
    EXPECT_EQ(window->systemHandle(), nullptr);
    listener.log.clear();
    window->mouseMove(3, 3);
    window->mouseUp(MouseButton::left);
    window->keyDown(Key::space);
    window->timerTick();
    window->invalidate(Box2i(0, 0, 10, 10));
    window->paint();
    window->waitEventAndDispatch();
    EXPECT_TRUE(listener.log.empty());
}

TEST(HeadlessWindowFaults, DestroyedFromInsideItsOwnListenerCalls) {
    // The owner may destroy the window while it reports an event (a host
    // closing the editor as a click reaches it). Under ASan a touch of the
    // freed object after the call fails the test.
    const std::vector<std::string> triggers = {"click(0,0,left,single,--------)",
                                               "captureCancelled",
                                               "recompute",
                                               "draw(0)",
                                               "resized(30,20)",
                                               "animate"};
    for (const std::string& trigger : triggers) {
        RecordingListener listener;
        listener.pendingDirty = Box2i(0, 0, 5, 5);
        HeadlessWindow* window =
            core::createWithMalloc<HeadlessWindow>(&listener, 30, 20, HeadlessWindow::Clock::manual);
        // Deletes the window when the logged call equals the trigger. It clears the pointer before
        // deleting, so the caller's checks see null and the deletion happens only once.
        listener.hook = [&](const std::string& call) {
            if (call == trigger && window) {
                HeadlessWindow* w = window;
                window = nullptr;
                core::deleteWithFree(w);
            }
        };
        // Chooses an action whose reporting includes the trigger: paint for draw and resized, a
        // tick for animate, a move for recompute, and a click for the rest.
        if (trigger == "draw(0)" || trigger == "resized(30,20)") {
            window->paint();
        } else if (trigger == "animate") {
            window->timerTick();
        } else if (trigger == "recompute") {
            window->mouseMove(0, 0);
        } else {
            window->mouseDown(MouseButton::left);
            // The release runs only if the press left the window alive; captureCancelled is
            // reported during mouseUp.
            if (window) window->mouseUp(MouseButton::left);
        }
        // Fails if the trigger never fired.
        EXPECT_EQ(window, nullptr) << trigger;
        // Frees the window if the trigger never fired, so a failing case does not leak it.
        if (window) core::deleteWithFree(window);
    }
}

// Destroying a window that holds the capture reports captureCancelled from its destructor.
TEST(HeadlessWindowFaults, DestroyingWhileCapturedEndsTheDrag) {
    RecordingListener listener;
    auto* window = core::createWithMalloc<HeadlessWindow>(&listener, 30, 20, HeadlessWindow::Clock::manual);
    window->mouseDown(MouseButton::left);
    listener.log.clear();
    core::deleteWithFree(window);
    EXPECT_EQ(listener.events(), (Events{"captureCancelled"}));
}

}  // namespace
