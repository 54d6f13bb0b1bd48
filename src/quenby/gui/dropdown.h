#pragma once
// QuenbyDropdown: a choice widget bound to an EnumParameter. A header row
// shows the current choice; a click on it unrolls the list of every choice
// below it, and a click on the open list picks a row and rolls it up. The
// widget's height holds the header and all the rows (height / (n + 1)
// each); while the list is closed, the area below the header is not the
// dropdown's to draw and clicks there reach the elements beneath.
//
// Edits are single automated values (IntegerParameter::setFromEditor), not
// gestures. A double-click on the header restores the default.
//
// Threads: the listener operations may come on any thread and only ask for a
// redraw. Input and onAnimate on the window thread; onDraw on a render worker
// while the window thread waits (it reads the value under the parameter's
// lock).
//
// Ownership: the parameter and the font are not owned and must outlive the
// widget; the item texts are not copied (the array of views is). The widget
// listens to the parameter from construction to destruction.

#include <cstdint>
#include <span>
#include <string_view>

#include "vexil/client/params.h"
#include "vexil/graphics/font.h"
#include "vexil/gui/element.h"

namespace quenby::gui {

class QuenbyDropdown : public vexil::gui::UIElement, public vexil::client::IParameterListener {
public:
    using RGBA = vexil::graphics::RGBA;

    // `items`: the text of each choice, one per value from the parameter's
    // minimum (normally its possible values). Missing texts show as empty
    // rows; extra ones are ignored.
    QuenbyDropdown(vexil::gui::UIContext& context, vexil::client::EnumParameter& parameter,
                   vexil::graphics::Font& font, std::span<const std::string_view> items);
    ~QuenbyDropdown() override;

    RGBA itemDiffuse{255, 255, 255, 0};          // an unselected item row
    RGBA selectedItemDiffuse{130, 150, 200, 0};  // the selected item's row
    RGBA headerDiffuse{100, 100, 100, 0};        // the header row
    RGBA material{255, 32, 128, 255};            // every row
    float textSize = 13.0f;                      // pixels
    RGBA textColor{128, 128, 128, 0};            // unselected item rows
    RGBA selectedTextColor{255, 255, 255, 40};   // the header and the selected item
    // 0 closed to 1 fully unrolled; moved by onAnimate.
    float openAnimation = 0.0f;

    bool onMouseClick(int32_t x, int32_t y, vexil::gui::MouseButton button, bool isDoubleClick,
                      vexil::gui::MouseState mstate) override;
    void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, vexil::gui::MouseState mstate) override;
    void onMouseExit() override;
    // Each row unrolled so far, drawn clipped to the dirty rectangles.
    void onDraw(vexil::graphics::ImageView<RGBA> diffuseMap,
                vexil::graphics::ImageView<vexil::graphics::L16> depthMap,
                vexil::graphics::ImageView<RGBA> materialMap,
                std::span<const vexil::graphics::Box2i> dirtyRects) override;
    // Glides openAnimation toward 1 while open, 0 while closed (rate 30/s).
    void onAnimate(double dt, double time) override;

    // height / (numValues + 1), in float.
    virtual float itemHeight() const;

    void parameterValueChanged(vexil::client::Parameter* parameter) override;
    void parameterGestureBegan(vexil::client::Parameter* parameter) override;
    void parameterGestureEnded(vexil::client::Parameter* parameter) override;

    bool isOpen() const { return isOpen_; }
    int32_t mouseY() const { return mouseY_; }

private:
    // clamp(trunc(y / itemHeight), 0, numValues): 0 is the header, row i
    // stands for value minimum + i - 1.
    int32_t rowAt(int32_t y) const;

    vexil::client::EnumParameter* parameter_;  // not owned
    vexil::graphics::Font* font_;               // not owned
    bool isOpen_ = false;
    int32_t mouseY_ = 0;
    std::span<std::string_view> items_;  // numValues entries, own array
};

}  // namespace quenby::gui
