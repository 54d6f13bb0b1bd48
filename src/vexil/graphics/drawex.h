#pragma once
// Owned images and the shapes the widgets draw.
//
// OwnedImage owns one contiguous pixel block aligned to 128 bytes (decoded
// images, skin images, mipmap levels). toImageView turns it into a view,
// cropToBox and subImage cut views by a Box2i, copyPixels copies a crop of
// an owned image into a crop of a view.
//
// The shapes are free functions, templates over the view type (ImageView or
// CropView of an ImageView) and its colour type (RGBA, L16): antialiased
// rectangles with float corners, integer rectangles blended by an opacity,
// soft discs, antialiased ring sectors (knob arcs) and gradients (depth
// ramps). Float coordinates are pixel units with pixel (x, y) at the point
// (x, y); opacities are 0 to 1 and become integer alphas through
// coverageToAlpha; angles are radians of atan2(y - cy, x - cx) (clockwise on
// screen, y down).
//
// Every operation clips to its view and never writes outside it, whatever its
// coordinates: huge, negative, NaN or infinite positions and sizes are clipped
// or refused. There are no unclipped variants: for a caller that keeps every
// touched pixel inside the view, clipping gives the same pixels. None
// allocates or reports anything.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <span>
#include <utility>

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/fatal.h"
#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/draw.h"
#include "vexil/graphics/image.h"
#include "vexil/graphics/view.h"

namespace vexil::graphics {

// ---------------------------------------------------------------------------
// Owned images

// An image owning width x height pixels stored row after row (pitch = width
// pixels), the block starting on a 128-byte boundary; null when empty. Made
// with createWithMalloc (no arguments, or width and height) and destroyed with
// deleteWithFree. Pixel content after construction or resize is undefined:
// every user writes what it reads. Not copyable.
template <class C>
class OwnedImage {
public:
    using ColorType = C;
    static constexpr size_t kAlignment = 128;

    int32_t width = 0;
    int32_t height = 0;
    C* pixels = nullptr;

    OwnedImage() = default;

    // Sizes the block with this class's own resize: a subclass that overrides
    // resize calls it again after construction.
    OwnedImage(int32_t w, int32_t h) { OwnedImage::resize(w, h); }

    virtual ~OwnedImage() {
        core::freeAligned(pixels, kAlignment);
        pixels = nullptr;
    }

    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    // Row y: `width` pixels from pixel index y * width (formed in ptrdiff_t).
    virtual std::span<C> scanline(int32_t y) const {
        return {pixels + static_cast<ptrdiff_t>(y) * width, static_cast<size_t>(width)};
    }

    virtual C& pixelRef(int32_t x, int32_t y) const { return scanline(y).data()[x]; }

    virtual C setPixel(C colour, int32_t x, int32_t y) const {
        scanline(y).data()[x] = colour;
        return colour;
    }

    // Stores the size and reallocates the block (aligned to 128) to
    // width x height pixels; old content is not kept in any useful order.
    // Zero pixels release the block. A negative side is taken as 0; a count
    // the address space cannot hold is the out-of-memory error.
    virtual void resize(int32_t w, int32_t h) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (count > SIZE_MAX / sizeof(C)) core::onOutOfMemory();
        pixels = static_cast<C*>(core::reallocAligned(pixels, static_cast<size_t>(count) * sizeof(C), kAlignment));
    }

    // The whole block as one array of width x height pixels.
    virtual std::span<C> allPixels() const {
        return {pixels, static_cast<size_t>(width) * static_cast<size_t>(height)};
    }
};

template <class C>
int32_t viewWidth(const OwnedImage<C>& image) {
    return image.width;
}
template <class C>
int32_t viewHeight(const OwnedImage<C>& image) {
    return image.height;
}

extern template class OwnedImage<RGBA>;
extern template class OwnedImage<L16>;

