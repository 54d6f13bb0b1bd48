// The compositor's fast path: the same lighting as compositeTileReference,
// operation for operation, four pixels at a time in SSE2 lanes.
//
// What changes is where the data comes from and which work is skipped,
// never how a value is computed:
// - The tile is cut into chunks of at most 64 x 32 pixels, each with its own
//   stack buffers.
// - The depth rows a chunk reads (three for the normal, ten above for the
//   shadow) are copied once into a padded block with the edge clamping
//   already applied, so that neighbouring pixels read consecutive values.
// - The blurred levels (diffuse 1 to 5 for the glow, depth 1 to 4 for the
//   cavity) are sampled bilinearly at pixel centres. The horizontal half of
//   a bilinear sample depends only on the column and on the texel row, so it
//   is computed once per texel row and chunk and kept while the rows below
//   still use it; each pixel then does only the vertical half. The operands
//   and their order are those of the mipmap's sampler, so the results are the
//   same bits.
// - Work whose result is known is skipped: rows whose pixels all have a
//   physical blend of 0; the shadow sum where no step is shaded (found eight
//   pixels at a time on 16-bit depths); the cavity division where no pixel
//   lies below its surroundings; glow levels whose samples are all 0; the
//   blend where it is 255; the specular and skybox terms where no pixel has
//   them; the power where it rounds to 0.
// - The specular power runs the shared double-precision kernels two lanes at
//   a time. The skybox positions of both trilinear levels are worked out for
//   four pixels at once; the texels are then read pixel by pixel, the four
//   channels of a texel in the four lanes of a register, and blended with the
//   mipmap sampler's operations.
// - The transfer tables and the byte order become three tables of whole
//   window pixels, so that pass 2 is three lookups per pixel.

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "vexil/graphics/drawex.h"
#include "vexil/gui/compositor.h"

namespace vexil::gui {

namespace {

constexpr int32_t kChunkW = 64;
constexpr int32_t kChunkH = 32;
constexpr int32_t kLanesW = kChunkW + 8;  // a chunk row rounded up to whole groups, and then some
constexpr int32_t kShadowSteps = 10;
// Padded depth block: rows y0 - 10 .. y1 (inclusive), columns x0 - 1 ..
// x0 - 1 + kPadStride - 1, all clamped into the map.
constexpr int32_t kPadRows = kChunkH + kShadowSteps + 1;
constexpr int32_t kPadStride = kChunkW + kShadowSteps + 8;  // eight-wide loads of the last group stay inside
constexpr int32_t kGroups = kLanesW / 4;
// Texels a level row of a chunk can read: the chunk's columns at level 1
// span 32 texels, plus the clamped neighbours.
constexpr int32_t kSpanMax = kLanesW + 2;  // level 0 (a map without levels) reads one more

constexpr int kGlowLevels = 5;
constexpr int kCavityLevels = 4;
constexpr int kMaxSkyLevels = 32;

// 2^-level as a float, exactly (what the mipmap sampler scales by).
float levelScale(int32_t level) { return std::bit_cast<float>(static_cast<uint32_t>(127 - level) << 23); }

// One level of a mipmap as the sampler sees it (the level clamped to those held).
struct SampledLevel {
    const unsigned char* pixels = nullptr;
    size_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    float scale = 1.0f;

    template <class C>
    const C* row(int32_t y) const {
        return reinterpret_cast<const C*>(pixels + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(pitch));
    }
};

template <class C>
SampledLevel sampledLevel(const Mipmap<C>& map, int32_t level) {
    const int32_t n = map.numLevels();
    const int32_t L = std::clamp(level, 0, n - 1);
    const graphics::ImageView<C> v = graphics::toImageView(*map.levels[size_t(L)]);
    SampledLevel s;
    s.pixels = reinterpret_cast<const unsigned char*>(v.pixels);
    s.pitch = v.pitch;
    s.width = v.width;
    s.height = v.height;
    s.scale = levelScale(L);
    return s;
}

// The sampler's position clamping along one axis: the first texel, the
// second, and the weight of the second.
struct Axis {
    int32_t i0;
    int32_t i1;
    float f;
};

inline Axis sampleAxis(float p, float scale, int32_t size) {
    float u = p * scale - 0.5f;
    if (!(u > 0.0f)) u = 0.0f;
    const float uMax = static_cast<float>(size) - 1.001f;
    if (u > uMax) u = uMax;
    const int32_t i = static_cast<int32_t>(u);
    return {i, i + 1 < size ? i + 1 : size - 1, u - static_cast<float>(i)};
}

inline __m128 select(__m128 mask, __m128 a, __m128 b);
inline __m128i select(__m128i mask, __m128i a, __m128i b);

// The horizontal halves of the bilinear samples of one level for the
// columns of a chunk, cached per texel row.
template <int Channels>
struct LevelRows {
    SampledLevel level;
    int32_t count = 0;  // columns in use (a multiple of 4)
    int32_t first = 0;  // the first texel column read
    int32_t span = 0;   // texel columns read
    alignas(16) int32_t i0[kLanesW];  // relative to `first`
    alignas(16) int32_t i1[kLanesW];
    alignas(16) float f[kLanesW];
    alignas(16) float oneMinusF[kLanesW];
    int32_t cachedRow[2] = {-1, -1};
    bool zero[2] = {false, false};
    alignas(16) float rows[2][Channels][kLanesW];

