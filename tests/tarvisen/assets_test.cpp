// The embedded files: the bytes compiled into the library are the committed
// files, every image decodes to the size and format its role needs, and the
// fonts hold every character the editor can show.

#include <gtest/gtest.h>

#include <stb_truetype.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarvisen/assets.h"
#include "vexil/graphics/drawex.h"
#include "vexil/graphics/font.h"

using namespace vexil::graphics;
namespace assets = tarvisen::assets;

namespace {

// Returns an empty vector both when the file cannot be opened and when it is empty, so callers
// treat empty as "not found". It reads in 64 KiB chunks until fread returns 0.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
    std::fclose(f);
    return out;
}

// Pairs a name under assets/tarvisen with the bytes compiled in for it. The name both labels
// failures through SCOPED_TRACE and builds the path that is read back.
struct Asset {
    const char* file;
    std::span<const uint8_t> bytes;
};

// Only the assets listed here get the byte-for-byte check against the source tree.
std::vector<Asset> allAssets() {
    return {
        {"hint.ttf", assets::bytes(assets::hintFont, assets::hintFontSize)},
        {"label.ttf", assets::bytes(assets::labelFont, assets::labelFontSize)},
        {"diffuse_color.jpg", assets::bytes(assets::diffuseColor, assets::diffuseColorSize)},
        {"diffuse_alpha.png", assets::bytes(assets::diffuseAlpha, assets::diffuseAlphaSize)},
        {"material_color.jpg", assets::bytes(assets::materialColor, assets::materialColorSize)},
        {"material_alpha.png", assets::bytes(assets::materialAlpha, assets::materialAlphaSize)},
        {"depth.png", assets::bytes(assets::depth, assets::depthSize)},
        {"skybox.jpg", assets::bytes(assets::skybox, assets::skyboxSize)},
        {"logo.png", assets::bytes(assets::logo, assets::logoSize)},
    };
}

// ASSERT_* returns from the test body, so a missing or resized file ends the loop and leaves the
// later assets unchecked.
TEST(EmbeddedAssets, BytesAreTheCommittedFiles) {
    for (const Asset& a : allAssets()) {
        SCOPED_TRACE(a.file);
        const auto file = readFile(std::string(VEXIL_SOURCE_DIR) + "/assets/tarvisen/" + a.file);
        ASSERT_FALSE(file.empty());
        // Comparing the sizes first keeps std::equal from reading past the end of the embedded
        // span.
        ASSERT_EQ(a.bytes.size(), file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), a.bytes.begin()));
    }
}

// The frame header of a JPEG: SOF marker, size and per-component sampling.
struct JpegFrame {
    // A marker of 0 means no frame header was found; every field is then left at zero.
    int marker = 0;
    int width = 0, height = 0, components = 0;
    // Each byte holds the horizontal factor in its high nibble and the vertical one in its low
    // nibble, so 0x11 means 1 x 1.
    int sampling[4] = {};
};

// Walks the segments from offset 2, just past the start-of-image marker. Each segment is FF, a
// marker byte and a big-endian length that counts its own two bytes, so the next segment starts at
// i + 2 + length. Any byte other than FF where a segment should start ends the walk with an empty
// frame.
JpegFrame jpegFrame(std::span<const uint8_t> d) {
    JpegFrame f;
    size_t i = 2;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF) return f;
        const int marker = d[i + 1];
        const size_t length = size_t(d[i + 2]) << 8 | d[i + 3];
        // C0 to CF are the frame-start markers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // A length under 8 cannot hold precision, height, width and the component count.
            if (i + 2 + length > d.size() || length < 8) return f;
            f.marker = marker;
            // The precision byte sits at i + 4, so height, width and count follow it. Component
            // c's sampling byte is at i + 11 + 3c, for example i + 14 for component 1.
            f.height = d[i + 5] << 8 | d[i + 6];
            f.width = d[i + 7] << 8 | d[i + 8];
            f.components = d[i + 9];
            for (int c = 0; c < f.components && c < 4; ++c) f.sampling[c] = d[i + 11 + 3 * c];
            return f;
        }
        i += 2 + length;
    }
    return f;
}

TEST(EmbeddedAssets, JpegsAreBaselineOfTheirSize) {
    struct Case {
        std::span<const uint8_t> bytes;
        int width, height;
        bool fullChroma;  // 1 x 1 sampling in every component
    } cases[] = {
        {assets::bytes(assets::diffuseColor, assets::diffuseColorSize), 666, 412, true},
        {assets::bytes(assets::materialColor, assets::materialColorSize), 666, 412, false},
        {assets::bytes(assets::skybox, assets::skyboxSize), 1024, 640, false},
    };
    for (const Case& c : cases) {
        const JpegFrame f = jpegFrame(c.bytes);
        // 0xC0 is the baseline DCT frame. A progressive file (0xC2) would fail here.
        EXPECT_EQ(f.marker, 0xC0);  // baseline
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.components, 3);
        if (c.fullChroma) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(f.sampling[k], 0x11) << "component " << k;
            }
        }
        // Decoding confirms that the decoder agrees with the parsed header on size and yields
        // pixels.
        const DecodedImage img = decodeImage(c.bytes, 3);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_FALSE(img.empty());
    }
}

