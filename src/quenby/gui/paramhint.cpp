#include "quenby/gui/paramhint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vexil/core/math.h"
#include "vexil/graphics/drawex.h"

namespace quenby::gui {

using vexil::graphics::Box2f;

namespace {

// trunc(v) as an integer in [lo, hi]; NaN gives lo. Every float-to-integer
// conversion of the drawing goes through here.
int32_t truncInRange(float v, int32_t lo, int32_t hi) {
    if (!(v > static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(v);
}

// A pixel coordinate trunc(v + 0.5), kept within +-2^24 (far beyond any view).
int32_t roundHalfUp(float v) { return truncInRange(v + 0.5f, -(1 << 24), 1 << 24); }

// Each component trunc(lerp(a, b, t) + 0.5).
RGBA lerpColor(RGBA a, RGBA b, float t) {
    auto mix = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(
            truncInRange(vexil::core::lerp(static_cast<float>(x), static_cast<float>(y), t) + 0.5f, 0, 255));
    };
    return RGBA{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

}  // namespace

UIParamHint::UIParamHint(vexil::gui::UIContext& context, vexil::client::Parameter& parameter,
                         vexil::graphics::Font& font)
    : UIElement(context),
      parameter_(&parameter),
      timeSinceEdit_(std::numeric_limits<double>::infinity()),
      font_(&font) {
    parameter_->addListener(this);
}

UIParamHint::~UIParamHint() { parameter_->removeListener(this); }

std::string_view UIParamHint::formatValueText() {
    parameter_->writeDisplayText(textBuffer_, kValueTextSize);
    const size_t len = strnlen(textBuffer_, kValueTextSize);
    textBuffer_[len] = ' ';
    // The label follows the space, without terminator. A label too long for
    // the rest of the buffer is cut there rather than written past its end.
    const std::string_view label = parameter_->label();
    const size_t room = kTextBufferSize - len - 1;
    const size_t n = std::min(label.size(), room);
    if (n > 0) std::memcpy(textBuffer_ + len + 1, label.data(), n);
    text_ = std::string_view(textBuffer_, len + 1 + n);
    return text_;
}

void UIParamHint::parameterValueChanged(vexil::client::Parameter*) { valueChanged_.store(true); }

void UIParamHint::parameterGestureBegan(vexil::client::Parameter*) {
    editing_.store(true);
    // A gesture without a value change still shows the current value.
    valueChanged_.store(true);
}

void UIParamHint::parameterGestureEnded(vexil::client::Parameter*) { editing_.store(false); }

void UIParamHint::onAnimate(double dt, double) {
    const bool editingNow = editing_.load();
    // The change flag is consumed whether or not a gesture runs: changes
    // outside a gesture are shown nowhere.
    bool expected = true;
    const bool changed = valueChanged_.compare_exchange_strong(expected, false);

    bool textChanged = false;
    if (editingNow) {
        timeSinceEdit_ = 0.0;
        if (changed) {
            formatValueText();
            textChanged = true;
        }
    }

    const double target = holdTime > timeSinceEdit_ ? 1.0 : 0.0;
    const float before = opacity_;
    if (target > opacity_) {
        opacity_ = static_cast<float>(std::min(target, static_cast<double>(opacity_) + dt / fadeInTime));
    } else if (opacity_ > target) {
        opacity_ = static_cast<float>(std::max(target, static_cast<double>(opacity_) - dt / fadeOutTime));
    }
    if (opacity_ != before || textChanged) setDirty();

    timeSinceEdit_ += dt;
}

void UIParamHint::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                         std::span<const Box2i>) {
    using vexil::graphics::fillRectAntialiased;

    const float W = static_cast<float>(position().width());
    const float H = static_cast<float>(position().height());
    const float o = opacity_;
    const float a = std::min(2.0f * o, 1.0f);  // first half of the fade: the slot rises
    const float c = std::max(2.0f * o - 1.0f, 0.0f);  // second half: the screen lights

    // A hidden hint still sets the material of its whole area.
    fillRectAntialiased(materialMap, 0.0f, 0.0f, W, H - a * H, surroundMaterial, surroundMaterialOpacity);

    const Box2f slot(0.0f, H - a * H, W, H);  // grows from the bottom
    if (o == 0.0f || slot.empty()) return;
    fillRectAntialiased(depthMap, slot.min.x, slot.min.y, slot.max.x, slot.max.y, L16{0}, 1.0f);
    fillRectAntialiased(diffuseMap, slot.min.x, slot.min.y, slot.max.x, slot.max.y, backDiffuse, 1.0f);

    // The screen: centred, 80 % of the area at c = 0, all of it at c = 1.
    const float s = 0.8f + 0.2f * c;
    const float mx = (W - W * s) * 0.5f;
    const float my = (H - H * s) * 0.5f;
    const Box2f screen(mx, my, W - mx, H - my);
    // Only the screen's part inside the slot is drawn. Until the slot has
    // risen past the screen's bottom edge (opacity 0.05 and below) that part
    // is empty, and an empty box given to the antialiased fill would still
    // blend a whole pixel row.
    const Box2f r = screen.intersection(slot);
    if (r.empty()) return;
    const Box2i ri(roundHalfUp(r.min.x), roundHalfUp(r.min.y), roundHalfUp(r.max.x), roundHalfUp(r.max.y));

    const float depthValue =
        static_cast<float>(screenDepthDim) +
        (static_cast<float>(screenDepthLit) - static_cast<float>(screenDepthDim)) * c;
    const L16 screenDepth{static_cast<uint16_t>(truncInRange(depthValue, 0, 65535))};
    fillRectAntialiased(depthMap, r.min.x, r.min.y, r.max.x, r.max.y, screenDepth, 1.0f);
    fillRectAntialiased(materialMap, r.min.x, r.min.y, r.max.x, r.max.y, screenMaterial, 1.0f);
    fillRectAntialiased(diffuseMap, r.min.x, r.min.y, r.max.x, r.max.y, lerpColor(screenDiffuseDim, screenDiffuseLit, c),
                        1.0f);

    // Only the part inside the rising slot is drawn, so the slot uncovers the
    // text from the bottom; the text stays vertically centred in the hint and
    // its centre moves from 0.4 W to 0.5 W as it grows to full size.
    const RGBA textColor = lerpColor(textColorDim, textColorLit, c);
    const float x = static_cast<float>(ri.width()) - r.center().x;
    const float y = static_cast<float>(ri.height()) - screen.height() * 0.5f;
    vexil::graphics::drawText(vexil::graphics::cropToBox(diffuseMap, ri), *font_, text_, s * textSize, 0.0f, textColor,
                              x, y);
}

}  // namespace quenby::gui
