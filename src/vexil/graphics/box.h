#pragma once
// Axis-aligned half-open boxes: a Box covers min.x <= x < max.x and
// min.y <= y < max.y. Box2i is every pixel area of the system (element
// positions, dirty rectangles, crops, mipmap update areas, text extents);
// Box2f holds a few float rectangles of the GUI.
//
// No invariant is enforced: a box may be unordered (max below min on an axis)
// and is empty only when min equals max on an axis. Box2i starts all zero;
// Box2f starts with NaN corners, so a never-assigned Box2f is not empty.
//
// Integer arithmetic wraps in 32 bits (computed unsigned) instead of
// overflowing; center is exact for every input.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "vexil/graphics/vector.h"

namespace vexil::graphics {

namespace detail {
// a + b and a - b: wrapping for int32 (no signed overflow), plain for floats.
template <class T>
constexpr T add(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    } else {
        return a + b;
    }
}
template <class T>
constexpr T sub(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    } else {
        return a - b;
    }
}
}  // namespace detail

template <class T>
struct Box {
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float>, "Box2i or Box2f");
    using V = Vec<T, 2>;

    V min;
    V max;

    constexpr Box() : min(initial()), max(initial()) {}
    constexpr Box(T xmin, T ymin, T xmax, T ymax) : min(xmin, ymin), max(xmax, ymax) {}
    constexpr Box(V min_, V max_) : min(min_), max(max_) {}

    // The box from (x, y) to (x + width, y + height).
    static constexpr Box rectangle(T x, T y, T width, T height) {
        return Box(x, y, detail::add(x, width), detail::add(y, height));
    }

    constexpr T width() const { return detail::sub(max.x, min.x); }
    constexpr T height() const { return detail::sub(max.y, min.y); }

    // width * height as a signed 32-bit product (wrapping).
    constexpr T area() const
        requires std::is_integral_v<T>
    {
        return static_cast<T>(static_cast<uint32_t>(width()) * static_cast<uint32_t>(height()));
    }

    // (min + max) / 2 per axis: integers truncate toward zero (the sum formed
    // in 64 bits), floats divide by 2.0.
    constexpr V center() const {
        if constexpr (std::is_integral_v<T>) {
            return V(static_cast<T>((int64_t(min.x) + max.x) / 2), static_cast<T>((int64_t(min.y) + max.y) / 2));
        } else {
            return V((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f);
        }
    }

    constexpr bool empty() const { return min.x == max.x || min.y == max.y; }
    constexpr bool isOrdered() const { return min.x <= max.x && min.y <= max.y; }

    constexpr bool contains(V p) const {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }

    // o lies inside; an empty o gets no special treatment.
    constexpr bool containsBox(const Box& o) const {
        return o.min.x >= min.x && o.min.y >= min.y && o.max.x <= max.x && o.max.y <= max.y;
    }

    // An empty operand is returned unchanged (this box first). Otherwise the
    // overlap per axis; where the boxes do not overlap the max is raised to the
    // min, giving a zero-size box, never an unordered one.
    constexpr Box intersection(const Box& o) const {
        if (empty()) return *this;
        if (o.empty()) return o;
        Box r;
        r.min.x = min.x > o.min.x ? min.x : o.min.x;
        r.min.y = min.y > o.min.y ? min.y : o.min.y;
        r.max.x = max.x < o.max.x ? max.x : o.max.x;
        r.max.y = max.y < o.max.y ? max.y : o.max.y;
        if (r.max.x < r.min.x) r.max.x = r.min.x;
        if (r.max.y < r.min.y) r.max.y = r.min.y;
        return r;
    }

    constexpr bool intersects(const Box& o) const {
        Box r = intersection(o);
        return r.isOrdered() && !r.empty();
    }

    constexpr Box translate(V offset) const {
        return Box(detail::add(min.x, offset.x), detail::add(min.y, offset.y), detail::add(max.x, offset.x),
                   detail::add(max.y, offset.y));
    }

    // min + (n, n), max - (n, n); no clamping (a large n leaves it unordered).
    constexpr Box shrink(T n) const {
        return Box(detail::add(min.x, n), detail::add(min.y, n), detail::sub(max.x, n), detail::sub(max.y, n));
    }

    // Grows the box so that the point is at most a corner: a point on the max
    // side lies on the excluded edge.
    constexpr Box expandToPoint(V p) const {
        return Box(minByElem(min, p), maxByElem(max, p));
    }

    // The bounding box of both; an empty operand is ignored (this box first).
    constexpr Box merge(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return Box(minByElem(min, o.min), maxByElem(max, o.max));
    }

    constexpr bool operator==(const Box&) const = default;

private:
    static constexpr V initial() {
        if constexpr (std::is_integral_v<T>) {
            return V(0, 0);
        } else {
            return V(std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::quiet_NaN());
        }
    }
};

using Box2i = Box<int32_t>;
using Box2f = Box<float>;

static_assert(sizeof(Box2i) == 16 && sizeof(Box2f) == 16);

}  // namespace vexil::graphics
