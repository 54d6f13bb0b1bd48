#pragma once
// Win32Window: the editor's window on Windows. A child window of the host's
// editor window, with a window class of its own ("vexil_" and a random UUID,
// so two editors in one process never share a class), a 15 ms animation
// timer, translation of mouse and key messages into the toolkit's MouseState,
// MouseButton and Key, a repaint request after every handled event, and
// painting by blitting the listener's 32-bit framebuffer (blue, green, red,
// alpha; rows top-down).
//
// Windows builds only (this header includes <windows.h>). Made by
// createWindow; reached through IWindow only.
//
// Threads: everything runs on the thread that created the window: the
// window procedure (under a HostCallGuard), the timer and painting. A
// message may re-enter the procedure (releasing the capture sends
// WM_CAPTURECHANGED, UpdateWindow sends WM_PAINT, the host may answer a
// forwarded key by closing the editor); the object may even be destroyed by
// its owner from inside one of its own listener calls, and the procedure
// then touches nothing of it on the way out.

#include <windows.h>

#include <cstdint>

#include "vexil/window/window.h"

namespace vexil::window {

class Win32Window final : public IWindow {
public:
    static constexpr UINT_PTR animationTimerId = 144;
    static constexpr UINT animationPeriodMs = 15;
    static constexpr size_t classNameLength = 43;  // "vexil_", 36 UUID characters, zero

    // `parent` null makes a visible top-level window owned by the desktop
    // instead of a child. `listener` (not owned) may be null: the window is
    // then inert and has no timer. When the class cannot be registered or
    // the window cannot be created, systemHandle is null and nothing else
    // happens.
    Win32Window(HWND parent, IWindowListener* listener, int32_t width, int32_t height);
    // Destroys the native window (which kills its timer) unless the system
    // destroyed it already, and unregisters the class. Allowed from inside
    // one of the window's own listener calls.
    ~Win32Window() override;

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

private:
    void waitEventAndDispatch() override;
    bool terminated() override { return terminatedFlag; }
    uint32_t getTimeMs() override;
    void* systemHandle() override { return hwnd; }

    // One handleMessage call on the stack. The destructor marks every frame
    // of the chain, so that a message whose handling destroyed the object
    // returns without touching it.
    struct MessageFrame {
        bool destroyed = false;
        MessageFrame* outer = nullptr;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT dispatchMessage(MessageFrame& frame, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onPaint(MessageFrame& frame);
    LRESULT onKey(MessageFrame& frame, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Gathers the listener's redraw requests and paints their bounding box
    // at once. False when the object was destroyed on the way.
    bool invalidateDirtyArea(MessageFrame& frame);
    void blit(HDC dc, RECT r) const;
    void destroyNativeWindow();

    HWND hwnd = nullptr;
    WNDCLASSW windowClass{};
    int64_t performanceFrequency = 0;
    uint32_t timeAtCreation = 0;
    uint32_t lastTimerTime = 0;
    IWindowListener* listener = nullptr;              // not owned; null once closed
    graphics::ImageView<graphics::RGBA> framebuffer;  // not owned
    bool terminatedFlag = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    wchar_t className[classNameLength] = {};

    // The window class is registered (and still to be unregistered). Kept
    // apart from hwnd, which WM_NCDESTROY clears when the system destroys the
    // window before the object goes.
    bool classRegistered_ = false;
    MessageFrame* innermostFrame_ = nullptr;
    // A refused key is being sent on to the host's top-level window; a key
    // that comes back from there is not sent on again.
    bool forwardingKey_ = false;
};

}  // namespace vexil::window
