/*
 * Turns UTF-8 text into positioned glyphs and caches their coverage bitmaps, on top of
 * stb_truetype. The Font constructor parses face 0 and reads its vertical metrics. layoutGlyphs
 * decodes codepoints one at a time, applies kerning, splits the pen into a whole pixel and an
 * eighth-pixel shift, and hands each glyph box to a visitor. measureText merges those boxes. The
 * cache shares the Font's fontInfo_ pointer, which is initialised before glyphCache_ because it is
 * declared first, and renders a bitmap for each distinct key.
 */
#include "vexil/graphics/font.h"

#include <cmath>
#include <cstdlib>

#include <stb_truetype.h>

#include "vexil/core/fatal.h"
#include "vexil/core/nogc.h"

namespace vexil::graphics {

namespace {

// Every invalid sequence decodes to this codepoint.
constexpr int32_t kReplacement = 0xFFFD;
constexpr float kMaxSize = 4096.0f;
// This bound lies far inside int32_t range, so flooring any accepted pen converts without
// overflow.
constexpr float kMaxPen = 1073741824.0f;  // 2^30

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Halves away from zero, as std::round does.
float eighths(float fraction) { return std::round(fraction * 8.0f) * 0.125f; }

}  // namespace

int32_t decodeUtf8(std::string_view text, size_t& pos) {
    // Precondition: pos < text.size(). The loop in layoutGlyphs guarantees it.
    const uint8_t lead = static_cast<uint8_t>(text[pos]);
    ++pos;
    if (lead < 0x80) return lead;
    int32_t length;
    int32_t value;
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        value = lead & 0x07;
    } else {
        return kReplacement;  // a stray continuation byte or 0xF8..0xFF
    }
    for (int32_t i = 1; i < length; ++i) {
        // The byte that breaks the sequence is not consumed, so it starts the next decode. For
        // example, C3 41 gives U+FFFD, then 'A'.
        if (pos >= text.size() || !isContinuation(static_cast<uint8_t>(text[pos]))) return kReplacement;
        value = (value << 6) | (static_cast<uint8_t>(text[pos]) & 0x3F);
        ++pos;
    }
    static constexpr int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // This table is indexed by sequence length. C0 80 decodes to 0, which is below 0x80, so it is
    // rejected as overlong.
    if (value < kSmallest[length]) return kReplacement;              // overlong
    if (value >= 0xD800 && value <= 0xDFFF) return kReplacement;     // surrogate
    // This catches the leads F5 to F7, and also F4 90 80 80, which gives 0x110000.
    if (value > 0x10FFFF) return kReplacement;
    return value;
}

namespace detail {

bool wholePixelOf(float v, int32_t& whole) {
    // The test is written in negated form so that NaN, for which every comparison is false, is
    // rejected as well.
    if (!(v > -kMaxPen && v < kMaxPen)) return false;
    // floor rounds negative positions downward, so -0.25 gives -1, leaving a fraction of 0.75.
    whole = static_cast<int32_t>(std::floor(v));
    return true;
}

}  // namespace detail

// --- GlyphBitmapCache --------------------------------------------------------

GlyphBitmapCache::~GlyphBitmapCache() {
    for (uint8_t* bitmap : bitmaps_) std::free(bitmap);
}

ImageView<uint8_t> GlyphBitmapCache::bitmapFor(GlyphKey key, int32_t width, int32_t height) {
    // Lookup is a linear scan, so it costs one comparison per bitmap cached so far.
    const size_t n = keys_.length();
    for (size_t i = 0; i < n; ++i) {
        const GlyphKey& k = keys_[i];
        if (k.codepoint == key.codepoint && k.scale == key.scale && k.shiftX == key.shiftX &&
            k.shiftY == key.shiftY) {
            // The box of a key never changes: the stored size is the one asked for.
            const Vec2i size = sizes_[i];
            return ImageView<uint8_t>{size.x, size.y, static_cast<size_t>(size.x), bitmaps_[i]};
        }
    }
    if (width < 0 || height < 0) width = height = 0;
    uint8_t* bitmap = nullptr;
    if (width > 0 && height > 0) {
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        bitmap = static_cast<uint8_t*>(core::mallocOrDie(bytes));
        // The stride equals the width, which matches the packed pitch of the returned view.
        stbtt_MakeCodepointBitmapSubpixel(fontInfo_, bitmap, width, height, width, key.scale, key.scale, key.shiftX,
                                          key.shiftY, key.codepoint);
    } else {
        width = height = 0;  // a glyph without pixels: nothing to allocate or render
    }
    // Empty glyphs are recorded as well, so a space is found on later lookups instead of being
    // retried.
    keys_.pushBack(key);
    bitmaps_.pushBack(bitmap);
    sizes_.pushBack(Vec2i(width, height));
    return ImageView<uint8_t>{width, height, static_cast<size_t>(width), bitmap};
}

