#include "vexil/gui/boxlist.h"

#include <algorithm>

namespace vexil::gui {

namespace {

// Width and height as 64-bit differences: a box spanning most of the 32-bit
// range neither wraps nor overflows.
int64_t width64(const Box2i& b) { return int64_t(b.max.x) - int64_t(b.min.x); }
int64_t height64(const Box2i& b) { return int64_t(b.max.y) - int64_t(b.min.y); }

// width * height <= 0, decided from the signs so that no product can overflow.
bool hasNoArea(const Box2i& b) {
    const int64_t w = width64(b);
    const int64_t h = height64(b);
    if (w == 0 || h == 0) return true;
    return (w < 0) != (h < 0);
}

// The first index from `from` on whose box has a non-empty Box2i
// intersection with a, or `count`. The intersection is not empty exactly
// when both boxes are ordered and non-empty on each axis and overlap there:
// min(a.max, b.max) > max(a.min, b.min) per axis.
size_t nextOverlap(const Box2i* boxes, size_t from, size_t count, const Box2i& a) {
    if (!(a.max.x > a.min.x && a.max.y > a.min.y)) return count;
    for (size_t j = from; j < count; ++j) {
        const Box2i& b = boxes[j];
        if (b.max.x > a.min.x && a.max.x > b.min.x && b.max.y > a.min.y && a.max.y > b.min.y && b.max.x > b.min.x &&
            b.max.y > b.min.y)
            return j;
    }
    return count;
}

void appendNonEmptyPieces(const Box2i& a, const Box2i& inner, core::AlignedBuffer<Box2i>& list) {
    for (const Box2i& piece : boxSubtraction(a, inner)) {
        if (!piece.empty()) list.pushBack(piece);
    }
}

}  // namespace

Box2i boundingBox(std::span<const Box2i> boxes) {
    if (boxes.empty()) return Box2i(0, 0, 0, 0);
    Box2i result = boxes[0];
    for (size_t i = 1; i < boxes.size(); ++i) result = result.merge(boxes[i]);
    return result;
}

std::array<Box2i, 4> boxSubtraction(Box2i a, Box2i b) {
    return {Box2i(a.min.x, a.min.y, a.max.x, b.min.y), Box2i(a.min.x, b.min.y, b.min.x, b.max.y),
            Box2i(b.max.x, b.min.y, a.max.x, b.max.y), Box2i(a.min.x, b.max.y, a.max.x, a.max.y)};
}

void removeOverlappingAreas(core::AlignedBuffer<Box2i>& input, core::AlignedBuffer<Box2i>& output) {
    size_t i = 0;
    while (i < input.length()) {
        const Box2i a = input[i];
        ++i;
        if (hasNoArea(a)) continue;

        bool dropped = false;
        size_t j = i;
        while ((j = nextOverlap(input.ptr(), j, input.length(), a)) < input.length()) {
            const Box2i b = input[j];
            const Box2i overlap = a.intersection(b);
            if (a.containsBox(b)) {
                input.swapRemove(j);  // the last box moves to j: look at j again
            } else if (b.containsBox(a)) {
                dropped = true;
                break;
            } else {
                // Keep only the parts of a outside b; they are examined later
                // against the rest of the list.
                appendNonEmptyPieces(a, overlap, input);
                dropped = true;
                break;
            }
        }
        if (!dropped) output.pushBack(a);
    }
}

void tileAreas(std::span<const Box2i> areas, int32_t tileWidth, int32_t tileHeight,
               core::AlignedBuffer<Box2i>& output) {
    if (tileWidth < 1 || tileHeight < 1) return;
    const int64_t tw = tileWidth;
    const int64_t th = tileHeight;
    for (const Box2i& area : areas) {
        const int64_t w = width64(area);
        const int64_t h = height64(area);
        if (w <= 0 || h <= 0) continue;
        const int64_t columns = (w + tw - 1) / tw;
        const int64_t rows = (h + th - 1) / th;
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t y0 = area.min.y + r * th;
            const int64_t y1 = area.min.y + std::min(h, (r + 1) * th);
            for (int64_t c = 0; c < columns; ++c) {
                const int64_t x0 = area.min.x + c * tw;
                const int64_t x1 = area.min.x + std::min(w, (c + 1) * tw);
                // Every corner lies between the area's own corners: it fits.
                output.pushBack(Box2i(int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)));
            }
        }
    }
}

}  // namespace vexil::gui
