// The radio-button set: selection by mouse through the element tree with
// what the host sees, keys left alone, the gliding highlights, and its
// drawing into the three layers.
#include "quenby/gui/radiobutton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgettestutil.h"

using namespace vexil;
using namespace vexil::client;
using quenby::gui::QuenbyRadioButtonSet;
using vexil::graphics::Box2i;
using vexil::graphics::RGBA;
using vexil::gui::testing::Layers;
using Log = std::vector<std::string>;

namespace {

constexpr std::string_view kModes[] = {"Low", "Mid", "High"};

// Three values (default Low) in sets of 90 and 91 pixels' height: buttons
// of 30 pixels in both.
class RadioTest : public quenby::gui::testing::WidgetBench {
protected:
    void SetUp() override {
        WidgetBench::SetUp();
        makeClient([] {
            return std::vector<Parameter*>{core::createWithMalloc<EnumParameter>(2, "Mode", kModes, 0)};
        });
        set90 = addWidget<QuenbyRadioButtonSet>(Box2i(10, 10, 70, 100), mode());
        set91 = addWidget<QuenbyRadioButtonSet>(Box2i(100, 10, 160, 101), mode());
        mode().addListener(&listener);
    }
    void TearDown() override { mode().removeListener(&listener); }

    EnumParameter& mode() { return param<EnumParameter>(0); }

    vexil::client::testing::RecordingListener listener{log, "widget"};
    QuenbyRadioButtonSet* set90 = nullptr;
    QuenbyRadioButtonSet* set91 = nullptr;
};

// The click rule with what the host and the listeners see: plain automation
// of the clicked button's value, never a gesture; a click below the last
// button is refused.
TEST_F(RadioTest, SelectionByMouse) {
    EXPECT_EQ(set90->itemHeight(), 30);
    EXPECT_EQ(set91->itemHeight(), 30);
    struct Step {
        const char* what;
        int32_t x, y;  // window coordinates
        bool taken;
        int valueAfter;
        Log seen;
    } steps[] = {
        {"third button's last row (local y 89)", 40, 10 + 89, true, 2, {"host automate 2 1", "widget changed 2"}},
        {"first button's first row", 40, 10, true, 0, {"host automate 2 0", "widget changed 2"}},
        {"second button", 40, 10 + 45, true, 1, {"host automate 2 0.5", "widget changed 2"}},
        {"91-pixel set: local y 90 is below the last button", 130, 10 + 90, false, 1, {}},
        {"91-pixel set: local y 89 is the third button", 130, 10 + 89, true, 2,
         {"host automate 2 1", "widget changed 2"}},
        {"the selected button again: automated again", 130, 10 + 89, true, 2,
         {"host automate 2 1", "widget changed 2"}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(click(s.x, s.y), s.taken) << s.what;
        EXPECT_EQ(mode().value(), s.valueAfter) << s.what;
        EXPECT_EQ(log.take(), s.seen) << s.what;
    }
}

// No key handling: keys offered while the set has the focus are not taken
// and change nothing.
TEST_F(RadioTest, KeysChangeNothing) {
    click(40, 15);
    log.take();
    ASSERT_EQ(context.focused, set90);
    for (auto key : {vexil::gui::Key::downArrow, vexil::gui::Key::upArrow, vexil::gui::Key::digit1,
                     vexil::gui::Key::enter, vexil::gui::Key::space}) {
        EXPECT_FALSE(root->keyDown(key));
        EXPECT_FALSE(root->keyUp(key));
    }
    EXPECT_EQ(mode().value(), 0);
    EXPECT_TRUE(log.take().empty());
}

// The highlights glide toward the selection (1 - exp(-15 dt) per tick); one
// redraw per tick while any moves, none once every step is 0.001 or less.
TEST_F(RadioTest, HighlightsGlideToTheSelection) {
    mode().setFromEditor(1);
    takeDirty();
    int ticks = 0;
    for (; ticks < 300; ++ticks) {
        root->animate(0.015, 0.0);
        const auto dirty = takeDirty();
        if (dirty.empty()) break;
        // Both sets move: one rectangle each.
        EXPECT_EQ(dirty.size(), 2u) << ticks;
    }
    EXPECT_GT(ticks, 20);
    EXPECT_LT(ticks, 300);
    const auto h = set90->highlights();
    EXPECT_LT(h[0], 0.01f);
    EXPECT_GT(h[1], 0.99f);
    EXPECT_LT(h[2], 0.01f);

    mode().setFromEditor(2);
    root->animate(0.015, 0.0);
    EXPECT_NEAR(set90->highlights()[2], 1.0 - std::exp(-15.0 * 0.015), 1e-6);
}

// A set too small to hold one button per value (height below the count)
// refuses clicks and draws nothing, instead of dividing by zero.
TEST_F(RadioTest, TooSmallSetIsInert) {
    auto* tiny = addWidget<QuenbyRadioButtonSet>(Box2i(200, 10, 260, 12), mode());
    EXPECT_EQ(tiny->itemHeight(), 0);
    EXPECT_FALSE(click(230, 11));
    Layers base(300, 40);
    Layers drawn = base;
    moveTo(230, 11);
    drawn.renderWhole(*tiny);
    EXPECT_EQ(drawn.checksum(), base.checksum());
}

// The buttons, the dot lit by the highlight and the hovered row's emission,
// inside the set's area only; golden checksums equal on every platform.
TEST_F(RadioTest, Drawing) {
    const Box2i area = set90->position();
    mode().setFromEditor(1);
    for (int i = 0; i < 300; ++i) root->animate(0.015, 0.0);
    moveTo(60, 10 + 75);  // over the third row (unselected)

    Layers base(200, 150);
    Layers drawn = base;
    drawn.renderWhole(*set90);
    EXPECT_EQ(drawn.changedOutside(base, area), 0);

    // Emission (alpha) of a pixel far right of the buttons: 30 in the hovered
    // unselected row, 0 in the others; red, green and blue kept.
    for (int row = 0; row < 3; ++row) {
        const int32_t y = 10 + row * 30 + 3;
        const RGBA p = drawn.diffuse.at(65, y);
        EXPECT_EQ(p.a, row == 2 ? 30 : 0) << row;
        EXPECT_EQ(p.r, base.diffuse.at(65, y).r) << row;
    }
    // Dot centres at (0.85 * 30 / 2, top + 15 - 1): alpha from the highlight.
    const float cx = 0.85f * 30 / 2;
    const int32_t dotX = 10 + int32_t(cx + 0.5f);
    EXPECT_EQ(drawn.diffuse.at(dotX, 10 + 14).a, 20);       // unselected: 20
    EXPECT_GE(drawn.diffuse.at(dotX, 10 + 30 + 14).a, 243);  // selected: highlight within 0.005 of 1
    EXPECT_EQ(drawn.material.at(dotX, 10 + 15), (RGBA{0, 40, 40, 255}));
    EXPECT_NE(drawn.depth.at(dotX, 10 + 15), base.depth.at(dotX, 10 + 15));

    // Split dirty rectangles give the pixels of one.
    Layers split = base;
    const Box2i halves[] = {Box2i(10, 10, 70, 47), Box2i(10, 47, 70, 100)};
    split.render(*set90, halves);
    EXPECT_EQ(split.checksum(), drawn.checksum());

    EXPECT_EQ(drawn.checksum(), 0x9a9182951c369545ull) << std::hex << drawn.checksum();
}

}  // namespace
