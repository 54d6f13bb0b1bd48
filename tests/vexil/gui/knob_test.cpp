// The knob driven by synthetic mouse events: value changes, the gesture
// sequence seen by the host and the listeners, fine adjustment, sticky
// limits, double-click to default, hovering, animation, and what its drawing
// puts where.
#include "vexil/gui/knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "widgettestutil.h"

using namespace widgettest;
using vexil::gui::UIKnob;
using vexil::window::MouseButton;
using vexil::window::MouseState;

namespace {

// "host automate 0 0.3" -> "host automate 0": the kinds of events in order.
std::vector<std::string> kinds(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& e : log) {
        if (e.rfind("host automate", 0) == 0) {
            out.push_back(e.substr(0, e.rfind(' ')));
        } else {
            out.push_back(e);
        }
    }
    return out;
}

size_t count(const std::vector<std::string>& log, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& e : log) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// A 61 x 61 knob at (10, 20): its circle is centred on window (40, 50) with
// radius 30.5.
class KnobTest : public ::testing::Test {
protected:
    Rig rig;
    UIKnob& knob = rig.add<UIKnob>(Box2i(10, 20, 71, 81), rig.amount());
    static constexpr int32_t cx = 40, cy = 50;

    double value() { return rig.amount().normalizedValue(); }
    void setValue(double v) {
        rig.amount().setNormalizedFromHost(v);
        rig.log.take();
    }
    // Drags from the centre by `steps` moves of dy each, without releasing.
    void dragBy(int32_t steps, int32_t dy, MouseState s = {}) {
        int32_t y = cy;
        for (int32_t i = 0; i < steps; ++i) {
            y += dy;
            rig.move(cx, y, 0, dy, s);
        }
    }
};

TEST_F(KnobTest, DragUpRaisesTheValueInOneGesture) {
    ASSERT_TRUE(rig.click(cx, cy));
    EXPECT_EQ(rig.context.dragged, &knob);
    dragBy(61, -1);  // the knob's height: a quarter of the range at sensitivity 0.25
    rig.release(cx, cy - 61);
    EXPECT_NEAR(value(), 0.5, 1e-6);
    EXPECT_EQ(rig.context.dragged, nullptr);

    std::vector<std::string> expected = {"host begin 0", "began 0"};
    for (int i = 0; i < 61; ++i) {
        expected.push_back("host automate 0");
        expected.push_back("changed 0");
    }
    expected.push_back("host end 0");
    expected.push_back("ended 0");
    EXPECT_EQ(kinds(rig.log.take()), expected);
}

TEST_F(KnobTest, DraggingDownLowersTheValue) {
    ASSERT_TRUE(rig.click(cx, cy));
    dragBy(4, 6);
    EXPECT_NEAR(value(), 0.25 - 24.0 / 61.0 * 0.25, 1e-6);
}

TEST_F(KnobTest, CtrlOrShiftMakeTheStepTenTimesFiner) {
    struct Case {
        bool ctrl, shift;
        double factor;
    };
    for (const Case& c : {Case{false, false, 1.0}, Case{true, false, 0.1}, Case{false, true, 0.1},
                          Case{true, true, 0.1}}) {
        setValue(0.5);
        ASSERT_TRUE(rig.click(cx, cy));
        MouseState s;
        s.ctrlPressed = c.ctrl;
        s.shiftPressed = c.shift;
        dragBy(5, -7, s);
        rig.release(cx, cy);
        EXPECT_NEAR(value() - 0.5, 35.0 / 61.0 * 0.25 * c.factor, 1e-6) << c.ctrl << c.shift;
    }
}

