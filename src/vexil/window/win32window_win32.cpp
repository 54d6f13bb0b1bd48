#include <cmath>
#include <span>
#include <string_view>

#include "vexil/core/fatal.h"
#include "vexil/core/random.h"
#include "vexil/core/runtime.h"
#include "vexil/gui/compositor.h"
#include "vexil/window/win32window.h"

namespace vexil::window {

namespace {

MouseState mouseStateFromMessage(WPARAM wParam) {
    MouseState s;
    s.leftButtonDown = (wParam & MK_LBUTTON) != 0;
    s.rightButtonDown = (wParam & MK_RBUTTON) != 0;
    s.middleButtonDown = (wParam & MK_MBUTTON) != 0;
    s.x1ButtonDown = (wParam & MK_XBUTTON1) != 0;
    s.x2ButtonDown = (wParam & MK_XBUTTON2) != 0;
    s.ctrlPressed = (wParam & MK_CONTROL) != 0;
    s.shiftPressed = (wParam & MK_SHIFT) != 0;
    s.altPressed = GetKeyState(VK_MENU) < 0;  // high bit: the key is down
    return s;
}

Key keyFromVirtualKey(WPARAM vk) {
    switch (vk) {
        case VK_SPACE:
            return Key::space;
        case VK_UP:
            return Key::upArrow;
        case VK_DOWN:
            return Key::downArrow;
        case VK_LEFT:
            return Key::leftArrow;
        case VK_RIGHT:
            return Key::rightArrow;
        case VK_RETURN:
            return Key::enter;
        case VK_ESCAPE:
            return Key::escape;
        default:
            break;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        return static_cast<Key>(static_cast<int32_t>(Key::digit0) + static_cast<int32_t>(vk - VK_NUMPAD0));
    }
    return Key::unsupported;
}

// The button of an extra-button message: XBUTTON1 in the high word, else x2.
MouseButton extraButton(WPARAM wParam) {
    return (wParam >> 16) == XBUTTON1 ? MouseButton::x1 : MouseButton::x2;
}

}  // namespace

Win32Window::Win32Window(HWND parent, IWindowListener* windowListener, int32_t w, int32_t h) {
    HMODULE module = GetModuleHandleA(nullptr);
    core::randomUUIDText<wchar_t>(std::wstring_view(L"vexil_"), std::span<wchar_t>(className));

    windowClass.style = CS_OWNDC | CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = module;
    windowClass.hIcon = nullptr;
    windowClass.hCursor =
        LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));  // an integer resource id
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    if (!RegisterClassW(&windowClass)) return;
    classRegistered_ = true;

    DWORD style = WS_VISIBLE;
    HWND owner = parent;
    if (parent) {
        style |= WS_CHILD;
    } else {
        owner = GetDesktopWindow();
    }
    hwnd = CreateWindowExW(0, className, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, w, h, owner, nullptr,
                           module, this);
    if (!hwnd) {
        UnregisterClassW(className, module);
        classRegistered_ = false;
        return;
    }

    listener = windowListener;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (listener) SetTimer(hwnd, animationTimerId, animationPeriodMs, nullptr);
    SetFocus(hwnd);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    performanceFrequency = frequency.QuadPart;
    timeAtCreation = lastTimerTime = getTimeMs();
}

Win32Window::~Win32Window() {
    for (MessageFrame* f = innermostFrame_; f; f = f->outer) f->destroyed = true;
    // A drag in progress ends first: the capture is given back while the
    // window still exists, so the listener hears of it (and an element's
    // parameter gesture does not stay open) whatever DestroyWindow does.
    if (hwnd && GetCapture() == hwnd) ReleaseCapture();
    destroyNativeWindow();
}

void Win32Window::destroyNativeWindow() {
    // The window may be gone already (the system destroyed it with its
    // parent, and WM_NCDESTROY cleared the handle): then only the class,
    // which is ours, is left to unregister.
    if (!hwnd && !classRegistered_) return;
    // Messages sent while the window goes still reach the listener, and one
    // of them could even destroy this object: only locals are used once
    // DestroyWindow has been called.
    const HWND window = hwnd;
    const bool registered = classRegistered_;
    const HINSTANCE module = windowClass.hInstance;
    wchar_t name[classNameLength];
    for (size_t i = 0; i < classNameLength; ++i) name[i] = className[i];
    hwnd = nullptr;
    classRegistered_ = false;
    if (window) DestroyWindow(window);
    if (registered) UnregisterClassW(name, module);
}