TEST(EmbeddedAssets, PngsHaveTheirSizeAndPixelFormat) {
    struct Case {
        std::span<const uint8_t> bytes;
        int width, height, colourType;  // IHDR colour type: 2 RGB, 6 RGBA
    } cases[] = {
        {assets::bytes(assets::diffuseAlpha, assets::diffuseAlphaSize), 666, 412, 6},
        {assets::bytes(assets::materialAlpha, assets::materialAlphaSize), 666, 412, 6},
        {assets::bytes(assets::depth, assets::depthSize), 666, 412, 2},
        {assets::bytes(assets::logo, assets::logoSize), 60, 45, 6},
    };
    for (const Case& c : cases) {
        // 33 bytes is the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
        // CRC). The IHDR data starts at 16: width, then height, then bit depth at 24, colour type
        // at 25 and interlace at 28.
        ASSERT_GT(c.bytes.size(), 33u);
        EXPECT_EQ(c.bytes[24], 8);  // bit depth
        EXPECT_EQ(c.bytes[25], c.colourType);
        EXPECT_EQ(c.bytes[28], 0);  // not interlaced
        const DecodedImage img = decodeImage(c.bytes, 4);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_FALSE(img.empty());
    }
}

// The alpha files and the depth file carry one grey in every channel, so
// whichever channel a decoder reduces them to is that grey.
TEST(EmbeddedAssets, GreyFilesAreGreyInEveryChannel) {
    for (auto bytes : {assets::bytes(assets::diffuseAlpha, assets::diffuseAlphaSize),
                       assets::bytes(assets::materialAlpha, assets::materialAlphaSize),
                       assets::bytes(assets::depth, assets::depthSize)}) {
        // Decodes the same file to four channels and to one, then compares them pixel by pixel.
        const DecodedImage rgba = decodeImage(bytes, 4);
        const DecodedImage grey = decodeImage(bytes, 1);
        // One byte per pixel against four; equal pixel counts make the index 4 * i valid.
        ASSERT_EQ(grey.pixels.size() * 4, rgba.pixels.size());
        size_t bad = 0;
        for (size_t i = 0; i < grey.pixels.size(); ++i) {
            const uint8_t* p = &rgba.pixels[4 * i];
            // A pixel counts as bad unless R, G and B agree and the one-channel decode gives that
            // same value. Counting gives one failure per file rather than one per pixel.
            const bool isGrey = p[0] == p[1] && p[1] == p[2] && grey.pixels[i] == p[0];
            bad += isGrey ? 0 : 1;
        }
        EXPECT_EQ(bad, 0u);
    }
}

// Roles: the skin glows only in the scope's glass, is physically lit
// everywhere but there, and the logo has a transparent field around its mark.
TEST(EmbeddedAssets, SkinRolesArePlausible) {
    // Each colour JPEG is joined with its alpha PNG. The test then samples alpha at a point in the
    // glass (330, 150) and one on the panel (20, 200).
    auto diffuse = loadImageColorAlpha(assets::bytes(assets::diffuseColor, assets::diffuseColorSize),
                                       assets::bytes(assets::diffuseAlpha, assets::diffuseAlphaSize));
    auto material = loadImageColorAlpha(assets::bytes(assets::materialColor, assets::materialColorSize),
                                        assets::bytes(assets::materialAlpha, assets::materialAlphaSize));
    ASSERT_EQ(diffuse->width, 666);
    ASSERT_EQ(material->height, 412);
    EXPECT_GT(diffuse->pixelRef(330, 150).a, 0);   // scope glass
    EXPECT_EQ(diffuse->pixelRef(20, 200).a, 0);    // panel
    EXPECT_LT(material->pixelRef(330, 150).a, 255);
    EXPECT_EQ(material->pixelRef(20, 200).a, 255);

    auto logo = loadImageRGBA(assets::bytes(assets::logo, assets::logoSize));
    ASSERT_EQ(logo->width, 60);
    // The corner is transparent. Requiring more than 200 of the 60 x 45 = 2700 pixels to be fully
    // opaque shows a mark is present.
    EXPECT_EQ(logo->pixelRef(0, 0).a, 0);
    int opaque = 0;
    for (int y = 0; y < logo->height; ++y)
        for (int x = 0; x < logo->width; ++x) opaque += logo->pixelRef(x, y).a == 255;
    EXPECT_GT(opaque, 200);
}

TEST(EmbeddedAssets, FontsHoldEveryCharacterShown) {
    struct Case {
        std::span<const uint8_t> bytes;
        const char* characters;
    } cases[] = {
        // Parameter texts: numbers, minus infinity, the units, yes/no.
        {assets::bytes(assets::hintFont, assets::hintFontSize), " -+.0123456789%infdBHzyesno"},
        {assets::bytes(assets::labelFont, assets::labelFontSize), "CORVELINE V1"},
    };
    for (const Case& c : cases) {
        stbtt_fontinfo info;
        // stbtt_FindGlyphIndex returns 0 for a character the font lacks, and the streamed
        // character names the one missing.
        ASSERT_TRUE(stbtt_InitFont(&info, c.bytes.data(), stbtt_GetFontOffsetForIndex(c.bytes.data(), 0)));
        for (const char* p = c.characters; *p; ++p) EXPECT_NE(stbtt_FindGlyphIndex(&info, *p), 0) << *p;
        Font font(c.bytes);
        // Rendering the whole string at 12 px must give a box of plausible extent, not just glyph
        // indices.
        const Box2i box = font.measureText(c.characters, 12.0f, 0.0f);
        EXPECT_GT(box.width(), 40);
        EXPECT_GT(box.height(), 6);
    }
    stbtt_fontinfo info;
    const auto hint = assets::bytes(assets::hintFont, assets::hintFontSize);
    // For a single font rather than a collection, offset 0 is what stbtt_GetFontOffsetForIndex
    // gives for index 0.
    ASSERT_TRUE(stbtt_InitFont(&info, hint.data(), 0));
    // U+FFFD, the replacement character.
    EXPECT_NE(stbtt_FindGlyphIndex(&info, 0xFFFD), 0);  // shown for bad UTF-8
}

}  // namespace