    void setColumns(int32_t x0, int32_t n) {
        count = n;
        // sampleAxis four columns at a time, with the same operations.
        const __m128 scale = _mm_set1_ps(level.scale);
        const __m128 uMax = _mm_set1_ps(static_cast<float>(level.width) - 1.001f);
        const __m128i last = _mm_set1_epi32(level.width - 1);
        for (int32_t i = 0; i < n; i += 4) {
            const __m128 x = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x0 + i), _mm_setr_epi32(0, 1, 2, 3))),
                                        _mm_set1_ps(0.5f));
            __m128 u = _mm_sub_ps(_mm_mul_ps(x, scale), _mm_set1_ps(0.5f));
            u = _mm_and_ps(u, _mm_cmpgt_ps(u, _mm_setzero_ps()));  // !(u > 0): 0
            u = _mm_min_ps(u, uMax);                                // u > uMax: uMax (min keeps u otherwise)
            const __m128i t0 = _mm_cvttps_epi32(u);
            const __m128i t1 = _mm_add_epi32(t0, _mm_set1_epi32(1));
            const __m128i inside = _mm_cmpgt_epi32(last, t0);  // t0 + 1 < width
            const __m128 f0 = _mm_sub_ps(u, _mm_cvtepi32_ps(t0));
            _mm_store_si128(reinterpret_cast<__m128i*>(&i0[i]), t0);
            _mm_store_si128(reinterpret_cast<__m128i*>(&i1[i]), select(inside, t1, last));
            _mm_store_ps(&f[i], f0);
            _mm_store_ps(&oneMinusF[i], _mm_sub_ps(_mm_set1_ps(1.0f), f0));
        }
        first = i0[0];
        span = i1[n - 1] - first + 1;  // both texels only grow with the column
        for (int32_t i = 0; i < n; ++i) {
            i0[i] -= first;
            i1[i] -= first;
        }
        cachedRow[0] = cachedRow[1] = -1;
    }

    // a (1 - fx) + b fx for texel row y, every column. For colour levels,
    // returns true when every texel the row reads is black: the row is then
    // all zeros, and so is every sample that reads only such rows.
    //
    // The second texel of a column is the first one's right neighbour, or the
    // same texel at the level's last column; with the row's texels converted
    // once and the last one repeated, both come from one 8-byte load.
    bool fill(float (&out)[Channels][kLanesW], int32_t y) const {
        alignas(16) float texels[Channels][kSpanMax + 1];
        if constexpr (Channels == 1) {
            const L16* r = level.row<L16>(y) + first;
            for (int32_t x = 0; x < span; ++x) texels[0][x] = static_cast<float>(r[x].l);
            texels[0][span] = texels[0][span - 1];
            pairs(texels[0], out[0]);
            return false;
        } else {
            const RGBA* r = level.row<RGBA>(y) + first;
            uint32_t any = 0;
            for (int32_t x = 0; x < span; ++x) any |= std::bit_cast<uint32_t>(r[x]);
            if ((any & 0x00FFFFFFu) == 0) {
                std::memset(out, 0, sizeof out);
                return true;
            }
            for (int32_t x = 0; x < span; ++x) {
                texels[0][x] = static_cast<float>(r[x].r);
                texels[1][x] = static_cast<float>(r[x].g);
                texels[2][x] = static_cast<float>(r[x].b);
            }
            for (int c = 0; c < 3; ++c) {
                texels[c][span] = texels[c][span - 1];
                pairs(texels[c], out[c]);
            }
            return false;
        }
    }

    void pairs(const float* texels, float* out) const {
        for (int32_t i = 0; i < count; i += 4) {
            const __m128 p0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i0[i])));
            const __m128 p1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i0[i + 1])));
            const __m128 p2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i0[i + 2])));
            const __m128 p3 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i0[i + 3])));
            const __m128 p01 = _mm_movelh_ps(p0, p1);  // a0 b0 a1 b1
            const __m128 p23 = _mm_movelh_ps(p2, p3);
            const __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 b = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_store_ps(out + i, _mm_add_ps(_mm_mul_ps(a, _mm_load_ps(&oneMinusF[i])), _mm_mul_ps(b, _mm_load_ps(&f[i]))));
        }
    }

    // The cached rows for texel rows y0 and y1 (which may be equal),
    // computing what is missing. Returns true when both are all zeros.
    bool rowsFor(int32_t y0, int32_t y1, const float (*&top)[kLanesW], const float (*&bottom)[kLanesW]) {
        int s0 = cachedRow[0] == y0 ? 0 : (cachedRow[1] == y0 ? 1 : -1);
        if (s0 < 0) {
            s0 = cachedRow[0] == y1 && y1 != y0 ? 1 : 0;
            zero[s0] = fill(rows[s0], y0);
            cachedRow[s0] = y0;
        }
        int s1 = cachedRow[0] == y1 ? 0 : (cachedRow[1] == y1 ? 1 : -1);
        if (s1 < 0) {
            s1 = 1 - s0;
            zero[s1] = fill(rows[s1], y1);
            cachedRow[s1] = y1;
        }
        top = rows[s0];
        bottom = rows[s1];
        return zero[s0] && zero[s1];
    }
};

// --- SSE2 helpers ------------------------------------------------------------

inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128d select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

struct V3 {
    __m128 x, y, z;
};

// ((0 + a.x b.x) + a.y b.y) + a.z b.z, as the scalar dot product.
inline __m128 dot3(const V3& a, const V3& b) {
    __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(a.x, b.x));
    s = _mm_add_ps(s, _mm_mul_ps(a.y, b.y));
    return _mm_add_ps(s, _mm_mul_ps(a.z, b.z));
}

// v scaled by 1 / sqrt(((0 + x^2) + y^2) + z^2), as the scalar normalize.
inline V3 normalize3(const V3& v) {
    __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(v.x, v.x));
    s = _mm_add_ps(s, _mm_mul_ps(v.y, v.y));
    s = _mm_add_ps(s, _mm_mul_ps(v.z, v.z));
    const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(s));
    return {_mm_mul_ps(v.x, k), _mm_mul_ps(v.y, k), _mm_mul_ps(v.z, k)};
}

// v - 2 dot(v, n) n, as the scalar reflect.
inline V3 reflect3(const V3& v, const V3& n) {
    const __m128 g = _mm_mul_ps(_mm_set1_ps(2.0f), dot3(v, n));
    return {_mm_sub_ps(v.x, _mm_mul_ps(n.x, g)), _mm_sub_ps(v.y, _mm_mul_ps(n.y, g)),
            _mm_sub_ps(v.z, _mm_mul_ps(n.z, g))};
}

inline __m128 loadLanes(const float* p) { return _mm_load_ps(p); }

// Four depths widened to 32-bit lanes.
inline __m128i loadDepths(const uint16_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The four bytes of a pixel as four floats.
inline __m128 texelFloats(RGBA p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int32_t>(std::bit_cast<uint32_t>(p)));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// --- the double-precision power, two lanes at a time -------------------------
// The same operations as detail::logPositive and detail::expInRange.

inline __m128d logPositive2(__m128d x) {
    const __m128i bits = _mm_castpd_si128(x);
    const __m128i field = _mm_srli_epi64(bits, 52);
    __m128d k = _mm_sub_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(field, _MM_SHUFFLE(3, 3, 2, 0))), _mm_set1_pd(1023.0));
    const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi64x(0x000FFFFFFFFFFFFFll));
    __m128d m = _mm_castsi128_pd(_mm_or_si128(mantissa, _mm_set1_epi64x(0x3FF0000000000000ll)));
    const __m128d big = _mm_cmpgt_pd(m, _mm_set1_pd(detail::kSqrt2));
    m = select(big, _mm_mul_pd(m, _mm_set1_pd(0.5)), m);
    k = _mm_add_pd(k, _mm_and_pd(big, _mm_set1_pd(1.0)));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d z = _mm_div_pd(_mm_sub_pd(m, one), _mm_add_pd(m, one));
    const __m128d w = _mm_mul_pd(z, z);
    __m128d p = _mm_set1_pd(detail::kLogSeries[10]);
