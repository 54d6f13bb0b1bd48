#include "vexil/gui/compositor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "compositorscene.h"
#include "vexil/gui/boxlist.h"
#include "vexil/gui/context.h"

using namespace vexil;
using namespace vexil::gui;
using scene::Frame;
using scene::Mix;
using graphics::OwnedImage;

namespace {

// A 64 x 48 frame whose layers are uniform; pixel (32, 24) is probed.
class Probe : public ::testing::Test {
protected:
    static constexpr int32_t kX = 32, kY = 24;

    Probe() : frame(64, 48) { frame.makeSkybox(32, 16, 1); }

    RGBA composite(WindowPixelFormat format = WindowPixelFormat::RGBA8) {
        compositor.compositeTile(frame.view(), format, Box2i(0, 0, frame.width, frame.height), frame.diffuse,
                                 frame.material, frame.depth, frame.skybox);
        const RGBA fast = frame.framebuffer.scanline(kY)[kX];
        compositor.compositeTileReference(frame.view(), format, Box2i(0, 0, frame.width, frame.height),
                                          frame.diffuse, frame.material, frame.depth, frame.skybox);
        const RGBA reference = frame.framebuffer.scanline(kY)[kX];
        EXPECT_EQ(fast, reference);
        return reference;
    }

    // Only the terms under test: every light and the ambient off.
    void lightsOff() {
        compositor.light1Color = Vec3f(0.0f, 0.0f, 0.0f);
        compositor.light2Color = Vec3f(0.0f, 0.0f, 0.0f);
        compositor.light3Color = Vec3f(0.0f, 0.0f, 0.0f);
        compositor.ambientLight = 0.0f;
    }

    L16& depthAt(int32_t x, int32_t y) { return frame.depth0().scanline(y)[size_t(x)]; }
    RGBA& materialAt(int32_t x, int32_t y) { return frame.material0().scanline(y)[size_t(x)]; }

    Frame frame;
    PBRCompositor compositor;
};

TEST_F(Probe, FlatWhitePixelWithTheDefaultLights) {
    // 0.0625 + 0.25 + 0.37 * 0.40757 = 0.4633 -> 118.
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{20000}, RGBA{0, 0, 0, 255});
    EXPECT_EQ(composite(), (RGBA{118, 118, 118, 255}));
    // Specular 0 and metal 0 skip their terms; with them on, a flat pixel
    // lit from (0, 1, 0.1) sends no highlight (p underflows) and an all-black
    // skybox adds nothing.
    frame.skybox.resize(0, 4, 4);
    scene::Frame::fillLevels(frame.skybox, 0, 0, RGBA{0, 0, 0, 0});
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{20000}, RGBA{0, 255, 255, 255});
    EXPECT_EQ(composite(), (RGBA{118, 118, 118, 255}));
}

TEST_F(Probe, BlendZeroGivesTheDiffuseColourThroughTheTables) {
    frame.fillUniform(RGBA{10, 100, 200, 77}, L16{1234}, RGBA{255, 255, 255, 0});
    compositor.setLiftGammaGainRGB(0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.2f, 1.0f, 1.0f);
    const uint8_t r = compositor.redTransferTable[10], g = compositor.greenTransferTable[100],
                  b = compositor.blueTransferTable[200];
    EXPECT_EQ(r, 5);  // gain 0.5: 10 * 0.5 + 0.5 = 5.5
    EXPECT_EQ(composite(WindowPixelFormat::RGBA8), (RGBA{r, g, b, 255}));
    EXPECT_EQ(composite(WindowPixelFormat::BGRA8), (RGBA{b, g, r, 255}));
    EXPECT_EQ(composite(WindowPixelFormat::ARGB8), (RGBA{255, r, g, b}));
    // Any other format keeps pass 1's bytes: here the diffuse pixel, alpha too.
    EXPECT_EQ(composite(static_cast<WindowPixelFormat>(7)), (RGBA{10, 100, 200, 77}));
}

