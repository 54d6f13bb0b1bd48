/*
 * Lights the GUI's diffuse, material and depth maps into the window's framebuffer, one tile at a
 * time. The constructor normalizes two light directions and fills identity transfer tables and a
 * specular exponent table; the setLiftGammaGain calls rebuild the three 256-entry transfer tables
 * that compositeTileReference applies last. That function clips the tile, then for each pixel
 * derives a normal from depth and adds ambient light darkened in cavities, a shadowed light, a
 * wrapped diffuse light, a specular highlight, a skybox reflection on metal and a glow from
 * blurred diffuse levels. A second pass applies the tables and the window's byte order.
 */
#include "vexil/gui/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/math.h"

namespace vexil::gui {

using graphics::Vec4f;

namespace detail {

// Handles the edge cases before any logarithm: y of 0 gives 1 even for a NaN x, x of 1 gives 1
// even for a NaN y, a negative x gives NaN, and x of 0 or infinity gives 0 or infinity by the sign
// of y. Otherwise the power is formed in double as an exponential of y times the logarithm of x.
float powToFloat(float x, float y) {
    if (y == 0.0f) return 1.0f;
    if (x == 1.0f) return 1.0f;
    if (std::isnan(x) || std::isnan(y) || x < 0.0f) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f) return y > 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
    if (std::isinf(x)) return y > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
    const double t = static_cast<double>(y) * logPositive(static_cast<double>(x));
    // An infinite y makes t infinite: x below 1 with y = +inf gives t = -inf and so 0.
    if (t < kExpUnderflow) return 0.0f;  // also t = -inf
    if (t > kExpOverflow) return std::numeric_limits<float>::infinity();
    // expInRange is only reached with t between kExpUnderflow and kExpOverflow.
    return static_cast<float>(expInRange(t));
}

float expToFloat(float x) {
    // NaN passes through unchanged; -inf and +inf fall into the underflow and overflow branches,
    // giving 0 and infinity.
    if (std::isnan(x)) return x;
    const double t = static_cast<double>(x);
    if (t < kExpUnderflow) return 0.0f;
    if (t > kExpOverflow) return std::numeric_limits<float>::infinity();
    return static_cast<float>(expInRange(t));
}

// Sends each channel through its own table and writes the pixel in the window's byte order with
// alpha 255; for BGRA8 the red table's result lands in the third byte.
void applyTransfer(const RGBA* source, RGBA* dest, size_t count, WindowPixelFormat format, const uint8_t* red,
                   const uint8_t* green, const uint8_t* blue) {
    switch (format) {
        case WindowPixelFormat::BGRA8:
            for (size_t i = 0; i < count; ++i) {
                const RGBA p = source[i];
                dest[i] = RGBA{blue[p.b], green[p.g], red[p.r], 255};
            }
            break;
        case WindowPixelFormat::ARGB8:
            for (size_t i = 0; i < count; ++i) {
                const RGBA p = source[i];
                dest[i] = RGBA{255, red[p.r], green[p.g], blue[p.b]};
            }
            break;
        case WindowPixelFormat::RGBA8:
            for (size_t i = 0; i < count; ++i) {
                const RGBA p = source[i];
                dest[i] = RGBA{red[p.r], green[p.g], blue[p.b], 255};
            }
            break;
        default:
            // Other formats get no transfer curve, only a copy; memmove allows overlapping ranges,
            // and an in-place call (source equal to dest) skips the copy entirely.
            if (source != dest) std::memmove(dest, source, count * sizeof(RGBA));
            break;
    }
}

// Rejects the tile when any map has no levels or the three maps differ in size, then clips it to
// the area covered by both the maps and the framebuffer. Each max corner is clamped to no less
// than its min corner, so an empty result stays ordered. Example: framebuffer 800 x 600, maps 1024
// x 600, tile (780, 590, 844, 654) gives (780, 590, 800, 600).
bool clipTile(const ImageView<RGBA>& framebuffer, Box2i tile, const Mipmap<RGBA>& diffuseMap,
              const Mipmap<RGBA>& materialMap, const Mipmap<L16>& depthMap, Box2i& clipped) {
    if (diffuseMap.numLevels() < 1 || materialMap.numLevels() < 1 || depthMap.numLevels() < 1) return false;
    const int32_t w = diffuseMap.width();
    const int32_t h = diffuseMap.height();
    if (materialMap.width() != w || materialMap.height() != h || depthMap.width() != w || depthMap.height() != h)
        return false;
    const int32_t cw = std::min(w, framebuffer.width);
    const int32_t ch = std::min(h, framebuffer.height);
    clipped.min.x = std::clamp(tile.min.x, 0, cw);
    clipped.min.y = std::clamp(tile.min.y, 0, ch);
    clipped.max.x = std::clamp(tile.max.x, clipped.min.x, cw);
    clipped.max.y = std::clamp(tile.max.y, clipped.min.y, ch);
    return clipped.min.x < clipped.max.x && clipped.min.y < clipped.max.y;
}

}  // namespace detail

