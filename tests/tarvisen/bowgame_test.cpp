// The light-toggle puzzle, played with synthetic mouse events through the
// element tree: which lights a click toggles, the hit area, relighting, the
// hover marks, solving it, keys left alone, and its drawing into the layers.
#include "tarvisen/bowgame.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "../vexil/gui/layertestutil.h"
#include "vexil/core/nogc.h"
#include "vexil/gui/context.h"

using namespace vexil;
using tarvisen::BowGame;
using vexil::graphics::Box2i;
using vexil::graphics::L16;
using vexil::graphics::RGBA;
using vexil::gui::testing::Layers;
using Cells = std::set<std::pair<int, int>>;  // (column, row)

namespace {

// The puzzle at its place in the editor, (38, 347)-(142, 404): 104 x 57, the
// grid starting at local (7, 6).
class PuzzleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.reset(core::createWithMalloc<gui::UIElement>(context));
        root->setPosition(Box2i(0, 0, 666, 412));
        game = core::createWithMalloc<BowGame>(context);
        game->setPosition(Box2i(38, 347, 142, 404));
        root->addChild(game);
    }

    // A click (and release) at local coordinates; true when taken.
    bool clickAt(int32_t x, int32_t y, gui::MouseButton button = gui::MouseButton::left, bool dbl = false) {
        const bool taken = root->mouseClick(38 + x, 347 + y, button, dbl, gui::MouseState{});
        root->mouseRelease(38 + x, 347 + y, button, gui::MouseState{});
        return taken;
    }
    void moveTo(int32_t windowX, int32_t windowY) { root->mouseMove(windowX, windowY, 0, 0, gui::MouseState{}); }
    // Local coordinates of a cell's centre.
    int32_t cellX(int c) const { return 7 + 15 * c + 7; }
    int32_t cellY(int r) const { return 6 + 15 * r + 7; }

    Cells darkCells() const {
        Cells dark;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 6; ++c)
                if (!game->isLit(c, r)) dark.insert({c, r});
        return dark;
    }
    Cells highlightedCells() const {
        Cells marked;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 6; ++c)
                if (game->isHighlighted(c, r)) marked.insert({c, r});
        return marked;
    }
    bool takeDirty() {
        core::AlignedBuffer<Box2i> rects;
        context.dirtyRectList.pullAllRectangles(rects);
        return rects.length() > 0;
    }

    gui::UIContext context;
    core::HeapPtr<gui::UIElement> root;
    BowGame* game = nullptr;
};

TEST_F(PuzzleTest, StartsLitWithTheGridCentred) {
    EXPECT_TRUE(game->allLit());
    EXPECT_FALSE(game->allDark());
    EXPECT_EQ(game->gridLeft(), 7);
    EXPECT_EQ(game->gridTop(), 6);
    EXPECT_TRUE(highlightedCells().empty());
}

