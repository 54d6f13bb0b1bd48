#pragma once
// UILogo: a picture that glows while hovered or dragged and opens a web
// address when clicked (any button).
//
// The image is laid at the logo's top-left corner and blended by its own
// alpha over the diffuse map; every pixel under it also gets an emission:
// emissiveBase plus the glow share (lerp(emissiveIdle, emissiveHovered,
// animation) / 256) of the blended alpha. The depth and material maps are
// not written. Where the logo's rectangle reaches beyond its image, nothing
// is drawn there.
//
// Threads: onDraw runs on a render worker; everything else on the window's
// thread. The logo owns its image.

#include <cstdint>
#include <span>
#include <string_view>

#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/element.h"

namespace vexil::gui {

class UILogo : public UIElement {
public:
    // The address the logo opens unless told otherwise.
    static constexpr std::string_view kPlaceholderURL = "https://example.com/";

    // Takes ownership of the image.
    UILogo(UIContext& context, core::HeapPtr<graphics::OwnedImage<RGBA>> image);

    std::string_view targetURL = kPlaceholderURL;  // not owned
    float animationRate = 30.0f;   // per second, the glow's speed
    uint8_t emissiveBase = 13;     // emission added to every pixel under the image
    uint8_t emissiveHovered = 40;  // glow scale when fully lit
    uint8_t emissiveIdle = 0;      // glow scale at rest

    // --- UIElement --------------------------------------------------------------
    // Opens targetURL and takes the click.
    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) override;
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;
    void onAnimate(double dt, double time) override;

    // --- state, read-only ---------------------------------------------------------
    const graphics::OwnedImage<RGBA>& image() const { return *image_; }
    float animation() const { return animation_; }  // 0 at rest, 1 when hovered or dragged

private:
    float animation_ = 0.0f;
    core::HeapPtr<graphics::OwnedImage<RGBA>> image_;
};

}  // namespace vexil::gui
