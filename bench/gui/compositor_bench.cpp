// The compositor over a full editor frame (666 x 412 = 143 tiles of 64 x 32)
// for three material mixes, on the calling thread alone and on thread pools
// of 2 and of every processor; the plain reference path for comparison. The
// "px" counter is time per pixel of the frame; the benchmark's time is the
// time per frame (wall clock).
//   flat:  physical blend 0 everywhere (diffuse colour through the tables)
//   lit:   lit, no specular, no metal
//   shiny: specular and metal everywhere
// on two kinds of depth: "smooth" (bumps, ridges and steps like widgets) and
// "noisy" (the same with +-300 of per-pixel noise, so that nearly every pixel
// is partly shadowed and in a cavity: the worst case).
// Also the dirty-rectangle work: removeOverlappingAreas on 100 and 500
// random rectangles in the frame.
#include <benchmark/benchmark.h>

#include <random>

#include "../../tests/vexil/gui/compositorscene.h"
#include "vexil/core/thread.h"
#include "vexil/gui/boxlist.h"
#include "vexil/gui/compositor.h"

using namespace vexil;
using namespace vexil::gui;

namespace {

constexpr int32_t kW = 666;
constexpr int32_t kH = 412;

struct Setup {
    scene::Frame frame{kW, kH};
    PBRCompositor compositor;
    core::AlignedBuffer<Box2i> tiles;

    Setup(scene::Mix mix, bool noisy) {
        frame.makeContent(mix, 11, noisy ? 300 : 0);
        frame.makeSkybox(1024, 640, 5);
        // The product's kind of curves: a slight lift and per-channel gamma.
        compositor.setLiftGammaGainRGB(0.02f, 1.1f, 0.97f, 0.0f, 0.95f, 1.02f, 0.01f, 1.3f, 1.0f);
        const Box2i all[] = {{0, 0, kW, kH}};
        tileAreas(all, 64, 32, tiles);
    }

    void tile(int32_t i, bool reference) {
        scene::Frame& f = frame;
        if (reference) {
            compositor.compositeTileReference(f.view(), WindowPixelFormat::BGRA8, tiles[size_t(i)], f.diffuse,
                                              f.material, f.depth, f.skybox);
        } else {
            compositor.compositeTile(f.view(), WindowPixelFormat::BGRA8, tiles[size_t(i)], f.diffuse, f.material,
                                     f.depth, f.skybox);
        }
    }
};

void perPixel(benchmark::State& state) {
    state.counters["px"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

// Arguments: mix (0 flat, 1 lit, 2 shiny), noisy (0, 1), workers (0 = the
// calling thread only, otherwise a pool of that many; -1 = one per processor).
void BM_CompositeFrame(benchmark::State& state) {
    static const scene::Mix mixes[] = {scene::Mix::flat, scene::Mix::lit, scene::Mix::shiny};
    Setup s(mixes[state.range(0)], state.range(1) != 0);
    const int32_t workers = static_cast<int32_t>(state.range(2));
    const int32_t n = static_cast<int32_t>(s.tiles.length());
    if (workers == 0) {
        for (auto _ : state) {
            for (int32_t i = 0; i < n; ++i) s.tile(i, false);
            benchmark::ClobberMemory();
        }
    } else {
        core::ThreadPool pool(workers < 0 ? 0 : workers);
        auto task = [&](int32_t i) { s.tile(i, false); };
        for (auto _ : state) {
            pool.runTasks(n, task);
            benchmark::ClobberMemory();
        }
        state.counters["workers"] = pool.threadCount();
    }
    perPixel(state);
}
BENCHMARK(BM_CompositeFrame)
    ->ArgNames({"mix", "noisy", "workers"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 2, -1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_CompositeFrameReference(benchmark::State& state) {
    static const scene::Mix mixes[] = {scene::Mix::flat, scene::Mix::lit, scene::Mix::shiny};
    Setup s(mixes[state.range(0)], state.range(1) != 0);
    const int32_t n = static_cast<int32_t>(s.tiles.length());
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i) s.tile(i, true);
        benchmark::ClobberMemory();
    }
    perPixel(state);
}
BENCHMARK(BM_CompositeFrameReference)
    ->ArgNames({"mix", "noisy"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Random rectangles the size of widgets (up to 120 x 80) in the frame. The
// input list is rebuilt each iteration, as the function consumes it.
void BM_RemoveOverlappingAreas(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> px(0, kW - 1), py(0, kH - 1), side(1, 120);
    std::vector<Box2i> boxes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = px(rng), y = py(rng);
        boxes.push_back(Box2i(x, y, std::min(kW, x + side(rng)), std::min(kH, y + side(rng) * 2 / 3 + 1)));
    }
    core::AlignedBuffer<Box2i> input, output;
    size_t produced = 0;
    for (auto _ : state) {
        input.clear();
        input.pushBackAll(boxes);
        output.clear();
        removeOverlappingAreas(input, output);
        produced = output.length();
        benchmark::DoNotOptimize(output.ptr());
    }
    state.counters["boxes_out"] = double(produced);
}
BENCHMARK(BM_RemoveOverlappingAreas)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