TEST_F(Probe, ByteOrdersOfALitPixel) {
    frame.fillUniform(RGBA{255, 128, 0, 0}, L16{20000}, RGBA{0, 0, 0, 255});
    const RGBA lit = composite(WindowPixelFormat::RGBA8);
    EXPECT_GT(lit.r, lit.g);
    EXPECT_EQ(lit.b, 0);
    EXPECT_EQ(composite(WindowPixelFormat::BGRA8), (RGBA{lit.b, lit.g, lit.r, 255}));
    EXPECT_EQ(composite(WindowPixelFormat::ARGB8), (RGBA{255, lit.r, lit.g, lit.b}));
    EXPECT_EQ(composite(static_cast<WindowPixelFormat>(-1)), lit);
}

TEST_F(Probe, PartialBlendMovesTowardsTheFlatColour) {
    frame.fillUniform(RGBA{200, 200, 200, 0}, L16{20000}, RGBA{0, 0, 0, 255});
    const int full = composite().r;
    materialAt(kX, kY).a = 128;
    const int half = composite().r;
    materialAt(kX, kY).a = 1;
    const int almostFlat = composite().r;
    EXPECT_LT(full, half);
    EXPECT_LT(half, almostFlat);
    EXPECT_NEAR(almostFlat, 200, 1);
    EXPECT_NEAR(half, (full + 200) / 2, 2);
}

// Light 1's shadow: an occluder k steps up and to the right, higher than the
// pixel by more than the shadow range, removes weight k of light 1; one half
// as high above the pixel + k removes half of it.
TEST_F(Probe, ShadowFromHandBuiltDepth) {
    lightsOff();
    compositor.light1Color = Vec3f(1.0f, 1.0f, 1.0f);
    struct Case {
        const char* name;
        int32_t px, py;   // the probed pixel
        int32_t ox, oy;   // the occluder
        int32_t rise;     // occluder height above the pixel, before the + k
        float expected;   // lit fraction of light 1
    };
    const float w[10] = {0.78f, 0.6084f, 0.474552f, 0.37015057f, 0.28871745f,
                         0.2251996f, 0.1756557f, 0.13701144f, 0.10686892f, 0.08335776f};
    const float total = w[0] + w[1] + w[2] + w[3] + w[4] + w[5] + w[6] + w[7] + w[8] + w[9];
    const Case cases[] = {
        {"nothing in the way", 20, 20, 40, 40, 30000, 1.0f},
        {"dark at step 3", 20, 20, 23, 17, 20000, 1.0f - w[2] / total},
        {"half at step 1", 20, 20, 21, 19, 7680 + 1, 1.0f - 0.5f * w[0] / total},
        {"barely higher than C + k", 20, 20, 25, 15, 5, 1.0f},
        {"beyond ten steps", 20, 20, 31, 9, 30000, 1.0f},
        {"top row reads row 0", 20, 0, 22, 0, 20000, 1.0f - (w[1] + w[2] + w[3] + w[4] + w[5]) / total},
        {"right edge reads the last column", 63, 30, 63, 27, 20000, 1.0f - (w[0] + w[1] + w[2]) / total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.fillUniform(RGBA{255, 255, 255, 0}, L16{10000}, RGBA{0, 0, 0, 255});
        const int32_t k = std::max(c.ox - c.px, c.py - c.oy);
        if (c.name == std::string("top row reads row 0")) {
            // A wall along row 0 to the right: steps 2 to 6 land on it.
            for (int32_t x = 22; x <= 26; ++x) depthAt(x, 0).l = uint16_t(10000 + 20000);
        } else if (c.name == std::string("right edge reads the last column")) {
            for (int32_t y = 27; y <= 29; ++y) depthAt(63, y).l = uint16_t(10000 + 20000);
        } else {
            depthAt(c.ox, c.oy).l = uint16_t(10000 + k + c.rise);
        }
        compositor.compositeTile(frame.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 64, 48), frame.diffuse,
                                 frame.material, frame.depth, frame.skybox);
        const RGBA got = frame.framebuffer.scanline(c.py)[size_t(c.px)];
        compositor.compositeTileReference(frame.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 64, 48),
                                          frame.diffuse, frame.material, frame.depth, frame.skybox);
        EXPECT_EQ(got, frame.framebuffer.scanline(c.py)[size_t(c.px)]);
        EXPECT_NEAR(got.r, c.expected * 255.99f, 1.0f);
    }
}

