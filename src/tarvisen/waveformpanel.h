#pragma once
// WaveformPanel: the editor's output scope. The processed output scrolls
// across the panel as a glowing trace at the audio's own speed.
//
// Data path: the audio thread pushes every processed block into the panel's
// TimedFIFO (one sample in four kept); on each animation tick the window
// thread copies the oldest 336 kept samples into the display buffer and lets
// the FIFO drop what the elapsed time accounts for. Both sides only try the
// FIFO's lock, so neither ever waits for the other: a block that meets the
// editor reading is lost to the display, a tick that meets the audio thread
// pushing reads nothing.
//
// Threads: pushSamples on the audio thread (never waits, never allocates);
// construction, input, onAnimate and destruction on the window thread;
// onDraw on a render worker while the window thread waits, reading the
// display buffer, the sample count and the zoom.
//
// Input: a vertical drag sets the zoom (up raises it; half the panel's
// height covers the whole range), a double-click resets it to the middle.

#include <cstdint>
#include <span>

#include "vexil/core/ringbuf.h"
#include "vexil/gui/element.h"

namespace tarvisen {

using vexil::graphics::Box2i;
using vexil::graphics::ImageView;
using vexil::graphics::L16;
using vexil::graphics::RGBA;
using vexil::gui::MouseButton;
using vexil::gui::MouseState;
using vexil::gui::UIContext;
using vexil::gui::UIElement;

class WaveformPanel : public UIElement {
public:
    // Samples kept by the FIFO, and one kept sample out of this many inputs.
    static constexpr uint32_t kFifoSize = 16384;
    static constexpr uint32_t kDivider = 4;
    // Samples shown: one per column of the editor's 336-pixel-wide panel.
    static constexpr int32_t kDisplayLength = 336;

    // Sets up the FIFO and a zeroed display buffer; the zoom starts at 0.5.
    explicit WaveformPanel(UIContext& context);
    ~WaveformPanel() override;

    // Audio thread. Offers the first `frames` samples to the FIFO with the
    // current sample rate; returns at once whatever the editor is doing.
    // Null samples or a negative count offer nothing (the rate is still
    // stored).
    void pushSamples(const float* samples, int32_t frames, float sampleRate);

    // Every click is taken, so it starts a drag; a double-click resets the zoom.
    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) override;
    // zoom = clamp(zoom - 2 dy / height, 0, 1), then a redraw.
    void onMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) override;
    // Reads the FIFO; redraws on the first tick and on every tick that read
    // sound (a sample above 1e-10 in magnitude).
    void onAnimate(double dt, double time) override;
    // The trace, drawn into the diffuse map only, over the whole width.
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;

    // 0 to 1; the trace's gain is 5^(2 (zoom - 0.5)), from 1/5 to 5.
    float zoom() const { return zoom_; }
    // Samples copied by the last tick (0 when the FIFO was busy or empty).
    int32_t samplesRead() const { return samplesRead_; }
    // Redraws since the last tick that read sound.
    int32_t quietRedraws() const { return quietRedraws_; }
    // The samples drawn, oldest first; only the first samplesRead() are
    // fresh, the others are drawn as silence.
    std::span<const float> displayBuffer() const { return displayBuffer_; }

private:
    friend struct WaveformPanelTestAccess;

    bool initialized_ = false;
    float zoom_ = 0.5f;
    vexil::core::TimedFIFO<float> fifo_;
    int32_t quietRedraws_ = 0;
    int32_t samplesRead_ = 0;
    std::span<float> displayBuffer_;
};

}  // namespace tarvisen
