// The slider driven by synthetic mouse events (value, gestures, fine
// adjustment, sticky limits, double-click to default, animation) and what
// its drawing puts where.
#include "vexil/gui/slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "widgettestutil.h"

using namespace widgettest;
using vexil::gui::UISlider;
using vexil::window::MouseButton;
using vexil::window::MouseState;

namespace {

// A 24 x 109 slider at (10, 20) bound to the parameter "Offset" (default
// normalized 0.75).
class SliderTest : public ::testing::Test {
protected:
    Rig rig;
    UISlider& slider = rig.add<UISlider>(Box2i(10, 20, 34, 129), rig.offset());

    double value() { return rig.offset().normalizedValue(); }
    void setValue(double v) {
        rig.offset().setNormalizedFromHost(v);
        rig.log.take();
    }
};

// A right-button click on a corner pixel still counts as a hit, so the drag needs neither the left
// button nor the track.
TEST_F(SliderTest, AClickAnywhereStartsADragWithoutMovingTheValue) {
    EXPECT_TRUE(rig.click(11, 21, MouseButton::right));  // a corner, beside the track
    EXPECT_EQ(rig.context.dragged, &slider);
    EXPECT_EQ(value(), 0.75);
    // The host hears about the gesture before the parameter's listeners do, on click and on
    // release alike.
    EXPECT_EQ(rig.log.take(), (std::vector<std::string>{"host begin 1", "began 1"}));
    rig.release(11, 21);
    EXPECT_EQ(rig.log.take(), (std::vector<std::string>{"host end 1", "ended 1"}));
}

// The slider is 109 rows high, so 109 one-pixel moves upward take the value from 0 to 1.
TEST_F(SliderTest, TheFullHeightCoversTheWholeRange) {
    setValue(0.0);
    ASSERT_TRUE(rig.click(20, 128));
    for (int i = 1; i <= 109; ++i) rig.move(20, 128 - i, 0, -1);
    EXPECT_NEAR(value(), 1.0, 1e-6);
    // The release happens at window y 19, above the slider, and still closes the gesture.
    rig.release(20, 19);
    const auto log = rig.log.take();
    EXPECT_EQ(log.front(), "host begin 1");
    EXPECT_EQ(log.back(), "ended 1");
}

TEST_F(SliderTest, SensitivityScalesTheDrag) {
    // setSensitivity hands back the value it stored.
    EXPECT_EQ(slider.setSensitivity(0.5f), 0.5f);
    EXPECT_EQ(slider.sensitivity(), 0.5f);
    setValue(0.25);
    ASSERT_TRUE(rig.click(20, 80));
    rig.move(20, 69, 0, -11);
    MouseState fine;
    fine.shiftPressed = true;
    rig.move(20, 58, 0, -11, fine);
    // The first 11 pixels count at sensitivity 0.5, and the shifted 11 pixels at a tenth of that.
    // The sum is 11/109 × (0.5 + 0.05), about 0.0555, so the value ends near 0.3055.
    EXPECT_NEAR(value(), 0.25 + 11.0 / 109.0 * 0.5 * 1.1, 1e-6);
}

// A downward drag from 0.1 runs out of range after about 11 pixels.
TEST_F(SliderTest, ALimitReachedInOneDragDoesNotHoldTheNext) {
    setValue(0.1);
    ASSERT_TRUE(rig.click(20, 60));
    rig.move(20, 80, 0, 20);  // 0.1 - 0.183: the value reaches 0 at window y 80
    rig.move(20, 100, 0, 20);
    // Sticky limit: moving back up is absorbed until the pointer returns past the point where the
    // limit was reached, so the value stays exactly 0.
    rig.move(20, 90, 0, -10);  // back up, still below 80: held at 0
    EXPECT_EQ(value(), 0.0);
    rig.release(20, 90);

    // A new drag from below that height moves the value at once.
    ASSERT_TRUE(rig.click(20, 100));
    rig.move(20, 90, 0, -10);
    // No held limit carries over from the earlier drag: 10 pixels up give 10/109, about 0.092.
    EXPECT_NEAR(value(), 10.0 / 109.0, 1e-6);
}

TEST_F(SliderTest, DoubleClickSetsTheDefaultOutsideTheGesture) {
    setValue(0.1);
    // A left double-click jumps to the parameter's default, normalized 0.75.
    ASSERT_TRUE(rig.click(20, 60, MouseButton::left, true));
    EXPECT_EQ(value(), 0.75);
    rig.release(20, 60);
    // The default goes to the host and the listeners as a lone automation before the gesture
    // begins, and the click still opens and closes a gesture of its own.
    EXPECT_EQ(rig.log.take(), (std::vector<std::string>{"host automate 1 0.75", "changed 1", "host begin 1",
                                                        "began 1", "host end 1", "ended 1"}));
}

// Box2i(10, 10, 30, 10) has zero height.
TEST(SliderShape, ASliderOfZeroHeightIgnoresDragEvents) {
    Rig rig;
    UISlider& flat = rig.add<UISlider>(Box2i(10, 10, 30, 10), rig.amount());
    // The drag is started through the context directly, because a click would have no area to hit.
    rig.context.beginDragging(&flat);
    rig.move(20, 0, 0, -10);
    // A move of 10 pixels leaves Amount at its default normalized value of 0.25.
    EXPECT_EQ(rig.amount().normalizedValue(), 0.25);
    rig.context.stopDragging();
    // The gesture is still reported for parameter 0 even though nothing moved.
    EXPECT_EQ(rig.log.take(), (std::vector<std::string>{"host begin 0", "began 0", "host end 0", "ended 0"}));
}

TEST_F(SliderTest, EnteringLeavingAndValueChangesRedraw) {
    // The whole slider rectangle is the only region expected to be marked dirty.
    const std::vector<Box2i> position{slider.position()};
    // Moving in from outside counts as entering, which marks the slider dirty once.
    rig.move(15, 30, 0, 0);
    EXPECT_EQ(rig.pullDirty(), position);
    rig.move(16, 30, 0, 0);
    EXPECT_TRUE(rig.pullDirty().empty()) << "moving inside changes nothing";
    // (0, 0) lies outside the slider, so this move counts as leaving.
    rig.move(0, 0, 0, 0);
    EXPECT_EQ(rig.pullDirty(), position);
    // A value set by the host redraws the slider too, not only mouse input.
    rig.offset().setNormalizedFromHost(0.3);
    EXPECT_EQ(rig.pullDirty(), position);
}

TEST_F(SliderTest, AnimationFollowsTheDragAtRate30) {
    ASSERT_TRUE(rig.click(20, 60));
    // Clears the rectangle left by the click, so the next check sees only what the tick marked.
    rig.pullDirty();
    rig.tick(0.015);
    // One 15 ms step toward 1 at rate 30 gives 1 − e^−0.45, about 0.362.
    EXPECT_NEAR(slider.animation(), 1.0 - std::exp(-30.0 * 0.015), 1e-6);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{slider.position()});
    rig.tick(0.015, 40);
    rig.pullDirty();
    rig.tick(0.015);
    // After 41 ticks the remaining gap is about e^−18.5, and a tick that changes nothing marks
    // nothing dirty.
    EXPECT_TRUE(rig.pullDirty().empty());
    EXPECT_GT(slider.animation(), 0.99f);
    rig.release(20, 60);
    rig.tick(0.015, 40);
    // Released, the animation falls back toward 0 at the same rate.
    EXPECT_LT(slider.animation(), 0.01f);
}

