// Drawing primitives into an editor-sized (666 x 412) layer: blended runs,
// and the antialiased rectangle, soft disc and ring sector at knob sizes.
// The "px" counter is time per pixel the operation covers.
#include <benchmark/benchmark.h>

#include <vector>

#include "vexil/graphics/drawex.h"

using namespace vexil::graphics;

namespace {

constexpr int32_t kW = 666;
constexpr int32_t kH = 412;

template <class C>
struct Layer {
    std::vector<C> pixels = std::vector<C>(size_t(kW) * kH);
    ImageView<C> view() {
        ImageView<C> v;
        v.width = kW;
        v.height = kH;
        v.pitch = kW * sizeof(C);
        v.pixels = pixels.data();
        return v;
    }
};

template <class C>
C ink();
template <>
RGBA ink<RGBA>() { return RGBA{200, 120, 40, 255}; }
template <>
L16 ink<L16>() { return L16{50000}; }

void perPixel(benchmark::State& state, double pixels) {
    state.counters["px"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// blendColor over every pixel of the layer, one run per row.
template <class C>
void BM_BlendRuns(benchmark::State& state) {
    Layer<C> layer;
    auto v = layer.view();
    const auto alpha = typename C::Component(C::fullAlpha / 2 + 1);
    for (auto _ : state) {
        for (int32_t y = 0; y < kH; ++y) blendHorizontalLine(v, 0, kW, y, ink<C>(), alpha);
        benchmark::ClobberMemory();
    }
    perPixel(state, double(kW) * kH);
}
BENCHMARK(BM_BlendRuns<RGBA>);
BENCHMARK(BM_BlendRuns<L16>);

// A 61 x 61 knob-sized rectangle with fractional corners, at opacity 1 and 0.6.
template <class C>
void BM_FillRectAntialiased(benchmark::State& state) {
    Layer<C> layer;
    auto v = layer.view();
    const float opacity = state.range(0) ? 1.0f : 0.6f;
    for (auto _ : state) {
        fillRectAntialiased(v, 300.3f, 200.6f, 361.3f, 261.6f, ink<C>(), opacity);
        benchmark::ClobberMemory();
    }
    perPixel(state, 62.0 * 62.0);
}
BENCHMARK(BM_FillRectAntialiased<RGBA>)->Arg(1)->Arg(0);
BENCHMARK(BM_FillRectAntialiased<L16>)->Arg(1)->Arg(0);

// A knob face: a soft disc of outer radius 30 (inner 26); per pixel of its
// bounding square.
template <class C>
void BM_FillSoftDisc(benchmark::State& state) {
    Layer<C> layer;
    auto v = layer.view();
    for (auto _ : state) {
        fillSoftDisc(v, 330.5f, 206.5f, 26.0f, 30.0f, ink<C>(), 0.9f);
        benchmark::ClobberMemory();
    }
    perPixel(state, 62.0 * 62.0);
}
BENCHMARK(BM_FillSoftDisc<RGBA>);
BENCHMARK(BM_FillSoftDisc<L16>);

void BM_FillSoftDiscPowL16(benchmark::State& state) {
    Layer<L16> layer;
    auto v = layer.view();
    for (auto _ : state) {
        fillSoftDiscPow(v, 330.5f, 206.5f, 20.0f, 30.0f, ink<L16>(), 1.0f);
        benchmark::ClobberMemory();
    }
    perPixel(state, 62.0 * 62.0);
}
BENCHMARK(BM_FillSoftDiscPowL16);

// A knob's value arc: ring 24..30 over 270 degrees; per pixel of the
// bounding square (64 x 64).
template <class C>
void BM_FillRingSector(benchmark::State& state) {
    Layer<C> layer;
    auto v = layer.view();
    for (auto _ : state) {
        fillRingSector(v, 330.5f, 206.5f, 24.0f, 30.0f, 2.356f, 0.785f, ink<C>());
        benchmark::ClobberMemory();
    }
    perPixel(state, 64.0 * 64.0);
}
BENCHMARK(BM_FillRingSector<RGBA>);

}  // namespace