#pragma GCC unroll 10
    for (int j = 9; j >= 0; --j) p = _mm_add_pd(_mm_mul_pd(p, w), _mm_set1_pd(detail::kLogSeries[j]));
    const __m128d lnm = _mm_mul_pd(z, p);
    return _mm_add_pd(_mm_mul_pd(k, _mm_set1_pd(detail::kLn2Hi)),
                      _mm_add_pd(_mm_mul_pd(k, _mm_set1_pd(detail::kLn2Lo)), lnm));
}

inline __m128d expInRange2(__m128d t) {
    const __m128d magic = _mm_set1_pd(detail::kRoundMagic);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(t, _mm_set1_pd(detail::kInvLn2)), magic);
    const __m128d n = _mm_sub_pd(shifted, magic);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(t, _mm_mul_pd(n, _mm_set1_pd(detail::kLn2Hi))),
                                 _mm_mul_pd(n, _mm_set1_pd(detail::kLn2Lo)));
    __m128d p = _mm_set1_pd(detail::kExpSeries[13]);
#pragma GCC unroll 13
    for (int j = 12; j >= 0; --j) p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(detail::kExpSeries[j]));
    // The low 32 bits of `shifted` hold n; n + 1023 goes into the exponent field.
    __m128i e = _mm_and_si128(_mm_castpd_si128(shifted), _mm_set1_epi64x(0xFFFFFFFFll));
    e = _mm_add_epi64(e, _mm_set1_epi64x(1023));
    return _mm_mul_pd(p, _mm_castsi128_pd(_mm_slli_epi64(e, 52)));
}

// e^t rounded to float for two lanes, with powToFloat's limits: below the
// underflow limit 0, above the overflow limit infinity.
inline __m128 expToFloat2(__m128d t) {
    const __m128d lo = _mm_set1_pd(detail::kExpUnderflow);
    const __m128d hi = _mm_set1_pd(detail::kExpOverflow);
    if (_mm_movemask_pd(_mm_cmpge_pd(t, lo)) == 0) return _mm_setzero_ps();  // both round to 0
    // Keep the kernel's argument in range; the lanes beyond are replaced.
    __m128d r = expInRange2(_mm_min_pd(_mm_max_pd(t, lo), hi));
    r = select(_mm_cmplt_pd(t, lo), _mm_setzero_pd(), r);
    r = select(_mm_cmpgt_pd(t, hi), _mm_set1_pd(HUGE_VAL), r);
    return _mm_cvtpd_ps(r);
}

// powToFloat for four lanes with x in (0, 2) and y finite.
inline __m128 pow4(__m128 x, __m128 y) {
    const __m128d tLow = _mm_mul_pd(_mm_cvtps_pd(y), logPositive2(_mm_cvtps_pd(x)));
    const __m128d tHigh =
        _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(y, y)), logPositive2(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(expToFloat2(tLow), expToFloat2(tHigh));
}

inline __m128 fastLog2x4(__m128 q) {
    const __m128i bits = _mm_castps_si128(q);
    const __m128i field = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    const __m128 mantissa = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    return _mm_add_ps(_mm_cvtepi32_ps(_mm_sub_epi32(field, _mm_set1_epi32(128))), mantissa);
}

// --- the skybox, lane by lane --------------------------------------------------
// The mipmap's bilinear and trilinear samplers for RGBA, the four channels in
// the four lanes of one register.

struct SkyLevel {
    const unsigned char* pixels;
    size_t pitch;
    float scale;       // 2^-level
    float uMax, vMax;  // width - 1.001, height - 1.001
    int32_t lastX, lastY;
};

struct Sky {
    int32_t count = 0;
    SkyLevel levels[kMaxSkyLevels];

    void set(const Mipmap<RGBA>& map) {
        count = std::min(map.numLevels(), kMaxSkyLevels);
        for (int32_t L = 0; L < count; ++L) {
            const SampledLevel s = sampledLevel(map, L);
            levels[L] = {s.pixels, s.pitch, s.scale, static_cast<float>(s.width) - 1.001f,
                         static_cast<float>(s.height) - 1.001f, s.width - 1, s.height - 1};
        }
    }

    // The trilinear samples (red, green, blue, alpha in the four lanes of
    // out[lane]) of the lanes set in `lanes`; the others are 0. `level` is
    // finite and not negative (the sampler's guards against NaN and huge
    // levels change nothing then). The positions of both levels are worked
    // out for the four lanes at once, as sampleAxis does one.
    void four(__m128 level, __m128 x, __m128 y, int lanes, __m128 out[4]) const {
        for (int lane = 0; lane < 4; ++lane) out[lane] = _mm_setzero_ps();
        if (count == 0 || lanes == 0) return;
        const __m128i i = _mm_cvttps_epi32(level);
        alignas(16) float f[4];
        _mm_store_ps(f, _mm_sub_ps(level, _mm_cvtepi32_ps(i)));
        const __m128i last = _mm_set1_epi32(count - 1);
        alignas(16) int32_t L[2][4];
        const __m128i next = _mm_add_epi32(i, _mm_set1_epi32(1));
        // i >= 0: the clamp to [0, count - 1] is a minimum.
        _mm_store_si128(reinterpret_cast<__m128i*>(L[0]), select(_mm_cmpgt_epi32(i, last), last, i));
        _mm_store_si128(reinterpret_cast<__m128i*>(L[1]), select(_mm_cmpgt_epi32(next, last), last, next));

        alignas(16) int32_t ix0[2][4], ix1[2][4], iy0[2][4], iy1[2][4];
        alignas(16) float fx[2][4], fy[2][4];
        for (int k = 0; k < 2; ++k) {
            const SkyLevel* g[4] = {&levels[L[k][0]], &levels[L[k][1]], &levels[L[k][2]], &levels[L[k][3]]};
            const __m128 scale = _mm_setr_ps(g[0]->scale, g[1]->scale, g[2]->scale, g[3]->scale);
            axis(x, scale, _mm_setr_ps(g[0]->uMax, g[1]->uMax, g[2]->uMax, g[3]->uMax),
                 _mm_setr_epi32(g[0]->lastX, g[1]->lastX, g[2]->lastX, g[3]->lastX), ix0[k], ix1[k], fx[k]);
            axis(y, scale, _mm_setr_ps(g[0]->vMax, g[1]->vMax, g[2]->vMax, g[3]->vMax),
                 _mm_setr_epi32(g[0]->lastY, g[1]->lastY, g[2]->lastY, g[3]->lastY), iy0[k], iy1[k], fy[k]);
        }
        for (int lane = 0; lane < 4; ++lane) {
            if (!((lanes >> lane) & 1)) continue;
            const __m128 s0 = bilinear(levels[L[0][lane]], ix0[0][lane], ix1[0][lane], fx[0][lane], iy0[0][lane],
                                       iy1[0][lane], fy[0][lane]);
            if (f[lane] == 0.0f) {
                out[lane] = s0;
                continue;
            }
            const __m128 s1 = bilinear(levels[L[1][lane]], ix0[1][lane], ix1[1][lane], fx[1][lane], iy0[1][lane],
                                       iy1[1][lane], fy[1][lane]);
            out[lane] = _mm_add_ps(_mm_mul_ps(s0, _mm_set1_ps(1.0f - f[lane])), _mm_mul_ps(s1, _mm_set1_ps(f[lane])));
        }
    }

private:
    // sampleAxis for four lanes.
    static void axis(__m128 p, __m128 scale, __m128 uMax, __m128i lastIndex, int32_t* i0, int32_t* i1, float* f) {
        __m128 u = _mm_sub_ps(_mm_mul_ps(p, scale), _mm_set1_ps(0.5f));
        u = _mm_and_ps(u, _mm_cmpgt_ps(u, _mm_setzero_ps()));  // !(u > 0): 0
        u = _mm_min_ps(u, uMax);                                // u > uMax: uMax
        const __m128i t = _mm_cvttps_epi32(u);
        _mm_store_si128(reinterpret_cast<__m128i*>(i0), t);
        _mm_store_si128(reinterpret_cast<__m128i*>(i1),
                        select(_mm_cmpgt_epi32(lastIndex, t), _mm_add_epi32(t, _mm_set1_epi32(1)), lastIndex));
        _mm_store_ps(f, _mm_sub_ps(u, _mm_cvtepi32_ps(t)));
    }

