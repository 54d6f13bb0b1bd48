// The Win32 window, driven as a host drives it: a host window of our own is
// the parent, messages are sent to the editor window, and what the listener
// hears and what lands on the window's pixels are checked.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32_readback.h"
#include "recordinglistener.h"
#include "vexil/core/fpcontrol.h"
#include "vexil/core/nogc.h"
#include "vexil/window/win32window.h"
#include "vexil/window/window.h"

using namespace vexil;
using namespace vexil::window;
using graphics::Box2i;
using graphics::ImageView;
using graphics::RGBA;
using windowtest::RecordingListener;
using Events = std::vector<std::string>;

namespace {

using win32test::pumpMessages;
using win32test::readPixels;

// Pumps messages for about `ms` milliseconds.
void pumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        pumpMessages();
        Sleep(1);
    }
}

// The word a framebuffer pixel (bytes blue, green, red, alpha) shows as.
uint32_t shownAs(RGBA p) {
    return uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16;
}

// A host window and the editor window as its child (200 x 100).
class Win32WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    static LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32WindowTest*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && (message == WM_KEYDOWN || message == WM_KEYUP)) {
            self->hostKeys.push_back({message, wParam, lParam});
            if (self->onHostKey) self->onHostKey(message, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = hostProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"vexil_test_host";
            ASSERT_NE(RegisterClassW(&wc), 0);
            registered = true;
        }
        openHostAndWindow();
    }

    // A new host window and, as its child, a new editor window.
    void openHostAndWindow() {
        host = CreateWindowExW(0, L"vexil_test_host", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        createdAtTickMs = GetTickCount();
        window =
            createWindow(host, nullptr, &listener, client::WindowBackend::platformDefault, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        hwnd = static_cast<HWND>(window->systemHandle());
        ASSERT_NE(hwnd, nullptr);
    }

    void TearDown() override {
        if (window) core::deleteWithFree(window);
        if (IsWindow(host)) {
            SetWindowLongPtrW(host, GWLP_USERDATA, 0);
            DestroyWindow(host);
        }
        pumpMessages();
    }

    // Sends a message to the editor window (never through the queue, so no
    // timer tick slips in between).
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(hwnd, message, wParam, lParam);
    }

    // The listener's log without repaint bookkeeping and timer ticks.
    Events events() const {
        Events out;
        for (const std::string& s : listener.events()) {
            if (s != "animate") out.push_back(s);
        }
        return out;
    }

    struct HostKey {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    RecordingListener listener;
    IWindow* window = nullptr;
    HWND host = nullptr;
    DWORD createdAtTickMs = 0;  // GetTickCount just before the window was made
    HWND hwnd = nullptr;
    std::vector<HostKey> hostKeys;
    std::function<void(UINT, WPARAM, LPARAM)> onHostKey;
};

TEST_F(Win32WindowTest, ChildOfTheHostWithAClassOfItsOwn) {
    EXPECT_EQ(GetParent(hwnd), host);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_EQ(GetClassLongW(hwnd, GCL_STYLE), static_cast<DWORD>(CS_OWNDC | CS_DBLCLKS));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    EXPECT_EQ(GetFocus(), hwnd);

    // "vexil_" and a version-4 UUID in lower-case hexadecimal.
    wchar_t name[64] = {};
    ASSERT_EQ(GetClassNameW(hwnd, name, 64), 42);
    EXPECT_EQ(std::wstring(name, 6), L"vexil_");
    const std::wstring uuid(name + 6);
    for (size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(uuid[i], L'-') << i;
        } else {
            EXPECT_TRUE((uuid[i] >= L'0' && uuid[i] <= L'9') || (uuid[i] >= L'a' && uuid[i] <= L'f')) << i;
        }
    }
    EXPECT_EQ(uuid[14], L'4');
    EXPECT_NE(std::wstring(L"89ab").find(uuid[19]), std::wstring::npos);

    // A second window has another class; a destroyed window's class is gone.
    RecordingListener other;
    IWindow* second = createWindow(host, nullptr, &other, client::WindowBackend::win32, 10, 10);
    wchar_t secondName[64] = {};
    GetClassNameW(static_cast<HWND>(second->systemHandle()), secondName, 64);
    EXPECT_NE(std::wstring(secondName), std::wstring(name));
    core::deleteWithFree(second);
    WNDCLASSW info;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), secondName, &info));
    EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), name, &info));
}