// ---------------------------------------------------------------------------
// Drawing: the slider at (10, 5), 24 x 109, in a 50 x 120 map. Track width 5
// at x 10 + 10 = 20 to 25, margin 11; handle 17 wide at x 14 to 31, 27 high.

class SliderDrawing : public ::testing::Test {
protected:
    Rig rig;
    // Box2i(10, 5, 34, 114) spans rows 5 to 113, which is 109 rows.
    UISlider& slider = rig.add<UISlider>(Box2i(10, 5, 34, 114), rig.offset());

    // Each call draws into a new 50 × 120 map, so one drawing never carries into the next.
    Maps draw() {
        Maps m(50, 120);
        m.render(slider);
        return m;
    }
    // Unlike SliderTest::setValue, the event log is left as it is.
    void setValue(double v) { rig.offset().setNormalizedFromHost(v); }
    // First and last rows (window) of the handle's material at column x.
    static std::pair<int32_t, int32_t> handleRows(const Maps& m, RGBA material, int32_t x = 22) {
        // Both rows stay −1 when the material does not appear in the column. Column 22 lies inside
        // the track's x range of 20 to 25.
        int32_t first = -1, last = -1;
        for (int32_t y = 0; y < m.height(); ++y) {
            if (m.materialAt(x, y) == material) {
                if (first < 0) first = y;
                last = y;
            }
        }
        return {first, last};
    }
};