// The cavity term with the blurred depth levels built by hand: d = C - mean.
TEST_F(Probe, CavityFromHandBuiltLevels) {
    lightsOff();
    compositor.ambientLight = 0.5f;
    struct Case {
        int32_t belowMean;  // mean - C
        float cavity;
    };
    const Case cases[] = {{-5000, 1.0f}, {0, 1.0f}, {5760, 0.75f}, {11520, 0.5f}, {23040, 0.0f}, {30000, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.belowMean);
        frame.fillUniform(RGBA{255, 255, 255, 0}, L16{30000}, RGBA{0, 0, 0, 255});
        Frame::fillLevels(frame.depth, 1, 4, L16{uint16_t(30000 + c.belowMean)});
        EXPECT_EQ(composite().r, static_cast<int>(c.cavity * 0.5f * 255.99f));
    }
}

// The glow with the emission levels built by hand: each level's weight.
TEST_F(Probe, GlowFromHandBuiltLevels) {
    lightsOff();
    const float weights[5] = {0.3f, 0.45f, 0.375f, 0.225f, 0.15f};
    for (int32_t level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        frame.fillUniform(RGBA{0, 0, 0, 0}, L16{30000}, RGBA{0, 0, 0, 255});
        Frame::fillLevels(frame.diffuse, 1, 5, RGBA{0, 0, 0, 0});
        Frame::fillLevels(frame.diffuse, level, level, RGBA{255, 100, 0, 0});
        const RGBA got = composite();
        EXPECT_NEAR(got.r, weights[level - 1] * 255.99f, 1.0f);
        EXPECT_NEAR(got.g, weights[level - 1] * 100.0f / 255.0f * 255.99f, 1.0f);
        EXPECT_EQ(got.b, 0);
    }
    // Glow is added to the lit colour unscaled by the base: on a black
    // surface the sum of every level saturates at 255.
    Frame::fillLevels(frame.diffuse, 1, 5, RGBA{255, 255, 255, 255});
    EXPECT_EQ(composite(), (RGBA{255, 255, 255, 255}));
}

// Light 2 follows the normal from the depth's Sobel sums: a surface rising
// towards the bottom of the window faces up (+y), towards the light.
TEST_F(Probe, DiffuseLightFollowsTheSlope) {
    lightsOff();
    compositor.light2Color = Vec3f(1.0f, 1.0f, 1.0f);
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{30000}, RGBA{0, 0, 0, 255});
    const int flat = composite().r;
    auto slope = [&](int32_t perRow) {
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) depthAt(x, y).l = uint16_t(30000 + perRow * (y - kY));
        scene::regenerate(frame.diffuse, frame.depth, Box2i(0, 0, 64, 48));
        return composite().r;
    };
    const int facingLight = slope(300);
    const int facingAway = slope(-300);
    EXPECT_GT(facingLight, flat);
    EXPECT_LT(facingAway, flat);
    // Flat: N = (0, 0, 1), t = 0.5 + 0.5 * 0.0995037, f = (t - 0.24) / 0.76.
    EXPECT_NEAR(flat, (0.5 + 0.5 * 0.0995037 - 0.24) / 0.76 * 255.99, 1.0);
}

TEST_F(Probe, SpecularNeedsTheSpecularByte) {
    lightsOff();
    compositor.light3Color = Vec3f(0.01f, 0.01f, 0.01f);
    // Light 3 straight at the viewer: the flat surface mirrors it into the eye.
    compositor.light3Dir = Vec3f(0.0f, 0.0f, 1.0f);
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{30000}, RGBA{128, 0, 0, 255});
    EXPECT_EQ(composite().r, 0);  // specular byte 0
    materialAt(kX, kY).b = 255;
    const int rough = composite().r;
    materialAt(kX, kY).r = 0;
    const int smooth = composite().r;
    EXPECT_GT(rough, 0);
    EXPECT_GT(smooth, rough);  // (1 - roughness) * 10 grows faster than the exponent shrinks the peak
}