TEST_F(KnobTest, LimitsAreStickyUntilTheMouseComesBack) {
    struct Case {
        double start;
        int32_t direction;  // +1 drags down toward 0, -1 up toward 1
        double bound;
    };
    for (const Case& c : {Case{0.05, +1, 0.0}, Case{0.95, -1, 1.0}}) {
        setValue(c.start);
        ASSERT_TRUE(rig.click(cx, cy));
        rig.log.take();
        // 0.0738 per move: the third move reaches the bound, at 18 pixels.
        dragBy(3, 6 * c.direction);
        EXPECT_EQ(value(), c.bound);
        const int32_t boundY = cy + 18 * c.direction;
        EXPECT_EQ(count(rig.log.take(), "host automate"), 3u);

        // Further on past the bound, then back but not as far as where the
        // bound was reached: nothing moves and nothing is sent.
        rig.move(cx, boundY + 20 * c.direction, 0, 20 * c.direction);
        rig.move(cx, boundY + 5 * c.direction, 0, -15 * c.direction);
        EXPECT_EQ(value(), c.bound);
        EXPECT_EQ(count(rig.log.take(), "host automate"), 0u);

        // Past that height: the whole step of this event applies.
        rig.move(cx, boundY - 10 * c.direction, 0, -15 * c.direction);
        EXPECT_NEAR(value(), c.bound + c.direction * 15.0 / 61.0 * 0.25, 1e-6);
        rig.release(cx, cy);
    }
}

TEST_F(KnobTest, ReleasingClearsTheLimits) {
    setValue(0.02);
    ASSERT_TRUE(rig.click(cx, cy));
    dragBy(2, 10);
    EXPECT_EQ(value(), 0.0);
    EXPECT_EQ(knob.mouseYAtMin(), float(cy + 10 - 20));  // local y of the event that reached 0
    rig.release(cx, cy + 20);
    EXPECT_TRUE(std::isinf(knob.mouseYAtMin()) && knob.mouseYAtMin() > 0);
    EXPECT_TRUE(std::isinf(knob.mouseYAtMax()) && knob.mouseYAtMax() < 0);
}

TEST_F(KnobTest, DoubleClickSetsTheDefaultBeforeTheGesture) {
    setValue(0.8);
    ASSERT_TRUE(rig.click(cx, cy, MouseButton::left, true));
    EXPECT_EQ(value(), 0.25);
    rig.release(cx, cy);
    EXPECT_EQ(rig.log.take(), (std::vector<std::string>{"host automate 0 0.25", "changed 0", "host begin 0",
                                                        "began 0", "host end 0", "ended 0"}));
}

TEST_F(KnobTest, EveryButtonIsTakenInsideTheCircle) {
    for (MouseButton b : {MouseButton::left, MouseButton::right, MouseButton::middle, MouseButton::x1}) {
        EXPECT_TRUE(rig.click(cx, cy, b));
        EXPECT_EQ(rig.context.dragged, &knob);
        rig.release(cx, cy);
    }
}

TEST_F(KnobTest, ClicksInTheSquaresCornersPassToTheElementBelow) {
    Catcher& below = rig.add<Catcher>(Box2i(10, 20, 71, 81));
    below.setZOrder(-1);
    EXPECT_TRUE(rig.click(11, 21));  // 41 pixels from the centre
    EXPECT_EQ(below.clicks, 1);
    EXPECT_EQ(rig.context.dragged, &below);
    EXPECT_TRUE(rig.log.take().empty());
    EXPECT_TRUE(rig.click(cx + 30, cy));  // 30 pixels: inside
    EXPECT_EQ(rig.context.dragged, &knob);
    EXPECT_EQ(below.clicks, 1);
}

TEST(KnobShape, AWideKnobCentresItsSquareAndDragsByItsFullHeight) {
    Rig rig;
    UIKnob& wide = rig.add<UIKnob>(Box2i(0, 0, 121, 61), rig.amount());
    EXPECT_FALSE(rig.click(20, 30));  // inside the rectangle, left of the circle
    EXPECT_TRUE(rig.click(60, 30));
    EXPECT_EQ(rig.context.dragged, &wide);
    rig.release(60, 30);

    UIKnob& tall = rig.add<UIKnob>(Box2i(200, 0, 261, 121), rig.offset());
    EXPECT_FALSE(rig.click(230, 20));
    ASSERT_TRUE(rig.click(230, 60));
    for (int i = 1; i <= 11; ++i) rig.move(230, 60 - 11 * i, 0, -11);
    EXPECT_NEAR(rig.offset().normalizedValue(), 0.75 + 0.25, 1e-6);  // 121 pixels up: a quarter
    EXPECT_EQ(rig.context.dragged, &tall);
}

