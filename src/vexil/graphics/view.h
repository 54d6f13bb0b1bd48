#pragma once
// CropView: a rectangle of an ImageView, of an OwnedImage or of another crop,
// translated so that its corner is (0, 0). It copies nothing; every access
// goes to its source: pixel (x, y) of a crop is pixel (x + x0, y + y0) of the
// source, so a crop of a crop adds both corners.
//
// Views and crops are held by value; an OwnedImage is held by reference (the
// crop must not outlive it). Nothing here checks the rectangle against the
// source: build crops with cropToBox (drawex.h), which clips.

#include <cstdint>
#include <span>
#include <type_traits>

#include "vexil/graphics/image.h"

namespace vexil::graphics {

template <class C>
class OwnedImage;

namespace detail {
template <class S>
struct HeldByReference : std::false_type {};
template <class C>
struct HeldByReference<OwnedImage<C>> : std::true_type {};
}  // namespace detail

template <class Source>
struct CropView {
    using ColorType = typename Source::ColorType;
    static constexpr bool holdsReference = detail::HeldByReference<Source>::value;
    using Stored = std::conditional_t<holdsReference, Source*, Source>;

    Stored source{};
    int32_t x0 = 0;  // top-left corner in source coordinates (inclusive)
    int32_t y0 = 0;
    int32_t x1 = 0;  // bottom-right corner in source coordinates (exclusive)
    int32_t y1 = 0;

    const Source& sourceImage() const {
        if constexpr (holdsReference) {
            return *source;
        } else {
            return source;
        }
    }

    // x1 - x0 and y1 - y0 (wrapping, never overflowing).
    int32_t width() const { return static_cast<int32_t>(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0)); }
    int32_t height() const { return static_cast<int32_t>(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0)); }

    // The source's row y + y0 from column x0, x1 - x0 pixels (none when the
    // crop is inverted).
    std::span<ColorType> scanline(int32_t y) const {
        auto row = sourceImage().scanline(y + y0);
        int32_t w = width();
        return {row.data() + x0, static_cast<size_t>(w > 0 ? w : 0)};
    }

    ColorType setPixel(ColorType colour, int32_t x, int32_t y) const {
        return sourceImage().setPixel(colour, x + x0, y + y0);
    }
};

template <class S>
int32_t viewWidth(const CropView<S>& v) {
    return v.width();
}
template <class S>
int32_t viewHeight(const CropView<S>& v) {
    return v.height();
}

// A crop of `source` from (x0, y0) inclusive to (x1, y1) exclusive, taken as
// given (no clipping). An OwnedImage is held by reference.
template <class S>
CropView<S> cropView(const S& source, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    CropView<S> c;
    if constexpr (CropView<S>::holdsReference) {
        c.source = const_cast<S*>(&source);
    } else {
        c.source = source;
    }
    c.x0 = x0;
    c.y0 = y0;
    c.x1 = x1;
    c.y1 = y1;
    return c;
}

}  // namespace vexil::graphics
