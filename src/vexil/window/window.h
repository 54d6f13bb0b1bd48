#pragma once
// What the editor and a native window know of each other.
//
// The input values travel from a native window into the editor's element
// tree with every mouse and key event: which buttons and modifiers are held,
// which button was clicked or released, and which key. The window translates
// its system messages into these; the editor root forwards them into the
// tree.
//
// IWindow is what the editor asks of a window; IWindowListener is what a
// window reports to its owner (mouse, keys, timer ticks, paint and size
// requests). createWindow makes the window kind that a WindowBackend selects.
//
// Threads: a window, its listener calls, its timer and its painting all run
// on the thread that created the window (the host's user-interface thread).

#include <cstdint>

#include "vexil/client/graphics.h"
#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/image.h"

namespace vexil::gui {
// The framebuffer's byte order, defined with the compositor that writes it
// (vexil/gui/compositor.h): 0 blue-green-red-alpha, 1 alpha-red-green-blue,
// 2 red-green-blue-alpha.
enum class WindowPixelFormat : int32_t;
}  // namespace vexil::gui

namespace vexil::window {

// Buttons and modifier keys held during a mouse event; passed by value.
struct MouseState {
    bool leftButtonDown = false;
    bool rightButtonDown = false;
    bool middleButtonDown = false;
    bool x1ButtonDown = false;  // first extra button
    bool x2ButtonDown = false;  // second extra button
    bool ctrlPressed = false;
    bool shiftPressed = false;
    bool altPressed = false;
};

// The button of a click or release.
enum class MouseButton : int32_t {
    left = 0,
    right = 1,
    middle = 2,
    x1 = 3,
    x2 = 4,
};

// The keys the toolkit knows; the digits are those of the numeric keypad.
enum class Key : int32_t {
    space = 0,
    upArrow = 1,
    downArrow = 2,
    leftArrow = 3,
    rightArrow = 4,
    digit0 = 5,
    digit1 = 6,
    digit2 = 7,
    digit3 = 8,
    digit4 = 9,
    digit5 = 10,
    digit6 = 11,
    digit7 = 12,
    digit8 = 13,
    digit9 = 14,
    enter = 15,
    escape = 16,
    unsupported = 17,  // every other key
};

// What a native window reports to its owner. Coordinates are window client
// pixels, y down. Every call comes from the window's thread, one at a time
// (a call may nest inside another when the system re-enters the window).
class IWindowListener {
public:
    virtual ~IWindowListener() = default;

    // True when an element took the click. The position is that of the last
    // mouse move.
    virtual bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick,
                              MouseState mstate) = 0;
    // True when handled.
    virtual bool onMouseRelease(int32_t x, int32_t y, MouseButton button, MouseState mstate) = 0;
    // Not called by the windows of this system (the wheel is not handled).
    virtual bool onMouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                              MouseState mstate) = 0;
    // dx, dy: movement since the previous move.
    virtual void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) = 0;
    // True when handled; false lets the window pass the key on to the host.
    virtual bool onKeyDown(Key key) = 0;
    virtual bool onKeyUp(Key key) = 0;
    // Fill the framebuffer for the pending update areas, in this byte order.
    virtual void onDraw(gui::WindowPixelFormat format) = 0;
    // The framebuffer (width x height) that the window blits from until the
    // next resize; owned by the listener.
    virtual graphics::ImageView<graphics::RGBA> onResized(int32_t width, int32_t height) = 0;
    // Gather the pending redraw requests.
    virtual void recomputeDirtyAreas() = 0;
    // Bounding box of the areas to repaint; empty when none.
    virtual graphics::Box2i getDirtyRectangle() = 0;
    // The window lost the mouse capture.
    virtual void onMouseCaptureCancelled() = 0;
    // dt: seconds since the previous tick; time: seconds since the window was
    // created.
    virtual void onAnimate(double dt, double time) = 0;
};

// What the editor asks of a native window. Made by createWindow with
// createWithMalloc; its owner destroys it with deleteWithFree.
class IWindow {
public:
    virtual ~IWindow() = default;

    // Waits for one system message for this window and dispatches it.
    virtual void waitEventAndDispatch() = 0;
    // The window was closed.
    virtual bool terminated() = 0;
    // Milliseconds of the system's high-resolution counter; wraps at 2^32.
    virtual uint32_t getTimeMs() = 0;
    // The native window handle (an HWND on Windows); null when the window
    // could not be created or has been closed.
    virtual void* systemHandle() = 0;
};

// A new window of the kind `backend` selects, as a child of `parentWindow`,
// reporting to `listener` (not owned; may be null, the window is then
// inert): for backend values 0 and 1 the platform's window (Windows: the
// Win32 child window; Linux: a headless window, see headlesswindow.h), for
// any other value null. `controlInfo` is not used.
IWindow* createWindow(void* parentWindow, void* controlInfo, IWindowListener* listener,
                      client::WindowBackend backend, int32_t width, int32_t height);

// What createWindow calls to make the platform's window. Tests put a factory
// of their own in place of the system's (a headless window on Windows too);
// null puts the system's back. Returns the previous factory. Not thread-safe:
// set it before any window is created.
using WindowFactory = IWindow* (*)(void* parentWindow, IWindowListener* listener, int32_t width,
                                   int32_t height);
WindowFactory setWindowFactory(WindowFactory factory);

// The platform's own window (the factory used when no other is set).
IWindow* createSystemWindow(void* parentWindow, IWindowListener* listener, int32_t width, int32_t height);

}  // namespace vexil::window