TEST_F(SliderDrawing, TheHandleReachesTheEndsShrunkOrNot) {
    slider.handleMaterial = {1, 2, 3, 4};
    // The second pass draws while dragged, after 50 ticks of about 0.75 s, which lets the
    // animation settle.
    for (bool dragged : {false, true}) {
        if (dragged) {
            rig.click(20, 50);
            rig.tick(0.015, 50);
        }
        setValue(1.0);
        auto [top, bottom] = handleRows(draw(), slider.handleMaterial);
        EXPECT_EQ(top, 5) << dragged;
        // The handle is 27 rows at rest and shrinks to 24 while dragged.
        EXPECT_EQ(bottom - top + 1, dragged ? 24 : 27);
        setValue(0.0);
        std::tie(top, bottom) = handleRows(draw(), slider.handleMaterial);
        // Row 113 is the slider's last row, since the box's maximum of 114 is exclusive.
        EXPECT_EQ(bottom, 113) << dragged;
        setValue(0.5);
        std::tie(top, bottom) = handleRows(draw(), slider.handleMaterial);
        // At 0.5 the handle centres on row 5 + 54, half of 109 rows below the top, to within a
        // pixel.
        EXPECT_NEAR((top + bottom) * 0.5, 5 + 54, 1.0) << dragged;
    }
}

TEST_F(SliderDrawing, TheTrackIsLitBelowTheHandle) {
    setValue(0.5);
    const Maps m = draw();
    auto [top, bottom] = handleRows(m, slider.handleMaterial);
    // The unlit track colour shows two rows above the handle.
    EXPECT_EQ(m.diffuseAt(22, top - 2), slider.trackDiffuse);
    EXPECT_EQ(m.diffuseAt(22, top - 1), Maps::backgroundDiffuse(22, top - 1)) << "one row left out above";
    EXPECT_EQ(m.diffuseAt(22, bottom + 1), slider.litTrackDiffuse);
    EXPECT_EQ(m.depthAt(22, top - 1), 30000) << "the track's depth runs under the gap";
    EXPECT_EQ(m.diffuseAt(19, bottom + 1), Maps::backgroundDiffuse(19, bottom + 1)) << "beside the track";
    EXPECT_EQ(m.materialAt(22, bottom + 1), Maps::backgroundMaterial(22, bottom + 1)) << "no track material";
    // The margin is 11, so the track begins at row 16 and row 15 keeps the background.
    EXPECT_EQ(m.diffuseAt(22, 5 + 11), slider.trackDiffuse) << "the track starts below the margin";
    EXPECT_EQ(m.diffuseAt(22, 5 + 10), Maps::backgroundDiffuse(22, 15));
}