TEST_F(Win32WindowTest, MouseMessagesBecomeListenerCalls) {
    // Click before any move: at (0, 0). Clicks take the focus and capture.
    SetFocus(host);
    send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 60));
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_EQ(GetCapture(), hwnd);
    send(WM_RBUTTONUP, 0, MAKELPARAM(50, 60));
    EXPECT_EQ(GetCapture(), nullptr);

    send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(10, 20));
    send(WM_MOUSEMOVE, MK_CONTROL | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2,
         MAKELPARAM(-5, 22));                              // captured, left of the window
    send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(99, 99));  // the message's own position is not used
    send(WM_MBUTTONUP, 0, 0);
    send(WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), 0);
    send(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0);
    send(WM_XBUTTONDBLCLK, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), 0);
    send(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 0);
    EXPECT_EQ(
        events(),
        (Events{"click(0,0,right,single,-R------)", "captureCancelled", "release(0,0,right,--------)",
                "move(10,20,10,20,L-----s-)", "move(-5,22,-15,2,--M12c--)",
                "click(-5,22,middle,single,--M-----)", "captureCancelled", "release(-5,22,middle,--------)",
                "click(-5,22,x1,single,---1----)", "captureCancelled", "release(-5,22,x1,--------)",
                "click(-5,22,x2,double,----2---)", "captureCancelled", "release(-5,22,x2,--------)"}));
}

TEST_F(Win32WindowTest, DoubleClickGivesClickReleaseDoubleClickRelease) {
    send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    listener.log.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    send(WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4));
    send(WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(events(),
              (Events{"click(3,4,left,single,L-------)", "captureCancelled", "release(3,4,left,--------)",
                      "click(3,4,left,double,L-------)", "captureCancelled", "release(3,4,left,--------)"}));
}

TEST_F(Win32WindowTest, AltComesFromTheKeyboardStateAndHandlersRunUnderTheFloatGuard) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE saved = keys[VK_MENU];
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    uint32_t mxcsrInside = 0;
    listener.hook = [&](const std::string&) { mxcsrInside = core::readMXCSR(); };
    const uint32_t before = core::readMXCSR();
    send(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(core::readMXCSR(), before);
    keys[VK_MENU] = saved;
    SetKeyboardState(keys);
    EXPECT_EQ(events(), (Events{"move(1,1,1,1,-------a)"}));
    EXPECT_EQ(mxcsrInside & 0xFFC0u, core::kPluginMXCSR & 0xFFC0u);  // control bits; flags may be set
}

TEST_F(Win32WindowTest, KeysTranslateAndRefusedKeysReachTheHostWindow) {
    struct Case {
        WPARAM vk;
        Key key;
    };
    std::vector<Case> cases = {
        {VK_SPACE, Key::space},    {VK_UP, Key::upArrow},       {VK_DOWN, Key::downArrow},
        {VK_LEFT, Key::leftArrow}, {VK_RIGHT, Key::rightArrow}, {VK_RETURN, Key::enter},
        {VK_ESCAPE, Key::escape},  {'A', Key::unsupported},     {'5', Key::unsupported},
        {VK_F1, Key::unsupported}, {VK_ADD, Key::unsupported}};
    for (int d = 0; d <= 9; ++d)
        cases.push_back({WPARAM(VK_NUMPAD0 + d), static_cast<Key>(int(Key::digit0) + d)});

    for (const Case& c : cases) {
        listener.log.clear();
        listener.takeKeys = true;
        EXPECT_EQ(send(WM_KEYDOWN, c.vk, 0x00010001), 0);
        EXPECT_EQ(events(), (Events{"keydown(" + std::to_string(int(c.key)) + ")"})) << c.vk;
        EXPECT_EQ(listener.log.back(), "dirty") << "a handled key repaints";
    }
    EXPECT_TRUE(hostKeys.empty());

    listener.takeKeys = false;
    listener.log.clear();
    send(WM_KEYDOWN, 'Q', 0x00100001);
    send(WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001));
    ASSERT_EQ(hostKeys.size(), 2u);
    EXPECT_EQ(hostKeys[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(hostKeys[0].wParam, WPARAM('Q'));
    EXPECT_EQ(hostKeys[0].lParam, LPARAM(0x00100001));
    EXPECT_EQ(hostKeys[1].message, UINT(WM_KEYUP));
    EXPECT_EQ(hostKeys[1].wParam, WPARAM(VK_ESCAPE));
    EXPECT_EQ(hostKeys[1].lParam, static_cast<LPARAM>(0xC0010001));
    EXPECT_EQ(events(), (Events{"keydown(17)", "keyup(16)"}));  // a refused key does not repaint
}

TEST_F(Win32WindowTest, AKeyTheHostSendsBackIsNotForwardedAgain) {
    listener.takeKeys = false;
    onHostKey = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        SendMessageW(hwnd, message, wParam, lParam);
    };
    send(WM_KEYDOWN, 'Z', 1);
    EXPECT_EQ(hostKeys.size(), 1u);
    EXPECT_EQ(events(), (Events{"keydown(17)", "keydown(17)"}));
}

