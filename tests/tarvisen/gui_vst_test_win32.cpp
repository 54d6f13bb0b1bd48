// The editor through the VST interface in a real Win32 child window of a
// host window: what the window shows after its first paint and tick is the
// editor's golden frame as rendered headless, and, when the host resized the
// window before that paint, the editor rendered headless at the new size.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32_readback.h"
#include "editorframe.h"
#include "tarvisen/gui.h"
#include "tarvisen/tarvisen.h"
#include "vexil/vst/aeffect.h"
#include "vexil/vst/client.h"
#include "vexil/window/headlesswindow.h"
#include "vexil/window/win32window.h"

using namespace vexil::vst;

namespace {

using win32test::pumpMessages;
using win32test::readPixels;

VstIntPtr VEXIL_VST_CALL host(AEffect*, int32_t opcode, int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The client size of the headless windows that makeHeadless makes.
int32_t headlessWidth = 0;
int32_t headlessHeight = 0;

vexil::window::IWindow* makeHeadless(void*, vexil::window::IWindowListener* listener, int32_t, int32_t) {
    return vexil::core::createWithMalloc<vexil::window::HeadlessWindow>(
        listener, headlessWidth, headlessHeight, vexil::window::HeadlessWindow::Clock::manual);
}

// The editor's frame after its first paint and tick, rendered headless in a
// client of width x height, as 0x00RRGGBB words (the framebuffer is blue,
// green, red, alpha in memory). At the editor's own size, 666 x 412, this is
// the golden frame.
std::vector<uint32_t> headlessFrame(int32_t width, int32_t height) {
    auto client = vexil::client::createClient<tarvisen::TarvisenClient>();
    auto editor = vexil::core::makeHeap<tarvisen::TarvisenGUI>(*client);
    headlessWidth = width;
    headlessHeight = height;
    const vexil::window::WindowFactory previous = vexil::window::setWindowFactory(makeHeadless);
    auto* w = tarvisen::editorframe::openHeadless(*editor);
    std::vector<uint32_t> out;
    if (w) {
        w->waitEventAndDispatch();
        w->waitEventAndDispatch();
        const auto frame = w->framebuffer();
        for (int32_t y = 0; y < frame.height; ++y)
            for (const vexil::graphics::RGBA& p : frame.scanline(y))
                out.push_back(uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16);
        editor->closeUI();
    }
    vexil::window::setWindowFactory(previous);
    return out;
}

// A visible top-level window standing for the host's editor window.
HWND makeHostWindow(int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"tarvisen_test_host";
    RegisterClassW(&wc);  // fails harmlessly when already registered
    return CreateWindowExW(0, L"tarvisen_test_host", L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Pixels of `shown` that differ from `expected` (the unused top byte aside).
size_t differingPixels(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected) {
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += (shown[i] & 0xFFFFFFu) != expected[i];
    return differ;
}

TEST(EditorThroughVstWin32, ShowsTheGoldenFrameInAChildWindow) {
    HWND hostWindow = makeHostWindow(700, 450);
    ASSERT_NE(hostWindow, nullptr);
    const std::vector<uint32_t> expected = headlessFrame(666, 412);
    ASSERT_EQ(expected.size(), size_t(666 * 412));

    AEffect* e = vstEntry<tarvisen::TarvisenClient>(&host);
    ASSERT_NE(e, nullptr);
    // In the second round the host destroys its window, and the editor's
    // with it, before it closes the editor; the third opens in a new one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const bool hostWindowGoesFirst = round == 1;
        EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, hostWindow, 0.0f), 1);
        HWND editorWindow = GetWindow(hostWindow, GW_CHILD);
        ASSERT_NE(editorWindow, nullptr);
        wchar_t className[64] = {};
        GetClassNameW(editorWindow, className, 64);
        RECT r{};
        GetClientRect(editorWindow, &r);
        EXPECT_EQ(r.right - r.left, 666);
        EXPECT_EQ(r.bottom - r.top, 412);
        UpdateWindow(editorWindow);  // first paint
        SendMessageW(editorWindow, WM_TIMER, vexil::window::Win32Window::animationTimerId, 0);  // first tick
        EXPECT_EQ(differingPixels(readPixels(editorWindow, 666, 412), expected), 0u);
        if (hostWindowGoesFirst) {
            DestroyWindow(hostWindow);
            pumpMessages();
            EXPECT_FALSE(IsWindow(editorWindow));
        }
        EXPECT_EQ(e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f), 1);
        pumpMessages();
        EXPECT_FALSE(IsWindow(editorWindow));
        WNDCLASSW info;
        EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), className, &info))
            << "the editor's class is gone";
        if (hostWindowGoesFirst) {
            hostWindow = makeHostWindow(700, 450);
            ASSERT_NE(hostWindow, nullptr);
        }
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    DestroyWindow(hostWindow);
    pumpMessages();
}

TEST(EditorThroughVstWin32, AResizeBeforeTheFirstPaintStillShowsTheEditor) {
    // Some hosts size the editor's window to their own liking right after
    // opening it, before any message is handled. The editor then lays out
    // in that client at its first paint, as it would headless. Each case is
    // a new plug-in: the editor keeps the size of its first paint, and the
    // next opening starts from there.
    HWND hostWindow = makeHostWindow(800, 600);
    ASSERT_NE(hostWindow, nullptr);
    const struct { int width, height; } sizes[] = {{700, 450}, {600, 380}, {667, 412}, {666, 413}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::vector<uint32_t> expected = headlessFrame(size.width, size.height);
        ASSERT_EQ(expected.size(), size_t(size.width) * size_t(size.height));
        size_t black = 0;
        for (uint32_t p : expected) black += p == 0;
        ASSERT_LT(black, expected.size() / 2);  // a frame that black pixels cannot pass for

        AEffect* e = vstEntry<tarvisen::TarvisenClient>(&host);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, hostWindow, 0.0f), 1);
        HWND editorWindow = GetWindow(hostWindow, GW_CHILD);
        ASSERT_NE(editorWindow, nullptr);
        SetWindowPos(editorWindow, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
        RECT r{};
        GetClientRect(editorWindow, &r);
        EXPECT_EQ(r.right - r.left, size.width);
        EXPECT_EQ(r.bottom - r.top, size.height);
        pumpMessages();  // the first paint
        SendMessageW(editorWindow, WM_TIMER, vexil::window::Win32Window::animationTimerId, 0);  // a tick
        EXPECT_EQ(differingPixels(readPixels(editorWindow, size.width, size.height), expected), 0u);
        EXPECT_EQ(e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f), 1);
        pumpMessages();
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    DestroyWindow(hostWindow);
    pumpMessages();
}

}  // namespace
