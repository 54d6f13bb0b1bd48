/*
 * Implements the vertical fader. A double-click sets the default, onBeginDrag opens a gesture,
 * each drag event goes through applyVerticalDrag with limits_, and onStopDrag closes the gesture
 * and clears the limits. onAnimate eases animation_ toward 1 while dragged. onDraw lays out the
 * track and handle from the normalized value and that animation, painting the whole area on every
 * call.
 */
#include "vexil/gui/slider.h"

#include <algorithm>

#include "vexil/graphics/drawex.h"

namespace vexil::gui {

using detail::roundHalfUp;

UISlider::UISlider(UIContext& context, client::FloatParameter& parameter)
    : UIElement(context), parameter_(&parameter) {
    parameter_->addListener(this);
    sensitivity_ = 1.0f;
    animation_ = 0.0f;
    resetDragLimits();
}

UISlider::~UISlider() { parameter_->removeListener(this); }

void UISlider::resetDragLimits() { limits_.reset(); }

void UISlider::parameterValueChanged(client::Parameter*) { setDirty(); }
void UISlider::parameterGestureBegan(client::Parameter*) {}
void UISlider::parameterGestureEnded(client::Parameter*) {}

bool UISlider::onMouseClick(int32_t, int32_t, MouseButton, bool isDoubleClick, MouseState) {
    // The default is set before the drag (and its gesture) begins.
    if (isDoubleClick) parameter_->setFromEditor(parameter_->defaultValue());
    return true;
}

void UISlider::onBeginDrag() {
    // The gesture opened here closes only in onStopDrag, so the parameter sees one gesture per
    // drag however many values it takes.
    parameter_->beginGesture();
    setDirty();
}

void UISlider::onMouseDrag(int32_t, int32_t y, int32_t, int32_t dy, MouseState mstate) {
    // The height is the drag scale: with sensitivity 1, moving a 100-pixel slider up 10 pixels
    // raises the value by 0.1, or by 0.01 with ctrl or shift.
    detail::applyVerticalDrag(*parameter_, limits_, y, dy, position().height(), mstate, sensitivity_);
}

void UISlider::onStopDrag() {
    parameter_->endGesture();
    // Clearing the limits here lets the next drag start unblocked even if this one ended pinned at
    // a bound.
    resetDragLimits();
    setDirty();
}

void UISlider::onMouseEnter() { setDirty(); }
void UISlider::onMouseExit() { setDirty(); }

void UISlider::onAnimate(double dt, double) {
    const float target = isDragged() ? 1.0f : 0.0f;
    if (detail::stepAnimation(animation_, target, kAnimationRate, dt)) setDirty();
}

void UISlider::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                      std::span<const Box2i>) {
    using graphics::fillVerticalGradient;
    using graphics::fillView;
    using graphics::subImage;

    const int32_t w = position().width();
    const int32_t h = position().height();
    const float wf = static_cast<float>(w);
    const float hf = static_cast<float>(h);
    const float v = static_cast<float>(parameter_->normalizedValue());
    const float a = animation_;
    const bool dragged = isDragged();

    // 1. Sizes; the handle shrinks while dragged.
    const int32_t fullHandleHeight = roundHalfUp(hf * handleHeightRatio);
    // With height 200 and ratio 0.25, the handle is 50 rows at rest and 44 when fully dragged (a =
    // 1).
    const int32_t handleHeight = roundHalfUp(hf * handleHeightRatio * (1.0f - 0.12f * a));
    const int32_t handleWidth = roundHalfUp(wf * handleWidthRatio * (1.0f - 0.06f * a));
    const int32_t trackWidth = roundHalfUp(wf * trackWidthRatio);

    // 2. The track, inset so that the handle covers its ends.
    const int32_t margin = std::max(0, roundHalfUp(static_cast<float>(fullHandleHeight - trackWidth) * 0.5f));
    const int32_t trackX = roundHalfUp(static_cast<float>(w - trackWidth) * 0.5f);
    // The margin uses the unshrunk handle height, so the track stays put while dragging; with
    // height 200 and width 100, a 50-row handle and a 20-wide track give a margin of 15 and a
    // track spanning rows 15 to 185 and columns 40 to 60.
    const Box2i track(trackX, margin, trackX + trackWidth, h - margin);

    // 3. The handle: value 1 at the top, 0 at the bottom, placed by its
    // (possibly shrunk) height.
    const int32_t handleX = roundHalfUp(static_cast<float>(w - handleWidth) * 0.5f);
    // handleY ranges from h - handleHeight at v = 0 to 0 at v = 1; with h 200, handle 50 and v
    // 0.5, it is 75.
    const int32_t handleY = roundHalfUp(static_cast<float>(h - handleHeight) * (1.0f - v));
    const Box2i handle(handleX, handleY, handleX + handleWidth, handleY + handleHeight);

    // 4. The track above (one row short of the handle) and below it.
    const Box2i upper(track.min.x, track.min.y, track.max.x, std::max(handleY - 1, track.min.y));
    // Starts at the handle's bottom edge, clamped into the track; with the handle at the very
    // bottom, both rows equal track.max.y and nothing is lit.
    const Box2i lower(track.min.x, std::min(handle.max.y, track.max.y), track.max.x, track.max.y);

    // 5. Opaque fills, clipped to the slider (empty or unordered boxes draw nothing).
    fillView(subImage(diffuseMap, upper), trackDiffuse);
    RGBA lit = litTrackDiffuse;
    // While dragged, the lit part's alpha grows by half: 130 becomes 195.
    if (dragged) lit.a = static_cast<uint8_t>(std::min(int32_t(lit.a) * 3 / 2, 255));
    fillView(subImage(diffuseMap, lower), lit);
    fillView(subImage(depthMap, track), L16{trackDepth});

    RGBA handleColour = handleDiffuse;
    // Hover brightens the handle only when it is not dragged: the default alpha 16 becomes 66.
    if (isMouseOver() && !dragged) handleColour.a = static_cast<uint8_t>(std::min(int32_t(handleColour.a) + 50, 255));
    fillView(subImage(diffuseMap, handle), handleColour);

    const int32_t x0 = handle.min.x;
    const int32_t x1 = handle.max.x;
    const int32_t y0 = handle.min.y;
    const int32_t y4 = handle.max.y;
    const int32_t cy = handle.center().y;
    auto ramp = [&](int32_t top, int32_t bottom, uint16_t from, uint16_t to) {
        fillVerticalGradient(depthMap, Box2i(x0, top, x1, bottom), L16{from}, L16{to});
    };
    switch (handleStyle) {
        case 0: {  // two ridges with a shallow valley between
            // y1 and y3 are the quarter and three-quarter rows; the +2 rounds to nearest for
            // non-negative rows, and the 64-bit sums cannot overflow; for rows 75 to 125 they are
            // 88 and 113.
            const int32_t y1 = static_cast<int32_t>((3 * int64_t(y0) + y4 + 2) / 4);
            const int32_t y3 = static_cast<int32_t>((int64_t(y0) + 3 * int64_t(y4) + 2) / 4);
            ramp(y0, y1, 15000, 65535);
            ramp(y1, cy, 65535, 51400);
            ramp(cy, y3, 51400, 65535);
            ramp(y3, y4, 65535, 15000);
            break;
        }
        case 1:  // one ridge
            ramp(y0, cy, 20000, 50000);
            ramp(cy, y4, 50000, 20000);
            break;
        case 2:  // one valley
            ramp(y0, cy, 50000, 20000);
            ramp(cy, y4, 20000, 50000);
            break;
        case 3:
            fillView(subImage(depthMap, handle), L16{50000});
            break;
        default:  // no depth: the track and skin beneath show through
            break;
    }
    // The material is written for every style, including those that draw no depth.
    fillView(subImage(materialMap, handle), handleMaterial);
}

}  // namespace vexil::gui