TEST_F(Win32WindowTest, TheHostMayCloseTheEditorOnAForwardedKey) {
    // Many hosts close a plug-in window on Escape: the editor window is
    // destroyed while it is still inside its own key handler.
    listener.takeKeys = false;
    onHostKey = [&](UINT, WPARAM, LPARAM) {
        if (window) core::deleteWithFree(window);
        window = nullptr;
    };
    EXPECT_EQ(send(WM_KEYDOWN, VK_ESCAPE, 1), 0);
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Win32WindowTest, TheOwnerMayDestroyTheWindowFromInsideAListenerCall) {
    for (const char* trigger : {"click", "captureCancelled", "animate", "recompute"}) {
        if (!window) {
            window = createWindow(host, nullptr, &listener, client::WindowBackend::platformDefault, kWidth,
                                  kHeight);
            hwnd = static_cast<HWND>(window->systemHandle());
        }
        const std::string t = trigger;
        listener.hook = [&](const std::string& call) {
            if (call.rfind(t, 0) == 0 && window) {
                core::deleteWithFree(window);
                window = nullptr;
            }
        };
        if (t == "animate") {
            send(WM_TIMER, 144);
        } else if (t == "recompute") {
            send(WM_MOUSEMOVE, 0, 0);
        } else {
            send(WM_LBUTTONDOWN);
            if (window) send(WM_LBUTTONUP);
        }
        EXPECT_EQ(window, nullptr) << trigger;
        EXPECT_FALSE(IsWindow(hwnd)) << trigger;
        listener.hook = nullptr;
    }
}

TEST_F(Win32WindowTest, TheHostMayDestroyItsWindowAndOursWithItBeforeClosing) {
    // Some hosts destroy their own window, and the editor's child window
    // with it, before they close the editor; some do so from inside one of
    // the editor's own calls. The object then has no window: it hands out no
    // handle, waits for nothing and hears nothing more, and when it goes it
    // destroys no window (the handle may belong to another one by then) but
    // still unregisters its class.
    for (const std::string trigger : {"", "click", "captureCancelled", "animate", "recompute", "keydown"}) {
        SCOPED_TRACE("destroyed on: " + trigger);
        if (!window) openHostAndWindow();
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        const HWND hostToDestroy = host;
        listener.takeKeys = false;
        listener.hook = [&](const std::string& call) {
            if (!trigger.empty() && call.rfind(trigger, 0) == 0 && IsWindow(hostToDestroy))
                DestroyWindow(hostToDestroy);
        };
        if (trigger.empty()) {
            DestroyWindow(host);
        } else if (trigger == "click") {
            send(WM_LBUTTONDOWN);
        } else if (trigger == "captureCancelled") {
            send(WM_LBUTTONDOWN);
            send(WM_LBUTTONUP);
        } else if (trigger == "animate") {
            send(WM_TIMER, Win32Window::animationTimerId);
        } else if (trigger == "recompute") {
            send(WM_MOUSEMOVE);
        } else {
            send(WM_KEYDOWN, 'Q', 1);  // refused: it would go on to the host's window
        }
        listener.hook = nullptr;
        EXPECT_FALSE(IsWindow(host));
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(window->systemHandle(), nullptr);
        EXPECT_TRUE(hostKeys.empty());
        WNDCLASSW info;
        EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), name, &info)) << "ours until the object goes";

        window->waitEventAndDispatch();  // returns at once without a window
        listener.log.clear();
        pumpFor(50);
        core::deleteWithFree(window);
        window = nullptr;
        EXPECT_TRUE(listener.log.empty()) << "no tick, and closing tells the listener nothing";
        EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), name, &info));
    }
}