// A view of the whole image. The pitch is the distance between the rows as
// the image's scanline reports them; an image of fewer than two rows never
// steps to another row and gets its width as pitch.
template <class C>
ImageView<C> toImageView(const OwnedImage<C>& image) {
    ImageView<C> v;
    v.width = image.width;
    v.height = image.height;
    v.pixels = image.scanline(0).data();
    if (image.height >= 2) {
        auto* row0 = reinterpret_cast<const unsigned char*>(v.pixels);
        auto* row1 = reinterpret_cast<const unsigned char*>(image.scanline(1).data());
        v.pitch = static_cast<size_t>(row1 - row0);
    } else {
        v.pitch = static_cast<size_t>(image.width);
    }
    return v;
}

// ---------------------------------------------------------------------------
// Crops and sub-images

namespace detail {

// The box clipped to (0, 0, width, height), always ordered: each corner
// clamped into the source, the max corner not below the min corner. A box
// already inside the source is unchanged.
inline Box2i clipToSource(Box2i box, int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    Box2i r;
    r.min.x = std::clamp(box.min.x, 0, width);
    r.min.y = std::clamp(box.min.y, 0, height);
    r.max.x = std::clamp(box.max.x, r.min.x, width);
    r.max.y = std::clamp(box.max.y, r.min.y, height);
    return r;
}

// The crop-local columns [min.x, max.x) and rows [min.y, max.y) that lie
// inside the crop's source (empty when none do).
template <class S>
Box2i readableArea(const CropView<S>& crop) {
    const int64_t sw = viewWidth(crop.sourceImage());
    const int64_t sh = viewHeight(crop.sourceImage());
    const int64_t w = crop.width();
    const int64_t h = crop.height();
    int64_t xmin = std::max<int64_t>(0, -int64_t(crop.x0));
    int64_t ymin = std::max<int64_t>(0, -int64_t(crop.y0));
    int64_t xmax = std::min<int64_t>(w, sw - crop.x0);
    int64_t ymax = std::min<int64_t>(h, sh - crop.y0);
    if (xmax <= xmin || ymax <= ymin) return Box2i(0, 0, 0, 0);
    return Box2i(int32_t(xmin), int32_t(ymin), int32_t(xmax), int32_t(ymax));
}

}  // namespace detail

// The crop of `source` (a view, a crop or an OwnedImage, the latter held by
// reference) for the box, clipped to the source so that every pixel of the
// crop lies inside it. A box inside the source gives exactly its crop.
template <class S>
CropView<S> cropToBox(const S& source, Box2i box) {
    Box2i r = detail::clipToSource(box, viewWidth(source), viewHeight(source));
    return cropView(source, r.min.x, r.min.y, r.max.x, r.max.y);
}

// A view of the box within `view` (same pitch, pixel (0, 0) at the box's min
// corner), clipped to the view like cropToBox.
template <class C>
ImageView<C> subImage(const ImageView<C>& view, Box2i box) {
    Box2i r = detail::clipToSource(box, view.width, view.height);
    ImageView<C> v;
    v.width = r.width();
    v.height = r.height();
    v.pitch = view.pitch;
    v.pixels = view.scanline(r.min.y).data() + r.min.x;
    return v;
}

// Copies the pixels of one crop into another of the same size, row by row
// with a plain memory copy (no blending). Only the area that both crops have
// inside their sources is copied, so crops of different sizes or reaching
// past their images never read or write out of bounds. The two must not
// overlap.
template <class S, class D>
void copyPixels(const CropView<S>& source, const CropView<D>& dest) {
    using C = typename CropView<S>::ColorType;
    static_assert(std::is_same_v<C, typename CropView<D>::ColorType>, "copyPixels does not convert");
    Box2i a = detail::readableArea(source).intersection(detail::readableArea(dest));
    if (a.empty() || !a.isOrdered()) return;
    const size_t bytes = static_cast<size_t>(a.width()) * sizeof(C);
    for (int32_t y = a.min.y; y < a.max.y; ++y) {
        // Addresses taken in source coordinates, which lie inside both images.
        C* to = dest.sourceImage().scanline(y + dest.y0).data() + (a.min.x + dest.x0);
        const C* from = source.sourceImage().scanline(y + source.y0).data() + (a.min.x + source.x0);
        std::memcpy(to, from, bytes);
    }
}

