#pragma once
// UIKnob: the toolkit's rotary control, bound to one FloatParameter.
//
// A vertical mouse drag changes the parameter's normalized value (up
// raises it; ctrl or shift for a ten times finer step; sticky limits at 0
// and 1), a double-click sets the default before the drag starts, and the
// knob redraws whenever the parameter changes from any side. It paints two
// arcs around its body (the whole range, and the part between a base angle
// and the value), a body whose depth profile is chosen by `style`, and a
// ring of LEDs that turns with the value and tightens while dragged.
//
// Angles are radians measured from straight up, growing clockwise on
// screen: 0 is the top, -3 pi / 4 the lower left, 3 pi / 4 the lower right.
// The value's angle is lerp(minAngle, maxAngle, normalized value).
//
// Geometry, in local coordinates: the largest square centred in the knob's
// rectangle; halfSide = half its width; its centre ((xmin + xmax - 1) / 2,
// (ymin + ymax - 1) / 2); body radius r = knobRadius x halfSide. Clicks are
// taken inside the square's inscribed circle (radius halfSide).
//
// Threads: parameterValueChanged may come from any thread and only marks the
// knob dirty. onDraw runs on a render worker while the window's thread
// waits; it reads the value under the parameter's lock. Everything else runs
// on the window's thread.
//
// The style fields are public: an editor sets them right after construction.
// The parameter is not owned and must outlive the knob.

#include <cstdint>
#include <numbers>
#include <span>

#include "vexil/client/params.h"
#include "vexil/graphics/vector.h"
#include "vexil/gui/element.h"
#include "vexil/gui/widgetsupport.h"

namespace vexil::gui {

class UIKnob : public UIElement, public client::IParameterListener {
public:
    // Binds the knob to the parameter (adds itself as a listener).
    UIKnob(UIContext& context, client::FloatParameter& parameter);
    // Removes itself from the parameter's listeners.
    ~UIKnob() override;

    // --- style ----------------------------------------------------------------
    float knobRadius = 0.75f;               // body radius as a fraction of halfSide
    RGBA knobDiffuse{233, 235, 236, 0};     // body colour; alpha unused (emission is drawn for hover)
    RGBA knobMaterial{0, 255, 128, 255};    // roughness, metalness, specular, physical blend
    int32_t style = 0;                      // body depth profile 0..3; other values draw no depth
    int32_t numLEDs = 7;                    // 0 or less draws none
    float LEDRadiusSide = 0.127f;           // LED radius a quarter turn from the first, in knob radii
    float LEDRadiusFront = 0.127f;          // radius of the first LED, in knob radii
    RGBA LEDDiffuseDragged{255, 140, 220, 215};
    RGBA LEDDiffuseIdle{255, 140, 220, 40};
    float LEDRingRadiusIdle = 0.8f;         // in knob radii
    float LEDRingRadiusDragged = 0.7f;      // in knob radii
    uint16_t LEDDepth = 65000;              // depth at each LED's centre
    RGBA litTrailDiffuse{230, 80, 43, 192};  // the value arc
    RGBA unlitTrailDiffuse{150, 40, 20, 8};  // the whole-range arc
    float trailRadiusMin = 0.85f;           // inner radius of the arcs, fraction of halfSide
    float trailRadiusMax = 0.97f;           // outer radius of the arcs, fraction of halfSide
    graphics::Vec2f trailOffset{0.0f, 0.0f};  // arcs' centre offset from the body's, in knob radii
    float minAngle = static_cast<float>(-0.75 * std::numbers::pi);  // angle of value 0
    float trailBaseAngle = static_cast<float>(-0.75 * std::numbers::pi);  // where the value arc starts
    float maxAngle = static_cast<float>(0.75 * std::numbers::pi);  // angle of value 1
    RGBA litTrailDiffuseAlt{43, 80, 230, 192};  // value arc below the base angle, when enabled
    bool hasAlternateTrail = false;
    float animationRate = 40.0f;            // per second, the drag animation's speed

    // --- UIElement --------------------------------------------------------------
    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) override;
    void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) override;
    void onBeginDrag() override;
    void onMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) override;
    void onStopDrag() override;
    void onMouseExit() override;
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;
    void onAnimate(double dt, double time) override;

    // --- own operations -------------------------------------------------------------
    // Normalized units per knob height of drag.
    virtual float sensitivity() const { return sensitivity_; }
    virtual float setSensitivity(float sensitivity) { return sensitivity_ = sensitivity; }
    // IParameterListener: a value change marks the knob dirty (any thread);
    // gestures change nothing.
    void parameterValueChanged(client::Parameter* parameter) override;
    void parameterGestureBegan(client::Parameter* parameter) override;
    void parameterGestureEnded(client::Parameter* parameter) override;
    virtual void resetDragLimits();

    // --- state, read-only ---------------------------------------------------------
    client::FloatParameter& parameter() const { return *parameter_; }
    float animation() const { return animation_; }  // 0 at rest, 1 while dragged
    bool hovered() const { return hovered_; }
    float mouseYAtMin() const { return limits_.mouseYAtMin; }
    float mouseYAtMax() const { return limits_.mouseYAtMax; }

private:
    client::FloatParameter* parameter_;  // not owned
    float animation_ = 0.0f;
    float sensitivity_ = 0.25f;
    bool hovered_ = false;
    detail::DragLimits limits_;
};

}  // namespace vexil::gui