// A skybox whose level L is uniformly (20 L, 0, 0): the red reflected by a
// metal pixel reads back the sampled level.
class SkyLevels : public Probe {
protected:
    SkyLevels() {
        frame.skybox.resize(12, 1024, 1024);  // 11 levels
        for (int32_t L = 0; L < frame.skybox.numLevels(); ++L)
            Frame::fillLevels(frame.skybox, L, L, RGBA{uint8_t(20 * L), 0, 0, 255});
        lightsOff();
    }
    // Red added by metal 255 at the probe over that of metal 0.
    int reflectedRed(uint8_t roughness) {
        materialAt(kX, kY) = RGBA{roughness, 0, 0, 255};
        const int without = composite().r;
        materialAt(kX, kY) = RGBA{roughness, 255, 0, 255};
        return composite().r - without;
    }
    static int expectedRed(float level) {
        // 20 * level, times metalness / 255 * 0.4, on a white base.
        return static_cast<int>(20.0f * level * 0.4f / 255.0f * 255.99f);
    }
};

TEST_F(SkyLevels, FlatSurfaceReadsLevelSixTimesRoughness) {
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{30000}, RGBA{0, 0, 0, 255});
    EXPECT_EQ(reflectedRed(0), 0);
    EXPECT_NEAR(reflectedRed(255), expectedRed(6.0f), 1);
    EXPECT_NEAR(reflectedRed(85), expectedRed(2.0f), 1);
}

TEST_F(SkyLevels, SharpRidgeDoesNotOverflow) {
    // A one-pixel trench across a plateau at full height: the curvature sum is
    // 6 * 65535 = 393210; squared and scaled by the 1024 x 1024 skybox it
    // overflows any 32-bit integer. The level clamps to the last (10).
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{65535}, RGBA{0, 0, 0, 255});
    for (int32_t x = 0; x < frame.width; ++x) depthAt(x, kY).l = 0;
    scene::regenerate(frame.diffuse, frame.depth, Box2i(0, 0, 64, 48));
    EXPECT_NEAR(reflectedRed(0), expectedRed(10.0f), 1);

    // A gentle crease 160 deep: a = 6 * 160 = 960 gives
    // q = 1 + 1024 * 1024 * (960 / 256)^2 * 1e-5 and level 0.5 * log2 of that.
    frame.fillUniform(RGBA{255, 255, 255, 0}, L16{30000}, RGBA{0, 0, 0, 255});
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) depthAt(x, y).l = uint16_t(y == kY ? 30000 - 160 : 30000);
    scene::regenerate(frame.diffuse, frame.depth, Box2i(0, 0, 64, 48));
    const double q = 1.0 + 1024.0 * 1024.0 * (3.75 * 3.75) * 0.00001;
    const int32_t e = std::ilogb(q);
    const float level = float(0.5 * (e + (q / std::ldexp(1.0, e) - 1.0)));  // the bit-level log2
    EXPECT_NEAR(reflectedRed(0), expectedRed(level), 1);
}

// --- the fast path against the reference ---------------------------------------

#if defined(_WIN32) && !defined(_WIN64)
constexpr int32_t kFullW = 200, kFullH = 130;  // 32-bit x86 runs under an emulator here
#else
constexpr int32_t kFullW = 666, kFullH = 412;
#endif

// Lighting set-ups for the comparison: the defaults, then each term alone
// and strong, so that a one-ulp difference in any term reaches the bytes of
// some pixel of a frame.
struct Lights {
    const char* name;
    float ambient, light1, light2, light3, sky;
};
const Lights kLightSetups[] = {
    {"defaults", 0.0625f, 0.25f, 0.37f, 0.2f, 0.4f}, {"ambient", 0.95f, 0, 0, 0, 0}, {"light 1", 0, 0.95f, 0, 0, 0},
    {"light 2", 0, 0, 0.95f, 0, 0},                  {"light 3", 0, 0, 0, 0.3f, 0},  {"skybox", 0, 0, 0, 0, 2.5f},
};

void applyLights(PBRCompositor& c, const Lights& l) {
    c.ambientLight = l.ambient;
    c.light1Color = Vec3f(l.light1, l.light1, l.light1);
    c.light2Color = Vec3f(l.light2, l.light2 * 0.9f, l.light2 * 0.8f);
    c.light3Color = Vec3f(l.light3, l.light3, l.light3);
    c.skyboxAmount = l.sky;
    // Lights from other directions than the defaults, as the product sets them.
    c.light2Dir = Vec3f(-0.3f, 0.8f, 0.5f);
    graphics::normalize(c.light2Dir);
    c.light3Dir = Vec3f(0.4f, 0.6f, 0.7f);
    graphics::normalize(c.light3Dir);
}

