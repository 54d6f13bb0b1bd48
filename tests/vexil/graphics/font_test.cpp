// Text layout, measurement, the glyph cache and text drawing, with DejaVu
// fonts from the system (fonts-dejavu-core).
#include "vexil/graphics/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "imagetestutil.h"
#include "vexil/graphics/drawex.h"

using namespace vexil::graphics;
using vexil::graphics::testing::Canvas;
using vexil::graphics::testing::checksum;

namespace {

// Reads the whole file in 64 KiB chunks. A file that cannot be opened yields an empty vector,
// which SetUp turns into a test failure.
std::vector<uint8_t> loadFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Function-local statics load each font file at most once per process; C++ guarantees that
// initialisation runs once even when threads race to it.
const std::vector<uint8_t>& sansData() {
    static const std::vector<uint8_t> data = loadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return data;
}
const std::vector<uint8_t>& boldData() {
    static const std::vector<uint8_t> data = loadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    return data;
}

// SetUp builds a new Font for every test, so each test's glyph cache starts empty; the size checks
// on glyphCache() depend on that.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERT aborts SetUp before an empty span reaches the Font constructor, which stops
        // the process on such data.
        ASSERT_FALSE(sansData().empty()) << "DejaVu fonts missing (package fonts-dejavu-core)";
        font = std::make_unique<Font>(std::span<const uint8_t>(sansData()));
    }
    // Collects every placement that layoutGlyphs reports through its callback, in order. `x` and
    // `y` are the starting pen position.
    std::vector<GlyphPlacement> layout(std::string_view text, float size, float spacing, float x = 0, float y = 0) {
        std::vector<GlyphPlacement> glyphs;
        auto collect = [&](const GlyphPlacement& g) { glyphs.push_back(g); };
        font->layoutGlyphs(text, size, spacing, x, y, collect);
        return glyphs;
    }
    std::unique_ptr<Font> font;
};

std::vector<int32_t> decodeAll(const std::vector<char>& bytes) {
    // No terminating zero: reading past the end is caught by the sanitizer.
    std::vector<char> exact(bytes);
    // The view covers exactly the copied bytes, so decoding that reads one byte too far touches
    // memory outside the vector's buffer.
    std::string_view text(exact.data(), exact.size());
    std::vector<int32_t> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t before = pos;
        // Each call must consume at least one byte and stay within the text, which the two EXPECTs
        // check step by step.
        out.push_back(decodeUtf8(text, pos));
        EXPECT_GT(pos, before);
        EXPECT_LE(pos, text.size());
    }
    return out;
}

TEST(DecodeUtf8, ValidAndInvalidSequences) {
    struct Case {
        std::vector<char> bytes;
        std::vector<int32_t> codepoints;
    };
    // U+FFFD is the Unicode replacement character.
    const int32_t R = 0xFFFD;
    // Valid cases are worked out bit by bit, e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A
    // sequence that is cut short yields one R for the bytes read so far, and decoding resumes at
    // the interrupting byte. Overlong, surrogate and out-of-range forms yield one R for the whole
    // sequence.
    const Case cases[] = {
        {{'A', 'b'}, {'A', 'b'}},
        {{'\xC3', '\xA9'}, {0xE9}},
        {{'\xE2', '\x82', '\xAC'}, {0x20AC}},
        {{'\xF0', '\x9F', '\x98', '\x80'}, {0x1F600}},
        {{'\xF4', '\x8F', '\xBF', '\xBF'}, {0x10FFFF}},
        {{'\xE2', '\x82'}, {R}},                       // cut short by the end
        {{'\xC3'}, {R}},
        {{'\xF0', '\x9F', '\x98'}, {R}},
        {{'\xE2', '\x82', 'A'}, {R, 'A'}},             // cut short by a non-continuation byte
        {{'\xC3', '\xC3', '\xA9'}, {R, 0xE9}},
        {{'\x80', '\xBF'}, {R, R}},                    // stray continuation bytes
        {{'\xFF', 'x', '\xF8'}, {R, 'x', R}},
        {{'\xC0', '\xAF'}, {R}},                       // overlong
        {{'\xE0', '\x80', '\xAF'}, {R}},
        {{'\xED', '\xA0', '\x80'}, {R}},               // surrogate
        {{'\xF4', '\x90', '\x80', '\x80'}, {R}},       // above U+10FFFF
        {{'\xF7', '\xBF', '\xBF', '\xBF', 'z'}, {R, 'z'}},
    };
    // The byte count identifies which case failed, since the bytes themselves are not printable.
    for (const auto& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.codepoints) << c.bytes.size() << " bytes";
}

