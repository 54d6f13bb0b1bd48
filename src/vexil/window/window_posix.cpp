#include "vexil/core/nogc.h"
#include "vexil/window/headlesswindow.h"
#include "vexil/window/window.h"

namespace vexil::window {

// Linux has no native editor window here: the editor runs in a headless
// window on the system's monotonic clock. The parent window is not used.
IWindow* createSystemWindow(void* /*parentWindow*/, IWindowListener* listener, int32_t width,
                            int32_t height) {
    return core::createWithMalloc<HeadlessWindow>(listener, width, height);
}

}  // namespace vexil::window
