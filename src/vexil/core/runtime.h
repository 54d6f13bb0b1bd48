#pragma once
// The guard held for the whole of a call that comes in from outside: the
// plug-in entry point, the dispatcher and the editor window's message handler.
// It gives the call the plug-in's floating-point modes (see fpcontrol.h) and
// does nothing else: no thread registration, no runtime start-up, no state.

#include "vexil/core/fpcontrol.h"

namespace vexil::core {

class HostCallGuard {
public:
    HostCallGuard() = default;
    HostCallGuard(const HostCallGuard&) = delete;
    HostCallGuard& operator=(const HostCallGuard&) = delete;

private:
    FloatModeGuard guard_;
};

}  // namespace vexil::core
