// Drawing a 20-character label with DejaVu Sans at 14 pixels: the first
// drawing (every glyph rasterised into the cache) and later drawings (every
// glyph from the cache).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "vexil/graphics/font.h"

using namespace vexil::graphics;

namespace {

const char* kText = "Sub-octave mix 37.5%";  // 20 characters

// Read once, on first use; if the file cannot be opened the vector stays empty.
const std::vector<uint8_t>& fontData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes;
        // Reads in 64 KiB chunks until fread returns 0.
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

// A 200 x 30 RGBA target whose pitch is given in bytes.
struct Target {
    std::vector<RGBA> pixels = std::vector<RGBA>(200 * 30);
    ImageView<RGBA> view() { return ImageView<RGBA>{200, 30, 200 * sizeof(RGBA), pixels.data()}; }
};

void BM_DrawTextFirst(benchmark::State& state) {
    Target t;
    for (auto _ : state) {
        // A fresh Font is built with the timer paused on each iteration, so only a drawing with an
        // empty glyph cache is timed; destruction is also kept out of the timing.
        state.PauseTiming();
        auto font = std::make_unique<Font>(std::span<const uint8_t>(fontData()));
        state.ResumeTiming();
        drawText(t.view(), *font, kText, 14.0f, 0.0f, RGBA{230, 230, 210, 255}, 100.3f, 15.0f);
        benchmark::ClobberMemory();
        state.PauseTiming();
        font.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawTextFirst);

void BM_DrawTextCached(benchmark::State& state) {
    Target t;
    Font font{std::span<const uint8_t>(fontData())};
    // One untimed drawing fills the cache, so the loop measures drawing from cached glyphs only.
    drawText(t.view(), font, kText, 14.0f, 0.0f, RGBA{230, 230, 210, 255}, 100.3f, 15.0f);
    for (auto _ : state) {
        drawText(t.view(), font, kText, 14.0f, 0.0f, RGBA{230, 230, 210, 255}, 100.3f, 15.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTextCached);

void BM_MeasureText(benchmark::State& state) {
    Font font{std::span<const uint8_t>(fontData())};
    // Measures the label's extent without drawing anything.
    for (auto _ : state) benchmark::DoNotOptimize(font.measureText(kText, 14.0f, 0.0f));
}
BENCHMARK(BM_MeasureText);

}  // namespace