// ---------------------------------------------------------------------------
// Shapes

namespace detail {

// trunc(v + 0.5) as an alpha of C's width, low bits kept; NaN, infinities and
// values beyond the 32-bit range give 0.
template <class C>
inline typename C::Component scaledToAlpha(float v) {
    float r = v + 0.5f;
    if (!(r > -2147483648.0f && r < 2147483648.0f)) return 0;
    return static_cast<typename C::Component>(static_cast<uint32_t>(static_cast<int32_t>(r)));
}

// trunc(v) clamped to [0, limit]; NaN gives 0.
inline int32_t truncClamped(float v, int32_t limit) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(limit)) return limit;
    return std::min(static_cast<int32_t>(v), limit);
}

// floor or ceil already applied: v clamped to [0, limit]; NaN gives 0.
inline int32_t wholeClamped(double v, int32_t limit) {
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(limit)) return limit;
    return static_cast<int32_t>(v);
}

// A float corner coordinate limited to [-1, limit + 1] (at most 2^30): the
// pixels a rectangle can touch in the view are the same, and floor() stays
// representable. NaN is left for the caller to refuse.
inline float clampCorner(float v, int32_t limit) {
    const float hi = std::min(static_cast<float>(limit) + 1.0f, 1073741824.0f);
    if (v < -1.0f) return -1.0f;
    if (v > hi) return hi;
    return v;
}

template <class View>
inline void blendPixelIfInside(const View& view, int32_t x, int32_t y, ColorOf<View> colour,
                               AlphaOf<View> alpha) {
    if (x < 0 || y < 0 || x >= viewWidth(view) || y >= viewHeight(view)) return;
    auto& p = view.scanline(y).data()[x];
    p = blendColor(colour, p, alpha);
}

}  // namespace detail

// The half-open integer rectangle (corners ordered first), clipped; set to
// the colour when the opacity is exactly 1, else blended with the alpha of
// the opacity. Opacity 0 draws nothing.
template <class View>
void fillRectBlended(const View& view, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ColorOf<View> colour,
                     float opacity) {
    using C = ColorOf<View>;
    if (opacity == 0.0f) return;
    orderPair(x1, x2);
    orderPair(y1, y2);
    const int32_t w = viewWidth(view);
    const int32_t h = viewHeight(view);
    if (x1 >= w || y1 == y2 || x1 == x2 || y1 >= h || x2 <= 0 || y2 <= 0) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, w);
    y2 = std::min(y2, h);
    const auto alpha = opacity == 1.0f ? C::fullAlpha : coverageToAlpha<C>(opacity);
    for (int32_t y = y1; y < y2; ++y) {
        detail::blendSpan(view.scanline(y).data() + x1, static_cast<size_t>(x2 - x1), colour, alpha);
    }
}

