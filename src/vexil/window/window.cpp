/*
 * Holds the replaceable window factory and picks the window kind. Backends other than
 * platformDefault and win32 yield null. Otherwise the factory set through setWindowFactory makes
 * the window, or createSystemWindow does when none is set.
 */
#include "vexil/window/window.h"

namespace vexil::window {

namespace {
WindowFactory gWindowFactory = nullptr;  // null: the system's window
}  // namespace

WindowFactory setWindowFactory(WindowFactory factory) {
    WindowFactory previous = gWindowFactory;
    gWindowFactory = factory;
    return previous;
}

IWindow* createWindow(void* parentWindow, void* /*controlInfo*/, IWindowListener* listener,
                      client::WindowBackend backend, int32_t width, int32_t height) {
    if (backend != client::WindowBackend::platformDefault && backend != client::WindowBackend::win32) {
        return nullptr;
    }
    WindowFactory factory = gWindowFactory ? gWindowFactory : createSystemWindow;
    return factory(parentWindow, listener, width, height);
}

}  // namespace vexil::window
