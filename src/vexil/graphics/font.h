#pragma once
// TrueType text: a Font wraps a face held in memory, lays UTF-8 text out on
// one line (kerning, letter spacing, 1/8-pixel positioning on both axes),
// measures it, and draws it centred on a point into an RGBA view or crop,
// blending a solid colour by glyph coverage.
//
// Glyph coverage bitmaps are rendered once per (glyph, scale, subpixel
// shift) and kept in the font's cache until the font is destroyed. drawText
// holds the font's mutex for its whole call, so render workers may draw with
// one font at once; measureText and layoutGlyphs read only the immutable face
// and take no lock.
//
// Parsing and rasterising are done by stb_truetype (compiled once in
// truetype.cpp, version-1 rasteriser). It trusts the font bytes: only the
// editor's embedded fonts (and test fonts) are ever passed.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/sync.h"
#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/image.h"
#include "vexil/graphics/vector.h"
#include "vexil/graphics/view.h"

struct stbtt_fontinfo;

namespace vexil::graphics {

// What one cached bitmap was rendered for. The shifts are multiples of 1/8
// in [0, 1].
struct GlyphKey {
    int32_t codepoint = 0;
    float scale = 0.0f;  // font units to pixels
    float shiftX = 0.0f;
    float shiftY = 0.0f;
};

// 8-bit coverage bitmaps (rows packed, pitch = width) by GlyphKey. Grows
// only; everything is freed with the font. Not locked itself: its font's
// mutex guards it.
class GlyphBitmapCache {
public:
    explicit GlyphBitmapCache(const stbtt_fontinfo* fontInfo) : fontInfo_(fontInfo) {}
    ~GlyphBitmapCache();
    GlyphBitmapCache(const GlyphBitmapCache&) = delete;
    GlyphBitmapCache& operator=(const GlyphBitmapCache&) = delete;

    // The bitmap of `key`, width x height (the glyph's pixel box), rendered
    // on the first request. Keys match on equal codepoint and exactly equal
    // floats (a NaN never matches). A glyph with an empty box (a space) gets
    // an empty view and allocates nothing.
    ImageView<uint8_t> bitmapFor(GlyphKey key, int32_t width, int32_t height);

    // Number of bitmaps rendered so far.
    size_t size() const { return keys_.length(); }

private:
    core::AlignedBuffer<GlyphKey> keys_;
    core::AlignedBuffer<uint8_t*> bitmaps_;  // parallel to keys_; null for empty glyphs
    core::AlignedBuffer<Vec2i> sizes_;       // parallel to keys_: the size each was rendered at
    const stbtt_fontinfo* fontInfo_;
};

// One laid-out glyph: its index in the text (0 for the first), codepoint,
// pixel box (half-open), scale and subpixel shifts.
struct GlyphPlacement {
    int32_t index;
    int32_t codepoint;
    Box2i box;
    float scale;
    float shiftX;
    float shiftY;
};

// A non-owning reference to a callable taking a GlyphPlacement.
class GlyphVisitor {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, GlyphVisitor>)
    GlyphVisitor(F& f)  // NOLINT: implicit from any callable, like a function reference
        : context_(static_cast<void*>(&f)), call_([](void* c, const GlyphPlacement& g) { (*static_cast<F*>(c))(g); }) {}

    void operator()(const GlyphPlacement& g) const { call_(context_, g); }

private:
    void* context_;
    void (*call_)(void*, const GlyphPlacement&);
};

class Font {
public:
    // Parses face 0 of `fontData`, which is not copied: the caller keeps it
    // alive for the font's life. Bytes that are no TrueType font stop the
    // process (only embedded fonts are passed).
    explicit Font(std::span<const uint8_t> fontData);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Calls `visit` once per glyph of `text` laid out from pen position
    // (x, y), baseline at y, at `size` pixels: kerning and `letterSpacing`
    // move the pen; each glyph sits at the pen's whole pixel with a subpixel
    // shift rounded to 1/8. UTF-8 decoding: see decodeUtf8. Lays out nothing
    // for empty text, a size that is not in (0, 4096] or a non-finite pen,
    // and stops when the pen leaves +-2^30.
    void layoutGlyphs(std::string_view text, float size, float letterSpacing, float x, float y,
                      GlyphVisitor visit) const;

    // The union of the glyph boxes of the text laid out at (0, 0); (0, 0, 0,
    // 0) for empty text. Glyphs without outline (spaces) have an empty box
    // at their pen position, which still extends the result. Takes no lock.
    Box2i measureText(std::string_view text, float size, float letterSpacing) const;

