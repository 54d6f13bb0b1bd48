#pragma once
// ImageView: a non-owning window on pixels held elsewhere, with any row pitch.
// Drawing, text, element painting, the compositor and the framebuffer work on
// views. A view is a plain value, copied freely; const-ness of the view does
// not make its pixels read-only (like a span).
//
// No bounds checks: callers keep 0 <= x < width and 0 <= y < height.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexil::graphics {

template <class C>
struct ImageView {
    using ColorType = C;

    int32_t width = 0;
    int32_t height = 0;
    size_t pitch = 0;      // bytes from the start of one row to the next
    C* pixels = nullptr;   // first pixel of row 0, not owned

    // The `width` pixels of row y, starting y * pitch bytes after `pixels`
    // (the offset formed in 64 bits from the sign-extended y). A negative
    // width gives an empty row.
    std::span<C> scanline(int32_t y) const {
        auto* base = reinterpret_cast<unsigned char*>(pixels);
        auto offset = static_cast<ptrdiff_t>(static_cast<int64_t>(y) * static_cast<int64_t>(pitch));
        return {reinterpret_cast<C*>(base + offset), static_cast<size_t>(width > 0 ? width : 0)};
    }

    C setPixel(C colour, int32_t x, int32_t y) const {
        scanline(y).data()[x] = colour;
        return colour;
    }
};

template <class C>
int32_t viewWidth(const ImageView<C>& v) {
    return v.width;
}
template <class C>
int32_t viewHeight(const ImageView<C>& v) {
    return v.height;
}

}  // namespace vexil::graphics
