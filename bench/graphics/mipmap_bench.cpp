// Mipmaps of the editor's layers (666 x 412): full rebuilds, the update under
// one 61 x 61 dirty rectangle, and bilinear and trilinear sampling.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vexil/graphics/mipmap.h"

using namespace vexil::graphics;

namespace {

// Fills every channel of every pixel from a fixed-seed linear congruential generator, taking the
// bits above bit 16, so each run sees the same noise.
template <class C>
void fillNoise(OwnedImage<C>& img) {
    uint32_t s = 12345;
    for (auto& p : img.allPixels()) {
        forEachChannel<C>([&](auto i) {
            s = s * 1664525u + 1013904223u;
            // C::channels holds pointers to members, so the same line writes whichever component i
            // selects.
            p.*C::channels[i] = static_cast<typename C::Component>(s >> 16);
        });
    }
}

// The editor's chains: diffuse (RGBA) premultiplied box into level 1 and tent
// above; depth (L16) box into levels 1 and 2 and tent above.
MipmapFilter filterFor(bool rgba, int32_t level) {
    // For example, RGBA level 1 gets boxPremultiplied and levels 2 and above get tent, while L16
    // levels 1 and 2 get box and level 3 and above get tent.
    if (rgba) return level == 1 ? MipmapFilter::boxPremultiplied : MipmapFilter::tent;
    return level <= 2 ? MipmapFilter::box : MipmapFilter::tent;
}

template <class C>
void updateChain(Mipmap<C>& m, Box2i r) {
    // Levels are updated in increasing order, because each one is built from the one below it. The
    // box that updateNextLevel returns becomes the area for the next level.
    constexpr bool rgba = std::is_same_v<C, RGBA>;
    for (int32_t level = 1; level < m.numLevels(); ++level) r = m.updateNextLevel(filterFor(rgba, level), r, level);
}

void BM_RebuildAllLevelsRGBA(benchmark::State& state) {
    Mipmap<RGBA> m(5, 666, 412);  // 6 levels
    fillNoise(m.level(0));
    for (auto _ : state) {
        // The box filter on every level, as opposed to the editor's mixed chain that BM_FullChain
        // measures.
        m.rebuildAllLevels(MipmapFilter::box);
        benchmark::ClobberMemory();
    }
    // The per-pixel figure counts only the level-0 pixels, although every level above is rebuilt
    // too.
    state.counters["px"] = benchmark::Counter(666.0 * 412.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_RebuildAllLevelsRGBA);

template <class C>
void BM_FullChain(benchmark::State& state) {
    const int32_t maxLevel = std::is_same_v<C, RGBA> ? 5 : 4;  // 6 RGBA levels, 5 L16 levels
    Mipmap<C> m(maxLevel, 666, 412);
    fillNoise(m.level(0));
    for (auto _ : state) {
        // A dirty area covering the whole frame makes every level regenerate with the editor's
        // filters.
        updateChain(m, Box2i(0, 0, 666, 412));
        benchmark::ClobberMemory();
    }
    state.counters["px"] = benchmark::Counter(666.0 * 412.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullChain<RGBA>);
BENCHMARK(BM_FullChain<L16>);

template <class C>
void BM_DirtyUpdate61(benchmark::State& state) {
    const int32_t maxLevel = std::is_same_v<C, RGBA> ? 5 : 4;
    Mipmap<C> m(maxLevel, 666, 412);
    fillNoise(m.level(0));
    for (auto _ : state) {
        // A 61 x 61 dirty area near the centre; no px counter is set, so the figure is time per
        // update.
        updateChain(m, Box2i::rectangle(301, 177, 61, 61));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirtyUpdate61<RGBA>);
BENCHMARK(BM_DirtyUpdate61<L16>);

template <class C>
void BM_SampleBilinear(benchmark::State& state) {
    // Levels are built once before the loop, so only sampling is timed.
    Mipmap<C> m(5, 666, 412);
    fillNoise(m.level(0));
    m.rebuildAllLevels(MipmapFilter::box);
    const int32_t level = int32_t(state.range(0));
    float x = 0.0f, y = 0.0f;
    for (auto _ : state) {
        // 1024 samples per iteration, stepping 0.61 and 0.37 along x and y with wraparound at 666
        // and 412; SetItemsProcessed turns this into a per-sample rate.
        for (int i = 0; i < 1024; ++i) {
            benchmark::DoNotOptimize(m.sampleBilinear(level, x, y));
            x += 0.61f;
            if (x > 666.0f) x -= 666.0f;
            y += 0.37f;
            if (y > 412.0f) y -= 412.0f;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_SampleBilinear<RGBA>)->Arg(0)->Arg(3);
BENCHMARK(BM_SampleBilinear<L16>)->Arg(0);

void BM_SampleTrilinearRGBA(benchmark::State& state) {
    Mipmap<RGBA> m(5, 666, 412);
    fillNoise(m.level(0));
    m.rebuildAllLevels(MipmapFilter::box);
    float x = 0.0f, y = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            // A fractional level of 2.3 samples from two adjacent levels.
            benchmark::DoNotOptimize(m.sampleTrilinear(2.3f, x, y));
            x += 0.61f;
            if (x > 666.0f) x -= 666.0f;
            y += 0.37f;
            if (y > 412.0f) y -= 412.0f;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_SampleTrilinearRGBA);

}  // namespace

namespace {
// One filter regenerating level 1 (333 x 206) of the 666 x 412 image; per
// output pixel.
template <class C>
void BM_Level1Filter(benchmark::State& state) {
    // Only levels 0 and 1 exist, so each iteration is one filter pass.
    Mipmap<C> m(1, 666, 412);
    fillNoise(m.level(0));
    // The argument is cast straight to a MipmapFilter enumerator, so the DenseRange bounds choose
    // which enumerators each pixel type runs.
    const auto filter = MipmapFilter(state.range(0));
    for (auto _ : state) {
        m.updateNextLevel(filter, Box2i(0, 0, 666, 412), 1);
        benchmark::ClobberMemory();
    }
    // 333 x 206 is level 0 halved each way, the size of the output.
    state.counters["px"] = benchmark::Counter(333.0 * 206.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_Level1Filter<RGBA>)->DenseRange(0, 3);
BENCHMARK(BM_Level1Filter<L16>)->DenseRange(0, 1);
}  // namespace