    // The face's vertical metrics in font units.
    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; }
    int32_t lineGap() const { return lineGap_; }

    core::UncheckedMutex& mutex() { return mutex_; }
    GlyphBitmapCache& glyphCache() { return glyphCache_; }

private:
    std::span<const uint8_t> fontData_;
    stbtt_fontinfo* fontInfo_ = nullptr;  // owned
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    int32_t lineGap_ = 0;
    GlyphBitmapCache glyphCache_;
    core::UncheckedMutex mutex_;
};

// Decodes the UTF-8 sequence starting at text[pos] and returns its codepoint;
// `pos` moves past the bytes consumed (always at least one, never past the
// end). Invalid input decodes to U+FFFD: a byte that cannot start a sequence
// (a stray continuation byte, 0xF8..0xFF) consumes itself; a lead byte whose
// sequence is cut short (by the end of the text or a byte that is no
// continuation) consumes itself and the continuation bytes that did follow;
// a complete sequence that is overlong, a surrogate (U+D800..U+DFFF) or
// above U+10FFFF consumes all of its bytes.
int32_t decodeUtf8(std::string_view text, size_t& pos);

namespace detail {

// Merges a glyph box into a text box the way measureText does: the first
// box is taken as it is, later ones extend it to both of their corners.
inline Box2i mergeGlyphBox(Box2i textBox, const GlyphPlacement& g) {
    if (g.index == 0) return g.box;
    return textBox.expandToPoint(g.box.min).expandToPoint(g.box.max);
}

// The whole-pixel part of a drawing position, or false when it is NaN,
// infinite or beyond +-2^30 (no target is that large).
bool wholePixelOf(float v, int32_t& whole);

}  // namespace detail

// Draws `text` with its measured box centred on (x, y) of `target` (an RGBA
// ImageView or a crop of one), clipped to the target. Each pixel of a glyph's
// clipped box gets r, g, b = (c * colour + (255 - c) * pixel + 128) >> 8 with
// c the glyph coverage, and the colour's alpha (whatever the coverage). Holds
// the font's mutex for the whole call; text entirely outside the target
// touches neither the target nor the glyph cache.
template <class View>
void drawText(const View& target, Font& font, std::string_view text, float size, float letterSpacing, RGBA colour,
              float x, float y) {
    static_assert(std::is_same_v<typename View::ColorType, RGBA>, "text is drawn into RGBA images");
    int32_t fx = 0, fy = 0;
    if (!detail::wholePixelOf(x, fx) || !detail::wholePixelOf(y, fy)) return;
    const int32_t tw = viewWidth(target);
    const int32_t th = viewHeight(target);

    core::ScopedLock lock(font.mutex());
    Box2i textBox;
    auto measure = [&](const GlyphPlacement& g) { textBox = detail::mergeGlyphBox(textBox, g); };
    font.layoutGlyphs(text, size, letterSpacing, 0.0f, 0.0f, measure);
    const Vec2i offset = Vec2i(fx, fy) - textBox.center();
    if (!textBox.translate(offset).intersects(Box2i(0, 0, tw, th))) return;

    auto drawGlyph = [&](const GlyphPlacement& g) {
        const Vec2i position = g.box.min + offset;
        const int32_t w = g.box.width();
        const int32_t h = g.box.height();
        const ImageView<uint8_t> coverage =
            font.glyphCache().bitmapFor(GlyphKey{g.codepoint, g.scale, g.shiftX, g.shiftY}, w, h);
        const int32_t x0 = std::clamp(position.x, 0, tw);
        const int32_t y0 = std::clamp(position.y, 0, th);
        const int32_t x1 = std::clamp(position.x + coverage.width, 0, tw);
        const int32_t y1 = std::clamp(position.y + coverage.height, 0, th);
        if (x0 >= x1 || y0 >= y1) return;
        const uint32_t cr = colour.r, cg = colour.g, cb = colour.b;
        for (int32_t py = y0; py < y1; ++py) {
            RGBA* row = target.scanline(py).data();
            const uint8_t* cov = coverage.scanline(py - position.y).data();
            for (int32_t px = x0; px < x1; ++px) {
                const uint32_t c = cov[px - position.x];
                RGBA& p = row[px];
                p.r = static_cast<uint8_t>((c * cr + (255 - c) * p.r + 128) >> 8);
                p.g = static_cast<uint8_t>((c * cg + (255 - c) * p.g + 128) >> 8);
                p.b = static_cast<uint8_t>((c * cb + (255 - c) * p.b + 128) >> 8);
                p.a = colour.a;
            }
        }
    };
    font.layoutGlyphs(text, size, letterSpacing, x - static_cast<float>(fx), y - static_cast<float>(fy), drawGlyph);
}

}  // namespace vexil::graphics