PBRCompositor::PBRCompositor() {
    light2Dir = Vec3f(0.0f, 1.0f, 0.1f);
    // Both lights point along (0, 1, 0.1) scaled to unit length.
    graphics::normalize(light2Dir);
    light3Dir = Vec3f(0.0f, 1.0f, 0.1f);
    graphics::normalize(light3Dir);

    // One 768-byte block aligned to 256 holds the red, green and blue tables back to back; they
    // start as the identity.
    transferStorage_ = static_cast<uint8_t*>(core::reallocAligned(nullptr, 768, 256));
    redTransferTable = transferStorage_;
    greenTransferTable = transferStorage_ + 256;
    blueTransferTable = transferStorage_ + 512;
    for (int i = 0; i < 256; ++i) {
        redTransferTable[i] = static_cast<uint8_t>(i);
        greenTransferTable[i] = static_cast<uint8_t>(i);
        blueTransferTable[i] = static_cast<uint8_t>(i);
    }

    // Specular exponent per roughness byte, exp(5.5 (1 - i / 255)) * 0.8: about 196 for i = 0 (a
    // sharp highlight) down to 0.8 for i = 255.
    for (int i = 0; i < 256; ++i) {
        float x = static_cast<float>(i) / -255.0f + 1.0f;
        x = x * 5.5f;
        exponentTable[i] = detail::expToFloat(x) * 0.8f;
    }
}

// The three table pointers point into this block and must not be used after destruction.
PBRCompositor::~PBRCompositor() { core::reallocAligned(transferStorage_, 0, 256); }

void PBRCompositor::setLiftGammaGainContrast(float lift, float gamma, float gain, float contrast) {
    // The same lift, gamma, gain and contrast go to all three channels.
    setLiftGammaGainContrastRGB(lift, gamma, gain, contrast, lift, gamma, gain, contrast, lift, gamma, gain,
                                contrast);
}

void PBRCompositor::setLiftGammaGainRGB(float liftR, float gammaR, float gainR, float liftG, float gammaG,
                                        float gainG, float liftB, float gammaB, float gainB) {
    // Contrast 0 leaves each curve without the smoothstep blend.
    setLiftGammaGainContrastRGB(liftR, gammaR, gainR, 0.0f, liftG, gammaG, gainG, 0.0f, liftB, gammaB, gainB, 0.0f);
}