// One left click from the lit start: the cells it toggles, or none off the
// grid. Every click is taken (the puzzle becomes the dragged element); only
// a click that changes something asks for a redraw.
TEST_F(PuzzleTest, LeftClickTogglesCellAndNeighbours) {
    struct Case {
        int32_t x, y;  // local
        Cells toggled;
    } cases[] = {
        {7, 6, {{0, 0}, {1, 0}, {0, 1}}},                     // the grid's first pixel
        {0, 0, {{0, 0}, {1, 0}, {0, 1}}},                     // band above and left of the grid
        {0, 50, {{0, 2}, {1, 2}, {0, 1}}},                    // left band, last row's bottom pixel
        {7 + 30, 6, {{1, 0}, {2, 0}, {3, 0}, {2, 1}}},        // middle cell of the top row
        {7 + 14, 6, {{0, 0}, {1, 0}, {0, 1}}},                // gap right of cell 0 acts on cell 0
        {7 + 89, 6 + 15, {{5, 1}, {4, 1}, {5, 0}, {5, 2}}},   // last column's right edge
        {7 + 45 + 3, 6 + 15 + 3, {{3, 1}, {2, 1}, {4, 1}, {3, 0}, {3, 2}}},
        {100, 30, {}},                                         // right of the grid
        {7 + 90, 6, {}},                                       // one pixel past the last column
        {7, 6 + 45, {}},                                       // one pixel below the last row
    };
    for (const Case& c : cases) {
        game->lightAll();
        takeDirty();
        EXPECT_TRUE(clickAt(c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(darkCells(), c.toggled) << c.x << "," << c.y;
        EXPECT_EQ(takeDirty(), !c.toggled.empty()) << c.x << "," << c.y;
    }
}

// A double-click arrives as a second click and toggles back.
TEST_F(PuzzleTest, DoubleClickUndoes) {
    clickAt(cellX(2), cellY(1));
    EXPECT_EQ(darkCells().size(), 5u);
    clickAt(cellX(2), cellY(1), gui::MouseButton::left, true);
    EXPECT_TRUE(game->allLit());
}

// Any other button lights the whole grid and clears the hover marks.
TEST_F(PuzzleTest, OtherButtonsRelight) {
    for (auto button : {gui::MouseButton::right, gui::MouseButton::middle, gui::MouseButton::x1,
                        gui::MouseButton::x2}) {
        clickAt(cellX(0), cellY(0));
        clickAt(cellX(4), cellY(2));
        moveTo(38 + cellX(3), 347 + cellY(1));
        ASSERT_FALSE(game->allLit());
        ASSERT_FALSE(highlightedCells().empty());
        takeDirty();
        EXPECT_TRUE(clickAt(100, 50, button));  // anywhere on the puzzle
        EXPECT_TRUE(game->allLit());
        EXPECT_TRUE(highlightedCells().empty());
        EXPECT_TRUE(takeDirty());
    }
}

// The marks follow the mouse: the five cells a click would toggle, none off
// the grid, none after the mouse leaves; every move asks for a redraw.
TEST_F(PuzzleTest, HoverMarksWhatAClickWouldToggle) {
    moveTo(38 + cellX(0), 347 + cellY(0));
    EXPECT_EQ(highlightedCells(), (Cells{{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_TRUE(takeDirty());
    moveTo(38 + cellX(2), 347 + cellY(1));
    EXPECT_EQ(highlightedCells(), (Cells{{2, 1}, {1, 1}, {3, 1}, {2, 0}, {2, 2}}));
    moveTo(38 + 100, 347 + 30);  // on the puzzle, off the grid
    EXPECT_TRUE(highlightedCells().empty());
    EXPECT_TRUE(takeDirty());
    moveTo(38 + cellX(5), 347 + cellY(2));
    moveTo(10, 10);  // leaves the puzzle
    EXPECT_TRUE(highlightedCells().empty());
    EXPECT_TRUE(takeDirty());
}

// Lights out: from the lit start, the row-by-row chase with the first row's
// presses (1, 0) to (4, 0) darkens every light. The dark grid is solved:
// its cells close up into one block, and no hover mark shows.
TEST_F(PuzzleTest, SolvedByClicksClosesUp) {
    bool lit[3][6];
    for (auto& row : lit)
        for (bool& l : row) l = true;
    auto press = [&](int c, int r) {
        EXPECT_TRUE(clickAt(cellX(c), cellY(r)));
        for (auto [dc, dr] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
            if (c + dc >= 0 && c + dc < 6 && r + dr >= 0 && r + dr < 3) lit[r + dr][c + dc] = !lit[r + dr][c + dc];
        }
    };
    for (int c : {1, 2, 3, 4}) press(c, 0);
    for (int r = 1; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            if (lit[r - 1][c]) press(c, r);
    ASSERT_TRUE(game->allDark());

    moveTo(38 + cellX(1), 347 + cellY(1));
    Layers base(666, 412);
    Layers drawn = base;
    drawn.renderWhole(*game);
    // Gaps filled: one dark 90 x 45 block, skin around it.
    const Box2i block(38 + 7, 347 + 6, 38 + 97, 347 + 51);
    EXPECT_EQ(drawn.changedOutside(base, block), 0);
    for (int32_t y = block.min.y; y < block.max.y; ++y) {
        for (int32_t x = block.min.x; x < block.max.x; ++x) {
            ASSERT_EQ(drawn.diffuse.at(x, y), (RGBA{128, 118, 108, 13})) << x << "," << y;
            ASSERT_EQ(drawn.depth.at(x, y).l, 0);
            ASSERT_EQ(drawn.material.at(x, y), (RGBA{0, 255, 255, 255}));
        }
    }
}

// The puzzle has no key handling: keys offered while it has the focus are
// not taken and change nothing.
TEST_F(PuzzleTest, KeysChangeNothing) {
    clickAt(cellX(1), cellY(1));
    const Cells before = darkCells();
    ASSERT_EQ(context.focused, game);
    for (auto key : {gui::Key::space, gui::Key::enter, gui::Key::leftArrow, gui::Key::digit5}) {
        EXPECT_FALSE(root->keyDown(key));
        EXPECT_FALSE(root->keyUp(key));
    }
    EXPECT_EQ(darkCells(), before);
}

// The cells in the three layers: 14-pixel cells with the skin in the gaps
// while unsolved (hover marks showing), a 15-pixel block with its hover
// colour when all lit and the mouse is over it; nothing outside the puzzle;
// golden checksums equal on every platform.
TEST_F(PuzzleTest, Drawing) {
    const Box2i area = game->position();
    Layers base(666, 412);
    auto px = [&](Layers& l, int32_t x, int32_t y) { return l.diffuse.at(38 + x, 347 + y); };

    Layers lit = base;  // all lit, mouse elsewhere
    lit.renderWhole(*game);
    EXPECT_EQ(lit.changedOutside(base, area), 0);
    EXPECT_EQ(px(lit, 7 + 14, 6), (RGBA{255, 245, 235, 23}));  // a gap, filled
    EXPECT_EQ(px(lit, 6, 6), base.diffuse.at(38 + 6, 347 + 6));   // left of the grid: skin

    moveTo(38 + 50, 347 + 20);
    Layers hover = base;  // all lit, mouse over: the block's hover colour, no marks
    hover.renderWhole(*game);
    EXPECT_EQ(px(hover, cellX(3), cellY(1)), (RGBA{255, 245, 225, 43}));
    EXPECT_EQ(hover.changedOutside(base, area), 0);

    clickAt(cellX(0), cellY(0));
    moveTo(38 + cellX(3), 347 + cellY(1));
    Layers played = base;  // 15 lit, marks around (3, 1)
    played.renderWhole(*game);
    EXPECT_EQ(played.changedOutside(base, area), 0);
    EXPECT_EQ(px(played, 7 + 14, 6 + 20), base.diffuse.at(38 + 21, 347 + 26));  // gap keeps the skin
    EXPECT_EQ(px(played, cellX(0), cellY(0)), (RGBA{128, 118, 108, 13}));       // dark
    EXPECT_EQ(px(played, cellX(5), cellY(2)), (RGBA{255, 245, 235, 23}));       // lit
    EXPECT_EQ(px(played, cellX(3), cellY(1)), (RGBA{255, 205, 155, 63}));       // lit, marked
    EXPECT_EQ(played.depth.at(38 + cellX(0), 347 + cellY(0)).l, 0);
    EXPECT_EQ(played.depth.at(38 + cellX(5), 347 + cellY(2)).l, 30000);
    clickAt(cellX(3), cellY(1));  // darkens (3, 1) and its neighbours
    moveTo(38 + cellX(3), 347 + cellY(1));
    Layers darkMarked = base;
    darkMarked.renderWhole(*game);
    EXPECT_EQ(px(darkMarked, cellX(3), cellY(1)), (RGBA{162, 125, 75, 58}));  // dark, marked

    EXPECT_EQ(lit.checksum(), 0x6a8b3f98bb629771ull) << std::hex << lit.checksum();
    EXPECT_EQ(hover.checksum(), 0x574ad110752a3d59ull) << std::hex << hover.checksum();
    EXPECT_EQ(played.checksum(), 0x5428469d1e7b9ed9ull) << std::hex << played.checksum();
}

}  // namespace
