#pragma once
// Pixel-level drawing: whole-view fills, horizontal and vertical runs
// (blended by an integer alpha or opaque), the subpixel point splat and the
// antialiased line built on it.
//
// Free functions, templates over the view type (ImageView, or CropView of an
// ImageView; anything with ColorType, scanline(y) and viewWidth/viewHeight)
// and over its colour type (RGBA, L16). Runs are half-open. An alpha is an
// integer of the colour's width: 0 does nothing, full alpha stores the
// colour, anything between mixes with blendColor(colour, pixel, alpha).
//
// Every operation but pixelAt clips to the view and never writes outside it,
// whatever its coordinates (huge, negative, NaN, infinite). None allocates or
// reports anything. Called from several render workers at once on disjoint
// areas; nothing here holds state.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vexil/graphics/color.h"
#include "vexil/graphics/image.h"
#include "vexil/graphics/view.h"

namespace vexil::graphics {

template <class View>
using ColorOf = typename View::ColorType;

template <class View>
using AlphaOf = typename ColorOf<View>::Component;

namespace detail {

// Blends `n` pixels from `p` with the colour: full alpha stores, 0 is a no-op.
template <class C>
inline void blendSpan(C* p, size_t n, C colour, typename C::Component alpha) {
    if (alpha == 0) return;
    if (alpha == C::fullAlpha) {
        std::fill_n(p, n, colour);
        return;
    }
    for (size_t i = 0; i < n; ++i) p[i] = blendColor(colour, p[i], alpha);
}

template <class View>
inline void blendColumn(const View& view, int32_t x, int32_t y1, int32_t y2, ColorOf<View> colour,
                        AlphaOf<View> alpha) {
    using C = ColorOf<View>;
    if (alpha == C::fullAlpha) {
        for (int32_t y = y1; y < y2; ++y) view.scanline(y).data()[x] = colour;
    } else {
        for (int32_t y = y1; y < y2; ++y) {
            C& p = view.scanline(y).data()[x];
            p = blendColor(colour, p, alpha);
        }
    }
}

}  // namespace detail

// Every pixel of the view becomes the colour; a crop changes only its own
// rectangle of the source.
template <class View>
void fillView(const View& view, ColorOf<View> colour) {
    const int32_t h = viewHeight(view);
    for (int32_t y = 0; y < h; ++y) {
        auto row = view.scanline(y);
        std::fill(row.begin(), row.end(), colour);
    }
}

// Pixel x of row y; no bounds test.
template <class View>
ColorOf<View>& pixelAt(const View& view, int32_t x, int32_t y) {
    return view.scanline(y).data()[x];
}

// Row y from x1 to x2 (exclusive), clipped, mixed with the colour by alpha.
template <class View>
void blendHorizontalLine(const View& view, int32_t x1, int32_t x2, int32_t y, ColorOf<View> colour,
                         AlphaOf<View> alpha) {
    const int32_t w = viewWidth(view);
    if (y < 0 || x2 < 1 || x1 >= w || y >= viewHeight(view) || x1 >= x2 || alpha == 0) return;
    const int32_t start = std::max(x1, 0);
    const int32_t end = std::min(x2, w);
    detail::blendSpan(view.scanline(y).data() + start, static_cast<size_t>(end - start), colour, alpha);
}

// Column x from y1 to y2 (exclusive), clipped, mixed with the colour by alpha.
template <class View>
void blendVerticalLine(const View& view, int32_t x, int32_t y1, int32_t y2, ColorOf<View> colour,
                       AlphaOf<View> alpha) {
    const int32_t h = viewHeight(view);
    if (x < 0 || x >= viewWidth(view) || y1 >= y2 || y2 < 1 || y1 >= h || alpha == 0) return;
    detail::blendColumn(view, x, std::max(y1, 0), std::min(y2, h), colour, alpha);
}

// Row y from x1 to x2 (exclusive), clipped, set to the colour.
template <class View>
void fillHorizontalLine(const View& view, int32_t x1, int32_t x2, int32_t y, ColorOf<View> colour) {
    blendHorizontalLine(view, x1, x2, y, colour, ColorOf<View>::fullAlpha);
}

// Column x from y1 to y2 (exclusive), clipped, set to the colour.
template <class View>
void fillVerticalLine(const View& view, int32_t x, int32_t y1, int32_t y2, ColorOf<View> colour) {
    blendVerticalLine(view, x, y1, y2, colour, ColorOf<View>::fullAlpha);
}

// The colour splatted at (x, y) over the four nearest pixels, in integer
// arithmetic at 1/256 pixel: position truncated toward zero, weights
// ((255 - f) * (255 - g)) >> 8 etc., each weight scaled by alpha (>> 8).
// Pixels outside the view are skipped one by one; a position beyond the
// 32-bit range of 1/256 units (or NaN) draws nothing.
template <class View>
void blendSubpixelPoint(const View& view, float x, float y, ColorOf<View> colour, uint8_t alpha) {
    static_assert(sizeof(AlphaOf<View>) == 1, "the splat blends with an 8-bit alpha");
    const float xf = x * 256.0f;
    const float yf = y * 256.0f;
    if (!(xf > -2147483648.0f && xf < 2147483648.0f && yf > -2147483648.0f && yf < 2147483648.0f)) return;
    const int32_t xs = static_cast<int32_t>(xf);
    const int32_t ys = static_cast<int32_t>(yf);
    const int32_t ix = xs >> 8;  // arithmetic: -1/256 falls into pixel -1
    const int32_t iy = ys >> 8;
    const int32_t fx = xs & 255;
    const int32_t fy = ys & 255;
    const int32_t w = viewWidth(view);
    const int32_t h = viewHeight(view);

    auto splat = [&](int32_t px, int32_t py, int32_t weight) {
        if (px < 0 || py < 0 || px >= w || py >= h) return;
        auto& p = view.scanline(py).data()[px];
        p = blendColor(colour, p, static_cast<uint8_t>((weight * alpha) >> 8));
    };
    splat(ix, iy, ((255 - fx) * (255 - fy)) >> 8);
    splat(ix, iy + 1, ((255 - fx) * fy) >> 8);
    splat(ix + 1, iy, (fx * (255 - fy)) >> 8);
    splat(ix + 1, iy + 1, (fx * fy) >> 8);
}

// The line from (x1, y1) to (x2, y2) as one splat per unit step along its
// major axis (x when |x1 - x2| > |y1 - y2|, else y): m = a1, a1 +- 1, ...
// while m has not passed a2, the other coordinate from linearMap. Coincident
// points draw nothing.
//
// The walk is bounded to the view: steps whose splat cannot reach the view
// are skipped (jumping from far outside is exact, since stepping a float by
// 1 toward zero never rounds) and the walk stops once it has left the view,
// so it always ends and costs at most the view's extent plus a few steps.
// Non-finite coordinates draw nothing. Inside the view the splats are those
// of the plain walk.
template <class View>
void drawAntialiasedLine(const View& view, float x1, float y1, float x2, float y2, ColorOf<View> colour,
                         uint8_t alpha) {
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))) return;
    const bool alongX = std::fabs(x1 - x2) > std::fabs(y1 - y2);
    const float a1 = alongX ? x1 : y1;
    const float a2 = alongX ? x2 : y2;
    const float b1 = alongX ? y1 : x1;
    const float b2 = alongX ? y2 : x2;
    const int8_t step = signOf(a2 - a1);
    const int8_t direction = signOf(a1 - a2);
    const float extent = static_cast<float>(alongX ? viewWidth(view) : viewHeight(view));

    // A splat at m touches columns (rows) floor(m) and floor(m) + 1 only, so
    // m <= -1 and m >= extent change nothing in the view. A walk starting
    // beyond them jumps to its last step before the view: the step with the
    // same fraction as a1 in (-2, -1] or in [extent, extent + 1).
    float m = a1;
    if (step > 0 && m < -2.0f) {
        const double f = static_cast<double>(m) - std::floor(static_cast<double>(m));
        m = static_cast<float>(f == 0.0 ? -1.0 : f - 2.0);
    } else if (step < 0 && m >= extent + 1.0f) {
        const double f = static_cast<double>(m) - std::floor(static_cast<double>(m));
        m = static_cast<float>(static_cast<double>(extent) + f);
    }

    while (direction != signOf(a2 - m)) {
        if (step > 0 ? m >= extent : m < -1.0f) break;
        const float b = linearMap(b1, b2, m, a1, a2);
        if (alongX) {
            blendSubpixelPoint(view, m, b, colour, alpha);
        } else {
            blendSubpixelPoint(view, b, m, colour, alpha);
        }
        const float next = m + static_cast<float>(step);
        if (next == m) break;  // beyond 2^24 a unit step no longer moves
        m = next;
    }
}

}  // namespace vexil::graphics