TEST_F(Win32WindowTest, WheelAndForeignTimersDoNothing) {
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(10, 10));
    send(WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(10, 10));
    send(WM_TIMER, 7);
    EXPECT_TRUE(listener.log.empty());
    send(WM_TIMER, 144);
    EXPECT_EQ(listener.log, (Events{"animate", "recompute", "dirty"}));
    ASSERT_EQ(listener.animateTimes.size(), 2u);
    EXPECT_GE(listener.animateTimes[0], 0.0);
    EXPECT_LT(listener.animateTimes[0], 60.0);
    EXPECT_GE(listener.animateTimes[1], listener.animateTimes[0]);
}

TEST_F(Win32WindowTest, TheTimerTicksUntilTheWindowIsDestroyed) {
    // Pump until a few ticks came; a loaded machine may deliver them late, so
    // nothing here depends on how long a tick takes.
    int ticks = 0;
    const DWORD start = GetTickCount();
    while (ticks < 4 && GetTickCount() - start < 20000) {
        pumpFor(20);
        ticks = 0;
        for (const std::string& s : listener.log) ticks += s == "animate";
    }
    ASSERT_GE(ticks, 4);
    // Each dt is the time since the previous tick (the first: since the
    // window was made), in seconds; time never goes back.
    const double upperBound = double(GetTickCount() - createdAtTickMs) * 0.001 + 0.05;
    double previousTime = 0.0;
    for (size_t i = 0; i + 1 < listener.animateTimes.size(); i += 2) {
        const double dt = listener.animateTimes[i];
        const double time = listener.animateTimes[i + 1];
        EXPECT_GE(dt, 0.0);
        EXPECT_NEAR(dt, time - previousTime, 1e-9) << "tick " << i / 2;
        EXPECT_LE(time, upperBound);
        previousTime = time;
    }
    EXPECT_GT(previousTime, 0.0);
    core::deleteWithFree(window);
    window = nullptr;
    listener.log.clear();
    pumpFor(60);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(Win32WindowTest, WaitEventAndDispatchHandlesOneMessage) {
    PostMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 1);
    window->waitEventAndDispatch();
    EXPECT_EQ(listener.events(), (Events{"keydown(0)"}));
    listener.log.clear();
    // Then it waits for the next message; the timer makes sure one comes.
    int calls = 0;
    while (listener.animateTimes.empty() && calls < 100) {
        window->waitEventAndDispatch();
        ++calls;
    }
    EXPECT_FALSE(listener.animateTimes.empty());
}

TEST_F(Win32WindowTest, PaintBlitsTheUpdateRectangleTopDown) {
    // First paint of the whole client: the framebuffer is asked for once.
    auto pattern = [](int salt) {
        return [salt](ImageView<RGBA> fb) {
            for (int32_t y = 0; y < fb.height; ++y) {
                for (int32_t x = 0; x < fb.width; ++x) {
                    fb.setPixel(RGBA{uint8_t(x + salt), uint8_t(y * 2), uint8_t(x ^ y ^ salt), 0}, x, y);
                }
            }
        };
    };
    listener.painter = pattern(0);
    UpdateWindow(hwnd);
    EXPECT_EQ(events(), (Events{"resized(200,100)", "draw(0)"}));
    std::vector<uint32_t> shown = readPixels(hwnd, kWidth, kHeight);
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 3) {
            ASSERT_EQ(shown[size_t(y) * kWidth + x], shownAs(listener.framebuffer.scanline(y)[x]))
                << x << "," << y;
        }
    }

    // A tick with a dirty rectangle repaints only that rectangle.
    listener.log.clear();
    listener.painter = pattern(100);
    listener.pendingDirty = Box2i(10, 5, 50, 30);
    send(WM_TIMER, 144);
    EXPECT_EQ(listener.events(), (Events{"animate", "draw(0)"}));
    const std::vector<uint32_t> after = readPixels(hwnd, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 50 && y >= 5 && y < 30;
            const uint32_t expected =
                inside ? shownAs(listener.framebuffer.scanline(y)[x]) : shown[size_t(y) * kWidth + x];
            ASSERT_EQ(after[size_t(y) * kWidth + x], expected) << x << "," << y;
        }
    }

    // Nothing invalid: a paint message paints nothing.
    listener.log.clear();
    send(WM_PAINT);
    EXPECT_TRUE(listener.log.empty());

    // The host grows the window: recorded, the listener keeps its framebuffer.
    SetWindowPos(hwnd, nullptr, 0, 0, kWidth + 40, kHeight + 20, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(events(), (Events{"draw(0)"}));
    EXPECT_EQ(listener.framebuffer.width, kWidth);
}