    static __m128 bilinear(const SkyLevel& s, int32_t ix0, int32_t ix1, float fx, int32_t iy0, int32_t iy1,
                           float fy) {
        const RGBA* r0 = reinterpret_cast<const RGBA*>(s.pixels + static_cast<ptrdiff_t>(iy0) * ptrdiff_t(s.pitch));
        const RGBA* r1 = reinterpret_cast<const RGBA*>(s.pixels + static_cast<ptrdiff_t>(iy1) * ptrdiff_t(s.pitch));
        const __m128 wx = _mm_set1_ps(fx), oneMinusWx = _mm_set1_ps(1.0f - fx);
        const __m128 wy = _mm_set1_ps(fy), oneMinusWy = _mm_set1_ps(1.0f - fy);
        const __m128 top = _mm_add_ps(_mm_mul_ps(texelFloats(r0[ix0]), oneMinusWx), _mm_mul_ps(texelFloats(r0[ix1]), wx));
        const __m128 bottom =
            _mm_add_ps(_mm_mul_ps(texelFloats(r1[ix0]), oneMinusWx), _mm_mul_ps(texelFloats(r1[ix1]), wx));
        return _mm_add_ps(_mm_mul_ps(top, oneMinusWy), _mm_mul_ps(bottom, wy));
    }
};

// The transfer tables and the byte order folded into three tables of whole
// window pixels, one per source channel (alpha 255 folded into one of them):
// a pixel is three lookups and two ors. Built for each call, since the owner
// may write the byte tables directly between paints.
struct Transfer {
    alignas(64) uint32_t table[3][256];
    bool copy = false;  // an unknown format keeps pass 1's bytes

    void set(WindowPixelFormat format, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
        int shift[3];
        uint32_t alpha[3] = {0, 0, 0};
        switch (format) {
            case WindowPixelFormat::BGRA8:
                shift[0] = 16, shift[1] = 8, shift[2] = 0, alpha[2] = 0xFF000000u;
                break;
            case WindowPixelFormat::ARGB8:
                shift[0] = 8, shift[1] = 16, shift[2] = 24, alpha[0] = 0x000000FFu;
                break;
            case WindowPixelFormat::RGBA8:
                shift[0] = 0, shift[1] = 8, shift[2] = 16, alpha[2] = 0xFF000000u;
                break;
            default:
                copy = true;
                return;
        }
        const uint8_t* bytes[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) table[c][v] = (uint32_t(bytes[c][v]) << shift[c]) | alpha[c];
        }
    }

    void apply(const RGBA* source, RGBA* dest, size_t count) const {
        if (copy) {
            if (source != dest) std::memmove(dest, source, count * sizeof(RGBA));
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            uint32_t w;
            std::memcpy(&w, source + i, 4);
            w = table[0][w & 0xFF] | table[1][(w >> 8) & 0xFF] | table[2][(w >> 16) & 0xFF];
            std::memcpy(dest + i, &w, 4);
        }
    }
};

// The compositor's fields, broadcast, and what one compositeTile call reads.
struct Frame {
    int32_t W, H;
    const graphics::OwnedImage<RGBA>* diffuse0;
    const graphics::OwnedImage<RGBA>* material0;
    const graphics::OwnedImage<L16>* depth0;
    Sky sky;
    float skyWidthMinus1, skyHeightMinus1, skyArea, skyboxAmount;
    SampledLevel glowLevels[kGlowLevels];
    SampledLevel cavityLevels[kCavityLevels];
    float passedWhenLit;  // the shadow sum with every step lit
    const float* exponentTable;
    Transfer transfer;
    __m128 ambient, inv255, normalZ;
    V3 light1Color, light2Dir, light2Color, light3Color, towardsLight3;
};

// Per-chunk scratch, about 50 KiB: fine for a worker's stack.
struct Chunk {
    int32_t x0, y0, width, height, lanes;
    alignas(16) uint16_t depth[kPadRows][kPadStride];
    bool shadowFree[kGroups];  // per group of four on the current row: no shadow step is shaded
    LevelRows<3> glow[kGlowLevels];
    LevelRows<1> cavity[kCavityLevels];
    alignas(16) float towardsEyeX[kLanesW];
    alignas(16) RGBA tailMaterial[4];  // the last, partial group of a row, padded
    alignas(16) RGBA tailDiffuse[4];
    bool glowZero;  // the glow of the current row is 0 everywhere
    alignas(16) float glowRow[3][kLanesW];
    alignas(16) float meanRow[kLanesW];
    alignas(16) RGBA lit[kLanesW];
};