TEST(PBRCompositorPaths, IdenticalBytesOnWholeFrames) {
    const Mix mixes[] = {Mix::everything, Mix::flat, Mix::lit, Mix::shiny};
    for (Mix mix : mixes) {
        Frame f(kFullW, kFullH);
        f.makeContent(mix, 42 + static_cast<int>(mix));
        f.makeSkybox(256, 160, 9);
        for (const Lights& lights : kLightSetups) {
            if (mix == Mix::flat && lights.name != kLightSetups[0].name) continue;
            SCOPED_TRACE(testing::Message() << "mix " << static_cast<int>(mix) << ", " << lights.name);
            PBRCompositor c;
            c.setLiftGammaGainRGB(0.02f, 1.1f, 0.97f, 0.0f, 0.95f, 1.02f, 0.01f, 1.3f, 1.0f);
            applyLights(c, lights);
            OwnedImage<RGBA> reference(kFullW, kFullH);
            const graphics::ImageView<RGBA> refView = graphics::toImageView(reference);
            core::AlignedBuffer<Box2i> tiles;
            const Box2i all[] = {{0, 0, kFullW, kFullH}};
            tileAreas(all, 64, 32, tiles);
            for (const Box2i& t : tiles) {
                c.compositeTile(f.view(), WindowPixelFormat::BGRA8, t, f.diffuse, f.material, f.depth, f.skybox);
                c.compositeTileReference(refView, WindowPixelFormat::BGRA8, t, f.diffuse, f.material, f.depth,
                                         f.skybox);
            }
            int differing = 0;
            for (int32_t y = 0; y < kFullH; ++y)
                differing +=
                    std::memcmp(f.framebuffer.scanline(y).data(), reference.scanline(y).data(), kFullW * 4) != 0;
            EXPECT_EQ(differing, 0) << "rows differing";
        }
    }
}

// The bytes of one deterministic frame under each lighting set-up: the same
// on every platform and build (recorded on Linux x86-64).
TEST(PBRCompositorPaths, GoldenFrameHashes) {
    const uint64_t expected[] = {4246800426566449887ull,  4519381232275776659ull, 14998858891029583769ull,
                                 10748214224995635838ull, 6070631523833747448ull, 13328925932592397636ull};
    static_assert(std::size(expected) == std::size(kLightSetups));
    Frame f(200, 130);
    f.makeContent(Mix::everything, 7);
    f.makeSkybox(256, 160, 3);
    for (size_t i = 0; i < std::size(kLightSetups); ++i) {
        SCOPED_TRACE(kLightSetups[i].name);
        PBRCompositor c;
        c.setLiftGammaGainRGB(0.02f, 1.1f, 0.97f, 0.0f, 0.95f, 1.02f, 0.01f, 1.3f, 1.0f);
        applyLights(c, kLightSetups[i]);
        c.compositeTile(f.view(), WindowPixelFormat::BGRA8, Box2i(0, 0, 200, 130), f.diffuse, f.material, f.depth,
                        f.skybox);
        EXPECT_EQ(scene::hashImage(f.framebuffer), expected[i]);
    }
}

