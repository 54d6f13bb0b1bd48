#pragma once
// The physically based compositor: lights the three layers that the
// widgets paint (diffuse colour with emission in alpha, depth as a height
// field, material = roughness, metalness, specular, physical blend) into the
// window's framebuffer, one tile at a time.
//
// Per pixel it derives a normal from the depth map, adds an ambient term
// darkened in cavities, light 1 with a soft shadow traced through the depth
// map towards the upper right, the diffuse light 2, the specular light 3, a
// skybox reflection on metallic surfaces and a glow from the blurred emissive
// levels of the diffuse map; blends the result with the flat diffuse colour
// by the material's physical blend; then maps each channel through a byte
// transfer table and writes the pixel in the window's byte order. The
// lighting frame has x to the right, y up and z towards the viewer.
//
// compositeTile runs on several render workers at once, one tile each: it
// writes only its tile's framebuffer pixels and only reads the maps, the
// skybox and the compositor's fields, which must not change during a paint.
// It allocates nothing and takes no lock.
//
// compositeTile is the fast path (four pixels at a time, rows of the blurred
// levels shared between neighbouring pixels); compositeTileReference is the
// plain per-pixel version kept as the reference. Both give identical
// bytes, on every platform: the powers and exponentials are computed by our
// own double-precision routines, not by the C library.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/image.h"
#include "vexil/graphics/mipmap.h"
#include "vexil/graphics/vector.h"

namespace vexil::gui {

using graphics::Box2i;
using graphics::ImageView;
using graphics::L16;
using graphics::Mipmap;
using graphics::RGBA;
using graphics::Vec3f;

// The framebuffer's byte order, chosen by the window. Alpha is written as 255.
enum class WindowPixelFormat : int32_t {
    BGRA8 = 0,  // blue, green, red, alpha (the Win32 window's)
    ARGB8 = 1,  // alpha, red, green, blue
    RGBA8 = 2,  // red, green, blue, alpha
};

class ICompositor {
public:
    virtual ~ICompositor() = default;

    // Writes every framebuffer pixel of `tile`. Level 0 of the three maps has
    // the framebuffer's size; the diffuse map's levels 1 to 5 (emission
    // premultiplied) and the depth map's levels 1 to 4 are up to date around
    // the tile; the skybox has at least one level.
    virtual void compositeTile(ImageView<RGBA> framebuffer, WindowPixelFormat format, Box2i tile,
                               const Mipmap<RGBA>& diffuseMap, const Mipmap<RGBA>& materialMap,
                               const Mipmap<L16>& depthMap, const Mipmap<RGBA>& skybox) = 0;
};

class PBRCompositor : public ICompositor {
public:
    PBRCompositor();
    ~PBRCompositor() override;
    PBRCompositor(const PBRCompositor&) = delete;
    PBRCompositor& operator=(const PBRCompositor&) = delete;

    // The lights. Set them between paints only; directions point towards the
    // light and must be unit vectors (they are used as given).
    Vec3f light1Color{0.25f, 0.25f, 0.25f};  // shadowed light from the upper right
    Vec3f light2Dir;                          // diffuse light; (0, 1, 0.1) normalized
    Vec3f light2Color{0.37f, 0.37f, 0.37f};
    Vec3f light3Dir;                          // specular light; (0, 1, 0.1) normalized
    Vec3f light3Color{0.2f, 0.2f, 0.2f};
    float ambientLight = 0.0625f;
    float skyboxAmount = 0.4f;

    // Output byte for each red, green and blue byte: three thirds of one
    // 768-byte block aligned to 256 (owned). Identity until set.
    uint8_t* redTransferTable = nullptr;
    uint8_t* greenTransferTable = nullptr;
    uint8_t* blueTransferTable = nullptr;

    // Specular exponent for each roughness byte: 0.8 exp(5.5 (1 - i / 255)),
    // about 195.75 at 0 down to 0.8 at 255.
    float exponentTable[256];

