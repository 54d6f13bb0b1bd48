#pragma once
// Helpers for the editor root's tests and benchmarks: a small scene of
// elements that paint all three layers by integer recipes (so every platform
// draws the same bytes), a skybox, a thread pool that records its jobs, a
// headless window factory on a manual clock, and a frame hash.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "vexil/core/nogc.h"
#include "vexil/core/sync.h"
#include "vexil/core/thread.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/context.h"
#include "vexil/gui/graphics.h"
#include "vexil/window/headlesswindow.h"

namespace editortest {

using namespace vexil;
using graphics::Box2i;
using graphics::ImageView;
using graphics::L16;
using graphics::OwnedImage;
using graphics::RGBA;
using gui::GUIGraphics;
using gui::UIContext;
using gui::UIElement;

// FNV-1a over the pixels of a view, row by row (the pitch's padding skipped).
template <class C>
uint64_t hashPixels(const ImageView<C>& v) {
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

// An element that paints a textured, embossed plate: a colour ramp with
// emissive stripes, a dome-and-groove height field and one material. Every
// pixel depends only on the element's local coordinates and its seed.
class PlateElement : public UIElement {
public:
    PlateElement(UIContext& c, uint32_t seed, RGBA material)
        : UIElement(c), seed_(seed), material_(material) {}

    // A new look (the caller marks the plate dirty).
    void setSeed(uint32_t seed) { seed_ = seed; }

    void onDraw(ImageView<RGBA> diffuse, ImageView<L16> depth, ImageView<RGBA> material,
                std::span<const Box2i> dirtyRects) override {
        const int32_t w = position().width();
        const int32_t h = position().height();
        for (const Box2i& r : dirtyRects) {
            for (int32_t y = r.min.y; y < r.max.y; ++y) {
                RGBA* d = diffuse.scanline(y).data();
                L16* z = depth.scanline(y).data();
                RGBA* m = material.scanline(y).data();
                for (int32_t x = r.min.x; x < r.max.x; ++x) {
                    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
                    const bool stripe = ((ux + uy + seed_) / 6) % 7 == 0;
                    d[x] =
                        RGBA{uint8_t(40 + (ux * 3 + seed_ * 17) % 180), uint8_t(60 + (uy * 5 + seed_) % 150),
                             uint8_t(90 + ((ux + uy) * 2) % 120), uint8_t(stripe ? 230 : 0)};
                    // Distance from the centre, squared, in 1/4 pixel units.
                    const int32_t cx = 2 * x - w, cy = 2 * y - h;
                    const uint32_t dist = uint32_t(cx * cx + cy * cy);
                    const uint32_t dome = dist < 4096u ? 9000u - dist * 2u : 0u;
                    const uint32_t groove = (ux % 16 == 0 || uy % 16 == 0) ? 0u : 3000u;
                    z[x] = L16{uint16_t(20000u + dome + groove + (seed_ % 5) * 1000u)};
                    m[x] = material_;
                }
            }
        }
    }

private:
    uint32_t seed_;
    RGBA material_;
};

// The editor of the tests: a root that paints a flat grey backdrop and a
// handful of plates and default (checkerboard) elements, some overlapping.
class SceneEditor : public GUIGraphics {
public:
    SceneEditor(int32_t w, int32_t h) : GUIGraphics(w, h) {
        const RGBA matte{200, 0, 0, 255};
        const RGBA shiny{40, 180, 255, 255};
        const RGBA flat{128, 0, 0, 0};
        addPlate(1, matte, Box2i(8, 8, 90, 60));
        addPlate(2, shiny, Box2i(100, 10, 190, 70));
        addPlate(3, flat, Box2i(20, 70, 70, 112));
        addPlate(4, RGBA{90, 90, 90, 160}, Box2i(60, 40, 140, 100));  // overlaps three others
        for (int32_t i = 0; i < 4; ++i) {
            UIElement* e = core::createWithMalloc<UIElement>(*uiContext);
            placed_.push_back({e, Box2i(150 + 10 * i, 78 + 8 * i, 170 + 10 * i, 96 + 8 * i)});
            addChild(e);
        }
        plates_[1]->setZOrder(1);
    }

    // Children keep the positions given at construction.
    void reflow(Box2i available) override {
        setPosition(available);
        for (auto& p : placed_) p.element->setPosition(p.box);
    }

    void onDraw(ImageView<RGBA> diffuse, ImageView<L16> depth, ImageView<RGBA> material,
                std::span<const Box2i> dirtyRects) override {
        for (const Box2i& r : dirtyRects) {
            for (int32_t y = r.min.y; y < r.max.y; ++y) {
                for (int32_t x = r.min.x; x < r.max.x; ++x) {
                    diffuse.scanline(y)[x] = RGBA{70, 72, 75, 0};
                    depth.scanline(y)[x] = L16{16000};
                    material.scanline(y)[x] = RGBA{160, 0, 60, 255};
                }
            }
        }
    }

    std::vector<PlateElement*> plates_;

private:
    struct Placed {
        UIElement* element;
        Box2i box;
    };
    void addPlate(uint32_t seed, RGBA material, Box2i box) {
        auto* p = core::createWithMalloc<PlateElement>(*uiContext, seed, material);
        plates_.push_back(p);
        placed_.push_back({p, box});
        addChild(p);
    }
    std::vector<Placed> placed_;
};

// A 64 x 32 skybox: a sky gradient over a brown ground.
inline OwnedImage<RGBA>* makeSkybox() {
    auto* img = core::createWithMalloc<OwnedImage<RGBA>>(64, 32);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            img->setPixel(y < 16 ? RGBA{uint8_t(90 + y * 4), uint8_t(140 + y * 3), 230, 255}
                                 : RGBA{uint8_t(120 - y), uint8_t(90 - y), uint8_t(40 + x % 8), 255},
                          x, y);
        }
    }
    return img;
}