// One 64 x 32 tile equals four 32 x 16 tiles, and a tile reaching past the
// frame is clipped to it; both paths.
TEST(PBRCompositorPaths, TilesAreIndependent) {
    Frame f(150, 100);
    f.makeContent(Mix::everything, 5);
    f.makeSkybox(64, 64, 2);
    PBRCompositor c;
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path);
        auto run = [&](Box2i t) {
            if (path == 0) {
                c.compositeTile(f.view(), WindowPixelFormat::RGBA8, t, f.diffuse, f.material, f.depth, f.skybox);
            } else {
                c.compositeTileReference(f.view(), WindowPixelFormat::RGBA8, t, f.diffuse, f.material, f.depth,
                                         f.skybox);
            }
        };
        run(Box2i(0, 0, 150, 100));
        std::vector<uint32_t> whole(150 * 100);
        std::memcpy(whole.data(), f.framebuffer.pixels, whole.size() * 4);

        std::memset(f.framebuffer.pixels, 0, whole.size() * 4);
        run(Box2i(70, 40, 134, 72));
        std::vector<uint32_t> one(150 * 100);
        std::memcpy(one.data(), f.framebuffer.pixels, one.size() * 4);
        std::memset(f.framebuffer.pixels, 0, whole.size() * 4);
        run(Box2i(70, 40, 102, 56));
        run(Box2i(102, 40, 134, 56));
        run(Box2i(70, 56, 102, 72));
        run(Box2i(102, 56, 134, 72));
        std::vector<uint32_t> four(150 * 100);
        std::memcpy(four.data(), f.framebuffer.pixels, four.size() * 4);
        EXPECT_EQ(one, four);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 150; ++x) {
                const bool inside = x >= 70 && x < 134 && y >= 40 && y < 72;
                ASSERT_EQ(one[size_t(y) * 150 + size_t(x)], inside ? whole[size_t(y) * 150 + size_t(x)] : 0u)
                    << x << "," << y;
            }

        // Past the right and bottom edges: clipped, the rest unchanged.
        std::memset(f.framebuffer.pixels, 0, whole.size() * 4);
        run(Box2i(137, 91, 201, 123));
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 150; ++x) {
                const bool inside = x >= 137 && y >= 91;
                ASSERT_EQ(f.framebuffer.pixels[size_t(y) * 150 + size_t(x)],
                          inside ? std::bit_cast<RGBA>(whole[size_t(y) * 150 + size_t(x)]) : RGBA{})
                    << x << "," << y;
            }
    }
}

TEST(PBRCompositorPaths, MismatchedMapsLeaveTheTileAlone) {
    Frame f(40, 30);
    f.fillUniform(RGBA{1, 2, 3, 4}, L16{5}, RGBA{0, 0, 0, 255});
    Mipmap<L16> smallDepth(4, 20, 30);
    PBRCompositor c;
    c.compositeTile(f.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 40, 30), f.diffuse, f.material, smallDepth,
                    f.skybox);
    c.compositeTileReference(f.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 40, 30), f.diffuse, f.material,
                             smallDepth, f.skybox);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(f.framebuffer.scanline(y)[size_t(x)], RGBA{});
}

// --- tables and the power ------------------------------------------------------

TEST(PBRCompositorTables, Defaults) {
    PBRCompositor c;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(c.redTransferTable[i], i);
        ASSERT_EQ(c.greenTransferTable[i], i);
        ASSERT_EQ(c.blueTransferTable[i], i);
    }
    EXPECT_EQ(c.greenTransferTable, c.redTransferTable + 256);
    EXPECT_EQ(c.blueTransferTable, c.redTransferTable + 512);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.redTransferTable) % 256, 0u);
    EXPECT_NEAR(c.exponentTable[0], 195.75f, 0.01f);
    EXPECT_EQ(c.exponentTable[255], 0.8f);
    // Each entry is the single-precision recipe with a correctly rounded exp.
    for (int i = 0; i < 256; ++i) {
        float x = static_cast<float>(i) / -255.0f + 1.0f;
        x = x * 5.5f;
        ASSERT_EQ(c.exponentTable[i], static_cast<float>(std::exp(static_cast<double>(x))) * 0.8f) << i;
    }
    const Vec3f d = c.light2Dir;
    EXPECT_NEAR(d.y, 0.995037f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0995037f, 1e-7f);
    EXPECT_EQ(c.light3Dir, d);
}