TEST_F(FontTest, EmptyTextAndMetrics) {
    EXPECT_EQ(font->measureText("", 20.0f, 0.0f), Box2i(0, 0, 0, 0));
    EXPECT_TRUE(layout("", 20.0f, 0.0f).empty());
    // Ascent is above the baseline and descent below it, so they have opposite signs.
    EXPECT_GT(font->ascent(), 0);
    EXPECT_LT(font->descent(), 0);
    Canvas<RGBA> c(50, 30, RGBA{0, 0, 0, 0});
    drawText(c.view(), *font, "", 20.0f, 0.0f, RGBA{255, 255, 255, 255}, 25.0f, 15.0f);
    for (auto p : c.pixels) ASSERT_EQ(p, (RGBA{0, 0, 0, 0}));
    // Nothing drawn means nothing rasterised: the cache holds no entry.
    EXPECT_EQ(font->glyphCache().size(), 0u);
}

TEST_F(FontTest, LetterSpacingAndSubpixelShifts) {
    auto tight = layout("AB", 20.0f, 0.0f);
    auto wide = layout("AB", 20.0f, 2.0f);
    ASSERT_EQ(tight.size(), 2u);
    ASSERT_EQ(wide.size(), 2u);
    // Spacing is added only between glyphs, so the first box is unchanged and the second moves by
    // exactly the 2 whole pixels.
    EXPECT_EQ(wide[0].box, tight[0].box);
    EXPECT_EQ(wide[1].box.min.x, tight[1].box.min.x + 2);
    // Whole-pixel spacing leaves the fractional pen position, and therefore the subpixel shift,
    // unchanged.
    EXPECT_EQ(wide[1].shiftX, tight[1].shiftX);
    // Shifts are quantised to eighths of a pixel and lie in [0, 1]. Multiplying shiftX by 8 must
    // give a whole number.
    for (const auto& g : layout("Tarvisen 1234", 13.0f, 0.3f, 0.37f, 0.8f)) {
        EXPECT_EQ(g.shiftY, 0.75f);  // 0.8 * 8 = 6.4 rounds to 6 eighths
        EXPECT_EQ(g.shiftX * 8.0f, float(int(g.shiftX * 8.0f)));
        EXPECT_GE(g.shiftX, 0.0f);
        EXPECT_LE(g.shiftX, 1.0f);
    }
    // A line feed is laid out like any other codepoint: y never changes.
    auto lines = layout("a\nb", 20.0f, 0.0f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].codepoint, '\n');
    // The third glyph's box bottom stays within a pixel of the first glyph's, so the line feed did
    // not move the pen down.
    EXPECT_NEAR(lines[2].box.max.y, lines[0].box.max.y, 1);
}

// Kerning moves the pen before each glyph after the first. DejaVu Sans
// kerns A V by -131 and A A by +57 font units (2048 to the em), so the V of
// "AV" starts (131 + 57) units further left, relative to the second A of
// "AA", than the two glyphs' own left edges differ. Each box edge is a whole
// pixel, so the measured shift is within 2 pixels of that.
TEST_F(FontTest, KerningMovesThePen) {
    // Large sizes make the 188-unit difference many pixels wide, which leaves the 2-pixel rounding
    // tolerance small in comparison.
    for (float size : {100.0f, 200.0f}) {
        const auto av = layout("AV", size, 0.0f);
        const auto aa = layout("AA", size, 0.0f);
        const auto v = layout("V", size, 0.0f);
        const auto a = layout("A", size, 0.0f);
        ASSERT_EQ(av.size(), 2u);
        ASSERT_EQ(aa.size(), 2u);
        // The first glyph is never kerned, so "AV" and "AA" place it identically.
        EXPECT_EQ(av[0].box, aa[0].box);
        // Laying out "V" and "A" alone at the same origin measures how far their box left edges
        // differ without any kerning. Subtracting that leaves only the pen movement.
        const int32_t edges = v[0].box.min.x - a[0].box.min.x;
        const int32_t shift = (av[1].box.min.x - aa[1].box.min.x) - edges;
        EXPECT_NEAR(shift, (-131.0f - 57.0f) * av[1].scale, 2.0f) << size;
    }
}

