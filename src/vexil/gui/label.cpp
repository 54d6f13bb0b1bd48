/*
 * Implements the label's behaviour. Each setter asks for a redraw and then stores the new value.
 * The hover and drag callbacks ask for a redraw only when the label is clickable, because only a
 * clickable label changes its look. fitToText sizes the rectangle from the font's measurement of
 * the text. onDraw draws the text, centred, into every dirty rectangle of the diffuse map.
 */
#include "vexil/gui/label.h"

#include <algorithm>

#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"

namespace vexil::gui {

UILabel::UILabel(UIContext& context, graphics::Font& font, std::string_view text)
    : UIElement(context), font_(&font), text_(text) {}

bool UILabel::onMouseClick(int32_t, int32_t, MouseButton, bool, MouseState) {
    if (!clickable) return false;
    core::openURL(targetURL);  // fire and forget: the result is not known
    return true;
}

void UILabel::onBeginDrag() {
    if (clickable) setDirty();
}
void UILabel::onStopDrag() {
    if (clickable) setDirty();
}
void UILabel::onMouseEnter() {
    if (clickable) setDirty();
}
void UILabel::onMouseExit() {
    if (clickable) setDirty();
}

graphics::Font& UILabel::setFont(graphics::Font& font) {
    setDirty();
    font_ = &font;
    return font;
}

std::string_view UILabel::setText(std::string_view text) {
    setDirty();
    text_ = text;
    return text;
}

float UILabel::setTextSize(float size) {
    setDirty();
    textSize_ = size;
    return size;
}

float UILabel::setLetterSpacing(float spacing) {
    setDirty();
    letterSpacing_ = spacing;
    return spacing;
}

RGBA UILabel::setTextColor(RGBA colour) {
    setDirty();
    textColor_ = colour;
    return colour;
}

void UILabel::fitToText(int32_t x, int32_t y) {
    const Box2i box = font_->measureText(text_, textSize_, letterSpacing_);
    const int32_t halfW = box.width() / 2;
    const int32_t halfH = box.height() / 2;
    // An odd measured size loses a pixel to the halving before the one-pixel border is added: a 41
    // x 17 box centred on (100, 50) gives (79, 41, 121, 59), which is 42 x 18.
    setPosition(Box2i(x - halfW - 1, y - halfH - 1, x + halfW + 1, y + halfH + 1));
}

void UILabel::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16>, ImageView<RGBA>,
                     std::span<const Box2i> dirtyRects) {
    RGBA colour = textColor_;
    if (clickable) {
        // Hover is tested first, so a label that is both hovered and dragged gets + 40, not + 80.
        // The sum is capped at 255 so the alpha cannot wrap.
        const int32_t boost = isMouseOver() ? 40 : (isDragged() ? 80 : 0);
        colour.a = static_cast<uint8_t>(std::min(int32_t(colour.a) + boost, 255));
    }
    const float w = static_cast<float>(position().width());
    const float h = static_cast<float>(position().height());
    for (const Box2i& rect : dirtyRects) {
        // The text centre is the label's local centre moved into the sub-image's coordinates by
        // the dirty rectangle's origin, so every piece lines up.
        graphics::drawText(graphics::subImage(diffuseMap, rect), *font_, text_, textSize_, letterSpacing_, colour,
                           w * 0.5f - static_cast<float>(rect.min.x), h * 0.5f - static_cast<float>(rect.min.y));
    }
}

}  // namespace vexil::gui