TEST(KnobShape, AKnobOfZeroHeightIgnoresDragEvents) {
    Rig rig;
    UIKnob& flat = rig.add<UIKnob>(Box2i(10, 10, 40, 10), rig.amount());
    EXPECT_FALSE(rig.click(20, 10));
    rig.context.beginDragging(&flat);  // as if it had been resized during a drag
    rig.move(20, 0, 0, -10);
    rig.move(20, 20, 0, 20);
    EXPECT_EQ(rig.amount().normalizedValue(), 0.25);
    rig.context.stopDragging();
    EXPECT_EQ(rig.log.take(), (std::vector<std::string>{"host begin 0", "began 0", "host end 0", "ended 0"}));
}

TEST_F(KnobTest, HoverFollowsTheCircleAndEveryMoveRedraws) {
    const Box2i position = knob.position();
    rig.move(cx + 5, cy, 0, 0);
    EXPECT_TRUE(knob.hovered());
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{position});
    rig.move(11, 21, 0, 0);  // still in the rectangle, outside the circle
    EXPECT_FALSE(knob.hovered());
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{position});
    rig.move(cx, cy, 0, 0);
    rig.pullDirty();
    rig.move(0, 0, 0, 0);  // out of the rectangle
    EXPECT_FALSE(knob.hovered());
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{position});
}

TEST_F(KnobTest, AValueChangeOnAnotherThreadMarksTheKnobDirty) {
    rig.pullDirty();
    std::thread host([&] { rig.amount().setNormalizedFromHost(0.7); });
    host.join();
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{knob.position()});
}

TEST_F(KnobTest, AnimationRisesWhileDraggedAndFallsBackAtRest) {
    const Box2i position = knob.position();
    rig.tick(0.015);
    EXPECT_EQ(knob.animation(), 0.0f);
    EXPECT_TRUE(rig.pullDirty().empty()) << "at rest nothing moves";

    ASSERT_TRUE(rig.click(cx, cy));
    rig.pullDirty();
    rig.tick(0.015);
    EXPECT_NEAR(knob.animation(), 1.0 - std::exp(-40.0 * 0.015), 1e-6);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{position});

    // Steps are taken while they exceed 0.001, each one marking the knob dirty.
    int ticks = 1;
    float previous = knob.animation();
    for (; ticks < 100; ++ticks) {
        rig.tick(0.015);
        if (rig.pullDirty().empty()) break;
        EXPECT_GT(knob.animation(), previous);
        previous = knob.animation();
    }
    // It rests where the next step would be 0.001 or less: within
    // 0.001 / weight of the target, weight being 1 - exp(-40 x 0.015).
    const double weight = 1.0 - std::exp(-40.0 * 0.015);
    EXPECT_LT(ticks, 20);
    EXPECT_EQ(knob.animation(), previous) << "a step of 0.001 or less is not taken";
    EXPECT_LE((1.0 - knob.animation()) * weight, 0.001);
    EXPECT_LT(knob.animation(), 1.0f);

    rig.release(cx, cy);
    rig.pullDirty();
    for (ticks = 0; ticks < 100; ++ticks) {
        rig.tick(0.015);
        if (rig.pullDirty().empty()) break;
    }
    EXPECT_LE(knob.animation() * weight, 0.001);
    EXPECT_GT(knob.animation(), 0.0f);
}

TEST_F(KnobTest, ATinyTimeStepMovesNothing) {
    ASSERT_TRUE(rig.click(cx, cy));
    rig.pullDirty();
    rig.tick(1e-5);  // 40 x 1e-5: a step of 0.0004
    EXPECT_EQ(knob.animation(), 0.0f);
    EXPECT_TRUE(rig.pullDirty().empty());
}

// ---------------------------------------------------------------------------
// Drawing. The knob at (20, 10) in a 100 x 100 map: centre (50, 40), halfSide
// 30.5, body radius 22.875.

class KnobDrawing : public ::testing::Test {
protected:
    Rig rig;
    UIKnob& knob = rig.add<UIKnob>(Box2i(20, 10, 81, 71), rig.amount());
    static constexpr float cx = 50.0f, cy = 40.0f, r = 22.875f;