    // The same lift, gamma, gain and contrast for the three channels.
    virtual void setLiftGammaGainContrast(float lift, float gamma, float gain, float contrast);
    // Per channel, contrast 0.
    virtual void setLiftGammaGainRGB(float liftR, float gammaR, float gainR, float liftG, float gammaG,
                                     float gainG, float liftB, float gammaB, float gainB);
    // Rebuilds the three transfer tables: for each byte i, with x = i / 255,
    // v = clamp(((1 - x) lift + x) gain) ^ (1 / gamma), clamped again, mixed
    // with its smoothstep by the contrast, and rounded to a byte. Lift 0,
    // gamma 1, gain 1, contrast 0 is the identity. Results outside 0..255
    // (a contrast outside 0..1) are clamped to the byte range; NaN gives 0.
    virtual void setLiftGammaGainContrastRGB(float liftR, float gammaR, float gainR, float contrastR, float liftG,
                                             float gammaG, float gainG, float contrastG, float liftB,
                                             float gammaB, float gainB, float contrastB);

    // The fast path. The tile is clipped to the framebuffer and the maps; maps
    // whose level 0 differ in size, or a map without levels, leave the tile
    // untouched.
    void compositeTile(ImageView<RGBA> framebuffer, WindowPixelFormat format, Box2i tile,
                       const Mipmap<RGBA>& diffuseMap, const Mipmap<RGBA>& materialMap, const Mipmap<L16>& depthMap,
                       const Mipmap<RGBA>& skybox) override;