namespace {

// v clamped to [0, 1]; NaN becomes 0.
float clamp01(float v) {
    // Written as !(v > 0) so that NaN takes this branch.
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// Per input byte: lift raises black (x = 0 gives lift * gain, x = 1 gives gain), the result is
// clamped, raised to 1 / gamma, clamped again and blended towards its smoothstep by contrast.
// Example: lift 0, gamma 2, gain 1, contrast 0 sends 64 (0.251) to 0.501 and so to byte 128; with
// gamma 1 as well, the table is the identity.
void buildTransferTable(uint8_t* table, float lift, float gamma, float gain, float contrast) {
    const float inverseGamma = 1.0f / gamma;
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        float v = ((1.0f - x) * lift + x) * gain;
        v = clamp01(v);
        v = detail::powToFloat(v, inverseGamma);
        v = clamp01(v);
        v = v * (1.0f - contrast) + core::smoothStep(0.0f, 1.0f, v) * contrast;
        // A contrast outside [0, 1] can leave the byte range: clamp instead
        // of wrapping (NaN gives 0).
        const float scaled = v * 255.0f + 0.5f;
        int32_t byte = 0;
        if (scaled >= 255.0f) {
            byte = 255;
        } else if (scaled > 0.0f) {
            // The 0.5 added above makes this truncation round to nearest.
            byte = static_cast<int32_t>(scaled);
        }
        table[i] = static_cast<uint8_t>(byte);
    }
}

}  // namespace

void PBRCompositor::setLiftGammaGainContrastRGB(float liftR, float gammaR, float gainR, float contrastR,
                                                float liftG, float gammaG, float gainG, float contrastG,
                                                float liftB, float gammaB, float gainB, float contrastB) {
    // Each channel's table is rebuilt on its own; tiles composited afterwards use the new curves
    // in pass 2.
    buildTransferTable(redTransferTable, liftR, gammaR, gainR, contrastR);
    buildTransferTable(greenTransferTable, liftG, gammaG, gainG, contrastG);
    buildTransferTable(blueTransferTable, liftB, gammaB, gainB, contrastB);
}

// ---------------------------------------------------------------------------
// The reference: every pixel on its own, through the mipmaps' samplers, in
// the order the lighting is defined.

