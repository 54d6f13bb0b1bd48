// A full-frame paint of a 666 x 412 editor with a few dozen elements through
// the editor root: rendering the elements into the three layers, the diffuse
// and depth mipmaps, and compositing every tile (the window's blit is not
// included). On a thread pool of 1, 2 and every processor. The benchmark's
// time is wall-clock time per frame.
// A small dirty rectangle is timed the same way, and the three phases of a
// full frame one by one.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "../../tests/vexil/gui/editortestutil.h"
#include "vexil/gui/boxlist.h"

using namespace vexil;
using namespace editortest;

namespace {

constexpr int32_t kW = 666;
constexpr int32_t kH = 412;

// A backdrop like a product skin (a brushed plate with recessed panels) and
// 36 widgets: a 6 x 4 grid of plates, 8 small default elements and 4 long
// plates that overlap the grid (so that some batches split).
class BenchEditor : public GUIGraphics {
public:
    BenchEditor() : GUIGraphics(kW, kH) {
        const RGBA materials[] = {{200, 0, 0, 255}, {40, 180, 255, 255}, {128, 0, 0, 0}, {90, 90, 90, 160}};
        for (int32_t i = 0; i < 24; ++i) {
            const int32_t x = 20 + (i % 6) * 105, y = 30 + (i / 6) * 90;
            place(core::createWithMalloc<PlateElement>(*uiContext, uint32_t(i), materials[i % 4]),
                  Box2i(x, y, x + 90, y + 70));
        }
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t x = 30 + i * 78;
            place(core::createWithMalloc<UIElement>(*uiContext), Box2i(x, 385, x + 40, 405));
        }
        for (int32_t i = 0; i < 4; ++i) {
            place(core::createWithMalloc<PlateElement>(*uiContext, uint32_t(100 + i), materials[(i + 1) % 4]),
                  Box2i(60 + i * 150, 90 + i * 60, 200 + i * 150, 115 + i * 60));
        }
    }

    void reflow(Box2i available) override {
        setPosition(available);
        for (auto& [e, b] : placed_) e->setPosition(b);
    }

    void onDraw(ImageView<RGBA> diffuse, ImageView<L16> depth, ImageView<RGBA> material,
                std::span<const Box2i> dirtyRects) override {
        for (const Box2i& r : dirtyRects) {
            for (int32_t y = r.min.y; y < r.max.y; ++y) {
                RGBA* d = diffuse.scanline(y).data();
                L16* z = depth.scanline(y).data();
                RGBA* m = material.scanline(y).data();
                for (int32_t x = r.min.x; x < r.max.x; ++x) {
                    const uint32_t grain = (uint32_t(x) * 7u + uint32_t(y) * 13u) % 11u;
                    d[x] = RGBA{uint8_t(60 + grain), uint8_t(62 + grain), uint8_t(66 + grain), 0};
                    const bool recess = (x / 111 + y / 103) % 2 == 0;
                    z[x] = L16{uint16_t(recess ? 14000 : 18000)};
                    m[x] = RGBA{150, 30, 80, 255};
                }
            }
        }
    }

private:
    void place(UIElement* e, Box2i b) {
        placed_.push_back({e, b});
        addChild(e);
    }
    std::vector<std::pair<UIElement*, Box2i>> placed_;
};

// The editor opened in a headless window, its first frame painted, and a
// pool of the asked size.
struct Bench {
    HeadlessWindows windows;
    BenchEditor editor;
    window::HeadlessWindow* window;

    explicit Bench(int32_t threads) {
        editor.uiContext->setSkybox(makeSkybox());
        if (threads > 0) {
            core::deleteWithFree(editor.threadPool);
            editor.threadPool = core::createWithMalloc<core::ThreadPool>(threads);
        }
        window = openHeadless(editor);
        window->waitEventAndDispatch();
        window->waitEventAndDispatch();
    }

    // The whole editor dirty and gathered, as after a tick.
    void gatherAll() {
        editor.setDirty();
        editor.recomputeDirtyAreas();
    }
};

void setThreadsLabel(benchmark::State& state, const Bench& b) {
    state.SetLabel(std::to_string(b.editor.threadPool->threadCount()) + " threads");
}

void BM_FullFrame(benchmark::State& state) {
    Bench b(int32_t(state.range(0)));
    for (auto _ : state) {
        b.gatherAll();
        b.editor.redraw(gui::WindowPixelFormat::BGRA8);
    }
    setThreadsLabel(state, b);
}

// A small repaint, as after a widget's animation step: one 40 x 20 element
// dirty (an update area of 80 x 60 with the margin of 20), gathered and
// painted; the other elements are skipped but still sorted and tested.
void BM_SmallDirtyRect(benchmark::State& state) {
    Bench b(int32_t(state.range(0)));
    UIElement* small = b.editor.children()[24];  // the first of the 40 x 20 elements
    for (auto _ : state) {
        small->setDirty();
        b.editor.recomputeDirtyAreas();
        b.editor.redraw(gui::WindowPixelFormat::BGRA8);
    }
    setThreadsLabel(state, b);
}

// One phase at a time, on a frame gathered once.
void BM_Phase(benchmark::State& state) {
    Bench b(int32_t(state.range(0)));
    b.gatherAll();
    b.editor.disjointUpdateAreas.clear();
    core::AlignedBuffer<Box2i> areas;
    areas.pushBackAll(b.editor.updateAreas.elements());
    gui::removeOverlappingAreas(areas, b.editor.disjointUpdateAreas);
    const ImageView<RGBA> fb{kW, kH, size_t(kW) * 4, b.editor.framebuffer};
    const int64_t phase = state.range(1);
    for (auto _ : state) {
        if (phase == 0) b.editor.renderElements();
        if (phase == 1) b.editor.regenerateMipmaps();
        if (phase == 2) b.editor.compositeElements(gui::WindowPixelFormat::BGRA8, fb);
    }
    state.SetLabel(std::string(phase == 0 ? "render, " : phase == 1 ? "mipmaps, " : "composite, ") +
                   std::to_string(b.editor.threadPool->threadCount()) + " threads");
}

}  // namespace

// 0 threads: one worker per processor.
BENCHMARK(BM_FullFrame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallDirtyRect)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Phase)
    ->ArgsProduct({{1, 2, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
