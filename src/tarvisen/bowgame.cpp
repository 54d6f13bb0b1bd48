#include "tarvisen/bowgame.h"

#include "vexil/graphics/drawex.h"

namespace tarvisen {

using vexil::graphics::Box2i;
using vexil::graphics::L16;
using vexil::graphics::RGBA;

namespace {

constexpr L16 kLitDepth{30000};
constexpr L16 kDarkDepth{0};
constexpr RGBA kLitDiffuse{255, 245, 235, 23};
constexpr RGBA kDarkDiffuse{128, 118, 108, 13};
constexpr RGBA kSolvedHoverDiffuse{255, 245, 225, 43};  // all lit, mouse over the puzzle
constexpr RGBA kLitMarkedDiffuse{255, 205, 155, 63};
constexpr RGBA kDarkMarkedDiffuse{162, 125, 75, 58};
constexpr RGBA kCellMaterial{0, 255, 255, 255};

constexpr int32_t kPitch = 15;  // cell size 14 plus a one-pixel gap

}  // namespace

BowGame::BowGame(vexil::gui::UIContext& context) : UIElement(context) {
    // Not a virtual call: a subclass is not constructed yet.
    BowGame::lightAll();
}

int32_t BowGame::gridLeft() const { return (position().width() - (kColumns * kPitch - 1)) >> 1; }

// 3 x 15 = 45 (not 44): the grid sits half a pixel higher than centred.
int32_t BowGame::gridTop() const { return (position().height() - kRows * kPitch) >> 1; }

void BowGame::toggleCell(int32_t column, int32_t row) {
    if (inGrid(column, row)) lit_[index(column, row)] = !lit_[index(column, row)];
}

void BowGame::highlightCell(int32_t column, int32_t row) {
    if (inGrid(column, row)) highlighted_[index(column, row)] = true;
}

void BowGame::lightAll() {
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) lit_[index(c, r)] = true;
    }
    clearHighlight();
}

void BowGame::clearHighlight() {
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) highlighted_[index(c, r)] = false;
    }
}

bool BowGame::allDark() const {
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            if (lit_[index(c, r)]) return false;
        }
    }
    return true;
}

bool BowGame::allLit() const {
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            if (!lit_[index(c, r)]) return false;
        }
    }
    return true;
}

// The 14-pixel bands left of and above the grid act on column and row 0 (the
// division truncates toward zero), and each one-pixel gap acts on the cell
// to its left or above.
bool BowGame::cellAt(int32_t x, int32_t y, int32_t& column, int32_t& row) const {
    const int64_t dx = int64_t(x) - gridLeft();
    const int64_t dy = int64_t(y) - gridTop();
    if (dx < -14 || dx > kColumns * kPitch - 1 || dy < -14 || dy > kRows * kPitch - 1) return false;
    column = static_cast<int32_t>(dx / kPitch);
    row = static_cast<int32_t>(dy / kPitch);
    return true;
}

bool BowGame::onMouseClick(int32_t x, int32_t y, vexil::gui::MouseButton button, bool, vexil::gui::MouseState) {
    if (button != vexil::gui::MouseButton::left) {
        lightAll();
        setDirty();
        return true;
    }
    int32_t column = 0, row = 0;
    if (!cellAt(x, y, column, row)) return true;  // taken, but nothing changes
    // A double-click arrives as a second click and toggles back.
    toggleCell(column, row);
    toggleCell(column - 1, row);
    toggleCell(column + 1, row);
    toggleCell(column, row - 1);
    toggleCell(column, row + 1);
    setDirty();
    return true;
}

void BowGame::onMouseMove(int32_t x, int32_t y, int32_t, int32_t, vexil::gui::MouseState) {
    clearHighlight();
    int32_t column = 0, row = 0;
    if (cellAt(x, y, column, row)) {
        highlightCell(column, row);
        highlightCell(column - 1, row);
        highlightCell(column + 1, row);
        highlightCell(column, row - 1);
        highlightCell(column, row + 1);
    }
    setDirty();
}

void BowGame::onMouseExit() {
    clearHighlight();
    setDirty();
}

void BowGame::onDraw(vexil::graphics::ImageView<RGBA> diffuseMap, vexil::graphics::ImageView<L16> depthMap,
                     vexil::graphics::ImageView<RGBA> materialMap, std::span<const Box2i>) {
    using vexil::graphics::cropToBox;
    using vexil::graphics::fillView;

    const bool lit = allLit();
    const bool uniform = lit || allDark();
    // A solved grid closes its gaps into one block.
    const int32_t size = uniform ? kPitch : kPitch - 1;
    const bool solvedHover = lit && isMouseOver();
    const int32_t left = gridLeft();
    const int32_t top = gridTop();

    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            const bool on = lit_[index(c, r)];
            L16 depth = on ? kLitDepth : kDarkDepth;
            RGBA diffuse = on ? kLitDiffuse : kDarkDiffuse;
            if (solvedHover) diffuse = kSolvedHoverDiffuse;
            if (!uniform && highlighted_[index(c, r)]) diffuse = on ? kLitMarkedDiffuse : kDarkMarkedDiffuse;

            const Box2i cell = Box2i::rectangle(left + kPitch * c, top + kPitch * r, size, size);
            fillView(cropToBox(depthMap, cell), depth);
            fillView(cropToBox(materialMap, cell), kCellMaterial);
            fillView(cropToBox(diffuseMap, cell), diffuse);
        }
    }
}

}  // namespace tarvisen
