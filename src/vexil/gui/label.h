#pragma once
// UILabel: one line of text drawn centred in the label's rectangle, into the
// diffuse map only. When made clickable, a click opens `targetURL` with the
// system's default handler, and hovering or dragging brightens the text
// (its alpha, the emission, + 40 under the mouse, else + 80 while dragged).
//
// Neither the font nor the text is copied or owned: both must outlive the
// label. The setters ask for a redraw before they store the new value.
//
// Threads: onDraw runs on a render worker; drawText takes the font's lock, so
// labels sharing a font may be drawn in parallel. Everything else runs on
// the window's thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "vexil/graphics/font.h"
#include "vexil/gui/element.h"

namespace vexil::gui {

class UILabel : public UIElement {
public:
    // The address a clickable label opens unless told otherwise.
    static constexpr std::string_view kPlaceholderURL = "https://example.com/";

    UILabel(UIContext& context, graphics::Font& font, std::string_view text);

    bool clickable = false;                     // clicks open targetURL
    std::string_view targetURL = kPlaceholderURL;  // not owned

    // --- UIElement --------------------------------------------------------------
    // Clickable: opens targetURL and takes the click; otherwise refuses it.
    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) override;
    // These four ask for a redraw when the label is clickable.
    void onBeginDrag() override;
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;

    // --- own operations -------------------------------------------------------------
    virtual graphics::Font& font() const { return *font_; }
    virtual graphics::Font& setFont(graphics::Font& font);
    virtual std::string_view text() const { return text_; }
    virtual std::string_view setText(std::string_view text);
    virtual float textSize() const { return textSize_; }  // pixels
    virtual float setTextSize(float size);
    virtual float letterSpacing() const { return letterSpacing_; }  // extra pixels between letters
    virtual float setLetterSpacing(float spacing);
    virtual RGBA textColor() const { return textColor_; }
    virtual RGBA setTextColor(RGBA colour);
    // Places the label on the measured text's box centred on (x, y), grown by
    // one pixel on each side. Asks for no redraw.
    virtual void fitToText(int32_t x, int32_t y);

private:
    graphics::Font* font_;  // not owned
    std::string_view text_;  // UTF-8, not owned
    float textSize_ = 16.0f;
    float letterSpacing_ = 0.0f;
    RGBA textColor_{0, 0, 0, 0};
};

}  // namespace vexil::gui