    Maps draw() {
        Maps m(100, 100);
        m.render(knob);
        return m;
    }
    void setValue(double v) { rig.amount().setNormalizedFromHost(v); }
    void animateFully() {
        for (int i = 0; i < 50; ++i) rig.tick(0.015);
    }
    // Centre of the depth pixels that differ between two drawings.
    static graphics::Vec2f centroidOfChanges(const Maps& a, const Maps& b, int32_t* n = nullptr) {
        double sx = 0, sy = 0;
        int32_t count = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x)
                if (a.depthAt(x, y) != b.depthAt(x, y)) sx += x, sy += y, ++count;
        if (n) *n = count;
        return count ? graphics::Vec2f(float(sx / count), float(sy / count)) : graphics::Vec2f(-1.0f, -1.0f);
    }
};

TEST_F(KnobDrawing, TheValueArcRunsFromTheBaseToTheValue) {
    auto withLitColour = [&](RGBA c) {
        knob.litTrailDiffuse = c;
        return draw();
    };
    setValue(0.0);
    EXPECT_EQ(withLitColour({255, 0, 0, 255}).checksum(), withLitColour({0, 0, 255, 255}).checksum())
        << "value 0 at the base angle draws no value arc";

    setValue(0.5);  // the value's angle is 0: straight up
    const Maps red = withLitColour({255, 0, 0, 255});
    const Maps blue = withLitColour({0, 0, 255, 255});
    EXPECT_FALSE(red.diffuseAt(30, 20) == blue.diffuseAt(30, 20)) << "upper left: between base and value";
    EXPECT_EQ(red.diffuseAt(52, 13), blue.diffuseAt(52, 13)) << "just right of straight up: past the value";
    EXPECT_FALSE(red.diffuseAt(48, 13) == blue.diffuseAt(48, 13)) << "just left of straight up: before it";
    EXPECT_EQ(red.diffuseAt(70, 20), blue.diffuseAt(70, 20)) << "upper right: beyond the value";
}

TEST_F(KnobDrawing, TheAlternateColourServesValuesBelowTheBase) {
    knob.trailBaseAngle = 0.0f;
    setValue(0.25);
    auto withAltColour = [&](RGBA c) {
        knob.litTrailDiffuseAlt = c;
        return draw();
    };
    EXPECT_EQ(withAltColour({255, 0, 0, 255}).checksum(), withAltColour({0, 0, 255, 255}).checksum())
        << "disabled";
    knob.hasAlternateTrail = true;
    const Maps red = withAltColour({255, 0, 0, 255});
    const Maps blue = withAltColour({0, 0, 255, 255});
    EXPECT_FALSE(red.diffuseAt(30, 20) == blue.diffuseAt(30, 20));
    EXPECT_EQ(red.diffuseAt(70, 20), blue.diffuseAt(70, 20));
    setValue(0.75);  // above the base: the usual colour
    EXPECT_EQ(withAltColour({255, 0, 0, 255}).checksum(), withAltColour({0, 0, 255, 255}).checksum());
}

TEST_F(KnobDrawing, TheFirstLEDSitsAtTheValuesAngle) {
    knob.style = 5;  // no body depth: the LEDs are the only depth drawn
    struct Case {
        double value;
        double angle;  // knob convention: 0 up, clockwise
    };
    for (const Case& c : {Case{0.0, -0.75 * std::numbers::pi}, Case{0.5, 0.0}, Case{1.0, 0.75 * std::numbers::pi},
                          Case{0.25, -0.375 * std::numbers::pi}}) {
        setValue(c.value);
        knob.numLEDs = 0;
        const Maps none = draw();
        knob.numLEDs = 1;
        const Maps one = draw();
        const graphics::Vec2f at = centroidOfChanges(none, one);
        EXPECT_NEAR(at.x, cx + std::sin(c.angle) * r * 0.8, 0.6) << c.value;
        EXPECT_NEAR(at.y, cy - std::cos(c.angle) * r * 0.8, 0.6) << c.value;
    }
}

