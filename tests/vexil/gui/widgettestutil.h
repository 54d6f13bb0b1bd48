#pragma once
// Test rig for the standard widgets: a client with a few parameters and a
// recording host, a UI context with a root element that owns the widgets and
// dispatches synthetic mouse events, three maps with a background pattern
// to render into, checksums of the maps, and a recorder in place of the
// system's URL opener (no browser is ever started).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "boxtestutil.h"
#include "vexil/client/client.h"
#include "vexil/client/params.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/context.h"
#include "vexil/gui/element.h"

namespace widgettest {

using namespace vexil;
using vexil::graphics::Box2i;
using vexil::graphics::L16;
using vexil::graphics::OwnedImage;
using vexil::graphics::RGBA;

// Host calls and listener notifications in the order they happened.
class EventLog {
public:
    void add(std::string entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(entries_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

class RecordingHost : public client::IHostCommand {
public:
    explicit RecordingHost(EventLog& log) : log_(log) {}
    void beginParameterGesture(int index) override { log_.add("host begin " + std::to_string(index)); }
    void automateParameter(int index, float normalized) override {
        char text[64];
        std::snprintf(text, sizeof text, "host automate %d %.6g", index, static_cast<double>(normalized));
        log_.add(text);
    }
    void endParameterGesture(int index) override { log_.add("host end " + std::to_string(index)); }
    bool requestEditorResize(int, int) override { return false; }
    client::DAW hostDAW() override { return client::DAW::unknown; }

private:
    EventLog& log_;
};

class RecordingListener : public client::IParameterListener {
public:
    explicit RecordingListener(EventLog& log) : log_(log) {}
    void parameterValueChanged(client::Parameter* p) override { log_.add("changed " + std::to_string(p->index())); }
    void parameterGestureBegan(client::Parameter* p) override { log_.add("began " + std::to_string(p->index())); }
    void parameterGestureEnded(client::Parameter* p) override { log_.add("ended " + std::to_string(p->index())); }

private:
    EventLog& log_;
};

// Parameters: 0 a linear float 0..100 (default 25, normalized 0.25), 1 a
// linear float -1..1 (default 0.5, normalized 0.75), 2 a bool (default off).
class WidgetTestClient : public client::Client {
public:
    explicit WidgetTestClient(client::ClientKey key) : Client(key) {}
    void reset(double, int, int, int) override {}
    int maxFramesInProcess() override { return 0; }
    void processAudio(std::span<const float* const>, std::span<float* const>, int,
                      const client::TransportInfo&) override {}

protected:
    client::IGraphics* createGraphics() override { return nullptr; }
    std::span<client::Parameter*> buildParameters() override {
        std::span<client::Parameter*> p = core::mallocArray<client::Parameter*>(3);
        p[0] = core::createWithMalloc<client::LinearFloatParameter>(0, "Amount", "%", 0.0f, 100.0f, 25.0f);
        p[1] = core::createWithMalloc<client::LinearFloatParameter>(1, "Offset", "", -1.0f, 1.0f, 0.5f);
        p[2] = core::createWithMalloc<client::BoolParameter>(2, "Enable", false);
        return p;
    }
    std::span<client::Preset*> buildPresets() override { return {}; }
    client::PluginInfo makePluginInfo() override { return {}; }
    std::span<client::IOConfiguration> buildIOConfigurations() override {
        std::span<client::IOConfiguration> c = core::mallocArray<client::IOConfiguration>(1);
        c[0] = {2, 2};
        return c;
    }
};

// The element that owns the widgets under test; its own area is empty, so
// every event goes to the children.
struct Rig {
    EventLog log;
    RecordingHost host{log};
    core::HeapPtr<WidgetTestClient> client = client::createClient<WidgetTestClient>();
    RecordingListener listener{log};
    gui::UIContext context;
    gui::UIElement root{context};

    Rig() {
        client->setHostCommand(&host);
        for (client::Parameter* p : client->parameters()) p->addListener(&listener);
    }
    ~Rig() {
        // Widgets are children of root, destroyed with it before the client.
        for (client::Parameter* p : client->parameters()) p->removeListener(&listener);
    }

    client::FloatParameter& amount() { return *static_cast<client::FloatParameter*>(client->parameterAt(0)); }
    client::FloatParameter& offset() { return *static_cast<client::FloatParameter*>(client->parameterAt(1)); }
    client::BoolParameter& enable() { return *static_cast<client::BoolParameter*>(client->parameterAt(2)); }

    // Creates a widget as a child of root at `position` (window pixels).
    template <class W, class... Args>
    W& add(Box2i position, Args&&... args) {
        W* w = core::createWithMalloc<W>(context, std::forward<Args>(args)...);
        root.addChild(w);
        w->setPosition(position);
        return *w;
    }

    std::vector<Box2i> pullDirty() {
        core::AlignedBuffer<Box2i> out;
        context.dirtyRectList.pullAllRectangles(out);
        return {out.begin(), out.end()};
    }

    // Synthetic mouse, in window coordinates.
    bool click(int32_t x, int32_t y, window::MouseButton b = window::MouseButton::left, bool doubleClick = false,
               window::MouseState s = {}) {
        s.leftButtonDown = b == window::MouseButton::left;
        return root.mouseClick(x, y, b, doubleClick, s);
    }
    void move(int32_t x, int32_t y, int32_t dx, int32_t dy, window::MouseState s = {}) {
        root.mouseMove(x, y, dx, dy, s);
    }
    void release(int32_t x, int32_t y) { root.mouseRelease(x, y, window::MouseButton::left, {}); }
    // Animation ticks of dt seconds.
    void tick(double dt, int count = 1) {
        for (int i = 0; i < count; ++i) root.animate(dt, 0.0);
    }
};

// An element that takes every click: stands for what lies beneath a widget.
class Catcher : public gui::UIElement {
public:
    using UIElement::UIElement;
    int clicks = 0;
    bool onMouseClick(int32_t, int32_t, window::MouseButton, bool, window::MouseState) override {
        ++clicks;
        return true;
    }
};

// The three layers, filled with a pattern that no widget draws by accident.
// A plain value: copies and moves freely.
struct Maps {
    int32_t w, h;
    std::vector<RGBA> diffuse;
    std::vector<L16> depth;
    std::vector<RGBA> material;

    Maps(int32_t width, int32_t height)
        : w(width), h(height), diffuse(size_t(w) * h), depth(size_t(w) * h), material(size_t(w) * h) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                diffuse[index(x, y)] = backgroundDiffuse(x, y);
                depth[index(x, y)] = backgroundDepth(x, y);
                material[index(x, y)] = backgroundMaterial(x, y);
            }
        }
    }
    static RGBA backgroundDiffuse(int32_t x, int32_t y) {
        return RGBA{uint8_t(x * 5 + y), uint8_t(y * 3 + 17), uint8_t((x ^ y) * 7), uint8_t(x + y * 11)};
    }
    static L16 backgroundDepth(int32_t x, int32_t y) { return L16{uint16_t(x * 251 + y * 977 + 1000)}; }
    static RGBA backgroundMaterial(int32_t x, int32_t y) {
        return RGBA{uint8_t(x * 3 + 1), uint8_t(y * 5 + 2), uint8_t(x * y), uint8_t(200 + (x & 7))};
    }

