// The on/off switch: toggling by clicks (each its own gesture), the
// animation following the parameter from any side, and the rocker's drawing.
#include "vexil/gui/onoffswitch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "widgettestutil.h"

using namespace widgettest;
using vexil::gui::UIOnOffSwitch;
using vexil::window::MouseButton;

namespace {

// The exact log of one click that switches on: the gesture opens, parameter 2 is automated to 1,
// and the gesture closes, all inside the press. kToggleOff differs only in automating to 0.
const std::vector<std::string> kToggleOn = {"host begin 2", "began 2", "host automate 2 1", "changed 2",
                                            "host end 2",   "ended 2"};
const std::vector<std::string> kToggleOff = {"host begin 2", "began 2", "host automate 2 0", "changed 2",
                                             "host end 2",   "ended 2"};

// A 22 x 30 switch at (5, 8) bound to the parameter "Enable" (off).
class SwitchTest : public ::testing::Test {
protected:
    Rig rig;
    // The rig's "Enable" parameter starts off. The rig owns the 22 x 30 switch.
    UIOnOffSwitch& sw = rig.add<UIOnOffSwitch>(Box2i(5, 8, 27, 38), rig.enable());
};

TEST_F(SwitchTest, EachClickTogglesInAGestureOfItsOwn) {
    EXPECT_TRUE(rig.click(10, 10));
    EXPECT_TRUE(rig.enable().value());
    EXPECT_EQ(rig.log.take(), kToggleOn);
    // The switch takes the drag even though the whole gesture has already ended.
    EXPECT_EQ(rig.context.dragged, &sw);
    rig.release(10, 10);
    EXPECT_TRUE(rig.log.take().empty()) << "the release ends no gesture";
}

TEST_F(SwitchTest, ADoubleClickTogglesTwiceAndLeavesItAsItWas) {
    // The system sends a click and then a double-click.
    rig.click(10, 10);
    rig.release(10, 10);
    // The double-click arrives as a second press with the flag set. It toggles again rather than
    // being ignored, so the log shows on and then off.
    rig.click(10, 10, MouseButton::left, true);
    rig.release(10, 10);
    EXPECT_FALSE(rig.enable().value());
    std::vector<std::string> expected = kToggleOn;
    expected.insert(expected.end(), kToggleOff.begin(), kToggleOff.end());
    EXPECT_EQ(rig.log.take(), expected);
}

TEST_F(SwitchTest, RightAndMiddleClicksToggleToo) {
    rig.click(10, 10, MouseButton::right);
    EXPECT_TRUE(rig.enable().value());
    rig.click(10, 10, MouseButton::middle);
    EXPECT_FALSE(rig.enable().value());
    // x 4 is one pixel left of the switch's min x of 5.
    EXPECT_FALSE(rig.click(4, 10)) << "outside";
}

TEST_F(SwitchTest, TheAnimationFollowsTheParameterWhoeverChangesIt) {
    // A value set by the host asks for a redraw at once, before any tick.
    rig.enable().setNormalizedFromHost(1.0);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{sw.position()});
    rig.tick(0.015);
    // The animation chases the value at rate 10 per second: after 15 ms it is 1 − e^(−0.15) ≈
    // 0.139.
    EXPECT_NEAR(sw.animation(), 1.0 - std::exp(-10.0 * 0.015), 1e-6);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{sw.position()});
    rig.tick(0.015, 100);
    rig.pullDirty();
    rig.tick(0.015);
    // Once the animation has settled, a tick asks for no redraw.
    EXPECT_TRUE(rig.pullDirty().empty());
    EXPECT_GT(sw.animation(), 0.99f);
    rig.click(10, 10);
    rig.tick(0.015, 100);
    EXPECT_LT(sw.animation(), 0.01f);
}

TEST_F(SwitchTest, EnteringAndLeavingRedraw) {
    rig.move(10, 10, 0, 0);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{sw.position()});
    rig.move(50, 50, 0, 0);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{sw.position()});
}