TEST_F(FontTest, SpacesHaveEmptyBoxesAndNeedNoBitmap) {
    auto glyphs = layout("a b", 20.0f, 0.0f);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_TRUE(glyphs[1].box.empty());
    Box2i m = font->measureText(" ", 20.0f, 0.0f);
    EXPECT_TRUE(m.empty());
    // A space has no pixels, so the cache hands back a zero-width bitmap for it.
    ImageView<uint8_t> space = font->glyphCache().bitmapFor(GlyphKey{' ', glyphs[1].scale, 0.0f, 0.0f}, 0, 0);
    EXPECT_EQ(space.width, 0);
    Canvas<RGBA> c(80, 40, RGBA{0, 0, 0, 0});
    drawText(c.view(), *font, "a b   ", 20.0f, 0.0f, RGBA{255, 255, 255, 255}, 40.0f, 20.0f);
    // The trailing spaces contribute nothing, but "a" and "b" still draw, so the canvas differs
    // from a blank one of the same size.
    EXPECT_NE(checksum(c.pixels), checksum(Canvas<RGBA>(80, 40, RGBA{0, 0, 0, 0}).pixels));
}

// The drawn area is the measured box centred on the point, and every pixel
// of a glyph's box gets the colour's alpha, also where the coverage is 0.
TEST_F(FontTest, MeasurementAgreesWithDrawing) {
    for (const char* text : {"Hello, World", "gyp", "Wg", "|"}) {
        Canvas<RGBA> c(200, 60, RGBA{0, 0, 0, 0});
        const RGBA ink{250, 240, 230, 200};
        drawText(c.view(), *font, text, 24.0f, 0.5f, ink, 100.0f, 30.0f);
        Box2i measured = font->measureText(text, 24.0f, 0.5f);
        // Starts inverted, so the first expandToPoint replaces it. Each covered pixel adds both
        // (x, y) and (x + 1, y + 1) to keep the max corner exclusive.
        Box2i drawn(1000, 1000, -1000, -1000);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (c.at(x, y).a != 0) {
                    EXPECT_EQ(c.at(x, y).a, 200);
                    drawn = drawn.expandToPoint(Vec2i(x, y)).expandToPoint(Vec2i(x + 1, y + 1));
                }
        // drawText centres the measured box on (100, 30). The offset moves layout coordinates onto
        // the canvas.
        Vec2i offset = Vec2i(100, 30) - measured.center();
        EXPECT_EQ(drawn, measured.translate(offset)) << text;
        // Every pixel of each glyph box got the alpha.
        for (const auto& g : layout(text, 24.0f, 0.5f)) {
            Box2i b = g.box.translate(offset);
            for (int32_t y = b.min.y; y < b.max.y; ++y)
                for (int32_t x = b.min.x; x < b.max.x; ++x) ASSERT_EQ(c.at(x, y).a, 200) << text;
        }
    }
}

// Drawing into a crop that cuts the text gives the uncut rendering's pixels
// where the crop lies and touches nothing outside it.
TEST_F(FontTest, ClippedTextEqualsTheUnclippedRenderingCropped) {
    const RGBA bg{10, 20, 30, 40};
    const RGBA ink{255, 200, 100, 255};
    Canvas<RGBA> full(160, 60, bg);
    drawText(full.view(), *font, "Clipping Wq", 26.0f, 0.0f, ink, 80.25f, 30.6f);
    // The crops take the top-left corner, the bottom-right corner, a full-height strip and a 3-row
    // band through the text.
    const Box2i crops[] = {{0, 0, 60, 25}, {70, 35, 160, 60}, {100, 0, 120, 60}, {3, 28, 157, 31}};
    for (const Box2i& box : crops) {
        Canvas<RGBA> part(160, 60, bg);
        auto crop = cropToBox(part.view(), box);
        // Subtracting the crop's min corner keeps the text at the same canvas position, e.g. crop
        // (70, 35) puts the point at (10.25, -4.4) in crop coordinates.
        drawText(crop, *font, "Clipping Wq", 26.0f, 0.0f, ink, 80.25f - float(box.min.x), 30.6f - float(box.min.y));
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                RGBA want = box.contains(Vec2i(x, y)) ? full.at(x, y) : bg;
                ASSERT_EQ(part.at(x, y), want) << x << "," << y;
            }
        // The same through a sub-image.
        Canvas<RGBA> sub(160, 60, bg);
        drawText(subImage(sub.view(), box), *font, "Clipping Wq", 26.0f, 0.0f, ink, 80.25f - float(box.min.x),
                 30.6f - float(box.min.y));
        // A sub-image of the same box must give pixel-for-pixel the same canvas as the crop.
        EXPECT_EQ(sub.pixels, part.pixels);
    }
}

