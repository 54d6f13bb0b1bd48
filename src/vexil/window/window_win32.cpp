#include "vexil/core/nogc.h"
#include "vexil/window/win32window.h"
#include "vexil/window/window.h"

namespace vexil::window {

// Makes the platform window on Windows: a Win32Window, allocated with createWithMalloc, whose
// untyped parent handle is cast to an HWND.
IWindow* createSystemWindow(void* parentWindow, IWindowListener* listener, int32_t width, int32_t height) {
    return core::createWithMalloc<Win32Window>(static_cast<HWND>(parentWindow), listener, width, height);
}

}  // namespace vexil::window
