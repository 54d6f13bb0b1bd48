#pragma once
// Mipmap: a chain of owned images, each half the size of the one before
// (level i is (w >> i) x (h >> i)). The editor keeps its render layers as
// mipmaps and regenerates only the parts of the smaller levels under the
// dirty rectangles after each paint; the compositor samples them bilinearly
// and trilinearly; the skybox is rebuilt once when it is set.
//
// Four downsampling filters with exact integer rounding; `nextLevelRect` maps
// a rectangle of one level to the rectangle of the next that a filter must
// regenerate, so callers chain updateNextLevel level by level.
//
// A mipmap has no lock: two threads must never regenerate the same mipmap at
// once, and sampling waits until regeneration has finished. The mipmap owns
// its levels; whoever replaces a level through `levels` destroys the old one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/drawex.h"
#include "vexil/graphics/vector.h"

namespace vexil::graphics {

enum class MipmapFilter : int32_t {
    box = 0,               // 2 x 2 average
    tent = 1,              // 4 x 4 weighted average, weights 1 3 3 1 per axis
    boxAlphaWeighted = 2,  // 2 x 2 average of colour weighted by alpha (RGBA only)
    boxPremultiplied = 3,  // 2 x 2 average into premultiplied alpha (RGBA only)
};

// The rectangle of the next level that `filter` must regenerate when the
// rectangle `r` of a level of size w x h changed: halved (divisions truncate
// toward zero), widened by one source pixel per side for the tent's 4 x 4
// kernel, and intersected with the next level (0, 0, w / 2, h / 2). The
// result may have zero width or height. Sums are formed in 64 bits.
inline Box2i nextLevelRect(MipmapFilter filter, Box2i r, int32_t w, int32_t h) {
    int64_t x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    Box2i next;
    if (filter == MipmapFilter::tent) {
        next = Box2i(int32_t((x0 - 1) / 2), int32_t((y0 - 1) / 2), int32_t((x1 + 2) / 2), int32_t((y1 + 2) / 2));
    } else {
        next = Box2i(int32_t(x0 / 2), int32_t(y0 / 2), int32_t((x1 + 1) / 2), int32_t((y1 + 1) / 2));
    }
    return next.intersection(Box2i(0, 0, w / 2, h / 2));
}

namespace detail {

template <class C>
using SampleOf = std::conditional_t<C::channels.size() == 1, float, Vec<float, C::channels.size()>>;

// One output row of each filter, columns [x0, x1) of row y, written to
// `out`, reading the previous level `src`. These scalar forms are the
// reference; the SSE2 forms below give identical pixels.

template <class C>
void boxRowScalar(const OwnedImage<C>& src, C* out, int32_t y, int32_t x0, int32_t x1) {
    const C* r0 = src.scanline(2 * y).data();
    const C* r1 = src.scanline(2 * y + 1).data();
    for (int32_t x = x0; x < x1; ++x) {
        out[x] = average4(r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]);
    }
}

template <class C>
void tentRowScalar(const OwnedImage<C>& src, C* out, int32_t y, int32_t x0, int32_t x1) {
    using T = typename C::Component;
    const int32_t pw = src.width;
    const int32_t ph = src.height;
    const C* rows[4] = {src.scanline(std::max(2 * y - 1, 0)).data(), src.scanline(2 * y).data(),
                        src.scanline(2 * y + 1).data(), src.scanline(std::min(2 * y + 2, ph - 1)).data()};
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t c0 = std::max(2 * x - 1, 0);
        const int32_t c1 = 2 * x;
        const int32_t c2 = 2 * x + 1;
        const int32_t c3 = std::min(2 * x + 2, pw - 1);
        C q{};
        forEachChannel<C>([&](auto i) {
            constexpr auto m = C::channels[i];
            uint32_t h[4];
            for (int j = 0; j < 4; ++j) {
                const C* r = rows[j];
                h[j] = uint32_t(r[c0].*m) + 3u * (uint32_t(r[c1].*m) + uint32_t(r[c2].*m)) + uint32_t(r[c3].*m);
            }
            const uint32_t s = h[0] + 3u * (h[1] + h[2]) + h[3];
            q.*m = static_cast<T>((s + 32u) >> 6);
        });
        out[x] = q;
    }
}

inline void boxAlphaWeightedRow(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1) {
    const RGBA* r0 = src.scanline(2 * y).data();
    const RGBA* r1 = src.scanline(2 * y + 1).data();
    for (int32_t x = x0; x < x1; ++x) {
        const RGBA p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
        const uint32_t A = uint32_t(p[0].a) + p[1].a + p[2].a + p[3].a;
        if (A == 0) {
            out[x] = RGBA{0, 0, 0, 0};
            continue;
        }
        uint32_t sr = 0, sg = 0, sb = 0;
        for (const RGBA& c : p) {
            sr += uint32_t(c.r) * c.a;
            sg += uint32_t(c.g) * c.a;
            sb += uint32_t(c.b) * c.a;
        }
        const float fa = static_cast<float>(A);
        out[x] = RGBA{static_cast<uint8_t>(static_cast<float>(sr) / fa + 0.5f),
                      static_cast<uint8_t>(static_cast<float>(sg) / fa + 0.5f),
                      static_cast<uint8_t>(static_cast<float>(sb) / fa + 0.5f), static_cast<uint8_t>((A + 2) >> 2)};
    }
}

