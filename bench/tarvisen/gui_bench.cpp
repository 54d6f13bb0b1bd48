// The product editor: building it (fonts, skins decoded, skybox mipmap,
// widgets, thread pool), a full 666 x 412 frame (every element rendered,
// mipmaps regenerated, every tile composited), and a frame where only the
// scope changes, as it does while audio plays.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tarvisen/gui.h"
#include "tarvisen/tarvisen.h"
#include "tarvisen/waveformpanel.h"
#include "vexil/client/client.h"
#include "vexil/gui/compositor.h"

namespace {

using tarvisen::TarvisenClient;
using tarvisen::TarvisenGUI;

void BM_EditorConstruction(benchmark::State& state) {
    auto client = vexil::client::createClient<TarvisenClient>();
    for (auto _ : state) {
        auto editor = vexil::core::makeHeap<TarvisenGUI>(*client);
        benchmark::DoNotOptimize(editor.get());
    }
}
BENCHMARK(BM_EditorConstruction)->Unit(benchmark::kMillisecond);

// The editor with its maps and framebuffer sized, as after the first paint.
struct SizedEditor {
    vexil::core::HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
    vexil::core::HeapPtr<TarvisenGUI> editor = vexil::core::makeHeap<TarvisenGUI>(*client);
    SizedEditor() { editor->onResized(TarvisenGUI::kWidth, TarvisenGUI::kHeight); }
    void frame() {
        editor->recomputeDirtyAreas();
        editor->redraw(vexil::gui::WindowPixelFormat::BGRA8);
    }
};

void BM_EditorFullFrame(benchmark::State& state) {
    SizedEditor s;
    for (auto _ : state) {
        s.editor->setDirty();
        s.frame();
    }
}
BENCHMARK(BM_EditorFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorScopeFrame(benchmark::State& state) {
    SizedEditor s;
    s.editor->setDirty();
    s.frame();
    std::vector<float> block(512);
    int n = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = 0.5f * std::sin(float(n * 512 + int(i)) * 0.03f);
        ++n;
        s.editor->feedWaveform(block.data(), 512, 44100.0f);
        s.editor->waveformPanel->onAnimate(0.015, 0.015 * n);
        s.frame();
    }
}
BENCHMARK(BM_EditorScopeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
