// The dropdown: selection by mouse through the element tree with what the
// host sees, keys left alone, the unrolling animation, and its drawing into
// the three layers.
#include "quenby/gui/dropdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "widgettestutil.h"

using namespace vexil;
using namespace vexil::client;
using quenby::gui::QuenbyDropdown;
using vexil::graphics::Box2i;
using vexil::graphics::RGBA;
using vexil::gui::testing::Layers;
using Log = std::vector<std::string>;

namespace {

constexpr std::string_view kWaves[] = {"Sine", "Saw", "Square", "Noise"};

// An element under the dropdown that records the clicks reaching it.
class ClickCatcher : public vexil::gui::UIElement {
public:
    using UIElement::UIElement;
    int clicks = 0;
    bool onMouseClick(int32_t, int32_t, vexil::gui::MouseButton, bool, vexil::gui::MouseState) override {
        ++clicks;
        return true;
    }
    void onDraw(graphics::ImageView<RGBA>, graphics::ImageView<graphics::L16>, graphics::ImageView<RGBA>,
                std::span<const Box2i>) override {}
};

// Four values (Sine, Saw, Square, Noise; default Saw) in a 120 x 100
// dropdown at (20, 10): rows of 20 pixels, header at y 10..30.
class DropdownTest : public quenby::gui::testing::WidgetBench {
protected:
    void SetUp() override {
        WidgetBench::SetUp();
        makeClient([] {
            return std::vector<Parameter*>{core::createWithMalloc<EnumParameter>(4, "Wave", kWaves, 1)};
        });
        beneath = addWidget<ClickCatcher>(Box2i(0, 0, 300, 200));
        dropdown = addWidget<QuenbyDropdown>(Box2i(20, 10, 140, 110), wave(), *font, kWaves);
        dropdown->setZOrder(1);  // above the catcher
        wave().addListener(&listener);
    }
    void TearDown() override { wave().removeListener(&listener); }

    EnumParameter& wave() { return param<EnumParameter>(0); }
    // Ticks until the animation stops asking for redraws (at most 200).
    int settle() {
        int ticks = 0;
        for (; ticks < 200; ++ticks) {
            root->animate(0.015, 0.0);
            if (takeDirty().empty()) break;
        }
        return ticks;
    }