    // The plain scalar version, pixel by pixel through the mipmaps' own
    // samplers; the same bytes as compositeTile, much slower.
    void compositeTileReference(ImageView<RGBA> framebuffer, WindowPixelFormat format, Box2i tile,
                                const Mipmap<RGBA>& diffuseMap, const Mipmap<RGBA>& materialMap,
                                const Mipmap<L16>& depthMap, const Mipmap<RGBA>& skybox) const;

private:
    uint8_t* transferStorage_ = nullptr;
};

namespace detail {

// Constants of the lighting, shared by both paths.
inline constexpr float kNormalZ = 37122.223f;
inline constexpr float kCavityRange = 23040.0f;
inline constexpr int32_t kShadowRange = 15360;
inline constexpr float kShadowWeights[10] = {0.78f,       0.6084f,    0.474552f,  0.37015057f, 0.28871745f,
                                             0.2251996f,  0.1756557f, 0.13701144f, 0.10686892f, 0.08335776f};
inline constexpr float kShadowNormalize = 0.3077005f;  // 1 / the sum of the weights
inline constexpr float kGlowWeights[5] = {0.00117647f, 0.00176471f, 0.00147059f, 0.00088235f, 0.00058823f};
inline constexpr float kSpecularThreshold = 0.001f;

// The double-precision kernels behind powToFloat and expToFloat, shared by
// the scalar code and the vector path, which must run the same operations.
//   ln(x): x = m 2^k with m in [sqrt(1/2), sqrt(2)); z = (m - 1) / (m + 1);
//          ln(m) = z (c0 + w (c1 + w (... c10))) with w = z^2, c_j = 2 / (2j + 1);
//          ln(x) = k ln2Hi + (k ln2Lo + ln(m)).
//   e^t:   n = round(t / ln2) (by adding and subtracting 1.5 * 2^52);
//          r = (t - n ln2Hi) - n ln2Lo; e^r by its Taylor series to r^13;
//          times 2^n built from its exponent bits.
inline constexpr double kSqrt2 = 1.4142135623730951;
inline constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 32 significant bits: n * kLn2Hi is exact
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;
inline constexpr double kInvLn2 = 1.44269504088896338700e+00;
inline constexpr double kRoundMagic = 6755399441055744.0;  // 1.5 * 2^52
inline constexpr double kLogSeries[11] = {2.0,        2.0 / 3.0,  2.0 / 5.0,  2.0 / 7.0,  2.0 / 9.0, 2.0 / 11.0,
                                          2.0 / 13.0, 2.0 / 15.0, 2.0 / 17.0, 2.0 / 19.0, 2.0 / 21.0};
inline constexpr double kExpSeries[14] = {1.0,
                                          1.0,
                                          1.0 / 2.0,
                                          1.0 / 6.0,
                                          1.0 / 24.0,
                                          1.0 / 120.0,
                                          1.0 / 720.0,
                                          1.0 / 5040.0,
                                          1.0 / 40320.0,
                                          1.0 / 362880.0,
                                          1.0 / 3628800.0,
                                          1.0 / 39916800.0,
                                          1.0 / 479001600.0,
                                          1.0 / 6227020800.0};
// Beyond these exponents the power rounds to 0 or overflows as a float:
// e^-104 is below half the smallest float denormal, e^89 above the largest float.
inline constexpr double kExpUnderflow = -104.0;
inline constexpr double kExpOverflow = 89.0;

// ln(x) for a positive, finite, normal x.
inline double logPositive(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    double k = static_cast<double>(static_cast<int32_t>(bits >> 52)) - 1023.0;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const bool big = m > kSqrt2;
    if (big) m = m * 0.5;
    k = k + (big ? 1.0 : 0.0);
    const double z = (m - 1.0) / (m + 1.0);
    const double w = z * z;
    double p = kLogSeries[10];
    for (int j = 9; j >= 0; --j) p = p * w + kLogSeries[j];
    const double lnm = z * p;
    return k * kLn2Hi + (k * kLn2Lo + lnm);
}

// e^t for t in [kExpUnderflow, kExpOverflow] (and a little beyond).
inline double expInRange(double t) {
    const double shifted = t * kInvLn2 + kRoundMagic;
    const double n = shifted - kRoundMagic;
    const double r = (t - n * kLn2Hi) - n * kLn2Lo;
    double p = kExpSeries[13];
    for (int j = 12; j >= 0; --j) p = p * r + kExpSeries[j];
    const int64_t e = static_cast<int64_t>(n) + 1023;
    return p * std::bit_cast<double>(static_cast<uint64_t>(e) << 52);
}

// x^y computed in double precision and rounded to float, for x >= 0, by a
// fixed sequence of IEEE operations (no library call), so that every
// platform and both compositor paths get the same bits. Within about 1e-13
// relative of the exact power before the final rounding. pow(x, 0) = 1,
// pow(1, y) = 1, pow(0, y > 0) = 0, pow(0, y < 0) = inf; a negative or NaN x
// gives NaN.
float powToFloat(float x, float y);

// e^x in double precision rounded to float, the same way.
float expToFloat(float x);

// The base-2 exponent of q plus the fraction of its mantissa, from the bits
// of the float: exact at powers of two, linear between them.
inline float fastLog2(float q) {
    const uint32_t bits = std::bit_cast<uint32_t>(q);
    const int32_t exponentField = static_cast<int32_t>((bits >> 23) & 0xFFu);
    const float mantissa = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
    return static_cast<float>(exponentField - 128) + mantissa;
}

// A lit channel as a byte: at most 1 (NaN counts as 1), times 255.99,
// negative values as 0, truncated.
inline uint8_t channelToByte(float c) {
    c = c < 1.0f ? c : 1.0f;
    float v = c * 255.99f;
    v = v > 0.0f ? v : 0.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// The transfer tables and the byte order, from pass-1 pixels (r, g, b, any)
// to window pixels; an unknown format copies the pixels as they are.
// `source` may equal `dest`.
void applyTransfer(const RGBA* source, RGBA* dest, size_t count, WindowPixelFormat format, const uint8_t* red,
                   const uint8_t* green, const uint8_t* blue);

// The tile clipped to the framebuffer and the maps. False when nothing is
// to be written: an empty result, a map without levels, or maps whose level
// 0 differ in size.
bool clipTile(const ImageView<RGBA>& framebuffer, Box2i tile, const Mipmap<RGBA>& diffuseMap,
              const Mipmap<RGBA>& materialMap, const Mipmap<L16>& depthMap, Box2i& clipped);

}  // namespace detail

}  // namespace vexil::gui
