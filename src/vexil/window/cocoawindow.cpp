/*
 * Implements CocoaWindow's calls through the Cocoa bindings. Whether a parent view was given
 * decides every branch. Inside a host, close tears down the view and the timer, and the event loop
 * is refused. A window of its own reads one event and dispatches it per call.
 */
#include "vexil/window/cocoawindow.h"

#include "brevallo/cocoa/foundation.h"
#include "vexil/core/fatal.h"

namespace vexil::window {

using namespace brevallo::cocoa;

uint64_t secondsToMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // The conversion to a signed 64-bit value is defined in [-2^63, 2^63).
    if (!(ms >= -9223372036854775808.0 && ms < 9223372036854775808.0)) return 0;
    // For example, 1.5 s gives 1500, and -0.5 s gives -500, returned as 2^64 - 500.
    return static_cast<uint64_t>(static_cast<int64_t>(ms));
}

CocoaWindow::CocoaWindow(const CocoaWindowParts& parts)
    : parentView_(parts.parentView),
      window_(parts.window),
      application_(parts.application),
      view_(parts.view),
      timer_(parts.timer) {}

CocoaWindow::~CocoaWindow() { close(); }

void CocoaWindow::close() {
    if (!insideHost()) return;
    terminated_ = true;
    if (isSet(timer_)) {
        invalidate(timer_);
        timer_ = nullptr;
    }
    removeFromSuperview(view_);
    release(view_);
    view_ = nullptr;
    timer_ = nullptr;
}

void CocoaWindow::waitEventAndDispatch() {
    if (insideHost()) core::stopProcess("CocoaWindow: a window inside a host does not run the event loop");
    Id event = window_.nextEventMatchingMask(kAnyEventMask);
    sendEvent(application_, event);
}

uint32_t CocoaWindow::getTimeMs() {
    return static_cast<uint32_t>(secondsToMilliseconds(timeIntervalSinceReferenceDate()));
}

void* CocoaWindow::systemHandle() { return insideHost() ? view_ : window_.contentView(); }

}  // namespace vexil::window
