// Image loading: decodeImage dispatch and the two RGBA loaders, on the
// committed PNG fixtures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pngtestutil.h"
#include "vexil/graphics/drawex.h"
#include "vexil/graphics/pngload.h"

using namespace vexil::graphics;
using pngtest::Bytes;

namespace {

Bytes fixture(const char* name) {
    Bytes b;
    EXPECT_TRUE(pngtest::readFile(pngtest::pngDataDir() + name, b)) << name;
    return b;
}

Bytes decodeDirect(const Bytes& file, int channels) {
    int w = 0, h = 0;
    uint8_t* p = decodePngFromMemory({file.data(), file.size()}, w, h, nullptr, channels);
    Bytes out(p, p + size_t(w) * h * channels);
    std::free(p);
    return out;
}

}  // namespace

TEST(ImageLoad, DecodeImageDispatchesBySignature) {
    Bytes png = fixture("rgba_60x45.png");
    DecodedImage d = decodeImage({png.data(), png.size()}, 3);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.width, 60);
    EXPECT_EQ(d.height, 45);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.pixels.size(), 60u * 45u * 3u);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.end()), decodeDirect(png, 3));

    // Moving hands the pixels over (the sanitizer builds see no double free).
    DecodedImage moved = std::move(d);
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(moved.width, 60);

    Bytes notAnImage = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    Bytes cutPng(png.begin(), png.begin() + 100);
    Bytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J'};
    struct Case {
        const char* what;
        Bytes data;
        int components;
    } failures[] = {
        {"empty", {}, 4},
        {"neither signature", notAnImage, 4},
        {"PNG cut short", cutPng, 4},
        {"JPEG that does not decode", jpegStart, 3},
        {"0 components", png, 0},
        {"5 components", png, 5},
    };
    for (const Case& c : failures) {
        DecodedImage f = decodeImage({c.data.data(), c.data.size()}, c.components);
        EXPECT_TRUE(f.empty()) << c.what;
        EXPECT_EQ(f.width, 0) << c.what;
        EXPECT_EQ(f.height, 0) << c.what;
    }
}

TEST(ImageLoad, LoadImageRGBA) {
    // The owned image holds exactly the decoder's 4-channel output.
    Bytes rgba = fixture("rgba_60x45.png");
    auto image = loadImageRGBA({rgba.data(), rgba.size()});
    ASSERT_EQ(image->width, 60);
    ASSERT_EQ(image->height, 45);
    Bytes expect = decodeDirect(rgba, 4);
    EXPECT_EQ(std::memcmp(image->allPixels().data(), expect.data(), expect.size()), 0);

    // Grey becomes r = g = b = grey, a = 255.
    Bytes grey = fixture("grey_60x45.png");
    auto g = loadImageRGBA({grey.data(), grey.size()});
    ASSERT_EQ(g->width, 60);
    Bytes greys = decodeDirect(grey, 1);
    for (int y = 0; y < 45; ++y) {
        for (int x = 0; x < 60; ++x) {
            uint8_t v = greys[size_t(y) * 60 + x];
            RGBA p = g->pixelRef(x, y);
            ASSERT_TRUE(p.r == v && p.g == v && p.b == v && p.a == 255) << x << "," << y;
        }
    }

    // A file that does not decode gives a 0 x 0 image.
    Bytes bad(rgba.begin(), rgba.begin() + 50);
    auto empty = loadImageRGBA({bad.data(), bad.size()});
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->height, 0);
    EXPECT_TRUE(empty->allPixels().empty());
}

TEST(ImageLoad, LoadImageColorAlpha) {
    Bytes colour = fixture("rgba_60x45.png");
    Bytes alpha = fixture("grey_60x45.png");
    auto image = loadImageColorAlpha({colour.data(), colour.size()}, {alpha.data(), alpha.size()});
    ASSERT_EQ(image->width, 60);
    ASSERT_EQ(image->height, 45);
    Bytes rgb = decodeDirect(colour, 3);
    Bytes a = decodeDirect(alpha, 1);
    for (int y = 0; y < 45; ++y) {
        for (int x = 0; x < 60; ++x) {
            size_t i = size_t(y) * 60 + x;
            RGBA p = image->pixelRef(x, y);
            ASSERT_TRUE(p.r == rgb[3 * i] && p.g == rgb[3 * i + 1] && p.b == rgb[3 * i + 2] && p.a == a[i])
                << x << "," << y;
        }
    }

    // Different sizes, or either file undecodable: no image.
    Bytes small = fixture("ct0_plain_f0.png");
    for (auto [c, al] : {std::pair{colour, small}, std::pair{small, colour}, std::pair{colour, Bytes{1, 2, 3}},
                         std::pair{Bytes{}, alpha}}) {
        auto none = loadImageColorAlpha({c.data(), c.size()}, {al.data(), al.size()});
        EXPECT_EQ(none->width, 0);
        EXPECT_EQ(none->height, 0);
    }
}