// The rectangle between two float corners (ordered first). Border pixels are
// blended by the fraction of the pixel's square that the rectangle covers,
// times the opacity: corners, then edges, then the interior through
// fillRectBlended. Whole-number corners at opacity 1 set exactly the pixels
// x1..x2-1 by y1..y2-1. A NaN corner draws nothing.
template <class View>
void fillRectAntialiased(const View& view, float x1, float y1, float x2, float y2, ColorOf<View> colour,
                         float opacity) {
    using C = ColorOf<View>;
    if (opacity == 0.0f) return;
    orderPair(x1, x2);
    orderPair(y1, y2);
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
    const int32_t w = viewWidth(view);
    const int32_t h = viewHeight(view);
    x1 = detail::clampCorner(x1, w);
    x2 = detail::clampCorner(x2, w);
    y1 = detail::clampCorner(y1, h);
    y2 = detail::clampCorner(y2, h);

    const int32_t ix1 = static_cast<int32_t>(std::floor(x1));
    const int32_t iy1 = static_cast<int32_t>(std::floor(y1));
    const int32_t ix2 = static_cast<int32_t>(std::floor(x2));
    const int32_t iy2 = static_cast<int32_t>(std::floor(y2));
    const float fx1 = x1 - static_cast<float>(ix1);
    const float fy1 = y1 - static_cast<float>(iy1);
    const float fx2 = x2 - static_cast<float>(ix2);
    const float fy2 = y2 - static_cast<float>(iy2);

    const float L = (1.0f - fx1) * opacity;
    const float T = 1.0f - fy1;
    const float R = fx2 * opacity;
    const float B = fy2;

    detail::blendPixelIfInside(view, ix1, iy1, colour, coverageToAlpha<C>(L * T));
    blendHorizontalLine(view, ix1 + 1, ix2, iy1, colour, coverageToAlpha<C>(T * opacity));
    detail::blendPixelIfInside(view, ix2, iy1, colour, coverageToAlpha<C>(T * R));
    blendVerticalLine(view, ix1, iy1 + 1, iy2, colour, coverageToAlpha<C>(L));
    blendVerticalLine(view, ix2, iy1 + 1, iy2, colour, coverageToAlpha<C>(R));
    detail::blendPixelIfInside(view, ix1, iy2, colour, coverageToAlpha<C>(L * B));
    blendHorizontalLine(view, ix1 + 1, ix2, iy2, colour, coverageToAlpha<C>(B * opacity));
    detail::blendPixelIfInside(view, ix2, iy2, colour, coverageToAlpha<C>(R * B));
    fillRectBlended(view, ix1 + 1, iy1 + 1, ix2, iy2, colour, opacity);
}

namespace detail {

// The soft discs: full alpha inside the inner radius, a fade over the ring
// to the outer radius whose coverage `fade(t)` takes t, the position in
// squared distance (0 at the inner, 1 at the outer radius).
template <class View, class Fade>
void softDisc(const View& view, float cx, float cy, float innerRadius, float outerRadius, ColorOf<View> colour,
              float opacity, Fade fade) {
    using C = ColorOf<View>;
    const int32_t xs = truncClamped(cx - outerRadius - 1.0f, viewWidth(view));
    const int32_t xe = truncClamped(cx + outerRadius + 1.0f, viewWidth(view));
    const int32_t ys = truncClamped(cy - outerRadius - 1.0f, viewHeight(view));
    const int32_t ye = truncClamped(cy + outerRadius + 1.0f, viewHeight(view));
    if (ys >= ye || xs >= xe) return;

    const float in2 = innerRadius * innerRadius;
    const float out2 = outerRadius * outerRadius;
    const float k = 1.0f / (out2 - in2);
    const auto full = coverageToAlpha<C>(opacity);
    constexpr float fullF = static_cast<float>(C::fullAlpha);

    for (int32_t y = ys; y < ye; ++y) {
        C* row = view.scanline(y).data();
        const float dy = cy - static_cast<float>(y);
        for (int32_t x = xs; x < xe; ++x) {
            const float dx = cx - static_cast<float>(x);
            const float d2 = dx * dx + dy * dy;
            if (d2 < in2) {
                row[x] = blendColor(colour, row[x], full);
            } else if (d2 < out2) {
                const float t = (d2 - in2) * k;
                row[x] = blendColor(colour, row[x], scaledToAlpha<C>(fade(t) * fullF * opacity));
            }
        }
    }
}

}  // namespace detail