    vexil::client::testing::RecordingListener listener{log, "widget"};
    ClickCatcher* beneath = nullptr;
    QuenbyDropdown* dropdown = nullptr;
};

TEST_F(DropdownTest, ItemHeightHoldsHeaderAndEveryItem) { EXPECT_EQ(dropdown->itemHeight(), 20.0f); }

// One click of a table: where, what it should do, and what the host and the
// listeners should see.
struct ClickStep {
    const char* what;
    int32_t localY;
    bool doubleClick;
    bool taken;
    bool openAfter;
    int valueAfter;
    Log seen = {};
};

// The click rule, step by step, with what the host and the listeners see:
// plain automation, never a gesture.
TEST_F(DropdownTest, SelectionByMouse) {
    const ClickStep steps[] = {
        {"closed: below the header is refused", 50, false, false, false, 1, {}},
        {"closed: the header opens", 5, false, true, true, 1, {}},
        {"open: the last row (y = 95) picks Noise", 95, false, true, false, 3,
         {"host automate 4 1", "widget changed 4"}},
        {"header opens again", 19, false, true, true, 3, {}},
        {"open: the header closes, value kept", 0, false, true, false, 3, {}},
        {"header opens", 10, false, true, true, 3, {}},
        {"open: first item row (y = 20) picks Sine", 20, false, true, false, 0,
         {"host automate 4 0", "widget changed 4"}},
        {"header opens (first click of a double-click)", 3, false, true, true, 0, {}},
        {"double-click on the header: default, closed", 3, true, true, false, 1,
         {"host automate 4 0.333333", "widget changed 4"}},
    };
    for (const ClickStep& s : steps) {
        const int caughtBefore = beneath->clicks;
        EXPECT_EQ(click(20 + 60, 10 + s.localY, s.doubleClick), true) << s.what;  // the catcher takes refusals
        EXPECT_EQ(beneath->clicks - caughtBefore, s.taken ? 0 : 1) << s.what;
        EXPECT_EQ(dropdown->isOpen(), s.openAfter) << s.what;
        EXPECT_EQ(wave().value(), s.valueAfter) << s.what;
        EXPECT_EQ(log.take(), s.seen) << s.what;
    }
}

// A dropdown laid out with no height has rows of height 0, and every row
// index divides by it. Nothing can click it through the tree (its box holds
// no point), so its own click handler is called directly: below the header
// the row is the last one, at and above it the header (an unchecked
// conversion of the infinite or NaN quotient would give anything).
TEST_F(DropdownTest, ZeroHeightRowsStayInRange) {
    click(80, 15);  // opens
    ASSERT_TRUE(dropdown->isOpen());
    dropdown->setPosition(Box2i(20, 10, 140, 10));
    ASSERT_EQ(dropdown->itemHeight(), 0.0f);
    const int caughtBefore = beneath->clicks;
    click(80, 10);
    EXPECT_EQ(beneath->clicks, caughtBefore + 1) << "a box without height takes no click";
    ASSERT_TRUE(dropdown->isOpen());
    const ClickStep steps[] = {
        {"open: below the header (y / 0 = +infinity) picks the last value", 40, false, true, false, 3},
        {"closed: y = 0 is not above the header's height of 0", 0, false, false, false, 3},
        {"closed: a double-click at y = 0 (0 / 0) is on the header: the default", 0, true, false, false, 1},
        {"closed: above it (y / 0 = -infinity) opens", -1, false, true, true, 1},
        {"open: above it is the header: closes, value kept", -1, false, true, false, 1},
    };
    for (const ClickStep& s : steps) {
        const bool taken =
            dropdown->onMouseClick(60, s.localY, vexil::gui::MouseButton::left, s.doubleClick, {});
        EXPECT_EQ(taken, s.taken) << s.what;
        EXPECT_EQ(dropdown->isOpen(), s.openAfter) << s.what;
        EXPECT_EQ(wave().value(), s.valueAfter) << s.what;
    }
}

// The dropdown has no key handling: keys offered while it has the focus are
// not taken and change nothing.
TEST_F(DropdownTest, KeysChangeNothing) {
    click(80, 15);  // opens; the dropdown now has the focus
    ASSERT_EQ(context.focused, dropdown);
    for (auto key : {vexil::gui::Key::downArrow, vexil::gui::Key::upArrow, vexil::gui::Key::enter,
                     vexil::gui::Key::escape, vexil::gui::Key::space, vexil::gui::Key::digit2}) {
        EXPECT_FALSE(root->keyDown(key));
        EXPECT_FALSE(root->keyUp(key));
    }
    EXPECT_TRUE(dropdown->isOpen());
    EXPECT_EQ(wave().value(), 1);
    EXPECT_TRUE(log.take().empty());
}

// Opening glides toward 1 by 1 - exp(-30 dt) per tick, each taken step a
// redraw; steps of 0.001 or less are not taken, so it rests just short of 1.
TEST_F(DropdownTest, UnrollAnimation) {
    EXPECT_EQ(settle(), 0);  // closed and at rest: no redraw
    click(80, 15);
    float expected = 0.0f;
    const double k = 1.0 - std::exp(-30.0 * 0.015);
    int moving = 0;
    for (int i = 0; i < 100; ++i) {
        root->animate(0.015, 0.0);
        const bool dirty = !takeDirty().empty();
        const float next = float(double(expected) * (1.0 - k) + 1.0 * k);
        if (double(next) - double(expected) > 0.001) {
            expected = next;
            ++moving;
            EXPECT_TRUE(dirty) << i;
        } else {
            EXPECT_FALSE(dirty) << i;
        }
        EXPECT_NEAR(dropdown->openAnimation, expected, 1e-6) << i;
    }
    EXPECT_GT(moving, 5);
    EXPECT_GT(dropdown->openAnimation, 0.997f);
    EXPECT_LT(dropdown->openAnimation, 1.0f);
    click(80, 15);  // closes
    EXPECT_GT(settle(), 5);
    EXPECT_LT(dropdown->openAnimation, 0.003f);
}

// Closed, only the header row is drawn; fully open, all five rows; a hovered
// item row gets 40 more emission (saturating); nothing is drawn outside the
// dropdown or outside the dirty rectangles; split dirty rectangles give the
// same pixels as one; golden checksums equal on every platform.
TEST_F(DropdownTest, Drawing) {
    const Box2i area = dropdown->position();
    const Box2i header(20, 10, 140, 30);
    Layers base(200, 150);

    Layers closed = base;
    closed.renderWhole(*dropdown);
    EXPECT_EQ(closed.changedOutside(base, header), 0);
    EXPECT_EQ(closed.depth.at(21, 11).l, 0);
    EXPECT_EQ(closed.material.at(21, 11), dropdown->material);
    EXPECT_EQ(closed.diffuse.at(21, 11), dropdown->headerDiffuse);

    click(80, 15);
    settle();
    moveTo(30, 10 + 45);  // over row 2 (Saw is selected: row 2 is the selected one)
    moveTo(30, 10 + 65);  // over row 3 (Square), neither header nor selected
    Layers open = base;
    open.renderWhole(*dropdown);
    EXPECT_EQ(open.changedOutside(base, area), 0);
    EXPECT_EQ(open.depth.at(21, 10 + 85).l, 65535);
    EXPECT_EQ(open.diffuse.at(21, 10 + 25), dropdown->itemDiffuse);          // row 1: Sine
    EXPECT_EQ(open.diffuse.at(21, 10 + 45), dropdown->selectedItemDiffuse);  // row 2: Saw
    RGBA hovered = dropdown->itemDiffuse;
    hovered.a = 40;
    EXPECT_EQ(open.diffuse.at(21, 10 + 65), hovered);                        // row 3: Square, hovered
    EXPECT_EQ(open.diffuse.at(21, 10 + 85), dropdown->itemDiffuse);          // row 4: Noise

    // Two dirty rectangles splitting the dropdown through its text give the
    // pixels of one; a single small rectangle changes nothing outside it.
    const Box2i top(20, 10, 140, 57), bottom(20, 57, 140, 110);
    Layers split = base;
    const Box2i halves[] = {top, bottom};
    split.render(*dropdown, halves);
    EXPECT_EQ(split.checksum(), open.checksum());
    Layers partial = base;
    const Box2i corner(60, 40, 100, 80);
    partial.render(*dropdown, std::span<const Box2i>(&corner, 1));
    EXPECT_EQ(partial.changedOutside(base, corner), 0);
    EXPECT_GT(partial.changedInside(base, corner), 0);

    // A hover on an item whose alpha is already high saturates at 255.
    dropdown->itemDiffuse.a = 230;
    Layers saturated = base;
    saturated.renderWhole(*dropdown);
    EXPECT_EQ(saturated.diffuse.at(21, 10 + 65).a, 255);

    EXPECT_EQ(closed.checksum(), 0x525a82cc9fd870ccull) << std::hex << closed.checksum();
    EXPECT_EQ(open.checksum(), 0x42c21680d538b0edull) << std::hex << open.checksum();
}

// Fewer item texts than values: the missing rows are drawn without text.
TEST_F(DropdownTest, MissingItemTextsDrawEmpty) {
    auto* short_ = addWidget<QuenbyDropdown>(Box2i(150, 10, 270, 110), wave(), *font,
                                            std::span<const std::string_view>(kWaves, 2));
    short_->openAnimation = 1.0f;
    wave().setFromEditor(3);  // header shows the missing fourth text
    log.take();
    Layers base(300, 150);
    Layers drawn = base;
    drawn.renderWhole(*short_);
    EXPECT_EQ(drawn.changedOutside(base, short_->position()), 0);
    for (int32_t x = 150; x < 270; ++x) ASSERT_EQ(drawn.diffuse.at(x, 20), short_->headerDiffuse) << x;
}

}  // namespace
