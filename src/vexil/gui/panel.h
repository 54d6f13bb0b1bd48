#pragma once
// UIPanel: a plain plate on which other widgets can sit. It fills its dirty
// areas with one flat colour (alpha = emission), depth and material, and
// leaves the rest of its area as it was.
//
// Threads: onDraw runs on a render worker; the fields are set on the
// window's thread before the panel is drawn.

#include <cstdint>
#include <span>

#include "vexil/gui/element.h"

namespace vexil::gui {

class UIPanel : public UIElement {
public:
    UIPanel(UIContext& context, uint16_t depth, RGBA diffuse, RGBA material)
        : UIElement(context), depth(depth), diffuse(diffuse), material(material) {}

    uint16_t depth;  // height of the plate
    RGBA diffuse;    // colour of the plate, alpha = emission
    RGBA material;   // roughness, metalness, specular, physical blend

    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;
};

}  // namespace vexil::gui