TEST_F(Win32WindowTest, AResizeBeforeTheFirstPaintReachesTheListenerAtThatPaint) {
    // The host resizes the window before anything was painted: its WM_SIZE
    // is recorded, and still the first paint hands the listener the client
    // size. From then on the framebuffer keeps its size.
    SetWindowPos(hwnd, nullptr, 0, 0, kWidth + 40, kHeight + 20, SWP_NOMOVE | SWP_NOZORDER);
    UpdateWindow(hwnd);
    EXPECT_EQ(events(), (Events{"resized(240,120)", "draw(0)"}));
    listener.log.clear();
    SetWindowPos(hwnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(events(), (Events{"draw(0)"}));
    EXPECT_EQ(listener.framebuffer.width, kWidth + 40);
}

TEST_F(Win32WindowTest, CloseMessageDestroysTheNativeWindowOnly) {
    send(WM_LBUTTONDOWN);
    listener.log.clear();
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    EXPECT_EQ(send(WM_CLOSE), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window->systemHandle(), nullptr);
    WNDCLASSW info;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), name, &info));
    EXPECT_EQ(events(), (Events{"captureCancelled"}));  // the window took its capture with it
    window->waitEventAndDispatch();                     // returns at once without a window
    listener.log.clear();
    pumpFor(50);
    EXPECT_TRUE(listener.log.empty());
}

TEST(Win32WindowFaults, WithoutParentTheWindowIsTopLevelAndRefusedKeysStay) {
    RecordingListener listener;
    listener.takeKeys = false;
    IWindow* window =
        createWindow(nullptr, nullptr, &listener, client::WindowBackend::platformDefault, 120, 80);
    HWND hwnd = static_cast<HWND>(window->systemHandle());
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetAncestor(hwnd, GA_ROOT), hwnd);
    // Its own root: the key is not sent to itself (which would never end).
    SendMessageW(hwnd, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(listener.events(), (Events{"keydown(17)"}));
    core::deleteWithFree(window);
    pumpMessages();
}

TEST(Win32WindowFaults, WindowThatCannotBeCreatedIsInert) {
    RecordingListener listener;
    IWindow* window = createWindow(reinterpret_cast<void*>(uintptr_t(0x7FF0)), nullptr, &listener,
                                   client::WindowBackend::platformDefault, 50, 50);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->systemHandle(), nullptr);
    window->waitEventAndDispatch();  // nothing to wait for
    pumpFor(50);
    core::deleteWithFree(window);
    EXPECT_TRUE(listener.log.empty());
}

TEST(Win32WindowFaults, ZeroSizeWindowNeverAsksForAFramebuffer) {
    RecordingListener listener;
    listener.pendingDirty = Box2i(0, 0, 10, 10);
    IWindow* window = createWindow(nullptr, nullptr, &listener, client::WindowBackend::platformDefault, 0, 0);
    HWND hwnd = static_cast<HWND>(window->systemHandle());
    // Without a parent the window has a frame; make its client area empty.
    SetWindowLongW(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SendMessageW(hwnd, WM_TIMER, 144, 0);
    UpdateWindow(hwnd);
    for (const std::string& s : listener.log) EXPECT_EQ(s.rfind("resized", 0), std::string::npos) << s;
    core::deleteWithFree(window);
    pumpMessages();
}

}  // namespace
