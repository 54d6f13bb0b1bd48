#pragma once
// Free functions on lists of rectangles (Box2i, half-open, window pixels)
// used by the dirty-rectangle bookkeeping and the render pipeline: the
// bounding box of a list, one box minus a box inside it, making a list
// disjoint, and cutting areas into compositing tiles.
//
// None of them locks, allocates beyond the output lists, or keeps state.

#include <array>
#include <cstdint>
#include <span>

#include "vexil/core/alignedbuffer.h"
#include "vexil/graphics/box.h"

namespace vexil::gui {

using graphics::Box2i;

// (0, 0, 0, 0) for no boxes; otherwise the first box merged in turn with
// each following one (an empty box leaves the merge unchanged).
Box2i boundingBox(std::span<const Box2i> boxes);

// The four boxes covering a minus b, for b inside a, in this order: above
// (a.xmin, a.ymin, a.xmax, b.ymin), left (a.xmin, b.ymin, b.xmin, b.ymax),
// right (b.xmax, b.ymin, a.xmax, b.ymax), below (a.xmin, b.ymax, a.xmax,
// a.ymax). Any of them may be empty.
std::array<Box2i, 4> boxSubtraction(Box2i a, Box2i b);

// Appends to `output` boxes that are pairwise disjoint and cover exactly the
// union of the input's boxes; boxes of zero area are dropped and equal boxes
// collapse into one. `input` is used as the work list and is left changed.
// `output` must not be `input`.
void removeOverlappingAreas(core::AlignedBuffer<Box2i>& input, core::AlignedBuffer<Box2i>& output);

// Appends the tiles of every area to `output`, area by area, each area cut
// row by row, left to right, into tiles of tileWidth x tileHeight aligned to
// the area's own top-left corner; the last column and row are clipped to the
// area. Areas of zero (or negative) width or height give no tiles, and so
// does a tile size below 1.
void tileAreas(std::span<const Box2i> areas, int32_t tileWidth, int32_t tileHeight,
               core::AlignedBuffer<Box2i>& output);

}  // namespace vexil::gui