inline void boxPremultipliedRowScalar(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1) {
    const uint8_t* r0 = reinterpret_cast<const uint8_t*>(src.scanline(2 * y).data());
    const uint8_t* r1 = reinterpret_cast<const uint8_t*>(src.scanline(2 * y + 1).data());
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    for (int32_t x = x0; x < x1; ++x) {
        const uint8_t* p0 = r0 + 8 * x;  // two pixels of the upper row
        const uint8_t* p1 = r1 + 8 * x;  // two pixels of the lower row
        const uint32_t a0 = p0[3], a1 = p0[7], a2 = p1[3], a3 = p1[7];
        for (int c = 0; c < 4; ++c) {
            const uint32_t sum = p0[c] * a0 + p0[4 + c] * a1 + p1[c] * a2 + p1[4 + c] * a3 + 512u;
            o[4 * x + c] = static_cast<uint8_t>(sum >> 10);
        }
    }
}

// SSE2 forms (mipmap_simd.cpp): several channels and pixels per step, the
// remainder of a row through the scalar forms above.
void boxRowSimd(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1);
void boxRowSimd(const OwnedImage<L16>& src, L16* out, int32_t y, int32_t x0, int32_t x1);
void tentRowSimd(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1);
void boxPremultipliedRowSimd(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1);

template <class C>
void boxRow(const OwnedImage<C>& src, C* out, int32_t y, int32_t x0, int32_t x1) {
    boxRowSimd(src, out, y, x0, x1);
}

template <class C>
void tentRow(const OwnedImage<C>& src, C* out, int32_t y, int32_t x0, int32_t x1) {
    if constexpr (std::is_same_v<C, RGBA>) {
        tentRowSimd(src, out, y, x0, x1);
    } else {
        tentRowScalar(src, out, y, x0, x1);
    }
}

}  // namespace detail

template <class C>
class Mipmap {
public:
    using ColorType = C;
    using Sample = detail::SampleOf<C>;

    // Level 0 is the full-size image. Owned by the mipmap.
    core::AlignedBuffer<OwnedImage<C>*> levels;

    Mipmap() = default;
    Mipmap(int32_t maxLevel, int32_t width, int32_t height) { resize(maxLevel, width, height); }

    ~Mipmap() {
        for (OwnedImage<C>* level : levels) core::deleteWithFree(level);
    }

    Mipmap(const Mipmap&) = delete;
    Mipmap& operator=(const Mipmap&) = delete;

    // Sets the level count to min(maxLevel + 1, the halvings before a side
    // reaches 0) and sizes every level; pixel content is undefined after. A
    // negative maxLevel or a side of 0 or less gives no levels. Levels beyond
    // a lower count are destroyed.
    void resize(int32_t maxLevel, int32_t width, int32_t height) {
        int32_t n = 0;
        if (width > 0 && height > 0) {
            int32_t w = width, h = height;
            while (n <= maxLevel && w != 0 && h != 0) {
                w >>= 1;
                h >>= 1;
                ++n;
            }
        }
        const size_t count = static_cast<size_t>(n);
        const size_t held = levels.length();
        for (size_t i = count; i < held; ++i) core::deleteWithFree(levels[i]);
        levels.resize(count);
        for (size_t i = held; i < count; ++i) levels[i] = core::createWithMalloc<OwnedImage<C>>();
        for (int32_t i = 0; i < n; ++i) levels[size_t(i)]->resize(width >> i, height >> i);
    }

    int32_t width() const { return levels.length() ? levels[0]->width : 0; }
    int32_t height() const { return levels.length() ? levels[0]->height : 0; }
    int32_t numLevels() const { return static_cast<int32_t>(levels.length()); }

    OwnedImage<C>& level(int32_t i) const { return *levels[size_t(i)]; }