TEST_F(FontTest, TextOutsideTheTargetDrawsNothing) {
    Canvas<RGBA> c(40, 20, RGBA{0, 0, 0, 0});
    const float far[][2] = {{-200, 10}, {300, 10}, {20, -100}, {20, 150}, {1e30f, 0}, {-1e9f, 5},
                            {std::numeric_limits<float>::quiet_NaN(), 5}, {std::numeric_limits<float>::infinity(), 5}};
    for (const auto& p : far) drawText(c.view(), *font, "outside", 20.0f, 0.0f, RGBA{255, 255, 255, 255}, p[0], p[1]);
    for (auto px : c.pixels) ASSERT_EQ(px, (RGBA{0, 0, 0, 0}));
    // Text that misses the target causes no glyph to be rasterised.
    EXPECT_EQ(font->glyphCache().size(), 0u);
    // Sizes outside (0, 4096] and non-finite spacing lay out nothing.
    for (float size : {0.0f, -5.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(layout("x", size, 0.0f).empty()) << size;
    }
    // With NaN spacing only one of the three glyphs is laid out.
    EXPECT_EQ(layout("xyz", 12.0f, std::numeric_limits<float>::quiet_NaN()).size(), 1u);
}

// Each distinct (glyph, size, subpixel shift) is rasterised once.
TEST_F(FontTest, GlyphsAreRasterisedOncePerSizeAndShift) {
    // The repeated letters and digits reuse cache entries whenever their scale and shifts
    // coincide.
    const std::string text = "abracadabra 0.125 + 0.250";
    Canvas<RGBA> c(300, 40, RGBA{0, 0, 0, 255});
    drawText(c.view(), *font, text, 17.0f, 0.1f, RGBA{255, 255, 255, 255}, 150.3f, 20.0f);
    std::vector<std::vector<float>> keys;
    // Layout from pen x 0.3 is expected to yield the same set of (codepoint, scale, shiftX,
    // shiftY) keys as the drawing at 150.3.
    for (const auto& g : layout(text, 17.0f, 0.1f, 0.3f, 0.0f)) {
        // Codepoints below 2^24 convert to float exactly, so keys compare without loss.
        std::vector<float> k{float(g.codepoint), g.scale, g.shiftX, g.shiftY};
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    const size_t rendered = font->glyphCache().size();
    EXPECT_EQ(rendered, keys.size());
    const uint64_t first = checksum(c.pixels);
    Canvas<RGBA> again(300, 40, RGBA{0, 0, 0, 255});
    drawText(again.view(), *font, text, 17.0f, 0.1f, RGBA{255, 255, 255, 255}, 150.3f, 20.0f);
    // Repeating the draw adds no cache entries and reproduces the pixels exactly.
    EXPECT_EQ(font->glyphCache().size(), rendered);
    EXPECT_EQ(checksum(again.pixels), first);
    // A different size changes the scale, so every glyph needs a new entry.
    drawText(again.view(), *font, text, 18.0f, 0.1f, RGBA{255, 255, 255, 255}, 150.3f, 20.0f);
    EXPECT_GT(font->glyphCache().size(), rendered);
}

TEST_F(FontTest, InvalidUtf8DrawsTheReplacementGlyph) {
    Canvas<RGBA> a(60, 40, RGBA{0, 0, 0, 0}), b(60, 40, RGBA{0, 0, 0, 0});
    // 0xFF is not valid UTF-8 and decodes to U+FFFD, whose UTF-8 form is EF BF BD. Both strings
    // must therefore render identically.
    drawText(a.view(), *font, "x\xFFy", 24.0f, 0.0f, RGBA{255, 255, 255, 255}, 30.0f, 20.0f);
    drawText(b.view(), *font, "x\xEF\xBF\xBDy", 24.0f, 0.0f, RGBA{255, 255, 255, 255}, 30.0f, 20.0f);
    EXPECT_EQ(a.pixels, b.pixels);
    // A truncated three-byte sequence at the end of the text yields a single replacement glyph.
    auto glyphs = layout("\xE2\x82", 24.0f, 0.0f);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].codepoint, 0xFFFD);
}

