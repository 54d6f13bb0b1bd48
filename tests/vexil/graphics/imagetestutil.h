#pragma once
// Helpers shared by the imaging tests: printing pixels in failure messages,
// canvases, and an image checksum for cross-platform golden values.

#include <cstdint>
#include <ostream>
#include <vector>

#include "vexil/graphics/color.h"
#include "vexil/graphics/image.h"

namespace vexil::graphics {

inline void PrintTo(const RGBA& c, std::ostream* os) {
    *os << "RGBA(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
inline void PrintTo(const L16& c, std::ostream* os) { *os << "L16(" << c.l << ")"; }

}  // namespace vexil::graphics

namespace vexil::graphics::testing {

// A w x h image in a std::vector, filled with one colour, with a view on it.
template <class C>
struct Canvas {
    int32_t width;
    int32_t height;
    std::vector<C> pixels;

    Canvas(int32_t w, int32_t h, C fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

    ImageView<C> view() {
        ImageView<C> v;
        v.width = width;
        v.height = height;
        v.pitch = size_t(width) * sizeof(C);
        v.pixels = pixels.data();
        return v;
    }
    C& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// FNV-1a over the pixel bytes in memory order: equal on every platform when
// the pixels are.
template <class C>
uint64_t checksum(const std::vector<C>& pixels) {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels.data());
    for (size_t i = 0; i < pixels.size() * sizeof(C); ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace vexil::graphics::testing
