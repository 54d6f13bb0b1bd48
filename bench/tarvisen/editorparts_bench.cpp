// The editor's own widgets at their sizes in the editor: the scope's audio
// side (one 512-frame block), its tick and its trace (336 x 119), the
// puzzle, a fully shown parameter hint (36 x 22, text at 9.5 pixels), an
// open dropdown (120 x 100, four items) and a radio-button set (60 x 90).
// Each draw is one element render into the three layers of a 666 x 412
// editor, the way a paint runs it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "quenby/gui/dropdown.h"
#include "quenby/gui/paramhint.h"
#include "quenby/gui/radiobutton.h"
#include "tarvisen/bowgame.h"
#include "tarvisen/waveformpanel.h"
#include "vexil/client/params.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/font.h"
#include "vexil/gui/context.h"

using namespace vexil;
using vexil::graphics::Box2i;
using vexil::graphics::L16;
using vexil::graphics::RGBA;

namespace {

// Reads the whole font file once, in 64 KiB chunks, into a vector kept for the run; when the file
// cannot be opened, the vector stays empty.
const std::vector<uint8_t>& fontData() {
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

// The editor's three layers.
struct Editor {
    // 666 x 412 is 274392 pixels per layer, well inside an int32_t.
    static constexpr int32_t W = 666, H = 412;
    std::vector<RGBA> diffuse = std::vector<RGBA>(W * H, RGBA{90, 80, 70, 20});
    std::vector<L16> depth = std::vector<L16>(W * H, L16{20000});
    std::vector<RGBA> material = std::vector<RGBA>(W * H, RGBA{128, 0, 128, 255});
    gui::UIContext context;

    // Rows are packed, so the pitch is W times the pixel size.
    template <class C>
    static graphics::ImageView<C> view(std::vector<C>& p) {
        return graphics::ImageView<C>{W, H, W * sizeof(C), p.data()};
    }
    // Goes through render rather than onDraw, on layers the size of the editor, so the element
    // draws at its editor coordinates; its own rectangle is the only dirty one.
    void render(gui::UIElement& e) {
        const Box2i area = e.position();
        e.render(view(diffuse), view(depth), view(material), std::span<const Box2i>(&area, 1));
    }
};

// 220 Hz at 0.6 and 1330 Hz at 0.3, sampled at 44.1 kHz, so no sample goes past 0.9 in magnitude.
std::vector<float> twoTones(size_t n) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / 44100.0;
        s[i] = float(0.6 * std::sin(2 * 3.141592653589793 * 220.0 * t) +
                     0.3 * std::sin(2 * 3.141592653589793 * 1330.0 * t));
    }
    return s;
}

// Only the audio side is timed; the items processed are sample frames, 512 per iteration.
void BM_ScopePushBlock(benchmark::State& state) {
    Editor ed;
    core::HeapPtr<tarvisen::WaveformPanel> panel(core::createWithMalloc<tarvisen::WaveformPanel>(ed.context));
    const std::vector<float> block = twoTones(512);
    for (auto _ : state) {
        panel->pushSamples(block.data(), 512, 44100.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ScopePushBlock);

// One 15 ms tick with 15 ms of audio pushed before it.
void BM_ScopeTick(benchmark::State& state) {
    Editor ed;
    core::HeapPtr<tarvisen::WaveformPanel> panel(core::createWithMalloc<tarvisen::WaveformPanel>(ed.context));
    panel->setPosition(Box2i(164, 99, 500, 218));
    const std::vector<float> audio = twoTones(662);
    core::AlignedBuffer<Box2i> rects;
    for (auto _ : state) {
        state.PauseTiming();
        panel->pushSamples(audio.data(), 662, 44100.0f);
        state.ResumeTiming();
        panel->onAnimate(0.015, 0.0);
        state.PauseTiming();
        rects.clear();
        ed.context.dirtyRectList.pullAllRectangles(rects);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScopeTick);

// 1344 samples is four per column of the 336-pixel-wide panel; onAnimate is run once before the
// loop, so the trace is ready and each iteration times only the draw. The items processed are
// columns.
void BM_ScopeDraw(benchmark::State& state) {
    Editor ed;
    core::HeapPtr<tarvisen::WaveformPanel> panel(core::createWithMalloc<tarvisen::WaveformPanel>(ed.context));
    panel->setPosition(Box2i(164, 99, 500, 218));
    const std::vector<float> audio = twoTones(336 * 4);
    panel->pushSamples(audio.data(), int32_t(audio.size()), 44100.0f);
    panel->onAnimate(0.0, 0.0);
    for (auto _ : state) {
        ed.render(*panel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 336);  // columns
}
BENCHMARK(BM_ScopeDraw);

// A 104 x 57 board with one cell toggled, so it is not drawn in its starting state.
void BM_PuzzleDraw(benchmark::State& state) {
    Editor ed;
    core::HeapPtr<tarvisen::BowGame> game(core::createWithMalloc<tarvisen::BowGame>(ed.context));
    game->setPosition(Box2i(38, 347, 142, 404));
    game->toggleCell(2, 1);
    for (auto _ : state) {
        ed.render(*game);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PuzzleDraw);

// The font and both parameters shared by the hint, dropdown and radio benchmarks; the four wave
// names are static, so the parameter and the dropdown refer to the same storage for the whole run.
struct Widgets {
    Editor ed;
    graphics::Font font{std::span<const uint8_t>(fontData())};
    client::GainParameter gain{0, "Lead Gain", 6.0, -6.0};
    static constexpr std::string_view kWaves[] = {"Sine", "Saw", "Square", "Noise"};
    client::EnumParameter wave{1, "Wave", kWaves, 1};
};

// A 36 x 22 hint. A gesture is begun and one long step of animation is run, so the hint is fully
// shown; ending the gesture afterwards does not change what is drawn, since no animation runs
// inside the loop.
void BM_HintDrawShown(benchmark::State& state) {
    Widgets w;
    core::HeapPtr<quenby::gui::UIParamHint> hint(
        core::createWithMalloc<quenby::gui::UIParamHint>(w.ed.context, w.gain, w.font));
    hint->setPosition(Box2i(104, 147, 140, 169));
    hint->textSize = 9.5f;
    w.gain.beginGesture();
    hint->onAnimate(1.0, 0.0);
    w.gain.endGesture();
    for (auto _ : state) {
        w.ed.render(*hint);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HintDrawShown);

// A 120 x 100 dropdown with its opening animation set to its end, so it is drawn fully open.
void BM_DropdownDrawOpen(benchmark::State& state) {
    Widgets w;
    core::HeapPtr<quenby::gui::QuenbyDropdown> dropdown(
        core::createWithMalloc<quenby::gui::QuenbyDropdown>(w.ed.context, w.wave, w.font, Widgets::kWaves));
    dropdown->setPosition(Box2i(20, 10, 140, 110));
    dropdown->openAnimation = 1.0f;
    for (auto _ : state) {
        w.ed.render(*dropdown);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DropdownDrawOpen);

// The radio set over the same four-choice wave parameter as the dropdown.
void BM_RadioDraw(benchmark::State& state) {
    Widgets w;
    core::HeapPtr<quenby::gui::QuenbyRadioButtonSet> set(
        core::createWithMalloc<quenby::gui::QuenbyRadioButtonSet>(w.ed.context, w.wave));
    set->setPosition(Box2i(200, 10, 260, 130));
    for (auto _ : state) {
        w.ed.render(*set);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RadioDraw);

}  // namespace
