#pragma once
// HeadlessWindow: a window without a display. It keeps its client area and
// what has been blitted into it in memory and takes its events from calls
// instead of system messages, handling each the way the Win32 window handles
// the matching message: a click takes the focus and the mouse capture and is
// reported at the last move's position, a release gives the capture back
// (the listener hears the capture loss first), every handled event, every
// move and every timer tick is followed by a repaint of the listener's dirty
// rectangle, the first paint asks the listener for its framebuffer, later
// client size changes are recorded without telling it, and a close leaves
// the object inert.
//
// It is the platform window of the Linux build (which has no native editor
// window), and tests on every platform drive the editor through it.
//
// Threads: one thread drives it, as it would a native window. The listener
// may destroy the window from inside one of its calls; the event call then
// returns without touching the object.

#include <cstdint>

#include "vexil/core/alignedbuffer.h"
#include "vexil/window/window.h"

namespace vexil::window {

class HeadlessWindow final : public IWindow {
public:
    static constexpr uint32_t animationPeriodMs = 15;

    // Where getTimeMs reads the time: the system's monotonic clock, or a
    // clock that starts at 0 and moves only by advanceTime (tests).
    enum class Clock { monotonic, manual };

    // A client area of width x height (negative sizes are taken as 0), whose
    // whole area needs painting, as a newly shown window's does. `listener`
    // (not owned) may be null: the window then ignores every event.
    HeadlessWindow(IWindowListener* listener, int32_t width, int32_t height, Clock clock = Clock::monotonic);
    ~HeadlessWindow() override;

    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    // Paints when anything needs painting; otherwise waits until the next
    // 15 ms tick is due (the manual clock jumps there) and runs it.
    void waitEventAndDispatch() override;
    bool terminated() override { return false; }
    uint32_t getTimeMs() override;
    // This object while open, null once closed.
    void* systemHandle() override;

    // --- events --------------------------------------------------------------
    // x, y: client coordinates (negative or beyond the client while captured).
    void mouseMove(int32_t x, int32_t y, MouseState state = {});
    // True when the listener took the click.
    bool mouseDown(MouseButton button, bool isDoubleClick = false, MouseState state = {});
    bool mouseUp(MouseButton button, MouseState state = {});
    // Not reported: the wheel is not handled.
    void mouseWheel(int32_t deltaX, int32_t deltaY, MouseState state = {});
    // True when the listener took the key; false is where a native window
    // passes the key on to the host.
    bool keyDown(Key key);
    bool keyUp(Key key);
    // The animation tick (the Win32 window's WM_TIMER).
    void timerTick();
    // Another window took the mouse capture.
    void loseCapture();
    // The system asks for a repaint of `area` (say, the window was uncovered);
    // paint() then paints it.
    void invalidate(graphics::Box2i area);
    // Paints the pending update region; nothing when there is none.
    void paint();
    // The host resized the window: the new size is recorded (the listener is
    // not told) and the whole client needs painting.
    void resizeClient(int32_t width, int32_t height);
    // The Win32 window's WM_CLOSE: no window and no listener afterwards.
    void close();
    // Manual clock only: moves the time forward (wrapping at 2^32).
    void advanceTime(uint32_t ms);

    // --- observations ----------------------------------------------------------
    bool isOpen() const { return open_; }
    bool hasCapture() const { return capture_; }
    bool hasFocus() const { return focus_; }
    int32_t clientWidth() const { return clientWidth_; }
    int32_t clientHeight() const { return clientHeight_; }
    graphics::Box2i updateRegion() const { return updateRegion_; }
    // Paints that reached the listener.
    int32_t paintCount() const { return paintCount_; }
    // The client area's pixels as the blits left them (blue, green, red,
    // alpha; all zero where nothing was blitted).
    graphics::ImageView<graphics::RGBA> screen();
    // The view the listener last returned from onResized.
    graphics::ImageView<graphics::RGBA> framebuffer() const { return framebuffer_; }

private:
    struct EventFrame {
        bool destroyed = false;
        EventFrame* outer = nullptr;
    };
    class EventScope;

    // Static on purpose: after a listener call the window may be gone, and even
    // calling a member function on it would touch freed memory. The frame (on
    // the caller's stack) is checked before the window is.
    static bool alive(const EventFrame& frame, const HeadlessWindow* w) {
        return !frame.destroyed && w->listener_ != nullptr;
    }
    void invalidateDirtyArea(EventFrame& frame);
    void addToUpdateRegion(graphics::Box2i area);
    void paintIn(EventFrame& frame);
    void blit(graphics::Box2i r);
    void resizeScreen(int32_t width, int32_t height);

    IWindowListener* listener_ = nullptr;  // not owned; null once closed
    Clock clock_;
    uint32_t manualTimeMs_ = 0;
    uint32_t timeAtCreation_ = 0;
    uint32_t lastTimerTime_ = 0;
    graphics::ImageView<graphics::RGBA> framebuffer_;
    int32_t width_ = 0;  // the size recorded at the last resize seen; 0 x 0 at start
    int32_t height_ = 0;
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t mouseX_ = 0;
    int32_t mouseY_ = 0;
    bool open_ = true;
    bool capture_ = false;
    bool focus_ = false;
    graphics::Box2i updateRegion_;
    int32_t paintCount_ = 0;
    core::AlignedBuffer<graphics::RGBA> screen_;
    EventFrame* innermostFrame_ = nullptr;
};

}  // namespace vexil::window
