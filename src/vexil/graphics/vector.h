#pragma once
// Small fixed-size vectors passed by value: positions, sizes, colours and
// light directions in the GUI and imaging code, biquad coefficient sets and
// histories in the DSP. Element-wise operations, no allocation, no errors.

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "vexil/core/math.h"

namespace vexil::graphics {

template <class T, size_t N>
struct Vec {
    T v[N];

    constexpr T& operator[](size_t i) { return v[i]; }
    constexpr const T& operator[](size_t i) const { return v[i]; }

    constexpr bool operator==(const Vec&) const = default;
};

// Two-element vectors name their elements x and y; the 3-element one x, y, z.
template <class T>
struct Vec<T, 2> {
    T x, y;

    constexpr Vec() : x(), y() {}
    constexpr Vec(T x_, T y_) : x(x_), y(y_) {}
    explicit constexpr Vec(T all) : x(all), y(all) {}
    // Vec2f from two ints, converted to float.
    constexpr Vec(int x_, int y_)
        requires std::is_floating_point_v<T>
        : x(static_cast<T>(x_)), y(static_cast<T>(y_)) {}

    constexpr T& operator[](size_t i) { return i == 0 ? x : y; }
    constexpr const T& operator[](size_t i) const { return i == 0 ? x : y; }
    constexpr bool operator==(const Vec&) const = default;
};

template <class T>
struct Vec<T, 3> {
    T x, y, z;

    constexpr Vec() : x(), y(), z() {}
    constexpr Vec(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vec(T all) : x(all), y(all), z(all) {}
    constexpr Vec(int x_, int y_, int z_)
        requires std::is_floating_point_v<T>
        : x(static_cast<T>(x_)), y(static_cast<T>(y_)), z(static_cast<T>(z_)) {}

    constexpr T& operator[](size_t i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](size_t i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr bool operator==(const Vec&) const = default;
};

using Vec2i = Vec<int, 2>;
using Vec2f = Vec<float, 2>;
using Vec3f = Vec<float, 3>;
using Vec4f = Vec<float, 4>;
using Vec5f = Vec<float, 5>;
using Vec2d = Vec<double, 2>;

// --- element-wise arithmetic -------------------------------------------------

template <class T, size_t N>
constexpr Vec<T, N> operator+(const Vec<T, N>& a, const Vec<T, N>& b) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] + b[i];
    return r;
}

template <class T, size_t N>
constexpr Vec<T, N>& operator+=(Vec<T, N>& a, const Vec<T, N>& b) {
    for (size_t i = 0; i < N; ++i) a[i] += b[i];
    return a;
}

template <class T, size_t N>
constexpr Vec<T, N> operator-(const Vec<T, N>& a, const Vec<T, N>& b) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] - b[i];
    return r;
}

template <class T, size_t N>
constexpr Vec<T, N>& operator-=(Vec<T, N>& a, const Vec<T, N>& b) {
    for (size_t i = 0; i < N; ++i) a[i] -= b[i];
    return a;
}

// Vec2f - Vec2i: the ints converted to float.
constexpr Vec2f operator-(const Vec2f& a, const Vec2i& b) {
    return {a.x - static_cast<float>(b.x), a.y - static_cast<float>(b.y)};
}

// Integers: 0 - element. Floats: the sign bit flips, so 0 becomes -0.
template <class T, size_t N>
constexpr Vec<T, N> operator-(const Vec<T, N>& a) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) {
        if constexpr (std::is_integral_v<T>) {
            r[i] = static_cast<T>(0 - a[i]);
        } else {
            r[i] = -a[i];
        }
    }
    return r;
}

// Integers divide truncating toward zero; floats divide by the int as a float.
template <class T, size_t N>
constexpr Vec<T, N> operator/(const Vec<T, N>& a, int d) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] / static_cast<T>(d);
    return r;
}

template <size_t N>
constexpr Vec<float, N> operator*(const Vec<float, N>& a, float s) {
    Vec<float, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] * s;
    return r;
}

template <size_t N>
constexpr Vec<float, N> operator*(float s, const Vec<float, N>& a) {
    return a * s;
}

template <class T, size_t N>
constexpr Vec<T, N> operator*(const Vec<T, N>& a, const Vec<T, N>& b) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] * b[i];
    return r;
}

template <class T, size_t N>
constexpr Vec<T, N> minByElem(const Vec<T, N>& a, const Vec<T, N>& b) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] < b[i] ? a[i] : b[i];
    return r;
}

template <class T, size_t N>
constexpr Vec<T, N> maxByElem(const Vec<T, N>& a, const Vec<T, N>& b) {
    Vec<T, N> r{};
    for (size_t i = 0; i < N; ++i) r[i] = a[i] > b[i] ? a[i] : b[i];
    return r;
}

// --- geometry ----------------------------------------------------------------

// ((0 + ax bx) + ay by) + az bz in float, in that order.
inline float dot(const Vec3f& a, const Vec3f& b) {
    float s = 0.0f;
    s += a.x * b.x;
    s += a.y * b.y;
    s += a.z * b.z;
    return s;
}

// Distance from a to b: sqrt((0 + dx^2) + dy^2).
inline float distanceTo(const Vec2f& a, const Vec2f& b) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    float s = 0.0f;
    s += dx * dx;
    s += dy * dy;
    return std::sqrt(s);
}

// Scales v to unit length in place with inverseSqrt; a zero vector becomes NaN.
inline void normalize(Vec3f& v) {
    float s = 0.0f;
    s += v.x * v.x;
    s += v.y * v.y;
    s += v.z * v.z;
    float k = core::inverseSqrt(s);
    v.x *= k;
    v.y *= k;
    v.z *= k;
}

// v scaled by 1 / length, with the length from a square root.
inline Vec3f normalized(const Vec3f& v) {
    float s = 0.0f;
    s += v.x * v.x;
    s += v.y * v.y;
    s += v.z * v.z;
    float inv = 1.0f / std::sqrt(s);
    return {v.x * inv, v.y * inv, v.z * inv};
}

// v reflected about the unit normal n: v - 2 dot(v, n) n.
inline Vec3f reflect(const Vec3f& v, const Vec3f& n) {
    float g = 2.0f * dot(v, n);
    return {v.x - n.x * g, v.y - n.y * g, v.z - n.z * g};
}

}  // namespace vexil::graphics
