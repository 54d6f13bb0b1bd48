#pragma once
// Helpers for tests on rectangle lists: printing, a coverage bitmap, and
// random rectangles.

#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <vector>

#include "vexil/graphics/box.h"

namespace vexil::graphics {
template <class T>
void PrintTo(const Box<T>& b, std::ostream* os) {
    *os << "(" << b.min.x << ", " << b.min.y << ", " << b.max.x << ", " << b.max.y << ")";
}
}  // namespace vexil::graphics

namespace boxtest {

using vexil::graphics::Box2i;

// How many boxes cover each pixel of a size x size area at the origin.
struct Coverage {
    int32_t size;
    std::vector<int32_t> count;

    explicit Coverage(int32_t s) : size(s), count(size_t(s) * size_t(s), 0) {}

    void add(const Box2i& b) {
        for (int32_t y = b.min.y; y < b.max.y; ++y)
            for (int32_t x = b.min.x; x < b.max.x; ++x) ++count[size_t(y) * size_t(size) + size_t(x)];
    }
    void addAll(std::span<const Box2i> boxes) {
        for (const Box2i& b : boxes) add(b);
    }
    // The set of covered pixels (count > 0).
    std::vector<bool> covered() const {
        std::vector<bool> r(count.size());
        for (size_t i = 0; i < count.size(); ++i) r[i] = count[i] > 0;
        return r;
    }
    int32_t maxCount() const {
        int32_t m = 0;
        for (int32_t c : count) m = c > m ? c : m;
        return m;
    }
};

// A rectangle inside (0, 0, size, size); sometimes of zero width or height.
inline Box2i randomBox(std::mt19937& rng, int32_t size, int32_t maxSide) {
    std::uniform_int_distribution<int32_t> pos(0, size - 1);
    std::uniform_int_distribution<int32_t> side(0, maxSide);
    int32_t x = pos(rng), y = pos(rng);
    int32_t w = side(rng), h = side(rng);
    return Box2i(x, y, std::min(size, x + w), std::min(size, y + h));
}

}  // namespace boxtest