// --- Font ----------------------------------------------------------------------

Font::Font(std::span<const uint8_t> fontData)
    : fontData_(fontData), fontInfo_(core::createWithMalloc<stbtt_fontinfo>()), glyphCache_(fontInfo_) {
    // The offset table of a TrueType file is 12 bytes; anything shorter is no font.
    const int offset = fontData.size() >= 12 ? stbtt_GetFontOffsetForIndex(fontData.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(fontInfo_, fontData.data(), offset)) {
        core::stopProcess("Font: the font data is not a TrueType font");
    }
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(fontInfo_, &ascent, &descent, &lineGap);
    ascent_ = ascent;
    descent_ = descent;
    lineGap_ = lineGap;
}

Font::~Font() { core::deleteWithFree(fontInfo_); }

void Font::layoutGlyphs(std::string_view text, float size, float letterSpacing, float x, float y,
                        GlyphVisitor visit) const {
    // A NaN size fails this test too.
    if (text.empty() || !(size > 0.0f && size <= kMaxSize)) return;
    const float scale = stbtt_ScaleForPixelHeight(fontInfo_, size);
    int32_t fy = 0;
    // y is split only once, so every glyph on the line shares one baseline pixel and one shiftY.
    if (!detail::wholePixelOf(y, fy)) return;
    // For example, y = 10.3 gives fy = 10 and a shift of round(2.4) / 8 = 0.25.
    const float shiftY = eighths(y - static_cast<float>(fy));

    size_t pos = 0;
    int32_t previous = 0;
    // i counts decoded glyphs, not bytes.
    for (int32_t i = 0; pos < text.size(); ++i) {
        const int32_t c = decodeUtf8(text, pos);
        // Kerning is applied before the pen is split, so it also moves the subpixel shift.
        if (i > 0) x += static_cast<float>(stbtt_GetCodepointKernAdvance(fontInfo_, previous, c)) * scale;
        int32_t fx = 0;
        if (!detail::wholePixelOf(x, fx)) return;  // the pen left any target (or became NaN)
        // A fraction of 0.9375 or more rounds to a shift of 1.0. For example, x = 5.96 keeps fx =
        // 5 with shiftX = 1.0.
        const float shiftX = eighths(x - static_cast<float>(fx));
        int advance = 0, leftBearing = 0;
        stbtt_GetCodepointHMetrics(fontInfo_, c, &advance, &leftBearing);
        int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(fontInfo_, c, scale, scale, shiftX, shiftY, &ix0, &iy0, &ix1, &iy1);
        visit(GlyphPlacement{i, c, Box2i(fx + ix0, fy + iy0, fx + ix1, fy + iy1), scale, shiftX, shiftY});
        // Letter spacing is added after every glyph, including the last, where it moves only the
        // unused pen.
        x = (static_cast<float>(advance) * scale + x) + letterSpacing;
        previous = c;
    }
}

Box2i Font::measureText(std::string_view text, float size, float letterSpacing) const {
    Box2i box;
    auto merge = [&](const GlyphPlacement& g) { box = detail::mergeGlyphBox(box, g); };
    // Laying out at the origin makes the box relative to the pen start and the baseline.
    layoutGlyphs(text, size, letterSpacing, 0.0f, 0.0f, merge);
    return box;
}

}  // namespace vexil::graphics