TEST(PBRCompositorTables, TransferCurves) {
    PBRCompositor c;
    c.setLiftGammaGainContrastRGB(0.0f, 1.0f, 1.0f, 1.0f,   // red: contrast 1
                                  0.0f, 1.0f, 0.0f, 0.0f,   // green: gain 0
                                  0.0f, 2.2f, 1.0f, 0.0f);  // blue: gamma 2.2
    EXPECT_EQ(c.redTransferTable[0], 0);
    EXPECT_EQ(c.redTransferTable[255], 255);
    EXPECT_EQ(c.redTransferTable[128], 128);
    EXPECT_LT(c.redTransferTable[64], 64);  // the S curve darkens the darks
    EXPECT_GT(c.redTransferTable[192], 192);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(c.greenTransferTable[i], 0) << i;
    for (int i = 0; i < 256; ++i) {
        const float inverseGamma = 1.0f / 2.2f;
        const double v = std::pow(static_cast<double>(static_cast<float>(i) / 255.0f), double(inverseGamma));
        ASSERT_EQ(c.blueTransferTable[i], static_cast<int>(static_cast<float>(v) * 255.0f + 0.5f)) << i;
    }

    // Same curve for all three; lift raises black.
    c.setLiftGammaGainContrast(0.1f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(c.redTransferTable[0], 26);  // 0.1 * 255 + 0.5
    EXPECT_EQ(c.greenTransferTable[0], 26);
    EXPECT_EQ(c.blueTransferTable[255], 255);

    // A contrast beyond 1 leaves the byte range: clamped, never wrapped.
    c.setLiftGammaGainContrast(0.0f, 1.0f, 1.0f, 2.0f);
    EXPECT_EQ(c.redTransferTable[25], 0);
    EXPECT_EQ(c.redTransferTable[230], 255);
    // Nonsense input gives defined bytes.
    c.setLiftGammaGainContrast(NAN, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(c.redTransferTable[100], 0);
    c.setLiftGammaGainContrast(0.0f, 0.0f, 1.0f, 0.0f);  // gamma 0: v^inf
    EXPECT_EQ(c.redTransferTable[100], 0);
    EXPECT_EQ(c.redTransferTable[255], 255);
}

TEST(PowToFloat, AgreesWithTheLibraryPower) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> specBase(0.001f, 1.0f), specExp(0.8f, 196.0f);
    std::uniform_real_distribution<float> anyBase(0.0f, 1.0f), gamma(0.1f, 5.0f);
    int exact = 0, total = 0;
    for (int i = 0; i < 200000; ++i) {
        const bool spec = i % 2 == 0;
        const float x = spec ? specBase(rng) : anyBase(rng);
        const float y = spec ? specExp(rng) : gamma(rng);
        const float ours = detail::powToFloat(x, y);
        const float lib = static_cast<float>(std::pow(double(x), double(y)));
        ++total;
        if (ours == lib) {
            ++exact;
        } else {
            // Never more than one float step apart.
            ASSERT_LE(std::abs(int64_t(std::bit_cast<uint32_t>(ours)) - int64_t(std::bit_cast<uint32_t>(lib))), 1)
                << x << "^" << y;
        }
    }
    EXPECT_GE(exact, total - total / 10000);  // at most 0.01 % one step off
}

TEST(PowToFloat, SpecialValues) {
    struct Case {
        float x, y, expected;
    };
    const float inf = INFINITY;
    const Case cases[] = {{0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f},  {1.0f, 123.0f, 1.0f}, {0.0f, 2.0f, 0.0f},
                          {0.0f, -1.0f, inf}, {0.5f, inf, 0.0f},   {0.5f, -inf, inf},    {1.0f, inf, 1.0f},
                          {0.001f, 195.75f, 0.0f}, {2.0f, 10.0f, 1024.0f}, {0.25f, 0.5f, 0.5f}, {4.0f, 200.0f, inf}};
    for (const Case& c : cases) EXPECT_EQ(detail::powToFloat(c.x, c.y), c.expected) << c.x << "^" << c.y;
    EXPECT_TRUE(std::isnan(detail::powToFloat(-0.5f, 2.0f)));
    EXPECT_TRUE(std::isnan(detail::powToFloat(NAN, 2.0f)));
    EXPECT_EQ(detail::expToFloat(0.0f), 1.0f);
    EXPECT_EQ(detail::expToFloat(-200.0f), 0.0f);
    EXPECT_EQ(detail::expToFloat(100.0f), inf);
}

TEST(FastLog2, ExponentPlusMantissaFraction) {
    EXPECT_EQ(detail::fastLog2(1.0f), 0.0f);
    EXPECT_EQ(detail::fastLog2(2.0f), 1.0f);
    EXPECT_EQ(detail::fastLog2(3.0f), 1.5f);
    EXPECT_EQ(detail::fastLog2(1024.0f), 10.0f);
    EXPECT_EQ(detail::fastLog2(1536.0f), 10.5f);
    EXPECT_EQ(detail::fastLog2(0.75f), -0.5f);
}

}  // namespace

