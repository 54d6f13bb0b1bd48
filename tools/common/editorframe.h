#pragma once
// Rendering the product editor without a display, for its tests and the
// screenshot tool: headless windows on a manual clock (the same frames on
// every platform), a frame hash and a PPM writer.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tarvisen/gui.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/draw.h"
#include "vexil/graphics/drawex.h"
#include "vexil/window/headlesswindow.h"
#include "vexil/window/window.h"

namespace tarvisen::editorframe {

// FNV-1a over the pixels of a view, row by row (the pitch's padding skipped).
template <class C>
uint64_t hashPixels(const vexil::graphics::ImageView<C>& v) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < v.height; ++y) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(v.scanline(y).data());
        for (size_t i = 0; i < size_t(v.width) * sizeof(C); ++i) {
            h ^= bytes[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

template <class C>
vexil::graphics::ImageView<C> toView(const vexil::graphics::OwnedImage<C>& image) {
    return vexil::graphics::toImageView(image);
}

template <class C>
void fillImage(vexil::graphics::OwnedImage<C>& image, C colour) {
    vexil::graphics::fillView(vexil::graphics::toImageView(image), colour);
}

// While alive, createWindow makes headless windows on a manual clock and
// remembers the last one and the editor it serves.
class HeadlessWindows {
public:
    HeadlessWindows() { previous_ = vexil::window::setWindowFactory(make); }
    ~HeadlessWindows() { vexil::window::setWindowFactory(previous_); }
    HeadlessWindows(const HeadlessWindows&) = delete;
    HeadlessWindows& operator=(const HeadlessWindows&) = delete;

    static vexil::window::HeadlessWindow* last() { return last_; }
    static vexil::gui::GUIGraphics* lastEditor() { return lastEditor_; }

private:
    static vexil::window::IWindow* make(void*, vexil::window::IWindowListener* listener, int32_t w, int32_t h) {
        last_ = vexil::core::createWithMalloc<vexil::window::HeadlessWindow>(
            listener, w, h, vexil::window::HeadlessWindow::Clock::manual);
        auto* l = dynamic_cast<vexil::gui::GUIGraphics::WindowListener*>(listener);
        lastEditor_ = l ? l->graphics : nullptr;
        return last_;
    }
    static inline vexil::window::HeadlessWindow* last_ = nullptr;
    static inline vexil::gui::GUIGraphics* lastEditor_ = nullptr;
    vexil::window::WindowFactory previous_ = nullptr;
};

// Opens `g` in a headless window (a HeadlessWindows must be alive).
inline vexil::window::HeadlessWindow* openHeadless(vexil::gui::GUIGraphics& g) {
    void* handle = g.openUI(nullptr, nullptr, vexil::client::DAW::unknown,
                            vexil::client::WindowBackend::platformDefault);
    return static_cast<vexil::window::HeadlessWindow*>(handle);
}

// Writes a blue-green-red-alpha frame as a binary PPM; false on an I/O error.
inline bool writePpm(const vexil::graphics::ImageView<vexil::graphics::RGBA>& frame, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
    bool ok = true;
    for (int32_t y = 0; y < frame.height && ok; ++y) {
        std::string row;
        for (const vexil::graphics::RGBA& p : frame.scanline(y)) {
            row += char(p.b);  // BGRA in memory: r holds blue, b holds red
            row += char(p.g);
            row += char(p.r);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

}  // namespace tarvisen::editorframe