// A disc around (cx, cy), full inside the inner radius and fading linearly in
// squared distance to nothing at the outer radius, times the opacity.
// Distances are measured from the pixel's point (x, y) itself.
template <class View>
void fillSoftDisc(const View& view, float cx, float cy, float innerRadius, float outerRadius, ColorOf<View> colour,
                  float opacity) {
    detail::softDisc(view, cx, cy, innerRadius, outerRadius, colour, opacity, [](float t) { return 1.0f - t; });
}

// The same disc with the fade 1 - t^1.2 (the power in double precision,
// rounded to single): the knob's depth profile.
template <class View>
void fillSoftDiscPow(const View& view, float cx, float cy, float innerRadius, float outerRadius,
                     ColorOf<View> colour, float opacity) {
    detail::softDisc(view, cx, cy, innerRadius, outerRadius, colour, opacity, [](float t) {
        return 1.0f - static_cast<float>(std::pow(static_cast<double>(t), 1.2));
    });
}

// The part of the ring inner <= distance < outer around (cx, cy) whose angle
// lies between angleStart and angleEnd (both included; a start above the end
// wraps through 2 pi). Blended by coverage only: a one-pixel ramp inside each
// edge, the outer one winning on rings thinner than two pixels; the straight
// sides are not antialiased. The colour's alpha component is blended like the
// others. Equal angles draw nothing.
template <class View>
void fillRingSector(const View& view, float cx, float cy, float innerRadius, float outerRadius, float angleStart,
                    float angleEnd, ColorOf<View> colour) {
    using C = ColorOf<View>;
    constexpr double kTwoPi = 6.283185307179586;
    if (angleStart == angleEnd) return;
    const int32_t xs = detail::wholeClamped(std::floor(static_cast<double>(cx - outerRadius - 1.0f)), viewWidth(view));
    const int32_t xe =
        detail::wholeClamped(std::ceil(static_cast<double>(cx + outerRadius + 1.0f)) + 1.0, viewWidth(view));
    const int32_t ys =
        detail::wholeClamped(std::floor(static_cast<double>(cy - outerRadius - 1.0f)), viewHeight(view));
    const int32_t ye =
        detail::wholeClamped(std::ceil(static_cast<double>(cy + outerRadius + 1.0f)) + 1.0, viewHeight(view));
    if (ys >= ye || xs >= xe) return;
    if (angleStart > angleEnd) angleEnd = static_cast<float>(static_cast<double>(angleEnd) + kTwoPi);

    const float quickIn = std::max(innerRadius - 1.0f, 0.0f);
    const float quickIn2 = quickIn * quickIn;
    const float quickOut2 = (outerRadius + 1.0f) * (outerRadius + 1.0f);

    for (int32_t y = ys; y < ye; ++y) {
        C* row = view.scanline(y).data();
        const float dy = static_cast<float>(y) - cy;
        for (int32_t x = xs; x < xe; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float d2 = dx * dx + dy * dy;
            if (d2 < quickIn2 || d2 > quickOut2) continue;
            const float dist = std::sqrt(d2);
            if (!(innerRadius <= dist && dist < outerRadius)) continue;
            // atan2 in double, rounded once: the same angle on every C library.
            const double angleD = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
            const float angle = static_cast<float>(angleD);
            const float wrapped = static_cast<float>(angleD + kTwoPi);
            const bool inside = (angleStart <= angle && angle <= angleEnd) ||
                                (angleStart <= wrapped && wrapped <= angleEnd);
            if (!inside) continue;
            float c = 1.0f;
            if (dist < innerRadius + 1.0f) c = dist - innerRadius;
            if (dist + 1.0f > outerRadius) c = outerRadius - dist;
            row[x] = blendColor(colour, row[x], coverageToAlpha<C>(c));
        }
    }
}