void fillDepthBlock(const Frame& fr, Chunk& ch) {
    const int32_t rows = ch.height + kShadowSteps + 1;
    // Block column c reads map column x0 - 1 + c, clamped: the columns from
    // `first` to `last` (exclusive) need no clamping.
    const int32_t first = std::max(0, 1 - ch.x0);
    const int32_t last = std::min(kPadStride, fr.W - ch.x0 + 1);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t sy = std::clamp(ch.y0 - kShadowSteps + r, 0, fr.H - 1);
        const L16* src = fr.depth0->scanline(sy).data();
        uint16_t* dst = ch.depth[r];
        for (int32_t c = 0; c < first; ++c) dst[c] = src[0].l;
        if (last > first) std::memcpy(dst + first, src + (ch.x0 - 1 + first), size_t(last - first) * sizeof(uint16_t));
        for (int32_t c = std::max(first, last); c < kPadStride; ++c) dst[c] = src[fr.W - 1].l;
    }
}

// Marks the groups of four pixels of chunk row y where no shadow step is
// shaded (every sample d <= C + k), eight pixels at a time: the largest
// d - k (saturated at 0) against C, unsigned, through a sign flip.
void shadowPrecheck(Chunk& ch, int32_t y) {
    const int32_t r = y - ch.y0 + kShadowSteps;
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    for (int32_t i = 0; i < ch.lanes; i += 8) {
        __m128i highest = flip;  // 0, flipped
        const uint16_t* p = ch.depth[r] + i + 1;
#pragma GCC unroll 10
        for (int32_t k = 1; k <= kShadowSteps; ++k) {
            p -= kPadStride - 1;  // one row up, one column right
            const __m128i dk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            highest = _mm_max_epi16(highest, _mm_xor_si128(_mm_subs_epu16(dk, _mm_set1_epi16(int16_t(k))), flip));
        }
        const __m128i c = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ch.depth[r] + i + 1)), flip);
        const int shaded = _mm_movemask_epi8(_mm_cmpgt_epi16(highest, c));
        ch.shadowFree[i / 4] = (shaded & 0x00FF) == 0;
        ch.shadowFree[i / 4 + 1] = (shaded & 0xFF00) == 0;
    }
}

// The glow (red, green, blue) and the mean of the blurred depths for every
// column of chunk row y.
void blurredRow(const Frame& fr, Chunk& ch, int32_t y) {
    const float py = static_cast<float>(y) + 0.5f;
    // Glow levels whose samples are all zero on this row add nothing: the
    // sum starts at the first level that is not (0 + x is x for every x >= 0).
    const float(*top[kGlowLevels])[kLanesW];
    const float(*bottom[kGlowLevels])[kLanesW];
    __m128 fy[kGlowLevels], oneMinusFy[kGlowLevels], weight[kGlowLevels];
    int used = 0;
    for (int L = 0; L < kGlowLevels; ++L) {
        const Axis a = sampleAxis(py, fr.glowLevels[L].scale, fr.glowLevels[L].height);
        if (ch.glow[L].rowsFor(a.i0, a.i1, top[used], bottom[used])) continue;
        fy[used] = _mm_set1_ps(a.f);
        oneMinusFy[used] = _mm_set1_ps(1.0f - a.f);
        weight[used] = _mm_set1_ps(detail::kGlowWeights[L]);
        ++used;
    }
    ch.glowZero = used == 0;
    const float(*ctop[kCavityLevels])[kLanesW];
    const float(*cbottom[kCavityLevels])[kLanesW];
    __m128 cfy[kCavityLevels], cOneMinusFy[kCavityLevels];
    for (int L = 0; L < kCavityLevels; ++L) {
        const Axis a = sampleAxis(py, fr.cavityLevels[L].scale, fr.cavityLevels[L].height);
        ch.cavity[L].rowsFor(a.i0, a.i1, ctop[L], cbottom[L]);
        cfy[L] = _mm_set1_ps(a.f);
        cOneMinusFy[L] = _mm_set1_ps(1.0f - a.f);
    }

    for (int32_t i = 0; i < ch.lanes; i += 4) {
        __m128 sum = _mm_add_ps(_mm_mul_ps(loadLanes(&ctop[0][0][i]), cOneMinusFy[0]),
                                _mm_mul_ps(loadLanes(&cbottom[0][0][i]), cfy[0]));
#pragma GCC unroll 3
        for (int L = 1; L < kCavityLevels; ++L) {
            const __m128 s = _mm_add_ps(_mm_mul_ps(loadLanes(&ctop[L][0][i]), cOneMinusFy[L]),
                                        _mm_mul_ps(loadLanes(&cbottom[L][0][i]), cfy[L]));
            sum = _mm_add_ps(sum, s);
        }
        _mm_store_ps(&ch.meanRow[i], _mm_mul_ps(sum, _mm_set1_ps(0.25f)));
    }
    if (used == 0) return;
    for (int c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < ch.lanes; i += 4) {
            __m128 g = _mm_mul_ps(weight[0], _mm_add_ps(_mm_mul_ps(loadLanes(&top[0][c][i]), oneMinusFy[0]),
                                                        _mm_mul_ps(loadLanes(&bottom[0][c][i]), fy[0])));
            for (int L = 1; L < used; ++L) {
                const __m128 s = _mm_add_ps(_mm_mul_ps(loadLanes(&top[L][c][i]), oneMinusFy[L]),
                                            _mm_mul_ps(loadLanes(&bottom[L][c][i]), fy[L]));
                g = _mm_add_ps(g, _mm_mul_ps(weight[L], s));
            }
            _mm_store_ps(&ch.glowRow[c][i], g);
        }
    }
}

// What the specular and skybox stage needs of a group of four pixels.
struct Surface {
    V3 N, base;
    __m128 roughness, metalness, specular;
    __m128i roughBytes, metalBytes, specBytes, flat;
};

