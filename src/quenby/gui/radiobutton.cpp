/*
 * Runs a vertical set of round choice buttons bound to an enumeration parameter. A click's y
 * coordinate is divided by itemHeight to pick an item, and that item's value is sent to the
 * parameter. onAnimate eases one highlight per value toward the current value, and onDraw turns
 * each highlight into the alpha of that button's centre dot. The constructor allocates the
 * highlight array and the destructor frees it after the set stops listening. Listener callbacks
 * only ask for a redraw.
 */
#include "quenby/gui/radiobutton.h"

#include <algorithm>
#include <cmath>

#include "vexil/core/math.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"

namespace quenby::gui {

using vexil::graphics::Box2i;
using vexil::graphics::ImageView;
using vexil::graphics::L16;

namespace {

constexpr double kHighlightRate = 15.0;  // per second
constexpr double kMinStep = 0.001;       // smaller animation steps are not taken
constexpr uint8_t kHoverEmission = 30;
constexpr L16 kButtonDepth{40000};
constexpr vexil::graphics::RGBA kButtonMaterial{0, 40, 40, 255};

// trunc(v) as an integer in [lo, hi]; NaN gives lo.
int32_t truncInRange(float v, int32_t lo, int32_t hi) {
    // The negated comparison sends NaN to lo, as well as any value at or below lo.
    if (!(v > static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(v);
}

}  // namespace

QuenbyRadioButtonSet::QuenbyRadioButtonSet(vexil::gui::UIContext& context, vexil::client::EnumParameter& parameter)
    : UIElement(context), parameter_(&parameter) {
    const int32_t n = parameter.numValues();
    // A non-positive value count gives an empty array, so onAnimate then touches nothing.
    highlights_ = vexil::core::mallocArray<float>(n > 0 ? static_cast<size_t>(n) : 0);
    parameter_->addListener(this);
}

// Stops listening first, then frees the highlight array allocated in the constructor.
QuenbyRadioButtonSet::~QuenbyRadioButtonSet() {
    parameter_->removeListener(this);
    vexil::core::freeArray(highlights_);
}

int32_t QuenbyRadioButtonSet::itemHeight() const {
    const int32_t n = parameter_->numValues();
    return n > 0 ? position().height() / n : 0;
}

bool QuenbyRadioButtonSet::onMouseClick(int32_t, int32_t y, vexil::gui::MouseButton, bool, vexil::gui::MouseState) {
    const int32_t ih = itemHeight();
    const int32_t n = parameter_->numValues();
    // Without a button height there is no button to hit (and nothing to divide by).
    if (ih <= 0) return false;
    // The product is taken in 64 bits so ih * n cannot overflow. With height 60 and n = 3, ih =
    // 20: y = 45 selects item 2, and y = 60 is refused.
    if (int64_t(y) >= int64_t(ih) * n) return false;  // below the last button
    // A negative y truncates or clamps to item 0, so a click above the first button selects it.
    const int32_t item = std::clamp(y / ih, 0, n);
    // Capped at maxValue so the value sent stays within the parameter's range.
    const int32_t value = std::min(item + parameter_->minValue(), parameter_->maxValue());
    parameter_->setFromEditor(value);
    return true;
}

void QuenbyRadioButtonSet::onMouseMove(int32_t, int32_t y, int32_t, int32_t, vexil::gui::MouseState) {
    mouseY_ = y;
    setDirty();
}

void QuenbyRadioButtonSet::onMouseExit() { setDirty(); }

void QuenbyRadioButtonSet::onAnimate(double dt, double) {
    // With dt = 1/60 s, t = 1 - exp(-0.25) ≈ 0.22, so each tick closes about 22% of the gap
    // whatever the frame rate.
    const double t = 1.0 - std::exp(-kHighlightRate * dt);
    const int32_t v = parameter_->valueAtomic();
    bool moved = false;
    for (size_t i = 0; i < highlights_.size(); ++i) {
        const float target = v == static_cast<int32_t>(i) ? 1.0f : 0.0f;
        const float next = vexil::core::lerp(highlights_[i], target, t);
        // Steps of 0.001 or less are not taken. At t ≈ 0.22 a highlight therefore stops within
        // about 0.0045 of its target and no longer requests redraws.
        if (std::fabs(static_cast<double>(next) - static_cast<double>(highlights_[i])) > kMinStep) {
            highlights_[i] = next;
            moved = true;
        }
    }
    if (moved) setDirty();
}

void QuenbyRadioButtonSet::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                                  std::span<const Box2i> dirtyRects) {
    using vexil::graphics::cropToBox;
    using vexil::graphics::fillSoftDisc;

    const int32_t w = position().width();
    const int32_t ih = itemHeight();
    if (ih <= 0) return;  // no button fits
    const int32_t n = parameter_->numValues();
    const int32_t v = parameter_->valueAtomic();
    // hovered can lie past the last item, and then no row glows.
    const int32_t hovered = mouseY_ / ih;
    const bool mouseOver = isMouseOver();
    // Button centre x. With ih = 20 it is 8.5 pixels.
    const float cx = 0.85f * static_cast<float>(ih) / 2.0f;

    for (const Box2i& r : dirtyRects) {
        const auto diffuse = cropToBox(diffuseMap, r);
        const auto depth = cropToBox(depthMap, r);
        const auto mat = cropToBox(materialMap, r);
        // Drawing uses the crop's own coordinates, so row boxes and disc centres subtract the
        // dirty rectangle's origin.
        const Box2i cropArea(0, 0, diffuse.width(), diffuse.height());
        const float ox = static_cast<float>(r.min.x);
        const float oy = static_cast<float>(r.min.y);

        for (int32_t i = 0; i < n; ++i) {
            const int32_t top = i * ih;
            const float x = cx - ox;
            const float y = static_cast<float>(top) + static_cast<float>(ih) / 2.0f - oy;

            // Row emission: only the alpha changes; a hovered unselected row glows.
            const uint8_t emission = (i == hovered && mouseOver && i != v) ? kHoverEmission : 0;
            const Box2i row =
                Box2i(0, top, w, top + ih).translate(vexil::graphics::Vec2i(-r.min.x, -r.min.y)).intersection(cropArea);
            if (!row.empty() && row.isOrdered()) {
                for (int32_t py = row.min.y; py < row.max.y; ++py) {
                    vexil::graphics::RGBA* p = diffuse.scanline(py).data();
                    for (int32_t px = row.min.x; px < row.max.x; ++px) p[px].a = emission;
                }
            }

            fillSoftDisc(depth, x, y, 0.0f, 5.0f, kButtonDepth, 0.5f);
            fillSoftDisc(diffuse, x, y, 4.0f, 5.0f, ringDiffuse, 1.0f);
            RGBA dot = dotDiffuse;
            // A highlight of 0 gives alpha 20 and a highlight of 1 gives 245, so an unselected dot
            // stays faintly visible.
            dot.a = static_cast<uint8_t>(truncInRange(highlights_[static_cast<size_t>(i)] * 225.0f + 20.0f, 0, 255));
            fillSoftDisc(diffuse, x, y - 1.0f, 2.5f, 3.5f, dot, 1.0f);
            fillSoftDisc(mat, x, y, 4.0f, 5.0f, kButtonMaterial, 1.0f);
        }
    }
}

// The redraw shows the new value, and the highlights glide toward it in onAnimate.
void QuenbyRadioButtonSet::parameterValueChanged(vexil::client::Parameter*) { setDirty(); }
// Edits are single values, so gestures need no handling.
void QuenbyRadioButtonSet::parameterGestureBegan(vexil::client::Parameter*) {}
void QuenbyRadioButtonSet::parameterGestureEnded(vexil::client::Parameter*) {}

}  // namespace quenby::gui
