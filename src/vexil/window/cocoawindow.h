#pragma once
// CocoaWindow: the Cocoa window, either a view inside the host's view (the
// plug-in case) or a window of its own (a stand-alone program). Only its
// IWindow operations and its closing are in this library; creating the view
// or window, its class, timer and drawing belongs to a macOS build, which
// hands the objects over through the constructor. It sends its messages only
// through the Cocoa loader's bindings, which must be bound. The Windows
// plug-in never makes one.

#include <cstdint>

#include "brevallo/cocoa/appkit.h"
#include "brevallo/cocoa/cocoa.h"
#include "vexil/window/window.h"

namespace vexil::window {

// What a macOS build created for the window. Inside a host, parentView is the
// host's view and view the window's own (the window takes over one reference
// to it); a window of its own has no parent view and draws into `window`.
struct CocoaWindowParts {
    brevallo::cocoa::Id parentView = nullptr;
    brevallo::cocoa::NSWindow window;
    brevallo::cocoa::Id application = nullptr;
    brevallo::cocoa::Id view = nullptr;
    brevallo::cocoa::Id timer = nullptr;  // nil when there is none
};

class CocoaWindow : public IWindow {
public:
    explicit CocoaWindow(const CocoaWindowParts& parts);
    // Closes the window (see close below).
    ~CocoaWindow() override;
    CocoaWindow(const CocoaWindow&) = delete;
    CocoaWindow& operator=(const CocoaWindow&) = delete;

    // A window of its own: takes the application's next event of any kind
    // (through the window) and dispatches it to the application. Inside a
    // host the host runs the event loop: stops the process.
    void waitEventAndDispatch() override;
    bool terminated() override { return terminated_; }
    // NSDate's seconds since its reference date, in milliseconds (truncated
    // to 64 bits, then wrapping at 2^32 as every window's clock does).
    uint32_t getTimeMs() override;
    // Inside a host the window's view, otherwise its window's content view.
    void* systemHandle() override;

private:
    bool insideHost() const { return parentView_ != nullptr; }
    // Inside a host: marks the window terminated, invalidates the timer,
    // removes the view from the host's view and releases it. A window of its
    // own sends nothing.
    void close();

    brevallo::cocoa::Id parentView_;
    brevallo::cocoa::NSWindow window_;
    brevallo::cocoa::Id application_;
    brevallo::cocoa::Id view_;
    brevallo::cocoa::Id timer_;
    bool terminated_ = false;
};

// Milliseconds from seconds, truncated toward zero to a signed 64-bit value
// and returned as its unsigned bits; not a number or beyond the signed
// 64-bit range gives 0.
uint64_t secondsToMilliseconds(double seconds);

}  // namespace vexil::window