TEST_F(KnobDrawing, TwoLEDsSitOppositeWithTheBackOneSizedFromBothRadii) {
    knob.style = 5;
    setValue(0.5);
    knob.numLEDs = 0;
    const Maps none = draw();
    knob.numLEDs = 2;
    int32_t pixels = 0;
    const graphics::Vec2f both = centroidOfChanges(none, draw(), &pixels);
    EXPECT_NEAR(both.x, cx, 0.6);
    EXPECT_NEAR(both.y, cy, 0.6);

    // 2 x side - front below 0: the back LED has no size and is not drawn.
    knob.LEDRadiusSide = 0.05f;
    knob.LEDRadiusFront = 0.2f;
    const graphics::Vec2f front = centroidOfChanges(none, draw());
    EXPECT_NEAR(front.x, cx, 0.6);
    EXPECT_NEAR(front.y, cy - r * 0.8f, 0.6);
}

TEST_F(KnobDrawing, WhileDraggedTheRingTightensAndTheBodySinks) {
    knob.style = 1;
    knob.numLEDs = 0;
    setValue(0.5);
    EXPECT_EQ(draw().depthAt(50, 40), 65535);
    Maps rest = draw();
    knob.numLEDs = 1;
    const graphics::Vec2f restLED = centroidOfChanges(rest, draw());

    ASSERT_TRUE(rig.click(50, 40));
    animateFully();
    knob.numLEDs = 0;
    const Maps sunk = draw();
    EXPECT_GE(sunk.depthAt(50, 40), 45000);
    EXPECT_LE(sunk.depthAt(50, 40), 45000 + 48) << "the animation rests within 0.0023 of 1";
    knob.numLEDs = 1;
    const graphics::Vec2f draggedLED = centroidOfChanges(sunk, draw());
    EXPECT_NEAR(cy - restLED.y, r * 0.8f, 0.6);
    EXPECT_NEAR(cy - draggedLED.y, r * 0.7f, 0.6);

    knob.style = 0;  // the dished style does not sink
    EXPECT_EQ(draw().depthAt(50, 40), 38400);
}

TEST_F(KnobDrawing, HoverGlowsOnlyWhenNotDragged) {
    knob.numLEDs = 0;
    EXPECT_EQ(draw().diffuseAt(50, 40).a, 0);
    rig.move(50, 40, 0, 0);
    EXPECT_EQ(draw().diffuseAt(50, 40).a, 30);
    rig.click(50, 40);
    EXPECT_EQ(draw().diffuseAt(50, 40).a, 0);
}

TEST(KnobSmall, BodyDiscsStayInsideTheBodyOnATinyKnob) {
    // Radii 3 (8 x 8, r - 5 < 0) and 1.5 (4 x 4, inner 2 > r): the body's
    // depth and material never reach past its radius.
    for (int32_t side : {8, 4}) {
        for (int32_t style : {0, 1, 2, 3}) {
            Rig rig;
            UIKnob& knob = rig.add<UIKnob>(Box2i(10, 10, 10 + side, 10 + side), rig.amount());
            knob.style = style;
            Maps m(32, 32);
            m.render(knob);
            const float c = 10.0f + (side - 1) * 0.5f;
            const float r = 0.75f * side * 0.5f;
            for (int32_t y = 0; y < 32; ++y) {
                for (int32_t x = 0; x < 32; ++x) {
                    if (std::hypot(x - c, y - c) < r) continue;
                    EXPECT_EQ(m.depthAt(x, y), Maps::backgroundDepth(x, y).l) << side << " " << style << " " << x << "," << y;
                    EXPECT_EQ(m.materialAt(x, y), Maps::backgroundMaterial(x, y)) << side << " " << style;
                }
            }
        }
    }
}

TEST_F(KnobDrawing, APartialRedrawTouchesOnlyItsRectangle) {
    setValue(0.6);
    knob.hasAlternateTrail = true;
    const Maps full = draw();
    const Box2i part(35, 25, 60, 50);
    Maps partial(100, 100);
    partial.render(knob, {part});
    EXPECT_EQ(partial.changedOutside(part), 0);
    // Centres are translated into the rectangle: at most a rounding step apart.
    EXPECT_LE(maxDifference(full, partial, part), 2);
}

}  // namespace