// Light 3 and the skybox reflection, added to `colour`. Kept out of the
// plain lit path (and `colour` passed by value) so that it does not crowd
// that path's registers.
__attribute__((noinline)) V3 shine(const Frame& fr, const Chunk& ch, int32_t y, int32_t i, const Surface& s,
                                   V3 colour) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 ty = _mm_set1_ps(static_cast<float>(y) / static_cast<float>(fr.H) - 0.5f);
    const V3 toEye = normalize3({loadLanes(&ch.towardsEyeX[i]), ty, one});
    const __m128i noSpecular = _mm_or_si128(_mm_cmpeq_epi32(s.specBytes, _mm_setzero_si128()), s.flat);
    const __m128i noMetal = _mm_or_si128(_mm_cmpeq_epi32(s.metalBytes, _mm_setzero_si128()), s.flat);

    // Light 3, specular.
    if (_mm_movemask_ps(_mm_castsi128_ps(noSpecular)) != 0xF) {
        const V3 R = reflect3(fr.towardsLight3, s.N);
        const __m128 dotEye = dot3(R, toEye);
        const __m128 active =
            _mm_andnot_ps(_mm_castsi128_ps(noSpecular), _mm_cmpgt_ps(dotEye, _mm_set1_ps(detail::kSpecularThreshold)));
        if (_mm_movemask_ps(active) != 0) {
            alignas(16) int32_t rough[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(rough), s.roughBytes);
            const float* table = fr.exponentTable;
            const __m128 exponent = _mm_setr_ps(table[rough[0]], table[rough[1]], table[rough[2]], table[rough[3]]);
            // Inactive lanes take 1^y, which is harmless, and are dropped below.
            const __m128 p = pow4(select(active, dotEye, one), exponent);
            const __m128 f3 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(half, s.metalness)),
                                                    _mm_mul_ps(_mm_sub_ps(one, s.roughness), _mm_set1_ps(10.0f))),
                                         p);
            const __m128 add = _mm_and_ps(active, _mm_cmpneq_ps(f3, zero));
            if (_mm_movemask_ps(add) != 0) {
                const __m128 amount = _mm_mul_ps(s.specular, f3);
                colour.x = _mm_add_ps(colour.x,
                                      _mm_and_ps(add, _mm_mul_ps(_mm_mul_ps(s.base.x, fr.light3Color.x), amount)));
                colour.y = _mm_add_ps(colour.y,
                                      _mm_and_ps(add, _mm_mul_ps(_mm_mul_ps(s.base.y, fr.light3Color.y), amount)));
                colour.z = _mm_add_ps(colour.z,
                                      _mm_and_ps(add, _mm_mul_ps(_mm_mul_ps(s.base.z, fr.light3Color.z), amount)));
            }
        }
    }

    // Skybox reflection.
    const int metalLanes = ~_mm_movemask_ps(_mm_castsi128_ps(noMetal)) & 0xF;
    if (metalLanes == 0) return colour;
    const V3 R = reflect3(toEye, s.N);
    const __m128 u =
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(fr.skyWidthMinus1), _mm_add_ps(_mm_mul_ps(half, R.x), half)), half);
    const __m128 v =
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(fr.skyHeightMinus1), _mm_add_ps(_mm_mul_ps(half, R.y), half)), half);
    const int32_t r = y - ch.y0 + kShadowSteps;
    const uint16_t* above = ch.depth[r - 1] + i;
    const uint16_t* middle = ch.depth[r] + i;
    const uint16_t* below = ch.depth[r + 1] + i;
    const __m128i TL = loadDepths(above), TC = loadDepths(above + 1), TR = loadDepths(above + 2);
    const __m128i ML = loadDepths(middle), C = loadDepths(middle + 1), MR = loadDepths(middle + 2);
    const __m128i BL = loadDepths(below), BC = loadDepths(below + 1), BR = loadDepths(below + 2);
    const __m128i a = _mm_sub_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(TL, TC), _mm_add_epi32(TR, BL)), _mm_add_epi32(BC, BR)),
        _mm_slli_epi32(_mm_add_epi32(_mm_add_epi32(ML, C), MR), 1));
    const __m128i b = _mm_sub_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(TL, ML), _mm_add_epi32(BL, TR)), _mm_add_epi32(MR, BR)),
        _mm_slli_epi32(_mm_add_epi32(_mm_add_epi32(TC, C), BC), 1));
    const __m128 by256 = _mm_set1_ps(256.0f);
    const __m128 fa = _mm_div_ps(_mm_cvtepi32_ps(a), by256);
    const __m128 fb = _mm_div_ps(_mm_cvtepi32_ps(b), by256);
    const __m128 q = _mm_add_ps(
        one, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(fr.skyArea), _mm_add_ps(_mm_mul_ps(fa, fa), _mm_mul_ps(fb, fb))),
                        _mm_set1_ps(0.00001f)));
    const __m128 level = _mm_add_ps(_mm_mul_ps(half, fastLog2x4(q)), _mm_mul_ps(_mm_set1_ps(6.0f), s.roughness));

    __m128 sky[4];
    fr.sky.four(level, u, v, metalLanes, sky);
    _MM_TRANSPOSE4_PS(sky[0], sky[1], sky[2], sky[3]);  // now red, green, blue, alpha of the four lanes
    const __m128 amount = _mm_mul_ps(_mm_mul_ps(s.metalness, _mm_set1_ps(1.0f / 255.0f)), _mm_set1_ps(fr.skyboxAmount));
    const __m128 metal = _mm_castsi128_ps(_mm_xor_si128(noMetal, _mm_set1_epi32(-1)));
    colour.x = _mm_add_ps(colour.x, _mm_and_ps(metal, _mm_mul_ps(_mm_mul_ps(sky[0], amount), s.base.x)));
    colour.y = _mm_add_ps(colour.y, _mm_and_ps(metal, _mm_mul_ps(_mm_mul_ps(sky[1], amount), s.base.y)));
    colour.z = _mm_add_ps(colour.z, _mm_and_ps(metal, _mm_mul_ps(_mm_mul_ps(sky[2], amount), s.base.z)));
    return colour;
}