namespace detail {

// Ramp position t = offset * (1 / length) and its alpha; the offset and the
// length are formed in 64 bits, then converted to float.
template <class C>
inline typename C::Component rampAlpha(int32_t pos, int32_t start, float inverseLength) {
    const float t = static_cast<float>(static_cast<int64_t>(pos) - start) * inverseLength;
    return coverageToAlpha<C>(t);
}

template <class View>
bool gradientArea(const View& view, Box2i rect, Box2i& area) {
    area = Box2i(0, 0, viewWidth(view), viewHeight(view)).intersection(rect);
    return !area.empty() && area.isOrdered();
}

}  // namespace detail

// The rectangle's rows blended from `top` (first row, exactly) toward
// `bottom` (approached, never reached): row y gets blendColor(bottom, top,
// alpha of (y - top edge) / height). Rows outside the view keep their place
// in the ramp.
template <class View>
void fillVerticalGradient(const View& view, Box2i rect, ColorOf<View> top, ColorOf<View> bottom) {
    using C = ColorOf<View>;
    Box2i r;
    if (!detail::gradientArea(view, rect, r)) return;
    const float inv = 1.0f / static_cast<float>(static_cast<int64_t>(rect.max.y) - rect.min.y);
    for (int32_t y = r.min.y; y < r.max.y; ++y) {
        const C c = blendColor(bottom, top, detail::rampAlpha<C>(y, rect.min.y, inv));
        fillHorizontalLine(view, r.min.x, r.max.x, y, c);
    }
}

// The same across the columns, from `left` toward `right`.
template <class View>
void fillHorizontalGradient(const View& view, Box2i rect, ColorOf<View> left, ColorOf<View> right) {
    using C = ColorOf<View>;
    Box2i r;
    if (!detail::gradientArea(view, rect, r)) return;
    const float inv = 1.0f / static_cast<float>(static_cast<int64_t>(rect.max.x) - rect.min.x);
    for (int32_t x = r.min.x; x < r.max.x; ++x) {
        const C c = blendColor(right, left, detail::rampAlpha<C>(x, rect.min.x, inv));
        fillVerticalLine(view, x, r.min.y, r.max.y, c);
    }
}

// ---------------------------------------------------------------------------
// Image loading: PNG and JPEG files held in memory into owned images.

// A decoded image: width x height pixels of `components` 8-bit channels
// (r, g, b, a; grey; grey, alpha), rows top to bottom. Owns its pixels (a C
// heap block, released when the value dies); moving hands them over. Empty
// (0 x 0, no pixels) when decoding failed.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::span<uint8_t> pixels;
    int32_t components = 0;

    DecodedImage() = default;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    DecodedImage(DecodedImage&& other) noexcept { *this = std::move(other); }
    DecodedImage& operator=(DecodedImage&& other) noexcept {
        if (this != &other) {
            std::free(pixels.data());
            width = std::exchange(other.width, 0);
            height = std::exchange(other.height, 0);
            pixels = std::exchange(other.pixels, {});
            components = std::exchange(other.components, 0);
        }
        return *this;
    }
    ~DecodedImage() { std::free(pixels.data()); }

    bool empty() const { return pixels.empty(); }
};

// Decodes a PNG (by its 8-byte signature) or a JPEG (starting FF D8) into
// `components` channels (1 to 4). Anything else, a failed decode or another
// channel count gives an empty image; the decoders report no reason.
DecodedImage decodeImage(std::span<const uint8_t> data, int components);

// An RGBA image of one PNG or JPEG file; 0 x 0 when the file does not decode.
core::HeapPtr<OwnedImage<RGBA>> loadImageRGBA(std::span<const uint8_t> data);

// An RGBA image whose r, g, b come from a colour file and whose a comes from
// a grey alpha file of the same size (either PNG or JPEG); 0 x 0 when either
// does not decode or their sizes differ.
core::HeapPtr<OwnedImage<RGBA>> loadImageColorAlpha(std::span<const uint8_t> colourData,
                                                   std::span<const uint8_t> alphaData);

}  // namespace vexil::graphics