    int32_t width() const { return w; }
    int32_t height() const { return h; }
    size_t index(int32_t x, int32_t y) const { return size_t(y) * size_t(w) + size_t(x); }

    template <class C>
    static graphics::ImageView<C> view(std::vector<C>& pixels, int32_t w, int32_t h) {
        graphics::ImageView<C> v;
        v.width = w;
        v.height = h;
        v.pitch = sizeof(C) * size_t(w);
        v.pixels = pixels.data();
        return v;
    }
    graphics::ImageView<RGBA> diffuseView() { return view(diffuse, w, h); }
    graphics::ImageView<L16> depthView() { return view(depth, w, h); }
    graphics::ImageView<RGBA> materialView() { return view(material, w, h); }

    // UIElement::render with the given areas (window coordinates); all of the
    // maps when none are given.
    void render(gui::UIElement& e, std::vector<Box2i> areas = {}) {
        if (areas.empty()) areas.push_back(Box2i(0, 0, w, h));
        e.render(diffuseView(), depthView(), materialView(), areas);
    }

    // FNV-1a over the bytes of the three maps.
    uint64_t checksum() const {
        uint64_t hash = 1469598103934665603ull;
        auto bytes = [&](const void* p, size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
        };
        bytes(diffuse.data(), diffuse.size() * sizeof(RGBA));
        bytes(depth.data(), depth.size() * sizeof(L16));
        bytes(material.data(), material.size() * sizeof(RGBA));
        return hash;
    }

    // Pixels outside `box` (counted once per map) that differ from the background.
    int32_t changedOutside(Box2i box) const {
        int32_t n = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (box.contains(graphics::Vec2i(x, y))) continue;
                if (!(diffuseAt(x, y) == backgroundDiffuse(x, y))) ++n;
                if (depthAt(x, y) != backgroundDepth(x, y).l) ++n;
                if (!(materialAt(x, y) == backgroundMaterial(x, y))) ++n;
            }
        }
        return n;
    }

    RGBA diffuseAt(int32_t x, int32_t y) const { return diffuse[index(x, y)]; }
    uint16_t depthAt(int32_t x, int32_t y) const { return depth[index(x, y)].l; }
    RGBA materialAt(int32_t x, int32_t y) const { return material[index(x, y)]; }
};

// Largest difference of any channel between the two maps inside `box`.
inline int32_t maxDifference(const Maps& a, const Maps& b, Box2i box) {
    int32_t worst = 0;
    auto diff = [&](int32_t u, int32_t v) { worst = std::max(worst, u > v ? u - v : v - u); };
    for (int32_t y = box.min.y; y < box.max.y; ++y) {
        for (int32_t x = box.min.x; x < box.max.x; ++x) {
            const RGBA p = a.diffuseAt(x, y), q = b.diffuseAt(x, y);
            diff(p.r, q.r), diff(p.g, q.g), diff(p.b, q.b), diff(p.a, q.a);
            const RGBA m = a.materialAt(x, y), n = b.materialAt(x, y);
            diff(m.r, n.r), diff(m.g, n.g), diff(m.b, n.b), diff(m.a, n.a);
            diff(a.depthAt(x, y), b.depthAt(x, y));
        }
    }
    return worst;
}

// Records the addresses given to openURL instead of opening them.
class URLRecorder {
public:
    URLRecorder() {
        opened().clear();
        previous_ = core::setURLOpener(&record);
    }
    ~URLRecorder() { core::setURLOpener(previous_); }
    static std::vector<std::string>& opened() {
        static std::vector<std::string> list;
        return list;
    }

private:
    static void record(const char* address) { opened().push_back(address); }
    core::URLOpener previous_;
};

inline std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace widgettest
