// Image loading: decodeImage dispatch and the two RGBA loaders, on the
// committed PNG fixtures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pngtestutil.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/graphics/jpegload.h"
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

// ---------------------------------------------------------------------------
// The JPEG branch.

namespace {

Bytes jpegFixture(const char* name) {
    Bytes b;
    EXPECT_TRUE(pngtest::readFile(std::string(VEXIL_TEST_DATA_DIR) + "/jpeg/" + name, b)) << name;
    return b;
}

Bytes decodeJpegDirect(const Bytes& file, int channels) {
    int w = 0, h = 0, c = 0;
    std::span<uint8_t> p = decodeJpegFromMemory({file.data(), file.size()}, w, h, c, channels);
    Bytes out(p.begin(), p.end());
    vexil::core::freeArray(p);
    return out;
}

}  // namespace

TEST(ImageLoad, DecodeImageSendsJpegToTheJpegDecoder) {
    for (const char* name : {"420_17x17.jpg", "grey_17x17_prog.jpg"}) {
        SCOPED_TRACE(name);
        Bytes jpeg = jpegFixture(name);
        for (int components : {1, 3, 4}) {
            DecodedImage d = decodeImage({jpeg.data(), jpeg.size()}, components);
            ASSERT_FALSE(d.empty());
            EXPECT_EQ(d.width, 17);
            EXPECT_EQ(d.height, 17);
            EXPECT_EQ(d.components, components);
            EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.end()), decodeJpegDirect(jpeg, components));
        }
        // The JPEG decoder serves no 2-channel output.
        EXPECT_TRUE(decodeImage({jpeg.data(), jpeg.size()}, 2).empty());
    }
    // 7 bytes starting FF D8 are too short for the PNG test and go to the JPEG
    // decoder, which fails; a JPEG whose frame header was read but whose
    // decode fails gives 0 x 0 all the same.
    Bytes seven = {0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0};
    DecodedImage s = decodeImage({seven.data(), seven.size()}, 3);
    EXPECT_TRUE(s.empty());
    Bytes noScan = jpegFixture("444_17x17.jpg");
    noScan.resize(noScan.size() - 300);
    noScan[noScan.size() - 1] = 0xD9;  // truncated inside the tables: fails after the frame header
    noScan[noScan.size() - 2] = 0xFF;
    DecodedImage f = decodeImage({noScan.data(), noScan.size()}, 3);
    EXPECT_TRUE(f.empty());
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 0);
}

TEST(ImageLoad, ColourJpegWithGreyPngAlpha) {
    // The editor's skins: a 666 x 412 colour JPEG with a grey PNG of the same
    // size as alpha (built here: a diagonal ramp in stored deflate blocks).
    const int w = 666, h = 412;
    Bytes filtered;
    Bytes alphaValues;
    for (int y = 0; y < h; ++y) {
        filtered.push_back(0);
        for (int x = 0; x < w; ++x) {
            uint8_t v = uint8_t((x + 2 * y) & 0xFF);
            filtered.push_back(v);
            alphaValues.push_back(v);
        }
    }
    Bytes png = pngtest::PngBuilder().ihdr(w, h, 0).idat(filtered).iend().bytes();
    Bytes jpeg = jpegFixture("444_666x412.jpg");
    auto image = loadImageColorAlpha({jpeg.data(), jpeg.size()}, {png.data(), png.size()});
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    Bytes rgb = decodeJpegDirect(jpeg, 3);
    size_t wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            RGBA p = image->pixelRef(x, y);
            wrong += !(p.r == rgb[3 * i] && p.g == rgb[3 * i + 1] && p.b == rgb[3 * i + 2] && p.a == alphaValues[i]);
        }
    }
    EXPECT_EQ(wrong, 0u);

    // loadImageRGBA of a JPEG: the decoder's 4-channel output.
    auto rgba = loadImageRGBA({jpeg.data(), jpeg.size()});
    ASSERT_EQ(rgba->width, w);
    Bytes expect = decodeJpegDirect(jpeg, 4);
    EXPECT_EQ(std::memcmp(rgba->allPixels().data(), expect.data(), expect.size()), 0);
}
