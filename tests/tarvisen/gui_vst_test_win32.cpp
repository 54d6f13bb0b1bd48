// The editor through the VST interface in a real Win32 child window of a
// host window: what the window shows after its first paint and tick is the
// editor's golden frame as rendered headless.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "win32_readback.h"
#include "editorframe.h"
#include "tarvisen/gui.h"
#include "tarvisen/tarvisen.h"
#include "vexil/vst/aeffect.h"
#include "vexil/vst/client.h"
#include "vexil/window/win32window.h"

using namespace vexil::vst;

namespace {

using win32test::pumpMessages;
using win32test::readPixels;

VstIntPtr VEXIL_VST_CALL host(AEffect*, int32_t opcode, int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The headless golden frame as 0x00RRGGBB words (the framebuffer is blue,
// green, red, alpha in memory).
std::vector<uint32_t> headlessFrame() {
    auto client = vexil::client::createClient<tarvisen::TarvisenClient>();
    auto editor = vexil::core::makeHeap<tarvisen::TarvisenGUI>(*client);
    tarvisen::editorframe::HeadlessWindows windows;
    auto* w = tarvisen::editorframe::openHeadless(*editor);
    std::vector<uint32_t> out;
    if (!w) return out;
    w->waitEventAndDispatch();
    w->waitEventAndDispatch();
    const auto frame = w->framebuffer();
    for (int32_t y = 0; y < frame.height; ++y)
        for (const vexil::graphics::RGBA& p : frame.scanline(y))
            out.push_back(uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16);
    editor->closeUI();
    return out;
}

TEST(EditorThroughVstWin32, ShowsTheGoldenFrameInAChildWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"tarvisen_test_host";
    RegisterClassW(&wc);  // fails harmlessly when already registered
    HWND hostWindow = CreateWindowExW(0, L"tarvisen_test_host", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 700, 450,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hostWindow, nullptr);
    const std::vector<uint32_t> expected = headlessFrame();
    ASSERT_EQ(expected.size(), size_t(666 * 412));

    AEffect* e = vstEntry<tarvisen::TarvisenClient>(&host);
    ASSERT_NE(e, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, hostWindow, 0.0f), 1);
        HWND editorWindow = GetWindow(hostWindow, GW_CHILD);
        ASSERT_NE(editorWindow, nullptr);
        RECT r{};
        GetClientRect(editorWindow, &r);
        EXPECT_EQ(r.right - r.left, 666);
        EXPECT_EQ(r.bottom - r.top, 412);
        UpdateWindow(editorWindow);  // first paint
        SendMessageW(editorWindow, WM_TIMER, vexil::window::Win32Window::animationTimerId, 0);  // first tick
        const std::vector<uint32_t> shown = readPixels(editorWindow, 666, 412);
        size_t differ = 0;
        for (size_t i = 0; i < shown.size(); ++i) differ += (shown[i] & 0xFFFFFFu) != expected[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f), 1);
        pumpMessages();
        EXPECT_FALSE(IsWindow(editorWindow));
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    DestroyWindow(hostWindow);
    pumpMessages();
}

}  // namespace