namespace {

// Before any skybox is set the context's skybox is black: a metallic pixel
// reflects nothing, and gives the same bytes as without metal.
TEST(PBRCompositorSkybox, MetalBeforeTheSkyboxIsSetReflectsNothing) {
    UIContext context;
    Frame f(64, 48);
    f.fillUniform(RGBA{200, 180, 160, 0}, L16{20000}, RGBA{40, 0, 0, 255});
    PBRCompositor c;
    c.skyboxAmount = 2.0f;
    auto run = [&](uint8_t metal) {
        f.material0().scanline(20)[30].g = metal;
        c.compositeTile(f.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 64, 48), f.diffuse, f.material, f.depth,
                        *context.skybox);
        const RGBA fast = f.framebuffer.scanline(20)[30];
        c.compositeTileReference(f.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 64, 48), f.diffuse, f.material,
                                 f.depth, *context.skybox);
        EXPECT_EQ(fast, f.framebuffer.scanline(20)[30]);
        return fast;
    };
    EXPECT_EQ(run(255), run(0));
}

}  // namespace

namespace {

// Depths where the shadow samples sit exactly at, one below or one above
// C + k: the fast path's shortcut for unshaded pixels must agree with the
// reference on which are shaded. Light 1 alone and strong, so that a lit
// fraction of 15359 / 15360 instead of 1 reaches the bytes of some pixels.
TEST(PBRCompositorPaths, ShadowBoundaryAgrees) {
    Frame f(200, 100);
    f.fillUniform(RGBA{255, 255, 255, 0}, L16{0}, RGBA{0, 0, 0, 255});
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const int32_t diagonal = (x - y + 200) / 2;  // rises by k per step up and to the right
            const int32_t jitter = int32_t((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 13) % 3 - 1;
            f.depth0().scanline(y)[size_t(x)] = L16{uint16_t(20000 + diagonal + jitter)};
        }
    scene::regenerate(f.diffuse, f.depth, Box2i(0, 0, 200, 100));
    PBRCompositor c;
    c.ambientLight = 0.0f;
    c.light2Color = Vec3f(0.0f, 0.0f, 0.0f);
    // Light 1 set so that a fully lit white pixel lands just above byte 200
    // and the least shading possible (step 10 lit 15359 / 15360) drops it to 199.
    float passed = 0.0f;
    for (float w : detail::kShadowWeights) passed += w * 1.0f;
    const float full = passed * detail::kShadowNormalize;
    float leastShaded = 0.0f;
    for (int k = 0; k < 10; ++k) leastShaded += detail::kShadowWeights[k] * (k == 9 ? 15359.0f / 15360.0f : 1.0f);
    leastShaded = leastShaded * detail::kShadowNormalize;
    float light = 200.0f / 255.99f / full;
    while (detail::channelToByte((0.0f + 1.0f * light) * full) < 200) light = std::nextafter(light, 2.0f);
    ASSERT_EQ(detail::channelToByte((0.0f + 1.0f * light) * leastShaded), 199);
    c.light1Color = Vec3f(light, light, light);
    OwnedImage<RGBA> reference(200, 100);
    c.compositeTile(f.view(), WindowPixelFormat::RGBA8, Box2i(0, 0, 200, 100), f.diffuse, f.material, f.depth,
                    f.skybox);
    c.compositeTileReference(graphics::toImageView(reference), WindowPixelFormat::RGBA8, Box2i(0, 0, 200, 100),
                             f.diffuse, f.material, f.depth, f.skybox);
    int differing = 0, shadedPixels = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            differing += f.framebuffer.scanline(y)[size_t(x)] != reference.scanline(y)[size_t(x)];
            shadedPixels += reference.scanline(y)[size_t(x)].r < 200;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(shadedPixels, 100);  // the boundary is really crossed
}

}  // namespace
