/*
 * Implements the logo. onAnimate moves the animation toward 1 while the logo is hovered or dragged
 * and toward 0 otherwise, and asks for a redraw whenever stepAnimation reports a change. onDraw
 * blends the owned image over the diffuse map inside each dirty rectangle and stores the emission
 * in the alpha channel.
 */
#include "vexil/gui/logo.h"

#include <algorithm>
#include <utility>

#include "vexil/core/math.h"
#include "vexil/core/nogc.h"
#include "vexil/gui/widgetsupport.h"

namespace vexil::gui {

UILogo::UILogo(UIContext& context, core::HeapPtr<graphics::OwnedImage<RGBA>> image)
    : UIElement(context), image_(std::move(image)) {
    animation_ = 0.0f;
}

bool UILogo::onMouseClick(int32_t, int32_t, MouseButton, bool, MouseState) {
    core::openURL(targetURL);  // fire and forget: the result is not known
    return true;
}

void UILogo::onAnimate(double dt, double) {
    const float target = (isDragged() || isMouseOver()) ? 1.0f : 0.0f;
    if (detail::stepAnimation(animation_, target, static_cast<double>(animationRate), dt)) setDirty();
}

void UILogo::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16>, ImageView<RGBA>,
                    std::span<const Box2i> dirtyRects) {
    if (!image_) return;
    // Adding 0.5 before the truncation rounds the interpolated glow scale to the nearest whole
    // value.
    const uint32_t glow =
        detail::truncToU8(core::lerp(float(emissiveIdle), float(emissiveHovered), animation_) + 0.5f);
    const uint32_t base = emissiveBase;
    // Only the pixels that both the image and the map hold.
    const Box2i imageArea(0, 0, image_->width, image_->height);
    const Box2i mapArea(0, 0, diffuseMap.width, diffuseMap.height);

    for (const Box2i& rect : dirtyRects) {
        const Box2i area = rect.intersection(imageArea).intersection(mapArea);
        // A dirty rectangle that misses the image or the map is skipped.
        if (area.empty() || !area.isOrdered()) continue;
        for (int32_t y = area.min.y; y < area.max.y; ++y) {
            const RGBA* src = image_->scanline(y).data();
            RGBA* dst = diffuseMap.scanline(y).data();
            for (int32_t x = area.min.x; x < area.max.x; ++x) {
                const RGBA c = graphics::blendColor(src[x], dst[x], src[x].a);
                // The emission saturates instead of wrapping to a dark value.
                const uint32_t emission = (base * 256u + uint32_t(c.a) * glow + 128u) >> 8;
                dst[x] = RGBA{c.r, c.g, c.b, static_cast<uint8_t>(std::min(emission, 255u))};
            }
        }
    }
}

}  // namespace vexil::gui
