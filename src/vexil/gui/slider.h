#pragma once
// UISlider: the toolkit's vertical fader, bound to one FloatParameter.
//
// A vertical drag anywhere on it changes the parameter's normalized value
// (up raises it; with sensitivity 1 the slider's full height covers the
// whole range; ctrl or shift for a ten times finer step; sticky limits at 0
// and 1), a double-click sets the default before the drag starts, and it
// redraws whenever the parameter changes from any side. It paints a track
// whose part below the handle is lit, and a handle whose depth profile is
// chosen by `handleStyle`; the handle shrinks a little while dragged.
//
// The slider draws its whole area on every redraw (opaque fills only, so a
// partial redraw repeats the same pixels); the track's material is not
// written. The three ratios are expected between 0 and 1; every fill is
// clipped to the slider in any case.
//
// Threads: parameterValueChanged may come from any thread and only marks the
// slider dirty. onDraw runs on a render worker while the window's thread
// waits; it reads the value under the parameter's lock. Everything else runs
// on the window's thread.
//
// The style fields are public: an editor sets them right after construction.
// The parameter is not owned and must outlive the slider.

#include <cstdint>
#include <span>

#include "vexil/client/params.h"
#include "vexil/gui/element.h"
#include "vexil/gui/widgetsupport.h"

namespace vexil::gui {

class UISlider : public UIElement, public client::IParameterListener {
public:
    // Binds the slider to the parameter (adds itself as a listener).
    UISlider(UIContext& context, client::FloatParameter& parameter);
    // Removes itself from the parameter's listeners.
    ~UISlider() override;

    // --- style ----------------------------------------------------------------
    uint16_t trackDepth = 30000;              // depth over the whole track
    RGBA trackDiffuse{130, 90, 45, 5};        // track above the handle
    RGBA litTrackDiffuse{240, 165, 102, 130};  // track below the handle
    float trackWidthRatio = 0.2f;             // fraction of the slider's width
    int32_t handleStyle = 0;                  // handle depth profile 0..3; other values draw no depth
    float handleHeightRatio = 0.25f;          // fraction of the slider's height
    float handleWidthRatio = 0.7f;            // fraction of the slider's width
    RGBA handleDiffuse{248, 245, 233, 16};
    RGBA handleMaterial{0, 255, 128, 255};

    // --- UIElement --------------------------------------------------------------
    // Every click is taken (and starts a drag); a double-click first sets the
    // parameter's default.
    bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) override;
    void onBeginDrag() override;
    void onMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) override;
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;
    void onAnimate(double dt, double time) override;

    // --- own operations -------------------------------------------------------------
    // Normalized units per slider height of drag.
    virtual float sensitivity() const { return sensitivity_; }
    virtual float setSensitivity(float sensitivity) { return sensitivity_ = sensitivity; }
    // IParameterListener: a value change marks the slider dirty (any
    // thread); gestures change nothing.
    void parameterValueChanged(client::Parameter* parameter) override;
    void parameterGestureBegan(client::Parameter* parameter) override;
    void parameterGestureEnded(client::Parameter* parameter) override;
    virtual void resetDragLimits();

    // --- state, read-only ---------------------------------------------------------
    client::FloatParameter& parameter() const { return *parameter_; }
    float animation() const { return animation_; }  // 0 at rest, 1 while dragged
    float mouseYAtMin() const { return limits_.mouseYAtMin; }
    float mouseYAtMax() const { return limits_.mouseYAtMax; }

    // The speed of the drag animation, per second.
    static constexpr double kAnimationRate = 30.0;

private:
    client::FloatParameter* parameter_;  // not owned
    float sensitivity_ = 1.0f;
    float animation_ = 0.0f;
    detail::DragLimits limits_;
};

}  // namespace vexil::gui
