// The dirty-rectangle list: marking widget-sized rectangles dirty and
// pulling them, as the editor does once per paint, on one thread; and marks
// from several threads at once into one shared list (the audio thread's
// parameter changes against the window's thread), with thread 0 pulling.
// Also the cutting of a full frame into compositing tiles.
// The "rect" counter is the time per marked rectangle.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vexil/gui/boxlist.h"
#include "vexil/gui/context.h"

using namespace vexil;
using namespace vexil::gui;

namespace {

constexpr int32_t kW = 666;
constexpr int32_t kH = 412;

// Random rectangles the size of widgets (up to 120 x 80) in the frame.
std::vector<Box2i> widgetRects(int32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> px(0, kW - 1), py(0, kH - 1), side(1, 120);
    std::vector<Box2i> boxes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = px(rng), y = py(rng);
        boxes.push_back(Box2i(x, y, std::min(kW, x + side(rng)), std::min(kH, y + side(rng) * 2 / 3 + 1)));
    }
    return boxes;
}

void perRect(benchmark::State& state, double rectsPerIteration) {
    state.counters["rect"] = benchmark::Counter(
        rectsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// `count` rectangles marked, then one pull.
void BM_DirtyRectListAddAndPull(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const std::vector<Box2i> boxes = widgetRects(count, 99);
    DirtyRectList list;
    core::AlignedBuffer<Box2i> pulled;
    size_t held = 0;
    for (auto _ : state) {
        for (const Box2i& b : boxes) list.addRect(b);
        pulled.clear();
        list.pullAllRectangles(pulled);
        held = pulled.length();
        benchmark::DoNotOptimize(pulled.ptr());
    }
    state.counters["rects_out"] = double(held);
    perRect(state, count);
}
BENCHMARK(BM_DirtyRectListAddAndPull)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// Every thread marks its own stream of 16 rectangles per iteration into one
// shared list; thread 0 pulls after each of its rounds. Wall-clock time.
DirtyRectList gSharedList;

void BM_DirtyRectListContended(benchmark::State& state) {
    const std::vector<Box2i> boxes = widgetRects(16, 1000u + uint32_t(state.thread_index()));
    core::AlignedBuffer<Box2i> pulled;
    for (auto _ : state) {
        for (const Box2i& b : boxes) gSharedList.addRect(b);
        if (state.thread_index() == 0) {
            pulled.clear();
            gSharedList.pullAllRectangles(pulled);
            benchmark::DoNotOptimize(pulled.ptr());
        }
    }
    perRect(state, double(boxes.size()));
}
BENCHMARK(BM_DirtyRectListContended)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

void BM_TileFullFrame(benchmark::State& state) {
    const Box2i frame[] = {{0, 0, kW, kH}};
    core::AlignedBuffer<Box2i> tiles;
    for (auto _ : state) {
        tiles.clear();
        tileAreas(frame, 64, 32, tiles);
        benchmark::DoNotOptimize(tiles.ptr());
    }
    state.counters["tiles"] = double(tiles.length());
}
BENCHMARK(BM_TileFullFrame);

}  // namespace