void Win32Window::waitEventAndDispatch() {
    // Without a window there is nothing to wait for (GetMessageW would take
    // every message of the thread, or wait for ever).
    if (!hwnd) return;
    MSG msg;
    const BOOL got = GetMessageW(&msg, hwnd, 0, 0);
    if (got == -1) core::stopProcess("GetMessageW failed");
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

uint32_t Win32Window::getTimeMs() {
    if (performanceFrequency <= 0) return 0;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const double frequency = static_cast<double>(performanceFrequency);
    double ms = (static_cast<double>(counter.QuadPart) * 1000.0 + frequency * 0.5) / frequency;
    if (!(ms >= 0.0)) return 0;
    // The count wraps at 2^32 instead of overflowing the conversion.
    ms = std::fmod(std::floor(ms), 4294967296.0);
    return static_cast<uint32_t>(ms);
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handleMessage(hwnd, message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(HWND hwnd_, UINT message, WPARAM wParam, LPARAM lParam) {
    core::HostCallGuard guard;
    if (message == WM_NCDESTROY) {
        // The window's last message, whoever destroys it (the host may destroy
        // its own window, and ours with it, before it closes the editor): the
        // handle, and the timer that went with the window, are forgotten, so
        // that nothing later uses a handle the system may give to another
        // window. The listener is not told.
        hwnd = nullptr;
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
    if (!listener) return DefWindowProcW(hwnd_, message, wParam, lParam);
    MessageFrame frame;
    frame.outer = innermostFrame_;
    innermostFrame_ = &frame;
    const LRESULT result = dispatchMessage(frame, hwnd_, message, wParam, lParam);
    if (!frame.destroyed) innermostFrame_ = frame.outer;
    return result;
}

LRESULT Win32Window::dispatchMessage(MessageFrame& frame, HWND hwnd_, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
    // After every call out (listener, or a system call that may send
    // messages) the object may have been destroyed (frame.destroyed), closed
    // (listener null), or lost its window to the system (hwnd null; hwnd_ is
    // then a dead handle): nothing more is done then.
    auto alive = [&] { return !frame.destroyed && listener != nullptr && hwnd != nullptr; };

    auto click = [&](MouseButton button, bool isDoubleClick) -> LRESULT {
        SetFocus(hwnd_);
        SetCapture(hwnd_);
        if (!alive()) return 0;
        const bool handled =
            listener->onMouseClick(mouseX, mouseY, button, isDoubleClick, mouseStateFromMessage(wParam));
        if (!alive()) return 0;
        if (!handled) return DefWindowProcW(hwnd_, message, wParam, lParam);
        invalidateDirtyArea(frame);
        return 0;
    };
    auto release = [&](MouseButton button) -> LRESULT {
        ReleaseCapture();  // sends WM_CAPTURECHANGED at once
        if (!alive()) return 0;
        const bool handled = listener->onMouseRelease(mouseX, mouseY, button, mouseStateFromMessage(wParam));
        if (!alive()) return 0;
        if (!handled) return DefWindowProcW(hwnd_, message, wParam, lParam);
        invalidateDirtyArea(frame);
        return 0;
    };

    switch (message) {
        case WM_SIZE:
            width = static_cast<int32_t>(LOWORD(lParam));
            height = static_cast<int32_t>(HIWORD(lParam));
            return DefWindowProcW(hwnd_, message, wParam, lParam);

        case WM_PAINT:
            return onPaint(frame);

        case WM_CLOSE:
            if (GetCapture() == hwnd_) {
                ReleaseCapture();  // ends a drag, as in the destructor
                if (frame.destroyed) return 0;
            }
            destroyNativeWindow();
            if (!frame.destroyed) listener = nullptr;
            return 0;

        case WM_KEYDOWN:
        case WM_KEYUP:
            return onKey(frame, hwnd_, message, wParam, lParam);

        case WM_TIMER: {
            if (wParam != animationTimerId) return 0;
            const uint32_t now = getTimeMs();
            // Unsigned differences stay right when the count wraps.
            const double dt = static_cast<double>(now - lastTimerTime) * 0.001;
            const double time = static_cast<double>(now - timeAtCreation) * 0.001;
            lastTimerTime = now;
            listener->onAnimate(dt, time);
            if (alive()) invalidateDirtyArea(frame);
            return 0;
        }

        case WM_MOUSEMOVE: {
            const int32_t x = static_cast<int16_t>(LOWORD(lParam));
            const int32_t y = static_cast<int16_t>(HIWORD(lParam));
            listener->onMouseMove(x, y, x - mouseX, y - mouseY, mouseStateFromMessage(wParam));
            if (frame.destroyed) return 0;
            mouseX = x;
            mouseY = y;
            if (alive()) invalidateDirtyArea(frame);
            return 0;
        }

        case WM_LBUTTONDOWN:
            return click(MouseButton::left, false);
        case WM_LBUTTONDBLCLK:
            return click(MouseButton::left, true);
        case WM_RBUTTONDOWN:
            return click(MouseButton::right, false);
        case WM_RBUTTONDBLCLK:
            return click(MouseButton::right, true);
        case WM_MBUTTONDOWN:
            return click(MouseButton::middle, false);
        case WM_MBUTTONDBLCLK:
            return click(MouseButton::middle, true);
        case WM_XBUTTONDOWN:
            return click(extraButton(wParam), false);
        case WM_XBUTTONDBLCLK:
            return click(extraButton(wParam), true);

        case WM_LBUTTONUP:
            return release(MouseButton::left);
        case WM_RBUTTONUP:
            return release(MouseButton::right);
        case WM_MBUTTONUP:
            return release(MouseButton::middle);
        case WM_XBUTTONUP:
            return release(extraButton(wParam));

        case WM_CAPTURECHANGED:
            listener->onMouseCaptureCancelled();
            if (frame.destroyed || !hwnd) return 0;
            return DefWindowProcW(hwnd_, message, wParam, lParam);

        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

LRESULT Win32Window::onKey(MessageFrame& frame, HWND hwnd_, UINT message, WPARAM wParam, LPARAM lParam) {
    const Key key = keyFromVirtualKey(wParam);
    const bool handled = message == WM_KEYDOWN ? listener->onKeyDown(key) : listener->onKeyUp(key);
    if (frame.destroyed) return 0;
    if (handled) {
        if (listener) invalidateDirtyArea(frame);
        return 0;
    }
    if (!hwnd) return 0;  // the window went during the call
    // The host's own shortcuts keep working while the editor has the focus.
    // Never to ourselves (a window without a parent is its own root), and
    // never again for a key that the root window sends back to us.
    const HWND root = GetAncestor(hwnd_, GA_ROOT);
    if (root && root != hwnd_ && !forwardingKey_) {
        forwardingKey_ = true;
        SendMessageW(root, message, wParam, lParam);
        if (frame.destroyed) return 0;  // the host closed the editor on this key
        forwardingKey_ = false;
    }
    if (!hwnd) return 0;
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool Win32Window::invalidateDirtyArea(MessageFrame& frame) {
    listener->recomputeDirtyAreas();
    if (frame.destroyed || !listener) return false;
    const graphics::Box2i r = listener->getDirtyRectangle();
    if (frame.destroyed || !listener || !hwnd) return false;
    if (!r.empty()) {
        const RECT rect{r.min.x, r.min.y, r.max.x, r.max.y};
        InvalidateRect(hwnd, &rect, FALSE);
        UpdateWindow(hwnd);  // sends WM_PAINT now
    }
    return !frame.destroyed;
}

LRESULT Win32Window::onPaint(MessageFrame& frame) {
    if (!hwnd) return 0;  // the window is being destroyed
    RECT update;
    if (!GetUpdateRect(hwnd, &update, FALSE)) return 0;

    RECT client;
    if (!GetClientRect(hwnd, &client)) {
        ValidateRect(hwnd, nullptr);  // nothing to paint with: do not come back at once
        return 0;
    }
    const int32_t w = client.right - client.left;
    const int32_t h = client.bottom - client.top;
    // The listener is asked for its framebuffer when the client size changed
    // unseen, and whenever it has not given one yet: a host that resizes the
    // window before its first paint has had its WM_SIZE recorded already.
    // Once there is a framebuffer, the editor keeps its size.
    if (w != width || h != height || !framebuffer.pixels) {
        width = w;
        height = h;
        const graphics::ImageView<graphics::RGBA> fb = listener->onResized(w, h);
        if (frame.destroyed) return 0;
        framebuffer = fb;
    }
    if (!listener) return 0;
    listener->onDraw(gui::WindowPixelFormat::BGRA8);  // what a 32-bit BI_RGB DIB reads
    if (frame.destroyed || !hwnd) return 0;

    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) blit(dc, update);
    EndPaint(hwnd, &ps);
    return 0;
}

void Win32Window::blit(HDC dc, RECT r) const {
    const graphics::ImageView<graphics::RGBA>& fb = framebuffer;
    // The DIB's rows are width * 4 bytes apart; a view of another pitch
    // cannot be described to GDI.
    if (!fb.pixels || fb.width <= 0 || fb.height <= 0 || fb.pitch != static_cast<size_t>(fb.width) * 4)
        return;
    // Only the framebuffer's pixels exist: a client grown after the first
    // paint shows nothing new beyond them.
    const LONG left = r.left > 0 ? r.left : 0;
    const LONG top = r.top > 0 ? r.top : 0;
    const LONG right = r.right < fb.width ? r.right : fb.width;
    const LONG bottom = r.bottom < fb.height ? r.bottom : fb.height;
    if (right - left <= 0 || bottom - top <= 0) return;

    BITMAPINFO info{};
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = fb.width;
    header.biHeight = -fb.height;  // rows top-down
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(fb.pitch * static_cast<size_t>(fb.height));
    header.biXPelsPerMeter = 72;
    header.biYPelsPerMeter = 72;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(right - left), static_cast<DWORD>(bottom - top), left,
                      fb.height - bottom, 0, static_cast<UINT>(fb.height), fb.pixels, &info, DIB_RGB_COLORS);
}

}  // namespace vexil::window
