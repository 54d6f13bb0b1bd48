#pragma once
// UIOnOffSwitch: a rocker that toggles a BoolParameter with a click.
//
// Every click (any button, a double-click included) toggles the parameter
// in a gesture of its own: beginGesture, the editor-side setter with the
// opposite of the current value, endGesture. The switch shows its state as
// a rocker whose colour and tilt follow an animation toward the parameter's
// value, whoever changed it; the colour brightens while the mouse is over
// the switch or it is dragged.
//
// Drawing covers the whole area: the surround depth over the whole
// rectangle, then an inner rectangle (10% inset on each side) with the
// colour, a depth ramp (top to bottom, or left to right for a non-zero
// orientation) and the material. The ring around the inner rectangle keeps
// the colour and material beneath. Opaque fills only.
//
// Threads: parameterValueChanged may come from any thread and only marks the
// switch dirty. onAnimate reads the value under the parameter's lock on the
// window's thread; onDraw runs on a render worker.
//
// The style fields are public: an editor sets them right after construction.
// The parameter is not owned and must outlive the switch.

#include <cstdint>
#include <span>

#include "vexil/client/params.h"
#include "vexil/gui/element.h"

namespace vexil::gui {

class UIOnOffSwitch : public UIElement, public client::IParameterListener {
public:
    // Binds the switch to the parameter (adds itself as a listener).
    UIOnOffSwitch(UIContext& context, client::BoolParameter& parameter);
    // Removes itself from the parameter's listeners.
    ~UIOnOffSwitch() override;

    // --- style ----------------------------------------------------------------
    RGBA diffuseOff{230, 80, 43, 0};
    RGBA diffuseOn{230, 80, 43, 200};
    RGBA material{192, 10, 128, 255};  // the rocker's material
    float animationRate = 10.0f;       // per second
    uint16_t depthLow = 0;             // low end of the rocker's depth ramp
    uint16_t depthHigh = 30000;        // high end of the rocker's depth ramp
    uint16_t surroundDepth = 0;        // written over the whole rectangle first
    int32_t orientation = 0;           // 0: ramp top to bottom; other values: left to right

    // --- UIElement --------------------------------------------------------------
    // Toggles the parameter in its own gesture; takes every click.
    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;
    void onAnimate(double dt, double time) override;

    // --- IParameterListener ---------------------------------------------------------
    // A value change marks the switch dirty (any thread); gestures change nothing.
    void parameterValueChanged(client::Parameter* parameter) override;
    void parameterGestureBegan(client::Parameter* parameter) override;
    void parameterGestureEnded(client::Parameter* parameter) override;

    // --- state, read-only ---------------------------------------------------------
    client::BoolParameter& parameter() const { return *parameter_; }
    float animation() const { return animation_; }  // 0 off to 1 on

private:
    client::BoolParameter* parameter_;  // not owned
    float animation_ = 0.0f;
};

}  // namespace vexil::gui
