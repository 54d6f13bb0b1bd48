#pragma once
// QuenbyRadioButtonSet: a choice widget bound to an EnumParameter, one
// circular button per choice stacked vertically (height / n pixels each,
// integer division), the selected one lit. A click on a button selects its
// value; a click below the last button is refused. The lights glide toward
// the selection (rate 15/s). The set draws no text.
//
// Edits are single automated values (IntegerParameter::setFromEditor), not
// gestures. Items are matched to values by v = i: the set expects an
// enumeration whose minimum is 0.
//
// Threads: the listener operations may come on any thread and only ask for a
// redraw. Input and onAnimate on the window thread; onDraw on a render worker
// while the window thread waits. Both read the value lock-free.
//
// Ownership: the parameter is not owned and must outlive the set; the set
// owns its highlight array and listens to the parameter from construction to
// destruction.

#include <cstdint>
#include <span>

#include "vexil/client/params.h"
#include "vexil/gui/element.h"

namespace quenby::gui {

class QuenbyRadioButtonSet : public vexil::gui::UIElement, public vexil::client::IParameterListener {
public:
    using RGBA = vexil::graphics::RGBA;

    // One highlight per value, all 0 (unlit) at the start.
    QuenbyRadioButtonSet(vexil::gui::UIContext& context, vexil::client::EnumParameter& parameter);
    ~QuenbyRadioButtonSet() override;

    // A button's centre dot; its alpha is replaced by the item's highlight.
    RGBA dotDiffuse{200, 230, 255, 0};
    // A button's rim.
    RGBA ringDiffuse{120, 135, 148, 0};
    // Kept for styling code that sets them; no operation of the set reads them.
    uint16_t depthOn = 30000;
    uint16_t depthOff = 18000;

    bool onMouseClick(int32_t x, int32_t y, vexil::gui::MouseButton button, bool isDoubleClick,
                      vexil::gui::MouseState mstate) override;
    void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, vexil::gui::MouseState mstate) override;
    void onMouseExit() override;
    void onDraw(vexil::graphics::ImageView<RGBA> diffuseMap,
                vexil::graphics::ImageView<vexil::graphics::L16> depthMap,
                vexil::graphics::ImageView<RGBA> materialMap,
                std::span<const vexil::graphics::Box2i> dirtyRects) override;
    void onAnimate(double dt, double time) override;

    // height / numValues in integer division.
    virtual int32_t itemHeight() const;

    void parameterValueChanged(vexil::client::Parameter* parameter) override;
    void parameterGestureBegan(vexil::client::Parameter* parameter) override;
    void parameterGestureEnded(vexil::client::Parameter* parameter) override;

    int32_t mouseY() const { return mouseY_; }
    // 0 to 1 per item.
    std::span<const float> highlights() const { return highlights_; }

private:
    vexil::client::EnumParameter* parameter_;  // not owned
    int32_t mouseY_ = 0;
    std::span<float> highlights_;  // owned, one per value
};

}  // namespace quenby::gui
