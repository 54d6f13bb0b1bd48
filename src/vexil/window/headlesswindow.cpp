/*
 * Runs a window with no system behind it. It draws into an in-memory screen buffer and takes its
 * input from direct calls such as mouseDown and keyDown. Each call opens an EventScope that pushes
 * an EventFrame onto a stack held by the window. The listener may destroy or close the window
 * inside its callback, so after each listener call the frame is checked before any member is
 * touched. Invalidations merge into one update region clipped to the client area. Painting asks
 * the listener to draw, then copies that region from the listener's framebuffer into the screen.
 * Time comes from steady_clock or from a manual counter.
 */
#include "vexil/window/headlesswindow.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "vexil/gui/compositor.h"

namespace vexil::window {

using graphics::Box2i;

namespace {
uint32_t monotonicMs() {
    // Truncated to 32 bits, this wraps every 2^32 ms; the callers only take unsigned differences,
    // which survive the wrap.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}
}  // namespace

// Marks one event call on the stack; see Win32Window::MessageFrame. The
// frame's address is taken back by the destructor, or the window is gone by
// then (which GCC cannot see, hence the pragma).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
class HeadlessWindow::EventScope {
public:
    explicit EventScope(HeadlessWindow& w) : window_(w) {
        // The frame links to the previous innermost frame, so nested event calls unwind in order.
        frame.outer = w.innermostFrame_;
        w.innermostFrame_ = &frame;
    }
    ~EventScope() {
        // When the window was destroyed during the call, window_ no longer refers to a live
        // window, so it must not be written.
        if (!frame.destroyed) window_.innermostFrame_ = frame.outer;
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

    EventFrame frame;

private:
    HeadlessWindow& window_;
};
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

HeadlessWindow::HeadlessWindow(IWindowListener* listener, int32_t width, int32_t height, Clock clock)
    : listener_(listener), clock_(clock) {
    // The screen is sized first so that the full-client region below is clipped to the real size;
    // the first waitEventAndDispatch then paints.
    resizeScreen(width, height);
    addToUpdateRegion(Box2i(0, 0, clientWidth_, clientHeight_));
    // Both times are taken from one reading, so the first tick's dt and time measure from
    // creation.
    timeAtCreation_ = lastTimerTime_ = getTimeMs();
}

HeadlessWindow::~HeadlessWindow() {
    // Marks every event call still on the stack, so each one returns without touching the window.
    for (EventFrame* f = innermostFrame_; f; f = f->outer) f->destroyed = true;
    // As a native window that is destroyed, give up the capture and tell the
    // listener (its drag ends).
    if (open_ && capture_ && listener_) {
        capture_ = false;
        listener_->onMouseCaptureCancelled();
    }
}

uint32_t HeadlessWindow::getTimeMs() {
    return clock_ == Clock::manual ? manualTimeMs_ : monotonicMs();
}

void HeadlessWindow::advanceTime(uint32_t ms) {
    if (clock_ == Clock::manual) manualTimeMs_ += ms;
}

void* HeadlessWindow::systemHandle() {
    return open_ ? this : nullptr;
}

void HeadlessWindow::waitEventAndDispatch() {
    if (!open_) return;
    // Each call does one thing: it paints the pending region, or else it runs one timer tick.
    if (!updateRegion_.empty()) {
        paint();
        return;
    }
    const uint32_t due = lastTimerTime_ + animationPeriodMs;
    const uint32_t now = getTimeMs();
    // The signed cast keeps this right across the wrap: with due 5 and now 4294967290, early is
    // 11; with now 1005 and due 1000, early is -5 and the tick runs at once.
    const int32_t early = static_cast<int32_t>(due - now);  // > 0: the tick lies ahead
    if (early > 0) {
        if (clock_ == Clock::manual) {
            // A manual clock jumps straight to the due time instead of sleeping.
            manualTimeMs_ += static_cast<uint32_t>(early);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(early));
        }
    }
    timerTick();
}

void HeadlessWindow::mouseMove(int32_t x, int32_t y, MouseState state) {
    if (!listener_) return;
    EventScope scope(*this);
    // The delta is taken from the last stored position, which is updated only if the window
    // survives.
    listener_->onMouseMove(x, y, x - mouseX_, y - mouseY_, state);
    if (scope.frame.destroyed) return;
    mouseX_ = x;
    mouseY_ = y;
    if (alive(scope.frame, this)) invalidateDirtyArea(scope.frame);
}

bool HeadlessWindow::mouseDown(MouseButton button, bool isDoubleClick, MouseState state) {
    if (!listener_) return false;
    EventScope scope(*this);
    // Focus and capture are taken before the listener hears the click, so a later mouseUp or close
    // cancels the capture.
    focus_ = true;
    capture_ = true;
    const bool handled = listener_->onMouseClick(mouseX_, mouseY_, button, isDoubleClick, state);
    if (handled && alive(scope.frame, this)) invalidateDirtyArea(scope.frame);
    return handled;
}

bool HeadlessWindow::mouseUp(MouseButton button, MouseState state) {
    if (!listener_) return false;
    EventScope scope(*this);
    // The listener hears onMouseCaptureCancelled before onMouseRelease.
    if (capture_) {
        capture_ = false;
        listener_->onMouseCaptureCancelled();
        if (!alive(scope.frame, this)) return false;
    }
    const bool handled = listener_->onMouseRelease(mouseX_, mouseY_, button, state);
    if (handled && alive(scope.frame, this)) invalidateDirtyArea(scope.frame);
    return handled;
}

// Wheel events are dropped.
void HeadlessWindow::mouseWheel(int32_t, int32_t, MouseState) {}

bool HeadlessWindow::keyDown(Key key) {
    if (!listener_) return false;
    EventScope scope(*this);
    const bool handled = listener_->onKeyDown(key);
    if (handled && alive(scope.frame, this)) invalidateDirtyArea(scope.frame);
    return handled;
}

bool HeadlessWindow::keyUp(Key key) {
    if (!listener_) return false;
    EventScope scope(*this);
    const bool handled = listener_->onKeyUp(key);
    if (handled && alive(scope.frame, this)) invalidateDirtyArea(scope.frame);
    return handled;
}

void HeadlessWindow::timerTick() {
    if (!listener_) return;
    EventScope scope(*this);
    const uint32_t now = getTimeMs();
    // Unsigned differences stay right when the count wraps.
    const double dt = static_cast<double>(now - lastTimerTime_) * 0.001;
    const double time = static_cast<double>(now - timeAtCreation_) * 0.001;
    lastTimerTime_ = now;
    listener_->onAnimate(dt, time);
    if (alive(scope.frame, this)) invalidateDirtyArea(scope.frame);
}

void HeadlessWindow::loseCapture() {
    if (!listener_ || !capture_) return;
    EventScope scope(*this);
    capture_ = false;
    listener_->onMouseCaptureCancelled();
}

void HeadlessWindow::invalidate(Box2i area) {
    if (open_) addToUpdateRegion(area);
}

void HeadlessWindow::paint() {
    if (!listener_) return;
    EventScope scope(*this);
    paintIn(scope.frame);
}

void HeadlessWindow::resizeClient(int32_t width, int32_t height) {
    if (!open_) return;
    resizeScreen(width, height);
    // Like WM_SIZE: the recorded size follows the client, the listener is
    // not told, and its framebuffer keeps its size.
    if (listener_) {
        // Because width_ now equals the client size, paintIn calls no onResized, and blit clips to
        // the smaller of the framebuffer and the client.
        width_ = clientWidth_;
        height_ = clientHeight_;
    }
    // The old region is dropped before the whole new client is marked, so no stale box outlives
    // the resize.
    updateRegion_ = Box2i();
    addToUpdateRegion(Box2i(0, 0, clientWidth_, clientHeight_));
}

void HeadlessWindow::close() {
    if (!open_) return;
    open_ = false;
    if (capture_ && listener_) {
        // A window that goes gives up the capture, and its owner hears of it.
        EventScope scope(*this);
        capture_ = false;
        listener_->onMouseCaptureCancelled();
        if (scope.frame.destroyed) return;
    }
    capture_ = false;
    focus_ = false;
    // With no listener, every event method returns at its first line.
    listener_ = nullptr;
    updateRegion_ = Box2i();
}

void HeadlessWindow::invalidateDirtyArea(EventFrame& frame) {
    // The frame is checked after each listener call, because either call may end the window.
    listener_->recomputeDirtyAreas();
    if (!alive(frame, this)) return;
    const Box2i r = listener_->getDirtyRectangle();
    if (!alive(frame, this) || r.empty()) return;
    addToUpdateRegion(r);
    paintIn(frame);  // what UpdateWindow does: paint at once
}

void HeadlessWindow::addToUpdateRegion(Box2i area) {
    const Box2i clipped = area.intersection(Box2i(0, 0, clientWidth_, clientHeight_));
    // Inverted boxes are rejected too, so merge only ever sees a proper rectangle.
    if (clipped.empty() || !clipped.isOrdered()) return;
    updateRegion_ = updateRegion_.merge(clipped);
}

void HeadlessWindow::paintIn(EventFrame& frame) {
    if (updateRegion_.empty()) return;
    // The region is copied before onDraw and cleared after it; blit copies the copy.
    const Box2i update = updateRegion_;
    if (clientWidth_ != width_ || clientHeight_ != height_) {
        width_ = clientWidth_;
        height_ = clientHeight_;
        const graphics::ImageView<graphics::RGBA> fb = listener_->onResized(width_, height_);
        if (frame.destroyed) return;
        // The new framebuffer is stored only if the window survived onResized, and listener_ is
        // checked again because a close inside onResized sets it to null.
        framebuffer_ = fb;
        if (!listener_) return;
    }
    ++paintCount_;
    listener_->onDraw(gui::WindowPixelFormat::BGRA8);  // the Win32 window's order, on every platform
    if (!alive(frame, this)) return;
    updateRegion_ = Box2i();
    blit(update);
}

void HeadlessWindow::blit(Box2i r) {
    const graphics::ImageView<graphics::RGBA>& fb = framebuffer_;
    if (!fb.pixels) return;
    // The framebuffer and the client can differ after resizeClient. For example, a 200x100
    // framebuffer in a 150x120 client copies at most 150x100.
    const Box2i area = r.intersection(Box2i(0, 0, fb.width, fb.height))
                           .intersection(Box2i(0, 0, clientWidth_, clientHeight_));
    if (area.empty() || !area.isOrdered()) return;
    const size_t bytes = static_cast<size_t>(area.width()) * sizeof(graphics::RGBA);
    for (int32_t y = area.min.y; y < area.max.y; ++y) {
        // Screen rows are clientWidth_ pixels apart; source rows come from scanline(y).
        std::memcpy(&screen_[static_cast<size_t>(y) * static_cast<size_t>(clientWidth_) +
                             static_cast<size_t>(area.min.x)],
                    fb.scanline(y).data() + area.min.x, bytes);
    }
}

void HeadlessWindow::resizeScreen(int32_t width, int32_t height) {
    // Negative sizes clamp to 0, and the screen is cleared to all-zero pixels.
    clientWidth_ = width > 0 ? width : 0;
    clientHeight_ = height > 0 ? height : 0;
    const size_t count = static_cast<size_t>(clientWidth_) * static_cast<size_t>(clientHeight_);
    screen_.resize(count);
    if (count) std::memset(screen_.ptr(), 0, count * sizeof(graphics::RGBA));
}

graphics::ImageView<graphics::RGBA> HeadlessWindow::screen() {
    // The third value is the row stride in bytes.
    return {clientWidth_, clientHeight_, static_cast<size_t>(clientWidth_) * sizeof(graphics::RGBA),
            screen_.ptr()};
}

}  // namespace vexil::window
