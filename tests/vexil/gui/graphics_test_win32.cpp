// The editor root in a real Win32 child window: the golden frame painted
// through the window's messages and read back from the window with BitBlt.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "win32_readback.h"
#include "editortestutil.h"

using namespace vexil;
using namespace editortest;

namespace {

using win32test::pumpMessages;
using win32test::readPixels;

// Each test gets a visible 300 x 200 popup as host and a fresh 200 x 120 editor with a skybox, so
// every golden hash starts from the same state.
class Win32Editor : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"vexil_test_editor_host";
        RegisterClassW(&wc);  // fails harmlessly when already registered
        host = CreateWindowExW(0, L"vexil_test_editor_host", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        editor = core::makeHeap<SceneEditor>(200, 120);
        editor->uiContext->setSkybox(makeSkybox());
    }
    void TearDown() override {
        // The editor is released while its host still exists, and the queued messages are pumped
        // after the host is destroyed so the next test starts with an empty queue.
        editor.reset();
        DestroyWindow(host);
        pumpMessages();
    }

    // The host is passed as the parent, and the handle openUI returns is cast to HWND.
    HWND open() {
        return static_cast<HWND>(
            editor->openUI(host, nullptr, client::DAW::unknown, client::WindowBackend::platformDefault));
    }

    // First paint, then one tick: the whole editor. Returns the framebuffer hash.
    uint64_t paintFullFrame(HWND hwnd) {
        UpdateWindow(hwnd);
        // The timer message is sent rather than posted, so the tick has run when SendMessageW
        // returns and the framebuffer can be hashed at once.
        SendMessageW(hwnd, WM_TIMER, 144, 0);
        return hashPixels(
            ImageView<RGBA>{editor->width, editor->height, size_t(editor->width) * 4, editor->framebuffer});
    }

    // Checks what BitBlt reads from the screen against the editor's framebuffer, pixel by pixel.
    void expectShownEqualsFramebuffer(HWND hwnd) {
        const std::vector<uint32_t> shown = readPixels(hwnd, editor->width, editor->height);
        for (int32_t y = 0; y < editor->height; ++y) {
            for (int32_t x = 0; x < editor->width; ++x) {
                const RGBA p = editor->framebuffer[size_t(y) * size_t(editor->width) + size_t(x)];
                // The red byte goes lowest, so {r 0x10, g 0x20, b 0x30} becomes 0x302010; the mask
                // drops the top byte of the read-back pixel.
                const uint32_t expected = uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16;
                // The test stops at the first mismatch and reports its x,y.
                ASSERT_EQ(shown[size_t(y) * size_t(editor->width) + size_t(x)] & 0xFFFFFFu, expected)
                    << x << "," << y;
            }
        }
    }

    HWND host = nullptr;
    core::HeapPtr<SceneEditor> editor;
};

TEST_F(Win32Editor, GoldenFramePaintedThroughTheWindow) {
    HWND hwnd = open();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetParent(hwnd), host);
    EXPECT_EQ(paintFullFrame(hwnd), kGoldenFrameHash);
    expectShownEqualsFramebuffer(hwnd);
}

TEST_F(Win32Editor, OpenCloseOpenAgain) {
    HWND first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(paintFullFrame(first), kGoldenFrameHash);
    editor->closeUI();
    // closeUI has already destroyed the child window by the time it returns.
    EXPECT_FALSE(IsWindow(first));
    pumpMessages();

    HWND second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(paintFullFrame(second), kGoldenFrameHash);
    expectShownEqualsFramebuffer(second);

    // A click reaches the tree at the last move's position; the release ends
    // the drag through the lost capture.
    PlateElement* plate = editor->plates_[0];
    // Claims every click, so a press over it starts a drag on it.
    struct Taker : UIElement {
        using UIElement::UIElement;
        bool onMouseClick(int32_t, int32_t, window::MouseButton, bool, window::MouseState) override {
            return true;
        }
    };
    auto* taker = core::createWithMalloc<Taker>(*editor->uiContext);
    taker->setPosition(plate->position());
    // Raised so it is hit before the plate it covers.
    taker->setZOrder(5);
    editor->addChild(taker);
    SendMessageW(second, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    SendMessageW(second, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_TRUE(taker->isDragged());
    EXPECT_EQ(GetCapture(), second);
    SendMessageW(second, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_FALSE(taker->isDragged());
    // A second closeUI on a closed editor must do nothing.
    editor->closeUI();
    editor->closeUI();
}

TEST_F(Win32Editor, AWindowThatCannotBeMadeLeavesTheEditorClosed) {
    // An integer cast to a handle that names no window makes the child window fail to open.
    EXPECT_EQ(editor->openUI(reinterpret_cast<void*>(uintptr_t(0x7FF0)), nullptr, client::DAW::unknown,
                             client::WindowBackend::platformDefault),
              nullptr);
    EXPECT_EQ(editor->window, nullptr);
    HWND hwnd = open();  // and it still opens afterwards
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(paintFullFrame(hwnd), kGoldenFrameHash);
}

}  // namespace
