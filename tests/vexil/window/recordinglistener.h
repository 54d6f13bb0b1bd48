#pragma once
// A window listener for tests: writes every call into a log as text, answers
// with settable results, and owns the framebuffer it hands to the window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vexil/core/alignedbuffer.h"
#include "vexil/window/window.h"

namespace windowtest {

using vexil::graphics::Box2i;
using vexil::graphics::ImageView;
using vexil::graphics::RGBA;
using vexil::window::Key;
using vexil::window::MouseButton;
using vexil::window::MouseState;

// Always eight characters in a fixed order, a letter for each set flag and '-' otherwise; left
// button with shift held gives "L-----s-".
inline std::string stateText(MouseState s) {
    std::string t;
    t += s.leftButtonDown ? 'L' : '-';
    t += s.rightButtonDown ? 'R' : '-';
    t += s.middleButtonDown ? 'M' : '-';
    t += s.x1ButtonDown ? '1' : '-';
    t += s.x2ButtonDown ? '2' : '-';
    t += s.ctrlPressed ? 'c' : '-';
    t += s.shiftPressed ? 's' : '-';
    t += s.altPressed ? 'a' : '-';
    return t;
}

// "?" is returned only for a value outside the five enumerators.
inline std::string buttonText(MouseButton b) {
    switch (b) {
        case MouseButton::left:
            return "left";
        case MouseButton::right:
            return "right";
        case MouseButton::middle:
            return "middle";
        case MouseButton::x1:
            return "x1";
        case MouseButton::x2:
            return "x2";
    }
    return "?";
}

class RecordingListener : public vexil::window::IWindowListener {
public:
    std::vector<std::string> log;
    // These take flags are returned by the matching callbacks; setting one false makes the window
    // see that event as refused.
    bool takeClicks = true;
    bool takeReleases = true;
    bool takeKeys = true;
    // What getDirtyRectangle answers (after each recomputeDirtyAreas the
    // pending rectangle becomes the answer once, then empty).
    Box2i pendingDirty;
    // This is the value getDirtyRectangle returns; only recomputeDirtyAreas changes it.
    Box2i answeredDirty;
    // Called at the end of every logged call, with the call's name.
    std::function<void(const std::string&)> hook;
    // Fills the framebuffer in onDraw.
    std::function<void(ImageView<RGBA>)> painter;
    // This view points into pixels_ and stays valid only until the next onResized.
    ImageView<RGBA> framebuffer;
    // Two entries are pushed per onAnimate call, dt first and then time, so index i/2 is the tick
    // number.
    std::vector<double> animateTimes;  // dt, time pairs

    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick,
                      MouseState mstate) override {
        record("click(" + std::to_string(x) + "," + std::to_string(y) + "," + buttonText(button) + "," +
               (isDoubleClick ? "double" : "single") + "," + stateText(mstate) + ")");
        return takeClicks;
    }
    bool onMouseRelease(int32_t x, int32_t y, MouseButton button, MouseState mstate) override {
        record("release(" + std::to_string(x) + "," + std::to_string(y) + "," + buttonText(button) + "," +
               stateText(mstate) + ")");
        return takeReleases;
    }
    bool onMouseWheel(int32_t, int32_t, int32_t, int32_t, MouseState) override {
        record("wheel");
        return true;
    }
    void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) override {
        record("move(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(dx) + "," +
               std::to_string(dy) + "," + stateText(mstate) + ")");
    }
    bool onKeyDown(Key key) override {
        record("keydown(" + std::to_string(static_cast<int>(key)) + ")");
        return takeKeys;
    }
    bool onKeyUp(Key key) override {
        record("keyup(" + std::to_string(static_cast<int>(key)) + ")");
        return takeKeys;
    }
    void onDraw(vexil::gui::WindowPixelFormat format) override {
        // painter runs before record, so a hook sees the framebuffer already filled.
        if (painter) painter(framebuffer);
        record("draw(" + std::to_string(static_cast<int>(format)) + ")");
    }
    ImageView<RGBA> onResized(int32_t width, int32_t height) override {
        // For 200 x 100 this gives 20000 pixels, cleared to zero, with a row stride of 800 bytes
        // (width * 4). The size_t casts keep the product from being computed in int32_t.
        pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        pixels_.fill(RGBA{0, 0, 0, 0});
        framebuffer = ImageView<RGBA>{width, height, static_cast<size_t>(width) * 4, pixels_.ptr()};
        // The call is recorded only after framebuffer holds the new view, so a hook sees the new
        // size.
        record("resized(" + std::to_string(width) + "," + std::to_string(height) + ")");
        return framebuffer;
    }
    void recomputeDirtyAreas() override {
        // Each pending rectangle is handed over once; a second recompute without a new
        // pendingDirty leaves the answer empty.
        answeredDirty = pendingDirty;
        pendingDirty = Box2i();
        record("recompute");
    }
    Box2i getDirtyRectangle() override {
        record("dirty");
        return answeredDirty;
    }
    void onMouseCaptureCancelled() override { record("captureCancelled"); }
    void onAnimate(double dt, double time) override {
        animateTimes.push_back(dt);
        animateTimes.push_back(time);
        record("animate");
    }

    // The log without the repaint bookkeeping (recompute, dirty).
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const std::string& s : log) {
            if (s != "recompute" && s != "dirty") out.push_back(s);
        }
        return out;
    }

private:
    // The entry is pushed before hook runs, so log already holds the call when the hook acts on
    // it.
    void record(const std::string& s) {
        log.push_back(s);
        if (hook) hook(s);
    }
    vexil::core::AlignedBuffer<RGBA> pixels_;
};

}  // namespace windowtest
