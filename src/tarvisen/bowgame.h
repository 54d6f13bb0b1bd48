#pragma once
// BowGame: the light-toggle puzzle in the editor's lower left corner.
//
// A grid of 3 rows by 6 columns of lights, all lit at the start. A left
// click on a light toggles it and its four direct neighbours; any other
// button lights the whole grid again. Hovering marks the lights a click would
// toggle. When every light is on, or every light is off, the cells close up
// into one solid block; a fully lit block changes colour under the mouse.
// Bound to no parameter, it stores nothing: a new editor starts all lit.
//
// Geometry (local coordinates): cell (column c, row r) is a 14 x 14 square at
// (gridLeft + 15 c, gridTop + 15 r); the grid is centred in the element.
//
// Threads: everything on the window thread but onDraw, which runs on a
// render worker while the window thread waits.

#include <array>
#include <cstdint>
#include <span>

#include "vexil/gui/element.h"

namespace tarvisen {

class BowGame : public vexil::gui::UIElement {
public:
    static constexpr int32_t kColumns = 6;
    static constexpr int32_t kRows = 3;
    // The light arrays are 15 x 15, row-major (row x 15 + column); only
    // rows 0 to 2 and columns 0 to 5 are used.
    static constexpr int32_t kStride = 15;

    // Every light on, no highlight.
    explicit BowGame(vexil::gui::UIContext& context);

    // Left: toggles the cell under the point and its neighbours (when the
    // point is on the grid); any other button: lightAll. Always taken.
    bool onMouseClick(int32_t x, int32_t y, vexil::gui::MouseButton button, bool isDoubleClick,
                      vexil::gui::MouseState mstate) override;
    // Marks the cells a click at the point would toggle; always a redraw.
    void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, vexil::gui::MouseState mstate) override;
    // Clears the marks; a redraw.
    void onMouseExit() override;
    // The 18 cells into the three layers (the dirty rectangles are not
    // consulted; the pixels around the cells keep what is there).
    void onDraw(vexil::graphics::ImageView<vexil::graphics::RGBA> diffuseMap,
                vexil::graphics::ImageView<vexil::graphics::L16> depthMap,
                vexil::graphics::ImageView<vexil::graphics::RGBA> materialMap,
                std::span<const vexil::graphics::Box2i> dirtyRects) override;

    // The grid's offsets in the element: (width - 89) >> 1 and
    // (height - 45) >> 1, halves rounded down.
    virtual int32_t gridLeft() const;
    virtual int32_t gridTop() const;
    // Inverts the light when 0 <= row <= 2 and 0 <= column <= 5; otherwise nothing.
    virtual void toggleCell(int32_t column, int32_t row);
    // Marks the light, with the same bounds.
    virtual void highlightCell(int32_t column, int32_t row);
    // Every light on, then clearHighlight.
    virtual void lightAll();
    virtual void clearHighlight();
    virtual bool allDark() const;
    virtual bool allLit() const;

    // The state of one light; false off the grid.
    bool isLit(int32_t column, int32_t row) const { return inGrid(column, row) && lit_[index(column, row)]; }
    bool isHighlighted(int32_t column, int32_t row) const {
        return inGrid(column, row) && highlighted_[index(column, row)];
    }

private:
    static size_t index(int32_t column, int32_t row) { return static_cast<size_t>(row * kStride + column); }
    static bool inGrid(int32_t column, int32_t row) {
        return row >= 0 && row < kRows && column >= 0 && column < kColumns;
    }
    // The cell under a local point: false when the point is off the grid.
    bool cellAt(int32_t x, int32_t y, int32_t& column, int32_t& row) const;

    std::array<bool, kStride * kStride> lit_{};
    std::array<bool, kStride * kStride> highlighted_{};
};

}  // namespace tarvisen
