// Drawing the standard widgets into the three layers, as the editor's render
// workers do for one dirty widget: the product's two knob set-ups, its two
// slider set-ups and the switch, each over its whole rectangle.
#include <benchmark/benchmark.h>

#include <vector>

#include "vexil/client/params.h"
#include "vexil/gui/context.h"
#include "vexil/gui/knob.h"
#include "vexil/gui/onoffswitch.h"
#include "vexil/gui/slider.h"

using namespace vexil;
using namespace vexil::gui;

namespace {

// Three layers the size of the widget, with the widget's corner at 0,0: grey diffuse, opaque black
// material and a flat depth of 8000 under every pixel.
struct Layers {
    int32_t w, h;
    std::vector<RGBA> diffuse, material;
    std::vector<L16> depth;
    Layers(int32_t w_, int32_t h_)
        : w(w_), h(h_), diffuse(size_t(w) * h, RGBA{90, 90, 90, 0}), material(size_t(w) * h, RGBA{0, 0, 0, 255}),
          depth(size_t(w) * h, L16{8000}) {}
    // A tightly packed view over one of the vectors, so the pitch is the width times the pixel
    // size (61 x 4 = 244 bytes for a knob's diffuse row); the vector must not be resized while the
    // view is in use.
    template <class C>
    ImageView<C> view(std::vector<C>& p) {
        ImageView<C> v;
        v.width = w;
        v.height = h;
        v.pitch = sizeof(C) * size_t(w);
        v.pixels = p.data();
        return v;
    }
};

// Calls onDraw directly with the widget's whole rectangle, moved to 0,0, as the only dirty
// rectangle; the layers are kept across iterations, so each draw lands on the last one's pixels.
// The "px" counter is the time per pixel: a knob of 61 x 61 counts 3721.
void drawWidget(benchmark::State& state, UIElement& widget) {
    const Box2i p = widget.position();
    Layers layers(p.width(), p.height());
    const Box2i all(0, 0, p.width(), p.height());
    for (auto _ : state) {
        widget.onDraw(layers.view(layers.diffuse), layers.view(layers.depth), layers.view(layers.material),
                      std::span<const Box2i>(&all, 1));
        benchmark::ClobberMemory();
    }
    state.counters["px"] = benchmark::Counter(double(p.width()) * p.height(),
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A 61 x 61 knob with a thin LED ring close to its rim.
void BM_KnobDryWet(benchmark::State& state) {
    UIContext context;
    client::LinearFloatParameter parameter(5, "Dry/Wet Mix", "%", 0.0f, 100.0f, 100.0f);
    UIKnob knob(context, parameter);
    knob.setPosition(Box2i(545, 321, 606, 382));
    knob.knobRadius = 0.8f;
    knob.style = 0;
    knob.LEDRadiusSide = 0.06f;
    knob.LEDRadiusFront = 0.1f;
    knob.LEDRingRadiusIdle = 0.95f;
    knob.LEDRingRadiusDragged = 0.9f;
    knob.trailRadiusMin = 0.83f;
    knob.trailRadiusMax = 0.97f;
    drawWidget(state, knob);
}
BENCHMARK(BM_KnobDryWet);

// A smaller knob face (radius 0.5) in the second style, with a ring of 11 larger LEDs.
void BM_KnobLowCut(benchmark::State& state) {
    UIContext context;
    client::LinearFloatParameter parameter(6, "Low Cut Frequency", "Hz", 20.0f, 500.0f, 80.0f);
    UIKnob knob(context, parameter);
    knob.setPosition(Box2i(61, 256, 122, 317));
    knob.knobRadius = 0.5f;
    knob.style = 1;
    knob.numLEDs = 11;
    knob.LEDRadiusSide = 0.2f;
    knob.LEDRadiusFront = 0.2f;
    knob.LEDRingRadiusIdle = 0.9f;
    knob.trailRadiusMin = 0.73f;
    knob.trailRadiusMax = 0.87f;
    drawWidget(state, knob);
}
BENCHMARK(BM_KnobLowCut);

// A 24 x 109 slider with the default handle style.
void BM_SliderLead(benchmark::State& state) {
    UIContext context;
    client::LinearFloatParameter parameter(0, "Lead Gain", "dB", -40.0f, 12.0f, 0.0f);
    UISlider slider(context, parameter);
    slider.setPosition(Box2i(79, 120, 103, 229));
    slider.handleWidthRatio = 0.65f;
    drawWidget(state, slider);
}
BENCHMARK(BM_SliderLead);

// A 24 x 75 slider with handle style 1.
void BM_SliderSub(benchmark::State& state) {
    UIContext context;
    client::LinearFloatParameter parameter(1, "2nd Sub Octave Amount", "%", 0.0f, 100.0f, 50.0f);
    UISlider slider(context, parameter);
    slider.setPosition(Box2i(227, 286, 251, 361));
    slider.handleStyle = 1;
    slider.handleHeightRatio = 0.2f;
    slider.handleWidthRatio = 0.9f;
    drawWidget(state, slider);
}
BENCHMARK(BM_SliderSub);

// A 22 x 30 switch, drawn in its on state.
void BM_Switch(benchmark::State& state) {
    UIContext context;
    client::BoolParameter parameter(8, "Placebo", true);
    UIOnOffSwitch sw(context, parameter);
    sw.setPosition(Box2i(544, 261, 566, 291));
    drawWidget(state, sw);
}
BENCHMARK(BM_Switch);

}  // namespace