// Several render workers drawing with one font at once (the sanitizer build
// checks the locking) draw what one thread draws.
TEST_F(FontTest, ConcurrentDrawingIsSafeAndExact) {
    const char* texts[] = {"Pitch", "Sub 1", "Sub 2", "Low cut", "Mix", "Output", "Tarvisen", "-12.5 dB"};
    // Each worker i draws six texts that vary in size, spacing, colour and row. Its x origin moves
    // by i eighths of a pixel, so different workers request different subpixel shifts.
    auto render = [&](int i, Canvas<RGBA>& c) {
        for (int k = 0; k < 6; ++k) {
            drawText(c.view(), *font, texts[(i + k) % 8], 11.0f + float(k), 0.2f * float(k),
                     RGBA{uint8_t(40 * k), 200, 100, 255}, 60.0f + 0.125f * float(i), 12.0f + 7.0f * float(k));
        }
    };
    // The reference images are drawn on one thread with a separate Font, so `font`'s cache is
    // still empty when the workers start and they fill it concurrently.
    std::vector<Canvas<RGBA>> expected(8, Canvas<RGBA>(120, 60, RGBA{0, 0, 0, 0}));
    {
        Font fresh{std::span<const uint8_t>(sansData())};
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < 6; ++k)
                drawText(expected[i].view(), fresh, texts[(i + k) % 8], 11.0f + float(k), 0.2f * float(k),
                         RGBA{uint8_t(40 * k), 200, 100, 255}, 60.0f + 0.125f * float(i), 12.0f + 7.0f * float(k));
        }
    }
    std::vector<Canvas<RGBA>> drawn(8, Canvas<RGBA>(120, 60, RGBA{0, 0, 0, 0}));
    std::vector<std::thread> workers;
    // `i` is captured by value. Each worker writes only its own canvas, so the Font is the only
    // shared object.
    for (int i = 0; i < 8; ++i) workers.emplace_back([&, i] {
        render(i, drawn[size_t(i)]);
        (void)font->measureText(texts[i], 15.0f, 0.0f);  // lock-free alongside the drawing
    });
    for (auto& t : workers) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(drawn[size_t(i)].pixels, expected[size_t(i)].pixels) << i;
}

// Glyph bitmaps and text pixels are identical on every platform.
TEST_F(FontTest, IdenticalPixelsOnEveryPlatform) {
    Font bold{std::span<const uint8_t>(boldData())};
    Canvas<RGBA> c(240, 80, RGBA{20, 30, 40, 255});
    drawText(c.view(), *font, "Sub-octave 1 & 2: \xE2\x82\xAC 0.37", 13.0f, 0.25f, RGBA{230, 230, 210, 255}, 120.4f, 15.7f);
    drawText(c.view(), bold, "TARVISEN", 31.0f, 1.5f, RGBA{255, 140, 0, 220}, 110.9f, 45.2f);
    drawText(cropToBox(c.view(), Box2i(0, 60, 120, 80)), *font, "Wavy jiggle", 17.0f, 0.0f, RGBA{90, 200, 255, 255},
             50.6f, 8.1f);
    const uint64_t sum = checksum(c.pixels);
    std::printf("text checksum %016llx\n", (unsigned long long)sum);
    // The fixed value holds only if glyph rasterisation and blending are bit-identical wherever
    // the test runs.
    EXPECT_EQ(sum, 0xdc0a554263a4952cull);
}

}  // namespace