    // Regenerates level `level` from level - 1 over the rectangle that
    // nextLevelRect derives from `rect` (a rectangle of level - 1, clipped to
    // that level first; an empty or wholly outside rectangle regenerates
    // nothing) and returns it. A level outside 1 .. numLevels - 1, or
    // a filter the colour type lacks (L16 has box and tent only), changes
    // nothing and returns an empty box.
    Box2i updateNextLevel(MipmapFilter filter, Box2i rect, int32_t level) {
        if (level < 1 || level >= numLevels()) return Box2i();
        const bool hasAlpha = C::channels.size() == 4;
        if (filter != MipmapFilter::box && filter != MipmapFilter::tent &&
            !(hasAlpha && (filter == MipmapFilter::boxAlphaWeighted || filter == MipmapFilter::boxPremultiplied)))
            return Box2i();
        const OwnedImage<C>& src = *levels[size_t(level - 1)];
        OwnedImage<C>& dst = *levels[size_t(level)];
        const Box2i clipped = detail::clipToSource(rect, src.width, src.height);
        if (clipped.empty()) return Box2i();  // nothing changed in the image: nothing to regenerate
        const Box2i r = nextLevelRect(filter, clipped, src.width, src.height);
        // A replaced level may not match: never write past the level itself.
        const Box2i w = r.intersection(Box2i(0, 0, dst.width, dst.height));
        if (w.empty() || !w.isOrdered()) return r;
        for (int32_t y = w.min.y; y < w.max.y; ++y) {
            C* out = dst.scanline(y).data();
            switch (filter) {
                case MipmapFilter::box:
                    detail::boxRow(src, out, y, w.min.x, w.max.x);
                    break;
                case MipmapFilter::tent:
                    detail::tentRow(src, out, y, w.min.x, w.max.x);
                    break;
                case MipmapFilter::boxAlphaWeighted:
                    if constexpr (std::is_same_v<C, RGBA>) detail::boxAlphaWeightedRow(src, out, y, w.min.x, w.max.x);
                    break;
                case MipmapFilter::boxPremultiplied:
                    if constexpr (std::is_same_v<C, RGBA>) detail::boxPremultipliedRowSimd(src, out, y, w.min.x, w.max.x);
                    break;
            }
        }
        return r;
    }

    // Regenerates every level from level 0. The box filter turns into the
    // tent from level 3 on; any other filter is used for every level.
    void rebuildAllLevels(MipmapFilter filter) {
        Box2i r(0, 0, width(), height());
        for (int32_t level = 1; level < numLevels(); ++level) {
            if (filter == MipmapFilter::box && level >= 3) filter = MipmapFilter::tent;
            r = updateNextLevel(filter, r, level);
        }
    }

    // The level (clamped to the levels held) sampled at (x, y) in level-0
    // pixel units, with pixel centres at +0.5 and the position clamped to the
    // level; channels stay in 0..255 (RGBA, four floats) or 0..65535 (L16).
    // An empty mipmap samples as 0.
    Sample sampleBilinear(int32_t level, float x, float y) const {
        const int32_t n = numLevels();
        if (n == 0) return Sample{};
        const int32_t L = std::clamp(level, 0, n - 1);
        const OwnedImage<C>& img = *levels[size_t(L)];
        const int32_t W = img.width;
        const int32_t H = img.height;
        const float s = std::ldexp(1.0f, -L);  // 2^-L, exact for every level
        float u = x * s - 0.5f;
        float v = y * s - 0.5f;
        if (!(u > 0.0f)) u = 0.0f;  // also catches NaN
        if (!(v > 0.0f)) v = 0.0f;
        const float uMax = static_cast<float>(W) - 1.001f;
        const float vMax = static_cast<float>(H) - 1.001f;
        if (u > uMax) u = uMax;
        if (v > vMax) v = vMax;
        const int32_t ix = static_cast<int32_t>(u);
        const int32_t iy = static_cast<int32_t>(v);
        const float fx = u - static_cast<float>(ix);
        const float fy = v - static_cast<float>(iy);
        const int32_t ix1 = ix + 1 < W ? ix + 1 : W - 1;
        const int32_t iy1 = iy + 1 < H ? iy + 1 : H - 1;
        const C* row0 = img.scanline(iy).data();
        const C* row1 = img.scanline(iy1).data();
        const C a = row0[ix], b = row0[ix1], c = row1[ix], d = row1[ix1];
        Vec<float, C::channels.size()> r{};
        forEachChannel<C>([&](auto i) {
            constexpr auto m = C::channels[i];
            const float top = static_cast<float>(a.*m) * (1.0f - fx) + static_cast<float>(b.*m) * fx;
            const float bottom = static_cast<float>(c.*m) * (1.0f - fx) + static_cast<float>(d.*m) * fx;
            r[i] = top * (1.0f - fy) + bottom * fy;
        });
        if constexpr (std::is_same_v<Sample, float>) {
            return r[0];
        } else {
            return r;
        }
    }

    // Bilinear samples of the two levels around a fractional level, mixed
    // linearly; a level above the last blends the last level with itself.
    Sample sampleTrilinear(float level, float x, float y) const {
        if (std::isnan(level)) level = 0.0f;
        level = std::clamp(level, -1e9f, 1e9f);
        const int32_t i = static_cast<int32_t>(level);
        const float f = level - static_cast<float>(i);
        const Sample s0 = sampleBilinear(i, x, y);
        if (f == 0.0f) return s0;
        const Sample s1 = sampleBilinear(i + 1, x, y);
        if constexpr (std::is_same_v<Sample, float>) {
            return s0 * (1.0f - f) + s1 * f;
        } else {
            Sample r{};
            for (size_t k = 0; k < C::channels.size(); ++k) r[k] = s0[k] * (1.0f - f) + s1[k] * f;
            return r;
        }
    }
};

extern template class Mipmap<RGBA>;
extern template class Mipmap<L16>;

}  // namespace vexil::graphics