// Lights the four pixels at chunk columns i .. i + 3 of row y into ch.lit;
// `materialPixels` and `diffusePixels` point at their four pixels.
inline void lightFour(const Frame& fr, Chunk& ch, int32_t y, int32_t i, const RGBA* materialPixels,
                      const RGBA* diffusePixels) {
    const __m128i mat = _mm_loadu_si128(reinterpret_cast<const __m128i*>(materialPixels));
    const __m128i diff = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffusePixels));
    const __m128i blendBytes = _mm_srli_epi32(mat, 24);
    const __m128i flat = _mm_cmpeq_epi32(blendBytes, _mm_setzero_si128());
    if (_mm_movemask_ps(_mm_castsi128_ps(flat)) == 0xF) {
        _mm_store_si128(reinterpret_cast<__m128i*>(&ch.lit[i]), diff);
        return;
    }
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 inv255 = fr.inv255;

    // Depth neighbourhood from the padded block: row r of the block is map
    // row y0 - 10 + r, column c is map column x0 - 1 + c.
    const int32_t r = y - ch.y0 + kShadowSteps;
    const uint16_t* above = ch.depth[r - 1] + i;
    const uint16_t* middle = ch.depth[r] + i;
    const uint16_t* below = ch.depth[r + 1] + i;
    const __m128i C = loadDepths(middle + 1);
    V3 N;
    {
        const __m128i TL = loadDepths(above), TR = loadDepths(above + 2);
        const __m128i BL = loadDepths(below), BR = loadDepths(below + 2);
        const __m128i sx =
            _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(TL, _mm_slli_epi32(loadDepths(middle), 1)), BL),
                          _mm_add_epi32(_mm_add_epi32(TR, _mm_slli_epi32(loadDepths(middle + 2), 1)), BR));
        const __m128i sy =
            _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(BL, _mm_slli_epi32(loadDepths(below + 1), 1)), BR),
                          _mm_add_epi32(_mm_add_epi32(TL, _mm_slli_epi32(loadDepths(above + 1), 1)), TR));
        N = normalize3({_mm_cvtepi32_ps(sx), _mm_cvtepi32_ps(sy), fr.normalZ});
    }

    const V3 base = {_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(diff, byteMask)), inv255),
                     _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(diff, 8), byteMask)), inv255),
                     _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(diff, 16), byteMask)), inv255)};

    // Ambient, darkened in cavities.
    const __m128 dc = _mm_sub_ps(_mm_cvtepi32_ps(C), loadLanes(&ch.meanRow[i]));
    const __m128 notCavity = _mm_cmpge_ps(dc, zero);
    __m128 cavity = one;
    if (_mm_movemask_ps(notCavity) != 0xF) {
        const __m128 range = _mm_set1_ps(detail::kCavityRange);
        cavity = _mm_div_ps(_mm_add_ps(dc, range), range);
        cavity = select(notCavity, one, cavity);
        cavity = select(_mm_cmplt_ps(dc, _mm_sub_ps(zero, range)), zero, cavity);
    }
    const __m128 ambientMask = _mm_cmpgt_ps(cavity, zero);
    const __m128 ambient = _mm_mul_ps(cavity, fr.ambient);
    V3 colour = {_mm_add_ps(zero, _mm_and_ps(ambientMask, _mm_mul_ps(base.x, ambient))),
                 _mm_add_ps(zero, _mm_and_ps(ambientMask, _mm_mul_ps(base.y, ambient))),
                 _mm_add_ps(zero, _mm_and_ps(ambientMask, _mm_mul_ps(base.z, ambient)))};

    const __m128i roughBytes = _mm_and_si128(mat, byteMask);
    const __m128 roughness = _mm_mul_ps(_mm_cvtepi32_ps(roughBytes), inv255);

    // Light 1 and its soft shadow. Where no step is shaded the sum is that
    // of the ten weights, added in the same order.
    __m128 passed = _mm_set1_ps(fr.passedWhenLit);
    if (!ch.shadowFree[static_cast<uint32_t>(i) / 4]) {
        passed = zero;
        const __m128i range = _mm_set1_epi32(detail::kShadowRange);
        const __m128 rangeF = _mm_set1_ps(static_cast<float>(detail::kShadowRange));
        __m128i ck = C;
        const uint16_t* p = middle + 1;
#pragma GCC unroll 10
        for (int32_t k = 0; k < kShadowSteps; ++k) {
            p -= kPadStride - 1;  // one row up, one column right
            ck = _mm_add_epi32(ck, _mm_set1_epi32(1));
            const __m128i over = _mm_sub_epi32(loadDepths(p), ck);
            const __m128 shaded = _mm_castsi128_ps(_mm_cmpgt_epi32(over, _mm_setzero_si128()));
            const __m128 dark = _mm_castsi128_ps(_mm_cmpgt_epi32(over, range));
            const __m128 partial = _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(range, over)), rangeF);
            const __m128 lit = select(shaded, _mm_andnot_ps(dark, partial), one);
            passed = _mm_add_ps(passed, _mm_mul_ps(_mm_set1_ps(detail::kShadowWeights[k]), lit));
        }
    }
    const __m128 shadowFactor = _mm_mul_ps(passed, _mm_set1_ps(detail::kShadowNormalize));
    colour.x = _mm_add_ps(colour.x, _mm_mul_ps(_mm_mul_ps(base.x, fr.light1Color.x), shadowFactor));
    colour.y = _mm_add_ps(colour.y, _mm_mul_ps(_mm_mul_ps(base.y, fr.light1Color.y), shadowFactor));
    colour.z = _mm_add_ps(colour.z, _mm_mul_ps(_mm_mul_ps(base.z, fr.light1Color.z), shadowFactor));

    // Light 2, diffuse.
    {
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 t2 = _mm_add_ps(_mm_mul_ps(half, dot3(fr.light2Dir, N)), half);
        const __m128 e0 = _mm_sub_ps(_mm_set1_ps(0.24f), _mm_mul_ps(half, roughness));
        const __m128 f2 = _mm_div_ps(_mm_sub_ps(t2, e0), _mm_sub_ps(one, e0));
        const __m128 mask = _mm_cmpgt_ps(f2, zero);
        colour.x = _mm_add_ps(colour.x, _mm_and_ps(mask, _mm_mul_ps(_mm_mul_ps(base.x, fr.light2Color.x), f2)));
        colour.y = _mm_add_ps(colour.y, _mm_and_ps(mask, _mm_mul_ps(_mm_mul_ps(base.y, fr.light2Color.y), f2)));
        colour.z = _mm_add_ps(colour.z, _mm_and_ps(mask, _mm_mul_ps(_mm_mul_ps(base.z, fr.light2Color.z), f2)));
    }

    // Light 3 and the skybox, where some pixel has specular or metal.
    const __m128i shineBytes = _mm_and_si128(mat, _mm_set1_epi32(0x00FFFF00));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(shineBytes, _mm_setzero_si128()), flat))) !=
        0xF) {
        Surface s;
        s.N = N;
        s.base = base;
        s.roughness = roughness;
        s.roughBytes = roughBytes;
        s.flat = flat;
        s.metalBytes = _mm_and_si128(_mm_srli_epi32(mat, 8), byteMask);
        s.specBytes = _mm_and_si128(_mm_srli_epi32(mat, 16), byteMask);
        s.metalness = _mm_mul_ps(_mm_cvtepi32_ps(s.metalBytes), inv255);
        s.specular = _mm_mul_ps(_mm_cvtepi32_ps(s.specBytes), inv255);
        colour = shine(fr, ch, y, i, s, colour);
    }

    // Glow (adding a glow of 0 would change nothing).
    if (!ch.glowZero) {
        colour.x = _mm_add_ps(colour.x, loadLanes(&ch.glowRow[0][i]));
        colour.y = _mm_add_ps(colour.y, loadLanes(&ch.glowRow[1][i]));
        colour.z = _mm_add_ps(colour.z, loadLanes(&ch.glowRow[2][i]));
    }

    // Physical blend, where it is not 255.
    const __m128i opaque = _mm_cmpeq_epi32(blendBytes, _mm_set1_epi32(255));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(opaque, flat))) != 0xF) {
        const __m128 k = _mm_sub_ps(one, _mm_div_ps(_mm_cvtepi32_ps(blendBytes), _mm_set1_ps(255.0f)));
        const __m128 mask = _mm_castsi128_ps(_mm_xor_si128(opaque, _mm_set1_epi32(-1)));
        colour.x = _mm_add_ps(colour.x, _mm_and_ps(mask, _mm_mul_ps(_mm_sub_ps(base.x, colour.x), k)));
        colour.y = _mm_add_ps(colour.y, _mm_and_ps(mask, _mm_mul_ps(_mm_sub_ps(base.y, colour.y), k)));
        colour.z = _mm_add_ps(colour.z, _mm_and_ps(mask, _mm_mul_ps(_mm_sub_ps(base.z, colour.z), k)));
    }

    // To bytes, as detail::channelToByte.
    const __m128 scale = _mm_set1_ps(255.99f);
    auto toBytes = [&](__m128 c) { return _mm_cvttps_epi32(_mm_max_ps(_mm_mul_ps(_mm_min_ps(c, one), scale), zero)); };
    __m128i out = _mm_or_si128(toBytes(colour.x), _mm_slli_epi32(toBytes(colour.y), 8));
    out = _mm_or_si128(out, _mm_slli_epi32(toBytes(colour.z), 16));
    out = _mm_or_si128(out, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
    _mm_store_si128(reinterpret_cast<__m128i*>(&ch.lit[i]), select(flat, diff, out));
}

