#pragma once
// UIParamHint: a small read-out placed next to a control. While the user
// edits its parameter (between the parameter's gesture begin and end) it
// shows the value's display text and unit label on a lit screen that rises
// out of a recessed slot; after the edit it holds for a while, then fades.
// Value changes outside a gesture (host automation, program changes) show
// nothing.
//
// Threads: the listener operations may come on any thread (the host's audio
// thread included) and only store two atomic flags; they never redraw.
// onAnimate, on the window thread, consumes the flags, refreshes the text
// and moves the opacity; onDraw runs on a render worker while the window
// thread waits and reads the text and the opacity.
//
// Ownership: the parameter and the font are not owned; the hint registers
// itself as the parameter's listener when constructed and removes itself
// when destroyed, so the parameter must outlive it.

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "vexil/client/params.h"
#include "vexil/graphics/font.h"
#include "vexil/gui/element.h"

namespace quenby::gui {

using vexil::graphics::Box2i;
using vexil::graphics::ImageView;
using vexil::graphics::L16;
using vexil::graphics::RGBA;

class UIParamHint : public vexil::gui::UIElement, public vexil::client::IParameterListener {
public:
    UIParamHint(vexil::gui::UIContext& context, vexil::client::Parameter& parameter, vexil::graphics::Font& font);
    ~UIParamHint() override;

    // Look and timing; set after construction, read on the window thread and
    // by onDraw.
    double fadeInTime = 0.15;  // seconds from hidden to shown
    double fadeOutTime = 0.3;  // seconds from shown to hidden
    double holdTime = 0.85;    // seconds shown after the last tick that saw editing
    float textSize = 11.0f;    // pixels, at full opacity
    RGBA backDiffuse{130, 90, 45, 5};            // the slot
    RGBA textColorDim{91, 90, 89, 13};           // text as the screen starts to light
    RGBA textColorLit{41, 40, 49, 13};           // text fully shown
    RGBA screenDiffuseDim{91, 90, 89, 13};       // screen as it starts to light
    RGBA screenDiffuseLit{253, 245, 240, 43};    // screen fully shown
    RGBA screenMaterial{0, 255, 192, 255};
    RGBA surroundMaterial{155, 240, 69, 255};    // the part of the area the slot does not cover
    float surroundMaterialOpacity = 1.0f;
    uint16_t screenDepthDim = 0;
    uint16_t screenDepthLit = 50000;

    // Window thread: consumes the listener's flags, refreshes the text while
    // editing, and fades toward shown (editing or within holdTime of it) or
    // hidden.
    void onAnimate(double dt, double time) override;
    // The surround material, the rising slot, the screen and the text (the
    // dirty rectangles are not consulted).
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;

    // The value's display text, a space and the unit label, written into the
    // hint's text buffer; returns a view of it.
    virtual std::string_view formatValueText();

    // IParameterListener: atomic stores only, any thread.
    void parameterValueChanged(vexil::client::Parameter* parameter) override;
    void parameterGestureBegan(vexil::client::Parameter* parameter) override;
    void parameterGestureEnded(vexil::client::Parameter* parameter) override;

    float opacity() const { return opacity_; }
    double timeSinceEdit() const { return timeSinceEdit_; }
    std::string_view text() const { return text_; }
    bool editing() const { return editing_.load(); }

private:
    // The value text takes at most this many bytes with its terminator.
    static constexpr size_t kValueTextSize = 128;
    static constexpr size_t kTextBufferSize = 256;

    vexil::client::Parameter* parameter_;  // not owned
    std::atomic<bool> editing_{false};
    std::atomic<bool> valueChanged_{false};
    float opacity_ = 0.0f;
    double timeSinceEdit_;  // +infinity: never edited
    std::string_view text_;  // inside textBuffer_
    vexil::graphics::Font* font_;  // not owned
    char textBuffer_[kTextBufferSize] = {};
};

}  // namespace quenby::gui