void PBRCompositor::compositeTileReference(ImageView<RGBA> framebuffer, WindowPixelFormat format, Box2i tile,
                                           const Mipmap<RGBA>& diffuseMap, const Mipmap<RGBA>& materialMap,
                                           const Mipmap<L16>& depthMap, const Mipmap<RGBA>& skybox) const {
    Box2i t;
    // Nothing is drawn when the maps are unusable or the tile misses the framebuffer.
    if (!detail::clipTile(framebuffer, tile, diffuseMap, materialMap, depthMap, t)) return;

    // Level 0 holds each map at full resolution; higher levels are only sampled for blurred
    // values.
    const graphics::OwnedImage<RGBA>& diffuse0 = *diffuseMap.levels[0];
    const graphics::OwnedImage<RGBA>& material0 = *materialMap.levels[0];
    const graphics::OwnedImage<L16>& depth0 = *depthMap.levels[0];
    const int32_t W = diffuseMap.width();
    const int32_t H = diffuseMap.height();
    const int32_t skyW = skybox.width();
    const int32_t skyH = skybox.height();
    // The product is taken in 64 bits before the conversion to float, so it cannot overflow int32.
    const float skyArea = static_cast<float>(int64_t(skyW) * int64_t(skyH));
    // Negated so that reflecting it about N gives the direction in which light 3 leaves the
    // surface.
    const Vec3f towardsLight3 = -light3Dir;

    // Pass 1: lighting.
    for (int32_t y = t.min.y; y < t.max.y; ++y) {
        const RGBA* materialRow = material0.scanline(y).data();
        const RGBA* diffuseRow = diffuse0.scanline(y).data();
        // Rows, and the columns below, are clamped at the map edges, so border pixels reuse their
        // own depth for missing neighbours.
        const L16* above = depth0.scanline(std::max(y - 1, 0)).data();
        const L16* middle = depth0.scanline(y).data();
        const L16* below = depth0.scanline(std::min(y + 1, H - 1)).data();
        RGBA* out = framebuffer.scanline(y).data();

        for (int32_t x = t.min.x; x < t.max.x; ++x) {
            const RGBA m = materialRow[x];
            // Material alpha 0 marks an unlit pixel: the diffuse colour is copied as it is.
            if (m.a == 0) {
                out[x] = diffuseRow[x];
                continue;
            }
            const int32_t xl = std::max(x - 1, 0);
            const int32_t xr = std::min(x + 1, W - 1);
            const int32_t TL = above[xl].l, TC = above[x].l, TR = above[xr].l;
            const int32_t ML = middle[xl].l, C = middle[x].l, MR = middle[xr].l;
            const int32_t BL = below[xl].l, BC = below[x].l, BR = below[xr].l;

            // Sobel gradient of depth: sx is left minus right, sy bottom minus top; a flat area
            // gives sx = sy = 0, so N points along z.
            const int32_t sx = (TL + 2 * ML + BL) - (TR + 2 * MR + BR);
            const int32_t sy = (BL + 2 * BC + BR) - (TL + 2 * TC + TR);
            Vec3f N(static_cast<float>(sx), static_cast<float>(sy), detail::kNormalZ);
            graphics::normalize(N);

            const RGBA d = diffuseRow[x];
            const float inv255 = 1.0f / 255.0f;
            const Vec3f base(static_cast<float>(d.r) * inv255, static_cast<float>(d.g) * inv255,
                             static_cast<float>(d.b) * inv255);

            // Direction to the eye from the pixel's place in the map: the centre gives (0, 0, 1)
            // before normalizing.
            Vec3f toEye(0.5f - static_cast<float>(x) / static_cast<float>(W),
                        static_cast<float>(y) / static_cast<float>(H) - 0.5f, 1.0f);
            graphics::normalize(toEye);

            Vec3f colour(0.0f, 0.0f, 0.0f);
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;

            // Ambient, darkened where the pixel lies below its blurred surroundings.
            const float mean = (((depthMap.sampleBilinear(1, px, py) + depthMap.sampleBilinear(2, px, py)) +
                                 depthMap.sampleBilinear(3, px, py)) +
                                depthMap.sampleBilinear(4, px, py)) *
                               0.25f;
            // A negative dc means the pixel lies below the mean of mip levels 1 to 4; cavity falls
            // linearly from 1 at dc = 0 to 0 at -kCavityRange, e.g. 0.75 a quarter of the way
            // down.
            const float dc = static_cast<float>(C) - mean;
            float cavity;
            if (dc >= 0.0f) {
                cavity = 1.0f;
            } else if (dc < -detail::kCavityRange) {
                cavity = 0.0f;
            } else {
                cavity = (dc + detail::kCavityRange) / detail::kCavityRange;
            }
            if (cavity > 0.0f) colour += base * (cavity * ambientLight);

            const float roughness = static_cast<float>(m.r) * inv255;
            const float metalness = static_cast<float>(m.g) * inv255;
            const float specular = static_cast<float>(m.b) * inv255;

            // Light 1 with a soft shadow: ten steps up and to the right.
            float passed = 0.0f;
            // Ten steps up and to the right, each expected to rise one depth unit (C + k); a
            // neighbour higher than that shades the pixel linearly, fully at kShadowRange, and the
            // weighted sum is scaled by kShadowNormalize.
            for (int32_t k = 1; k <= 10; ++k) {
                const int32_t dk = depth0.scanline(std::max(y - k, 0))[size_t(std::min(x + k, W - 1))].l;
                const int32_t ck = C + k;
                float lit;
                if (dk <= ck) {
                    lit = 1.0f;
                } else if (dk - ck > detail::kShadowRange) {
                    lit = 0.0f;
                } else {
                    lit = static_cast<float>(detail::kShadowRange + ck - dk) / static_cast<float>(detail::kShadowRange);
                }
                passed += detail::kShadowWeights[k - 1] * lit;
            }
            colour += (base * light1Color) * (passed * detail::kShadowNormalize);

            // Light 2, diffuse, wrapped further round by rough surfaces.
            const float t2 = 0.5f * graphics::dot(light2Dir, N) + 0.5f;
            // Roughness lowers the lower edge from 0.24 to -0.26, so light wraps further round.
            // Example: a dot of -0.5 gives t2 = 0.25, just above the 0.24 edge of a smooth
            // surface.
            const float e0 = 0.24f - 0.5f * roughness;
            const float f2 = core::mapRange(t2, e0, 1.0f, 0.0f, 1.0f);
            if (f2 > 0.0f) colour += (base * light2Color) * f2;

            // Light 3, specular.
            if (m.b != 0) {
                const Vec3f R = graphics::reflect(towardsLight3, N);
                const float s = graphics::dot(R, toEye);
                // Only reflections closer to the eye than kSpecularThreshold count; the exponent
                // comes from the roughness byte through exponentTable.
                if (s > detail::kSpecularThreshold) {
                    const float p = detail::powToFloat(s, exponentTable[m.r]);
                    // Metal halves the highlight at most, while full roughness removes it.
                    const float f3 = ((1.0f - 0.5f * metalness) * ((1.0f - roughness) * 10.0f)) * p;
                    if (f3 != 0.0f) colour += (base * light3Color) * (specular * f3);
                }
            }

            // Skybox reflection on metal, blurrier where the surface curves
            // and where it is rough.
            if (m.g != 0) {
                const Vec3f R = graphics::reflect(toEye, N);
                // Maps the reflection's x and y from [-1, 1] onto pixel centres 0.5 to size - 0.5
                // of the skybox.
                const float u = static_cast<float>(skyW - 1) * (0.5f * R.x + 0.5f) + 0.5f;
                const float v = static_cast<float>(skyH - 1) * (0.5f * R.y + 0.5f) + 0.5f;
                // Up to about 393000 each: squared and scaled in float, never in int.
                const int32_t a = (TL + TC + TR + BL + BC + BR) - 2 * (ML + C + MR);
                const int32_t b = (TL + ML + BL + TR + MR + BR) - 2 * (TC + C + BC);
                const float fa = static_cast<float>(a) / 256.0f;
                const float fb = static_cast<float>(b) / 256.0f;
                const float q = 1.0f + (skyArea * (fa * fa + fb * fb)) * 0.00001f;
                // q is at least 1, so the level starts at 6 * roughness on a flat surface and
                // rises with curvature and skybox size.
                const float level = 0.5f * detail::fastLog2(q) + 6.0f * roughness;
                const Vec4f sky = skybox.sampleTrilinear(level, u, v);
                const float amount = (metalness * inv255) * skyboxAmount;
                colour.x += (sky[0] * amount) * base.x;
                colour.y += (sky[1] * amount) * base.y;
                colour.z += (sky[2] * amount) * base.z;
            }

            // Glow from the blurred emission.
            const Vec4f s1 = diffuseMap.sampleBilinear(1, px, py);
            const Vec4f s2 = diffuseMap.sampleBilinear(2, px, py);
            const Vec4f s3 = diffuseMap.sampleBilinear(3, px, py);
            const Vec4f s4 = diffuseMap.sampleBilinear(4, px, py);
            const Vec4f s5 = diffuseMap.sampleBilinear(5, px, py);
            const float* w = detail::kGlowWeights;
            for (size_t c = 0; c < 3; ++c) {
                const float g = (((w[0] * s1[c] + w[1] * s2[c]) + w[2] * s3[c]) + w[3] * s4[c]) + w[4] * s5[c];
                colour[c] += g;
            }

            // Physical blend towards the flat colour.
            if (m.a != 255) {
                // Material alpha below 255 blends the lit colour towards the flat base: alpha 128
                // keeps about half of each.
                const float k = 1.0f - static_cast<float>(m.a) / 255.0f;
                colour += (base - colour) * k;
            }

            // channelToByte turns each lit channel into a byte; alpha is set to 255.
            out[x] = RGBA{detail::channelToByte(colour.x), detail::channelToByte(colour.y),
                          detail::channelToByte(colour.z), 255};
        }
    }

    // Pass 2: transfer curves and byte order.
    for (int32_t y = t.min.y; y < t.max.y; ++y) {
        // Runs after the whole tile is lit, converting each row's tile columns in place, unlit
        // copies included.
        RGBA* row = framebuffer.scanline(y).data();
        detail::applyTransfer(row + t.min.x, row + t.min.x, size_t(t.max.x - t.min.x), format, redTransferTable,
                              greenTransferTable, blueTransferTable);
    }
}

}  // namespace vexil::gui