void compositeChunk(const Frame& fr, Chunk& ch, ImageView<RGBA> framebuffer) {
    ch.lanes = (ch.width + 7) & ~7;

    // Which rows need lighting at all.
    bool rowLit[kChunkH];
    bool anyLit = false;
    for (int32_t j = 0; j < ch.height; ++j) {
        const RGBA* m = fr.material0->scanline(ch.y0 + j).data() + ch.x0;
        uint32_t any = 0;
        for (int32_t i = 0; i < ch.width; ++i) any |= std::bit_cast<uint32_t>(m[i]);
        rowLit[j] = (any & 0xFF000000u) != 0;  // some blend byte is not 0
        anyLit |= rowLit[j];
    }

    if (anyLit) {
        fillDepthBlock(fr, ch);
        for (int L = 0; L < kGlowLevels; ++L) {
            ch.glow[L].level = fr.glowLevels[L];
            ch.glow[L].setColumns(ch.x0, ch.lanes);
        }
        for (int L = 0; L < kCavityLevels; ++L) {
            ch.cavity[L].level = fr.cavityLevels[L];
            ch.cavity[L].setColumns(ch.x0, ch.lanes);
        }
        for (int32_t i = 0; i < ch.lanes; ++i) {
            ch.towardsEyeX[i] = 0.5f - static_cast<float>(ch.x0 + i) / static_cast<float>(fr.W);
        }
    }

    for (int32_t j = 0; j < ch.height; ++j) {
        const int32_t y = ch.y0 + j;
        const RGBA* diffuseRow = fr.diffuse0->scanline(y).data() + ch.x0;
        RGBA* out = framebuffer.scanline(y).data() + ch.x0;
        if (!rowLit[j]) {
            fr.transfer.apply(diffuseRow, out, size_t(ch.width));
            continue;
        }
        blurredRow(fr, ch, y);
        shadowPrecheck(ch, y);
        const RGBA* materialRow = fr.material0->scanline(y).data() + ch.x0;
        const int32_t whole = ch.width & ~3;
        for (int32_t i = 0; i < whole; i += 4) lightFour(fr, ch, y, i, materialRow + i, diffuseRow + i);
        if (whole < ch.width) {
            // The last group, padded with pixels of blend 0 that are never stored.
            for (int32_t k = 0; k < 4; ++k) {
                const bool inside = whole + k < ch.width;
                ch.tailMaterial[k] = inside ? materialRow[whole + k] : RGBA{0, 0, 0, 0};
                ch.tailDiffuse[k] = inside ? diffuseRow[whole + k] : RGBA{0, 0, 0, 0};
            }
            lightFour(fr, ch, y, whole, ch.tailMaterial, ch.tailDiffuse);
        }
        fr.transfer.apply(ch.lit, out, size_t(ch.width));
    }
}

inline V3 broadcast(const Vec3f& v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }

}  // namespace

void PBRCompositor::compositeTile(ImageView<RGBA> framebuffer, WindowPixelFormat format, Box2i tile,
                                  const Mipmap<RGBA>& diffuseMap, const Mipmap<RGBA>& materialMap,
                                  const Mipmap<L16>& depthMap, const Mipmap<RGBA>& skybox) {
    Box2i t;
    if (!detail::clipTile(framebuffer, tile, diffuseMap, materialMap, depthMap, t)) return;

    Frame fr;
    fr.W = diffuseMap.width();
    fr.H = diffuseMap.height();
    fr.diffuse0 = diffuseMap.levels[0];
    fr.material0 = materialMap.levels[0];
    fr.depth0 = depthMap.levels[0];
    fr.sky.set(skybox);
    fr.skyWidthMinus1 = static_cast<float>(skybox.width() - 1);
    fr.skyHeightMinus1 = static_cast<float>(skybox.height() - 1);
    fr.skyArea = static_cast<float>(int64_t(skybox.width()) * int64_t(skybox.height()));
    fr.skyboxAmount = skyboxAmount;
    for (int L = 0; L < kGlowLevels; ++L) fr.glowLevels[L] = sampledLevel(diffuseMap, L + 1);
    for (int L = 0; L < kCavityLevels; ++L) fr.cavityLevels[L] = sampledLevel(depthMap, L + 1);
    fr.passedWhenLit = 0.0f;
    for (float w : detail::kShadowWeights) fr.passedWhenLit = fr.passedWhenLit + w * 1.0f;
    fr.exponentTable = exponentTable;
    fr.transfer.set(format, redTransferTable, greenTransferTable, blueTransferTable);
    fr.ambient = _mm_set1_ps(ambientLight);
    fr.inv255 = _mm_set1_ps(1.0f / 255.0f);
    fr.normalZ = _mm_set1_ps(detail::kNormalZ);
    fr.light1Color = broadcast(light1Color);
    fr.light2Dir = broadcast(light2Dir);
    fr.light2Color = broadcast(light2Color);
    fr.light3Color = broadcast(light3Color);
    fr.towardsLight3 = broadcast(-light3Dir);

    Chunk ch;
    for (int32_t y0 = t.min.y; y0 < t.max.y; y0 += kChunkH) {
        for (int32_t x0 = t.min.x; x0 < t.max.x; x0 += kChunkW) {
            ch.x0 = x0;
            ch.y0 = y0;
            ch.width = std::min(kChunkW, t.max.x - x0);
            ch.height = std::min(kChunkH, t.max.y - y0);
            compositeChunk(fr, ch, framebuffer);
        }
    }
}

}  // namespace vexil::gui
