#pragma once
// CarbonWindow: the window of a Carbon host (32-bit macOS), an HIView control
// inside the host's window. Only its IWindow operations and its teardown are
// in this library; creating the control, its event handlers, its timer and
// the CoreGraphics objects that draw the framebuffer belongs to a macOS
// build, which hands them over through the constructor. It calls the
// frameworks only through the Carbon and CoreGraphics loaders' pointers,
// which must be bound. The Windows plug-in never makes one.

#include <cstdint>

#include "brevallo/carbon/carbon.h"
#include "brevallo/carbon/coregraphics.h"
#include "vexil/window/window.h"

namespace vexil::window {

// What a macOS build created for the window; the window takes them over and
// releases them when destroyed.
struct CarbonWindowParts {
    brevallo::carbon::ControlRef controlHandle = nullptr;
    brevallo::carbon::EventHandlerRef eventHandlers[2] = {nullptr, nullptr};
    brevallo::carbon::EventLoopTimerRef timer = nullptr;
    brevallo::carbon::CGColorSpaceRef colorSpace = nullptr;
    brevallo::carbon::CGDataProviderRef dataProvider = nullptr;  // may be null
    int64_t ticksPerSecond = 0;  // frequency of the clock getTimeMs reads
};

class CarbonWindow : public IWindow {
public:
    explicit CarbonWindow(const CarbonWindowParts& parts);
    // Marks the window terminated, releases the data provider (when there
    // is one) and the colour space, removes the timer, then the two event
    // handlers in order.
    ~CarbonWindow() override;
    CarbonWindow(const CarbonWindow&) = delete;
    CarbonWindow& operator=(const CarbonWindow&) = delete;

    // Not supported for a window inside a host: stops the process.
    [[noreturn]] void waitEventAndDispatch() override;
    bool terminated() override { return terminated_; }
    // The clock in milliseconds at ticksPerSecond, wrapping at 2^32 as every
    // window's clock does. This build reads no real clock (the tick count is
    // 0), so the result is 0.
    uint32_t getTimeMs() override;
    // The control.
    void* systemHandle() override { return controlHandle_; }

private:
    bool terminated_ = false;
    brevallo::carbon::ControlRef controlHandle_;
    brevallo::carbon::EventHandlerRef eventHandlers_[2];
    brevallo::carbon::EventLoopTimerRef timer_;
    brevallo::carbon::CGColorSpaceRef colorSpace_;
    brevallo::carbon::CGDataProviderRef dataProvider_;
    int64_t ticksPerSecond_;
};

// Milliseconds of `ticks` at `ticksPerSecond`: whole seconds times 1000 plus
// the remaining ticks times 1000 divided by the frequency, so no tick count
// overflows the product. Negative ticks and a frequency that is not positive
// (no clock) give 0.
uint64_t ticksToMilliseconds(int64_t ticks, int64_t ticksPerSecond);

}  // namespace vexil::window
