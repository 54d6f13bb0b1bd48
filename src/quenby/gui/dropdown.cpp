/*
 * Drives and draws the dropdown. Input and animation update isOpen_, mouseY_ and openAnimation and
 * mark the widget dirty. onDraw reads these together with the parameter's current value and paints
 * the rows unrolled so far into the diffuse, depth and material maps.
 */
#include "quenby/gui/dropdown.h"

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

// trunc(v) as an integer in [lo, hi]; NaN gives lo.
int32_t truncInRange(float v, int32_t lo, int32_t hi) {
    // The test is written as a negated comparison so that NaN, which compares false, lands here
    // and returns lo.
    if (!(v > static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(v);
}

// Used as 1 - exp(-30 dt): at 60 frames per second (dt about 0.0167) each step covers about 39 %
// of the remaining distance.
constexpr double kOpenRate = 30.0;  // per second
constexpr double kMinStep = 0.001;  // smaller animation steps are not taken
constexpr uint8_t kHoverAlphaRaise = 40;

}  // namespace

QuenbyDropdown::QuenbyDropdown(vexil::gui::UIContext& context, vexil::client::EnumParameter& parameter,
                               vexil::graphics::Font& font, std::span<const std::string_view> items)
    : UIElement(context), parameter_(&parameter), font_(&font) {
    const int32_t n = parameter.numValues();
    // A non-positive value count gives an empty array, and rowAt then clamps every y to the header
    // row.
    items_ = vexil::core::mallocArray<std::string_view>(n > 0 ? static_cast<size_t>(n) : 0);
    const size_t given = std::min(items.size(), items_.size());
    for (size_t i = 0; i < given; ++i) items_[i] = items[i];
    parameter_->addListener(this);
}

QuenbyDropdown::~QuenbyDropdown() {
    parameter_->removeListener(this);
    vexil::core::freeArray(items_);
}

float QuenbyDropdown::itemHeight() const {
    return static_cast<float>(position().height()) / static_cast<float>(parameter_->numValues() + 1);
}

int32_t QuenbyDropdown::rowAt(int32_t y) const {
    // With height 100 and 4 values each row is 20 high: y = 45 gives 2.25, so row 2; a negative y
    // gives 0, and a y past the bottom gives 4.
    return truncInRange(static_cast<float>(y) / itemHeight(), 0, parameter_->numValues());
}

bool QuenbyDropdown::onMouseClick(int32_t, int32_t y, vexil::gui::MouseButton, bool isDoubleClick,
                                  vexil::gui::MouseState) {
    const int32_t row = rowAt(y);
    // The first click of a double-click opened the list; the second restores
    // the default and closes it again below.
    if (isDoubleClick && row == 0) parameter_->setFromEditor(parameter_->defaultValue());

    if (!isOpen_) {
        if (static_cast<float>(y) < itemHeight()) {
            isOpen_ = true;
            return true;
        }
        return false;  // below the closed header: for the elements beneath
    }
    // Row 0 is the header, so a click there closes the list without a change; row 3 with a minimum
    // of 0 sets the value 2.
    if (row != 0) parameter_->setFromEditor(parameter_->minValue() + row - 1);
    isOpen_ = false;
    return true;
}

void QuenbyDropdown::onMouseMove(int32_t, int32_t y, int32_t, int32_t, vexil::gui::MouseState) {
    mouseY_ = y;
    setDirty();
}

void QuenbyDropdown::onMouseExit() { setDirty(); }

void QuenbyDropdown::onAnimate(double dt, double) {
    const float target = isOpen_ ? 1.0f : 0.0f;
    const float a = vexil::core::lerp(openAnimation, target, 1.0 - std::exp(-kOpenRate * dt));
    // Steps smaller than 0.001 are not taken, so openAnimation stops just short of its target and
    // redraws stop with it.
    if (std::fabs(static_cast<double>(a) - static_cast<double>(openAnimation)) > kMinStep) {
        openAnimation = a;
        setDirty();
    }
}

void QuenbyDropdown::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                            std::span<const Box2i> dirtyRects) {
    using vexil::graphics::cropToBox;
    using vexil::graphics::fillRectAntialiased;

    const float w = static_cast<float>(position().width());
    const float h = itemHeight();
    const int32_t n = parameter_->numValues();
    // The value's row index: value minus minimum plus 1, so the minimum sits on row 1.
    const int32_t selected = parameter_->value() - parameter_->minValue() + 1;
    const int32_t hovered = rowAt(mouseY_);
    const bool mouseOver = isMouseOver();
    // Only the header when closed, all n + 1 rows when fully open.
    const int32_t rows = truncInRange(openAnimation * static_cast<float>(n + 1) * 0.9999f, 0, n) + 1;

    auto itemText = [this](int32_t item) -> std::string_view {
        if (item < 0 || static_cast<size_t>(item) >= items_.size()) return {};
        return items_[static_cast<size_t>(item)];
    };

    for (const Box2i& r : dirtyRects) {
        const auto diffuse = cropToBox(diffuseMap, r);
        const auto depth = cropToBox(depthMap, r);
        const auto mat = cropToBox(materialMap, r);
        const float ox = static_cast<float>(r.min.x);
        const float oy = static_cast<float>(r.min.y);

        for (int32_t i = 0; i < rows; ++i) {
            const float top = static_cast<float>(i) * h;
            // Rows are laid out in widget coordinates and then shifted by the dirty rectangle's
            // origin, since each map has been cropped to that rectangle.
            const float x1 = 0.0f - ox, y1 = top - oy, x2 = w - ox, y2 = top + h - oy;
            const bool header = i == 0;

            fillRectAntialiased(depth, x1, y1, x2, y2, L16{static_cast<uint16_t>(header ? 0 : 65535)}, 1.0f);

            RGBA back = itemDiffuse;
            if (header) {
                back = headerDiffuse;
            } else if (i == selected) {
                back = selectedItemDiffuse;
            } else if (i == hovered && mouseOver) {
                back.a = static_cast<uint8_t>(std::min(back.a + kHoverAlphaRaise, 255));
            }
            fillRectAntialiased(diffuse, x1, y1, x2, y2, back, 1.0f);
            fillRectAntialiased(mat, x1, y1, x2, y2, material, 1.0f);

            // The header shows the selected item's text, items[selected - 1], while row i shows
            // items[i - 1]; out-of-range indices give empty text.
            const std::string_view text = header ? itemText(selected - 1) : itemText(i - 1);
            const RGBA colour = header || i == selected ? selectedTextColor : textColor;
            vexil::graphics::drawText(diffuse, *font_, text, textSize, 0.0f, colour, w / 2.0f - ox,
                                      top + h / 2.0f - oy);
        }
    }
}

// Only asks for a redraw; onDraw reads the value again itself.
void QuenbyDropdown::parameterValueChanged(vexil::client::Parameter*) { setDirty(); }
void QuenbyDropdown::parameterGestureBegan(vexil::client::Parameter*) {}
void QuenbyDropdown::parameterGestureEnded(vexil::client::Parameter*) {}

}  // namespace quenby::gui