// A pool that records the task count of every job before running it.
class RecordingPool : public core::ThreadPool {
public:
    explicit RecordingPool(int32_t threads) : core::ThreadPool(threads) {}
    using core::ThreadPool::runTasks;
    void runTasks(int32_t count, core::TaskCallback task) override {
        jobs.push_back(count);
        core::ThreadPool::runTasks(count, task);
    }
    std::vector<int32_t> jobs;
};

// Swaps the editor's pool for a recording one.
inline RecordingPool* recordJobs(GUIGraphics& g, int32_t threads = 4) {
    core::deleteWithFree(g.threadPool);
    auto* pool = core::createWithMalloc<RecordingPool>(threads);
    g.threadPool = pool;
    return pool;
}

// While alive, createWindow makes headless windows on a manual clock and
// remembers the last one.
class HeadlessWindows {
public:
    HeadlessWindows() { previous_ = window::setWindowFactory(make); }
    ~HeadlessWindows() { window::setWindowFactory(previous_); }
    HeadlessWindows(const HeadlessWindows&) = delete;
    HeadlessWindows& operator=(const HeadlessWindows&) = delete;

    static window::HeadlessWindow* last() { return last_; }
    static int32_t made() { return made_; }

private:
    static window::IWindow* make(void*, window::IWindowListener* listener, int32_t w, int32_t h) {
        last_ = core::createWithMalloc<window::HeadlessWindow>(listener, w, h,
                                                               window::HeadlessWindow::Clock::manual);
        ++made_;
        return last_;
    }
    static inline window::HeadlessWindow* last_ = nullptr;
    static inline int32_t made_ = 0;
    window::WindowFactory previous_ = nullptr;
};

// Opens `g` in a headless window and returns it.
inline window::HeadlessWindow* openHeadless(GUIGraphics& g) {
    void* handle = g.openUI(nullptr, nullptr, client::DAW::unknown, client::WindowBackend::platformDefault);
    return static_cast<window::HeadlessWindow*>(handle);
}

// The hash of the golden frame (SceneEditor of 200 x 120 with makeSkybox),
// the same on every platform.
inline constexpr uint64_t kGoldenFrameHash = 0xa25315aa698fc2f7ull;

// The golden frame: the scene, its skybox, opened, first paint, first tick.
// Returns the framebuffer hash.
inline uint64_t renderGoldenFrame(SceneEditor& editor, window::HeadlessWindow& w) {
    w.waitEventAndDispatch();  // the first paint: sizes the maps, nothing gathered yet
    w.waitEventAndDispatch();  // the first tick: everything is dirty and painted
    return hashPixels(w.framebuffer());
}

}  // namespace editortest
