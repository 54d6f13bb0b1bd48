/*
 * Fills only the dirty rectangles of each map with the panel's flat diffuse, material and depth,
 * so the rest of its area keeps whatever was drawn there before.
 */
#include "vexil/gui/panel.h"

#include "vexil/graphics/drawex.h"

namespace vexil::gui {

void UIPanel::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                     std::span<const Box2i> dirtyRects) {
    for (const Box2i& rect : dirtyRects) {
        graphics::fillView(graphics::subImage(diffuseMap, rect), diffuse);
        graphics::fillView(graphics::subImage(materialMap, rect), material);
        graphics::fillView(graphics::subImage(depthMap, rect), L16{depth});
    }
}

}  // namespace vexil::gui