TEST_F(SliderDrawing, DraggingBrightensTheLitTrackAndHoverTheHandle) {
    setValue(0.5);
    // Hovering anywhere in the slider counts. Here the pointer sits above the handle, which
    // centres near row 59.
    rig.move(22, 40, 0, 0);
    Maps m = draw();
    auto [top, bottom] = handleRows(m, slider.handleMaterial);
    // At rest the handle's diffuse alpha is 16 plus 50 for hover.
    EXPECT_EQ(m.diffuseAt(22, (top + bottom) / 2).a, 16 + 50);
    EXPECT_EQ(m.diffuseAt(22, bottom + 1).a, 130);
    // The handle rows from the first drawing are reused. No tick runs, so the values checked next
    // apply as soon as the drag begins.
    rig.click(22, 40);
    m = draw();
    EXPECT_EQ(m.diffuseAt(22, (top + bottom) / 2).a, 16) << "no hover glow while dragged";
    EXPECT_EQ(m.diffuseAt(22, bottom + 1).a, 195);
}

TEST_F(SliderDrawing, HandleStylesShapeTheDepth) {
    // Each case gives the expected depth at the handle's top row and at its middle row in column
    // 16, which is beside the track.
    struct Case {
        int32_t style;
        uint16_t top, middle;
    };
    setValue(0.5);
    // Style 0 rises from 15000 to a peak between 60000 and 65535. Style 1 climbs from 20000 to
    // 50000 and style 2 falls the other way. Style 3 stays flat at 50000.
    for (const Case& c : {Case{0, 15000, 51400}, Case{1, 20000, 50000}, Case{2, 50000, 20000}, Case{3, 50000, 50000}}) {
        slider.handleStyle = c.style;
        const Maps m = draw();
        auto [top, bottom] = handleRows(m, slider.handleMaterial);
        EXPECT_EQ(m.depthAt(16, top), c.top) << c.style;
        // Adding 1 makes the middle row round down for an odd row count and up for an even one.
        EXPECT_EQ(m.depthAt(16, (top + bottom + 1) / 2), c.middle) << c.style;
        uint16_t highest = 0;
        for (int32_t y = top; y <= bottom; ++y) highest = std::max(highest, m.depthAt(16, y));
        EXPECT_LE(highest, c.style == 0 ? 65535 : 50000) << c.style;
        EXPECT_GE(highest, c.style == 0 ? 60000 : 48000) << c.style;
    }
}

TEST_F(SliderDrawing, WithoutADepthStyleTheHandleKeepsTheDepthBeneath) {
    setValue(0.5);
    // Style 5 has no depth case among styles 0 to 3.
    slider.handleStyle = 5;
    const Maps m = draw();
    auto [top, bottom] = handleRows(m, slider.handleMaterial);
    const int32_t y = (top + bottom) / 2;
    EXPECT_EQ(m.depthAt(22, y), 30000) << "the track";
    // Column 15 is under the handle but off the track, so it keeps the background depth while
    // still taking the handle's diffuse.
    EXPECT_EQ(m.depthAt(15, y), Maps::backgroundDepth(15, y).l) << "the skin";
    EXPECT_EQ(m.diffuseAt(15, y), slider.handleDiffuse);
}

TEST_F(SliderDrawing, AHandleTallerThanTheTrackLeavesNoTrackColour) {
    // A ratio of 1.0 makes the handle as tall as the slider.
    slider.handleHeightRatio = 1.0f;
    // These colours appear nowhere else, so any track pixel left showing would be found by the
    // scan below.
    slider.trackDiffuse = {1, 1, 1, 1};
    slider.litTrackDiffuse = {2, 2, 2, 2};
    for (double v : {0.0, 0.5, 1.0}) {
        setValue(v);
        const Maps m = draw();
        for (int32_t y = 0; y < m.height(); ++y) {
            for (int32_t x = 0; x < m.width(); ++x) {
                EXPECT_FALSE(m.diffuseAt(x, y) == slider.trackDiffuse);
                EXPECT_FALSE(m.diffuseAt(x, y) == slider.litTrackDiffuse);
            }
        }
    }
}

}  // namespace
