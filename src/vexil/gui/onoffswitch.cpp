/*
 * Implements a click-toggled rocker bound to a BoolParameter. A click flips the value inside its
 * own gesture. Listener callbacks and mouse enter/exit only mark the switch dirty. onAnimate eases
 * animation_ toward 0 or 1 from the parameter's current value, and onDraw paints the rocker from
 * that animated value rather than the raw one, so changes from any side glide instead of jumping.
 */
#include "vexil/gui/onoffswitch.h"

#include <algorithm>

#include "vexil/core/math.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/widgetsupport.h"

namespace vexil::gui {

using detail::roundHalfUp;
using detail::truncToU16;
using detail::truncToU8;

UIOnOffSwitch::UIOnOffSwitch(UIContext& context, client::BoolParameter& parameter)
    : UIElement(context), parameter_(&parameter) {
    // Registered here and removed in the destructor, so every value change from any side marks the
    // switch dirty while it exists.
    parameter_->addListener(this);
    animation_ = 0.0f;
}

UIOnOffSwitch::~UIOnOffSwitch() { parameter_->removeListener(this); }

void UIOnOffSwitch::parameterValueChanged(client::Parameter*) { setDirty(); }
void UIOnOffSwitch::parameterGestureBegan(client::Parameter*) {}
void UIOnOffSwitch::parameterGestureEnded(client::Parameter*) {}

bool UIOnOffSwitch::onMouseClick(int32_t, int32_t, MouseButton, bool, MouseState) {
    parameter_->beginGesture();
    // The new value is the negation of the value just read, so two clicks in a row return the
    // parameter to where it started.
    parameter_->setFromEditor(!parameter_->value());
    parameter_->endGesture();
    return true;
}

void UIOnOffSwitch::onMouseEnter() { setDirty(); }
void UIOnOffSwitch::onMouseExit() { setDirty(); }

void UIOnOffSwitch::onAnimate(double dt, double) {
    const float target = parameter_->value() ? 1.0f : 0.0f;
    // Only a step larger than 0.001 asks for a redraw, so a resting switch stops redrawing; with
    // rate 10 and dt 0.016 the weight is about 0.15.
    if (detail::stepAnimation(animation_, target, static_cast<double>(animationRate), dt)) setDirty();
}

void UIOnOffSwitch::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                           std::span<const Box2i>) {
    using graphics::fillView;
    using graphics::subImage;

    const float w = static_cast<float>(position().width());
    const float h = static_cast<float>(position().height());
    const float t = animation_;

    // 1. The surround.
    fillView(depthMap, L16{surroundDepth});

    // 2. The rocker, inset by a tenth of the size on each side.
    const Box2i inner(roundHalfUp(0.1f * w), roundHalfUp(0.1f * h), roundHalfUp(0.9f * w), roundHalfUp(0.9f * h));

    // 3. Its colour, brighter under the mouse or while dragged.
    auto mix = [t](uint8_t off, uint8_t on) { return truncToU8(core::lerp(float(off), float(on), t)); };
    // Each channel is interpolated by t and truncated: with the default off alpha 0 and on alpha
    // 200, t = 0.5 gives alpha 100.
    RGBA colour{mix(diffuseOff.r, diffuseOn.r), mix(diffuseOff.g, diffuseOn.g), mix(diffuseOff.b, diffuseOn.b),
                mix(diffuseOff.a, diffuseOn.a)};
    // Adds 40 to alpha, capped at 255, so an on switch's 200 becomes 240.
    if (isMouseOver() || isDragged()) colour.a = static_cast<uint8_t>(std::min(int32_t(colour.a) + 40, 255));
    fillView(subImage(diffuseMap, inner), colour);

    // 4. The tilt: off, the top (left) edge stands high; on, the bottom (right) edge.
    const L16 first{truncToU16(core::lerp(float(depthHigh), float(depthLow), t))};
    // The two ends swap as t goes from 0 to 1; with the defaults both are 15000 at t = 0.5, so the
    // rocker lies flat halfway through.
    const L16 second{truncToU16(core::lerp(float(depthLow), float(depthHigh), t))};
    if (orientation == 0) {
        graphics::fillVerticalGradient(depthMap, inner, first, second);
    } else {
        graphics::fillHorizontalGradient(depthMap, inner, first, second);
    }

    // 5. The material.
    fillView(subImage(materialMap, inner), material);
}

}  // namespace vexil::gui
