/*
 * Converts a tick count to milliseconds and tears down the Carbon and CoreGraphics objects a
 * CarbonWindow was handed. The constructor only copies the handles out of CarbonWindowParts, and
 * the destructor gives each one back through the loaders. getTimeMs reads the tick count and
 * converts it at the stored frequency.
 */
#include "vexil/window/carbonwindow.h"

#include <cstdint>

#include "vexil/core/fatal.h"

namespace vexil::window {

namespace {

// A macOS build reads the system's tick count here.
int64_t readTicks() { return 0; }

}  // namespace

uint64_t ticksToMilliseconds(int64_t ticks, int64_t ticksPerSecond) {
    if (ticksPerSecond <= 0 || ticks < 0) return 0;
    const uint64_t t = static_cast<uint64_t>(ticks);
    const uint64_t f = static_cast<uint64_t>(ticksPerSecond);
    // Worked example at 3 ticks per second with 10 ticks: 10 / 3 = 3 whole seconds give 3000, the
    // remainder 1 gives 1 * 1000 / 3 = 333, so the result is 3333.
    const uint64_t remainder = t % f;
    // remainder * 1000 fits unless the frequency is above 2^64 / 1000 (no
    // real clock); there the fraction is taken in double precision.
    const uint64_t fraction = f <= UINT64_MAX / 1000u
                                  ? remainder * 1000u / f
                                  : static_cast<uint64_t>(static_cast<double>(remainder) / static_cast<double>(f) * 1000.0);
    return (t / f) * 1000u + fraction;
}

CarbonWindow::CarbonWindow(const CarbonWindowParts& parts)
    : controlHandle_(parts.controlHandle),
      eventHandlers_{parts.eventHandlers[0], parts.eventHandlers[1]},
      timer_(parts.timer),
      colorSpace_(parts.colorSpace),
      dataProvider_(parts.dataProvider),
      ticksPerSecond_(parts.ticksPerSecond) {}

CarbonWindow::~CarbonWindow() {
    using namespace brevallo::carbon;
    // Set first, so terminated() already reads true while the releases below run.
    terminated_ = true;
    if (dataProvider_) {
        CGDataProviderRelease(dataProvider_);
        dataProvider_ = nullptr;
    }
    CGColorSpaceRelease(colorSpace_);
    RemoveEventLoopTimer(timer_);
    RemoveEventHandler(eventHandlers_[0]);
    RemoveEventHandler(eventHandlers_[1]);
}

void CarbonWindow::waitEventAndDispatch() {
    core::stopProcess("CarbonWindow: waiting for events is not supported");
}

uint32_t CarbonWindow::getTimeMs() {
    return static_cast<uint32_t>(ticksToMilliseconds(readTicks(), ticksPerSecond_));
}

}  // namespace vexil::window