// ---------------------------------------------------------------------------
// Drawing: inner rectangle of a 22 x 30 switch at (5, 8): local (2, 3) to
// (20, 27), window (7, 11) to (25, 35).

class SwitchDrawing : public SwitchTest {
protected:
    Maps draw() {
        Maps m(40, 50);
        m.render(sw);
        return m;
    }
    void settle(bool on) {
        rig.enable().setNormalizedFromHost(on ? 1.0 : 0.0);
        rig.tick(10.0);  // one long tick reaches the target
    }
};

// Off, the top inner row (y 11) stands at 30000. The last of the 24 inner rows gets 30000 / 24 =
// 1250. On, the ramp is reversed.
TEST_F(SwitchDrawing, OffTheTopStandsHighOnTheBottom) {
    Maps m = draw();
    EXPECT_EQ(m.depthAt(10, 11), 30000);
    EXPECT_EQ(m.depthAt(10, 34), 30000 / 24) << "the ramp approaches 0 without reaching it";
    EXPECT_EQ(m.diffuseAt(10, 20), sw.diffuseOff);
    settle(true);
    EXPECT_EQ(sw.animation(), 1.0f);
    m = draw();
    EXPECT_EQ(m.depthAt(10, 11), 0);
    EXPECT_GT(m.depthAt(10, 34), 28000);
    EXPECT_EQ(m.diffuseAt(10, 20), sw.diffuseOn);
    EXPECT_EQ(m.materialAt(10, 20), sw.material);

    // Orientation 1 turns the ramp sideways. Depth then depends only on x, so the top row and the
    // bottom row are equal.
    sw.orientation = 1;  // left to right
    m = draw();
    EXPECT_EQ(m.depthAt(7, 20), 0);
    EXPECT_GT(m.depthAt(24, 20), 27000);
    EXPECT_EQ(m.depthAt(24, 11), m.depthAt(24, 34));
}

TEST_F(SwitchDrawing, TheRingAroundTheRockerGetsOnlyTheSurroundDepth) {
    sw.surroundDepth = 1234;
    const Maps m = draw();
    // Sample points: the outer corner, the left ring, the last outer pixel, the pixel just past
    // the inner max, and a pixel above the inner top row. Each keeps the background diffuse and
    // material and gets only surroundDepth.
    for (auto [x, y] : {std::pair{5, 8}, {6, 20}, {26, 37}, {25, 36}, {15, 10}}) {
        EXPECT_EQ(m.depthAt(x, y), 1234) << x << "," << y;
        EXPECT_EQ(m.diffuseAt(x, y), Maps::backgroundDiffuse(x, y)) << x << "," << y;
        EXPECT_EQ(m.materialAt(x, y), Maps::backgroundMaterial(x, y)) << x << "," << y;
    }
    EXPECT_EQ(m.changedOutside(sw.position()), 0);
}

TEST_F(SwitchDrawing, HoverOrDragBrightensTheColour) {
    sw.diffuseOff = {230, 80, 43, 230};
    rig.move(10, 10, 0, 0);
    // The switch starts off, so diffuseOff is the colour that gets brightened: 230 + 40 is capped
    // at 255, and 10 + 40 gives 50.
    EXPECT_EQ(draw().diffuseAt(10, 20).a, 255) << "+ 40, at most 255";
    sw.diffuseOff.a = 10;
    EXPECT_EQ(draw().diffuseAt(10, 20).a, 50);
    rig.click(10, 10);
    // Dragged with the mouse outside, the switch still counts as brightened. settle(false) keeps
    // it off, so diffuseOff still applies.
    rig.move(60, 60, 0, 0);  // dragged, mouse outside
    settle(false);
    EXPECT_EQ(draw().diffuseAt(10, 20).a, 50);
    rig.release(60, 60);
    // After the release the switch is neither hovered nor dragged, so the alpha is back to the
    // bare 10.
    EXPECT_EQ(draw().diffuseAt(10, 20).a, 10);
}

}  // namespace
