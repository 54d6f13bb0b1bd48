#pragma once
// A bench for the maker's widgets: a client whose parameters a test chooses,
// a host that records every gesture and automation call, a UI context with a
// root element covering a 300 x 200 window, and the DejaVu Sans font of the
// system (package fonts-dejavu-core; under wine the same file through Z:).
//
// Declaration order matters for teardown: the root (and the widgets under it,
// which unregister from their parameters) goes before the client and the font.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../vexil/client/fakes.h"
#include "../../vexil/gui/layertestutil.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/font.h"
#include "vexil/gui/context.h"
#include "vexil/gui/element.h"

namespace quenby::gui::testing {

inline const std::vector<uint8_t>& sansFontData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb")) {
            unsigned char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        return bytes;
    }();
    return data;
}

class WidgetBench : public ::testing::Test {
protected:
    using Box2i = vexil::graphics::Box2i;

    // Builds the client with the given parameters (each from createWithMalloc).
    void makeClient(std::function<std::vector<vexil::client::Parameter*>()> parameters) {
        vexil::client::testing::Recipe r;
        r.parameters = std::move(parameters);
        client = vexil::client::createClient<vexil::client::testing::TestClient>(r);
        client->setHostCommand(&host);
    }

    void SetUp() override {
        ASSERT_FALSE(sansFontData().empty()) << "DejaVu fonts missing (package fonts-dejavu-core)";
        font = std::make_unique<vexil::graphics::Font>(std::span<const uint8_t>(sansFontData()));
        root.reset(vexil::core::createWithMalloc<vexil::gui::UIElement>(context));
        root->setPosition(Box2i(0, 0, 300, 200));
    }

    // Makes a widget, places it and hangs it under the root (which owns it).
    template <class W, class... Args>
    W* addWidget(Box2i position, Args&&... args) {
        W* w = vexil::core::createWithMalloc<W>(context, std::forward<Args>(args)...);
        w->setPosition(position);
        root->addChild(w);
        return w;
    }

    // The dirty rectangles asked for since the last call.
    std::vector<Box2i> takeDirty() {
        vexil::core::AlignedBuffer<Box2i> rects;
        context.dirtyRectList.pullAllRectangles(rects);
        return std::vector<Box2i>(rects.elements().begin(), rects.elements().end());
    }

    template <class P>
    P& param(int index) {
        return *static_cast<P*>(client->parameterAt(index));
    }

    // A left click and its release at window coordinates.
    bool click(int32_t x, int32_t y, bool doubleClick = false,
               vexil::gui::MouseButton button = vexil::gui::MouseButton::left) {
        const bool taken = root->mouseClick(x, y, button, doubleClick, vexil::gui::MouseState{});
        root->mouseRelease(x, y, button, vexil::gui::MouseState{});
        return taken;
    }
    void moveTo(int32_t x, int32_t y) {
        root->mouseMove(x, y, x - lastX_, y - lastY_, vexil::gui::MouseState{});
        lastX_ = x;
        lastY_ = y;
    }

    vexil::client::testing::EventLog log;
    vexil::client::testing::RecordingHost host{log};
    vexil::core::HeapPtr<vexil::client::testing::TestClient> client;
    std::unique_ptr<vexil::graphics::Font> font;
    vexil::gui::UIContext context;
    vexil::core::HeapPtr<vexil::gui::UIElement> root;

private:
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

}  // namespace quenby::gui::testing
