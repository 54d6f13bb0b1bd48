// SSE2 row filters of the mipmaps. Every x86 and x86-64 target has SSE2.
// Each gives exactly the pixels of its scalar reference in mipmap.h: the
// same integer sums, formed in 16-bit lanes where 64 x 255 < 65536 allows,
// in 32-bit lanes otherwise.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "vexil/graphics/mipmap.h"

namespace vexil::graphics::detail {

namespace {

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i times3(__m128i v) { return _mm_add_epi16(_mm_slli_epi16(v, 1), v); }

// [a0 a0 a0 a0 a1 a1 a1 a1]: the alpha lane of each of two 16-bit pixels.
inline __m128i alphaOf(__m128i pixels16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

}  // namespace

// Two output pixels per step from four source pixels of each row.
void boxRowSimd(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1) {
    const RGBA* r0 = src.scanline(2 * y).data();
    const RGBA* r1 = src.scanline(2 * y + 1).data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    int32_t x = x0;
    for (; x + 2 <= x1; x += 2) {
        const __m128i a = load16(r0 + 2 * x);
        const __m128i b = load16(r1 + 2 * x);
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        const __m128i s0 = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
        const __m128i s1 = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
        const __m128i s = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(s0, s1), two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(s, s));
    }
    if (x < x1) boxRowScalar(src, out, y, x, x1);
}

// Four output pixels per step from eight source values of each row; the
// 16-bit values are biased by -32768 so that the signed pair sums of
// _mm_madd_epi16 hold them.
void boxRowSimd(const OwnedImage<L16>& src, L16* out, int32_t y, int32_t x0, int32_t x1) {
    const L16* r0 = src.scanline(2 * y).data();
    const L16* r1 = src.scanline(2 * y + 1).data();
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i unbias = _mm_set1_epi32(4 * 32768 + 2);  // undoes four biases, adds the rounding term
    const __m128i half = _mm_set1_epi32(32768);
    int32_t x = x0;
    for (; x + 4 <= x1; x += 4) {
        const __m128i a = _mm_madd_epi16(_mm_xor_si128(load16(r0 + 2 * x), bias16), ones);
        const __m128i b = _mm_madd_epi16(_mm_xor_si128(load16(r1 + 2 * x), bias16), ones);
        const __m128i s = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(a, b), unbias), 2);
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(s, half), _mm_sub_epi32(s, half)), bias16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packed);
    }
    if (x < x1) boxRowScalar(src, out, y, x, x1);
}

// One output pixel per step where all four taps lie inside the row (no
// clamping); the clamped first and last columns go through the scalar form.
// Vertical weights first, then horizontal, all in 16-bit lanes (at most
// 64 x 255).
void tentRowSimd(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1) {
    const int32_t pw = src.width;
    const int32_t ph = src.height;
    const RGBA* rows[4] = {src.scanline(std::max(2 * y - 1, 0)).data(), src.scanline(2 * y).data(),
                           src.scanline(2 * y + 1).data(), src.scanline(std::min(2 * y + 2, ph - 1)).data()};
    // Interior columns: 2x - 1 >= 0 and 2x + 2 <= pw - 1.
    const int32_t xa = std::clamp(1, x0, x1);
    const int32_t xb = std::clamp((pw - 3) / 2 + 1, xa, x1);
    if (x0 < xa) tentRowScalar(src, out, y, x0, xa);
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(32);
    for (int32_t x = xa; x < xb; ++x) {
        const int32_t c = 2 * x - 1;
        const __m128i p0 = load16(rows[0] + c);
        const __m128i p1 = load16(rows[1] + c);
        const __m128i p2 = load16(rows[2] + c);
        const __m128i p3 = load16(rows[3] + c);
        // Taps 0 and 1 (lo), 2 and 3 (hi), summed down the rows 1 3 3 1.
        const __m128i lo = _mm_add_epi16(
            _mm_add_epi16(_mm_unpacklo_epi8(p0, zero), _mm_unpacklo_epi8(p3, zero)),
            times3(_mm_add_epi16(_mm_unpacklo_epi8(p1, zero), _mm_unpacklo_epi8(p2, zero))));
        const __m128i hi = _mm_add_epi16(
            _mm_add_epi16(_mm_unpackhi_epi8(p0, zero), _mm_unpackhi_epi8(p3, zero)),
            times3(_mm_add_epi16(_mm_unpackhi_epi8(p1, zero), _mm_unpackhi_epi8(p2, zero))));
        // Across: tap0 + 3 (tap1 + tap2) + tap3.
        const __m128i s = _mm_add_epi16(_mm_add_epi16(lo, _mm_srli_si128(hi, 8)),
                                        times3(_mm_add_epi16(_mm_srli_si128(lo, 8), hi)));
        const __m128i q = _mm_srli_epi16(_mm_add_epi16(s, round), 6);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(q, q));
        std::memcpy(out + x, &packed, sizeof packed);
    }
    if (xb < x1) tentRowScalar(src, out, y, xb, x1);
}

// Two output pixels per step: products c * a (and a * a) in 16-bit lanes
// (at most 65025), sums of four in 32-bit lanes.
void boxPremultipliedRowSimd(const OwnedImage<RGBA>& src, RGBA* out, int32_t y, int32_t x0, int32_t x1) {
    const RGBA* r0 = src.scanline(2 * y).data();
    const RGBA* r1 = src.scanline(2 * y + 1).data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(512);
    auto sumOfPair = [&](__m128i a, __m128i b) {  // a, b: two products each, 16-bit
        __m128i s = _mm_add_epi32(_mm_unpacklo_epi16(a, zero), _mm_unpackhi_epi16(a, zero));
        s = _mm_add_epi32(s, _mm_add_epi32(_mm_unpacklo_epi16(b, zero), _mm_unpackhi_epi16(b, zero)));
        return _mm_srli_epi32(_mm_add_epi32(s, round), 10);
    };
    int32_t x = x0;
    for (; x + 2 <= x1; x += 2) {
        const __m128i a = load16(r0 + 2 * x);
        const __m128i b = load16(r1 + 2 * x);
        const __m128i aLo = _mm_unpacklo_epi8(a, zero), aHi = _mm_unpackhi_epi8(a, zero);
        const __m128i bLo = _mm_unpacklo_epi8(b, zero), bHi = _mm_unpackhi_epi8(b, zero);
        const __m128i s0 = sumOfPair(_mm_mullo_epi16(aLo, alphaOf(aLo)), _mm_mullo_epi16(bLo, alphaOf(bLo)));
        const __m128i s1 = sumOfPair(_mm_mullo_epi16(aHi, alphaOf(aHi)), _mm_mullo_epi16(bHi, alphaOf(bHi)));
        const __m128i q = _mm_packs_epi32(s0, s1);  // at most 254
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(q, q));
    }
    if (x < x1) boxPremultipliedRowScalar(src, out, y, x, x1);
}

}  // namespace vexil::graphics::detail
