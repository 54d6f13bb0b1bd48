// The PNG decoder on the committed fixtures (tests/data/png, made by
// generate.py, expected results in its manifest), on hand-built files that
// break one rule each, and on every truncation of small files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pngtestutil.h"
#include "vexil/graphics/pngload.h"

using namespace vexil::graphics;
using pngtest::Bytes;
using pngtest::PngBuilder;

namespace {

// Holds the results of one decode. The -1 defaults can be told apart from both a real size and the
// zeros that the failure tests expect.
struct Decoded {
    bool ok = false;
    int width = -1, height = -1, fileChannels = -1;
    Bytes pixels;
};

// Calls the same entry point that the other tests call directly, copies the pixels out and
// releases the buffer with std::free. With requested 0 or below nothing is copied, so only ok and
// the header outputs can be checked.
Decoded decode(const Bytes& file, int requested) {
    Decoded d;
    uint8_t* p = decodePngFromMemory({file.data(), file.size()}, d.width, d.height, &d.fileChannels, requested);
    d.ok = p != nullptr;
    if (p) {
        // The size_t cast comes before the multiplication, so width × height × requested is
        // computed in size_t rather than in int.
        if (requested > 0) d.pixels.assign(p, p + size_t(d.width) * d.height * requested);
        std::free(p);
    }
    return d;
}

Bytes fixture(const std::string& name) {
    Bytes b;
    // EXPECT is used rather than ASSERT because gtest's ASSERT needs a void function. A missing
    // fixture is reported, and the test goes on with an empty buffer, which then fails to decode.
    EXPECT_TRUE(pngtest::readFile(pngtest::pngDataDir() + name, b)) << name;
    return b;
}

// Filtered rows of an image of `rows` rows of `rowBytes` samples, all with
// filter None, sample values from `f`.
Bytes plainRows(int rows, int rowBytes, std::function<uint8_t(int, int)> f) {
    // Each row is a filter byte of 0 followed by rowBytes samples, so the result is rows ×
    // (rowBytes + 1) bytes.
    Bytes out;
    for (int y = 0; y < rows; ++y) {
        out.push_back(0);
        for (int i = 0; i < rowBytes; ++i) out.push_back(f(y, i));
    }
    return out;
}

// Each row holds three RGB pixels, so 9 samples. Byte i of row y is y*50 + i*10, so row 1 starts
// 50, 60, 70, as the accept test's expected pixels show.
Bytes rgb3x2() { return plainRows(2, 9, [](int y, int i) { return uint8_t(y * 50 + i * 10); }); }

// Returns a big-endian 32-bit value, used to overwrite the width and height fields of IHDR.
Bytes be32(uint32_t v) {
    Bytes b;
    pngtest::put32(b, v);
    return b;
}

}  // namespace

TEST(PngDecode, FixturesMatchManifest) {
    // readManifest returns an empty list when the file is missing. The size check turns that into
    // a clear failure instead of a test that passes while checking nothing.
    std::vector<pngtest::ManifestEntry> entries = pngtest::readManifest();
    ASSERT_GT(entries.size(), 500u) << "tests/data/png/manifest.txt missing or short";
    std::string lastName;
    Bytes file;
    // Consecutive entries for one fixture, which differ in requested count, share a single read.
    // The file is read again only when the name changes.
    for (const auto& e : entries) {
        if (e.name != lastName) {
            file = fixture(e.name);
            lastName = e.name;
        }
        int w = -1, h = -1, fc = -1;
        uint8_t* p = decodePngFromMemory({file.data(), file.size()}, w, h, &fc, e.requested);
        ASSERT_NE(p, nullptr) << e.name << " requested " << e.requested;
        EXPECT_EQ(w, e.width) << e.name;
        EXPECT_EQ(h, e.height) << e.name;
        EXPECT_EQ(fc, e.fileChannels) << e.name << " requested " << e.requested;
        // The hashed length uses the manifest's channels column, the output channel count, not
        // e.requested.
        EXPECT_EQ(pngtest::fnv1a64(p, size_t(w) * h * e.channels), e.hash)
            << e.name << " requested " << e.requested;
        std::free(p);
    }
}

TEST(PngDecode, TransparencyExamples) {
    // Grey with a colour key of 0x00FF: grey 255 becomes transparent.
    Decoded g = decode(fixture("trns_grey_00ff.png"), 4);
    ASSERT_TRUE(g.ok);
    // These are the sample greys in file order. Only 255 matches the key, so that pixel gets alpha
    // 0 and every other pixel gets 255.
    const uint8_t greys[8] = {255, 0, 254, 255, 1, 255, 128, 255};
    for (int i = 0; i < 8; ++i) {
        uint8_t v = greys[i];
        EXPECT_EQ(Bytes(g.pixels.begin() + 4 * i, g.pixels.begin() + 4 * i + 4),
                  (Bytes{v, v, v, uint8_t(v == 255 ? 0 : 255)}))
            << i;
    }
    // Palette of four entries with tRNS (0, 128): alphas 0, 128, 255, 255,
    // and the file counts as four channels.
    Decoded p = decode(fixture("trns_palette_partial.png"), 0);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.fileChannels, 4);
    Decoded p4 = decode(fixture("trns_palette_partial.png"), 4);
    ASSERT_TRUE(p4.ok);
    const uint8_t alphaOfIndex[4] = {0, 128, 255, 255};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The fixture's indices run diagonally, with index (x + y) mod 4 and red 10 + 30 ×
            // index. For example, pixel (3, 2) has index 1, red 40 and alpha 128.
            int index = (x + y) % 4;
            const uint8_t* px = p4.pixels.data() + 4 * (y * 4 + x);
            EXPECT_EQ(px[0], 10 + 30 * index);
            EXPECT_EQ(px[3], alphaOfIndex[index]);
        }
    }
    // 1 x 1 RGB asked for 4 channels: alpha 255 added.
    Decoded one = decode(fixture("rgb_1x1.png"), 4);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.pixels, (Bytes{200, 100, 50, 255}));
    EXPECT_EQ(one.fileChannels, 3);
}

TEST(PngDecode, FirstRowFiltersUseAZeroRowAbove) {
    // One row of two grey pixels, raw bytes 10 and 20, under each filter.
    struct Case {
        uint8_t filter;
        Bytes expect;
    } cases[] = {
        {0, {10, 20}},
        {1, {10, 30}},            // Sub: plus the left neighbour
        {2, {10, 20}},            // Up: the row above is zero
        {3, {10, 25}},            // Average: half the left neighbour
        {4, {10, 30}},            // Paeth: the left neighbour
    };
    for (const Case& c : cases) {
        // The image is 2 × 1 grey at depth 8. The first byte has no left neighbour and a zero row
        // above, so it stays 10 under every filter. Only the second byte changes: Average adds
        // floor((10 + 0) / 2) = 5 to 20, and Paeth, whose up and upper-left bytes are zero, picks
        // the left byte and adds 10.
        Bytes file = PngBuilder().ihdr(2, 1, 0).idat({c.filter, 10, 20}).iend().bytes();
        Decoded d = decode(file, 1);
        ASSERT_TRUE(d.ok) << int(c.filter);
        EXPECT_EQ(d.pixels, c.expect) << int(c.filter);
    }
}

TEST(PngDecode, FailureTable) {
    // These rows are shared by the RGB cases: 2 rows of 10 bytes each, a filter byte plus 9
    // samples.
    const Bytes rows = rgb3x2();
    const Bytes palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Holds 3 × 2 palette indices from 0 to 3. The palette has 12 bytes, or 4 entries, so every
    // index is valid.
    const Bytes indexRows = plainRows(2, 3, [](int y, int i) { return uint8_t((y + i) % 4); });

    // The bases decode: each case below breaks one rule.
    ASSERT_TRUE(decode(PngBuilder().ihdr(3, 2, 2).idat(rows).iend().bytes(), 3).ok);
    // The palette base carries a one-entry tRNS, and the grey base below carries a two-byte colour
    // key. The failure cases below change one thing in these bases.
    ASSERT_TRUE(decode(PngBuilder().ihdr(3, 2, 3).chunk("PLTE", palette).chunk("tRNS", {0}).idat(indexRows).iend().bytes(), 4).ok);
    ASSERT_TRUE(decode(PngBuilder().ihdr(3, 2, 0).chunk("tRNS", {0, 1}).idat(plainRows(2, 3, [](int, int) { return 1; })).iend().bytes(), 2).ok);

    // Builds the good RGB file, with whatever chunks the callback adds between IHDR and IDAT.
    auto rgbWith = [&](std::function<void(PngBuilder&)> beforeIdat) {
        PngBuilder b;
        b.ihdr(3, 2, 2);
        beforeIdat(b);
        return b.idat(rows).iend().bytes();
    };
    auto ihdrRaw = [&](Bytes ihdr) { return PngBuilder().chunk("IHDR", ihdr).idat(rows).iend().bytes(); };
    Bytes goodIhdr = PngBuilder().ihdr(3, 2, 2).bytes();
    // Skips 16 bytes (the 8-byte signature, the 4-byte length and the 4-byte type) to take the
    // 13-byte IHDR body. ihdrWith then overwrites a field at its offset: 0 width, 4 height, 8
    // depth, 9 colour type, 10 compression, 11 filter, 12 interlace.
    Bytes ihdrBody(goodIhdr.begin() + 16, goodIhdr.begin() + 29);
    auto ihdrWith = [&](size_t offset, Bytes value) {
        Bytes b = ihdrBody;
        std::copy(value.begin(), value.end(), b.begin() + offset);
        return ihdrRaw(b);
    };
    Bytes good = rgbWith([](PngBuilder&) {});
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes truncatedIdat = PngBuilder().ihdr(3, 2, 2).bytes();
    {
        Bytes z = pngtest::storedZlib(rows);
        pngtest::put32(truncatedIdat, uint32_t(z.size() + 1));  // claims one byte more than the file holds
        truncatedIdat.insert(truncatedIdat.end(), {'I', 'D', 'A', 'T'});
        truncatedIdat.insert(truncatedIdat.end(), z.begin(), z.end());
        // Writes zero where the CRC would be.
        pngtest::put32(truncatedIdat, 0);
    }
    Bytes hugeLength = PngBuilder().ihdr(3, 2, 2).bytes();
    // Declares a tEXt chunk with a length of 2^32 - 1, but only eight bytes follow.
    pngtest::put32(hugeLength, 0xFFFFFFFF);
    hugeLength.insert(hugeLength.end(), {'t', 'E', 'X', 't', 0, 0, 0, 0});
    Bytes shortRows = rows;
    shortRows.pop_back();
    Bytes longRows = rows;
    longRows.push_back(0);
    Bytes badFilter = rows;
    // Byte 10 is the filter byte of the second row, since each row is 10 bytes.
    badFilter[10] = 5;
    Bytes badZlib = pngtest::storedZlib(rows);
    // Flips one bit of the second zlib header byte, while the block data and the Adler-32 stay
    // unchanged.
    badZlib[1] ^= 1;
    // Adam7 of 3 x 2 RGB: passes 1 (1 x 1), 4 (1 x 1), 6 (1 x 1), 7 (3 x 1).
    Bytes adam7Rows = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(decode(PngBuilder().ihdr(3, 2, 2, 8, 1).idat(adam7Rows).iend().bytes(), 3).ok);
    // Drops the last sample of pass 7.
    Bytes adam7Short(adam7Rows.begin(), adam7Rows.end() - 1);

    struct Case {
        const char* what;
        Bytes file;
        // Defaults to 3 channels, and the cases that need another count set it.
        int requested = 3;
    } cases[] = {
        {"empty input", {}},
        {"signature cut short", Bytes(good.begin(), good.begin() + 7)},
        {"wrong signature", badSignature},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"first chunk not IHDR", PngBuilder().chunk("tEXt", {'a'}).ihdr(3, 2, 2).idat(rows).iend().bytes()},
        {"IHDR twice", rgbWith([](PngBuilder& b) { b.ihdr(3, 2, 2); })},
        {"IHDR of 12 bytes", ihdrRaw(Bytes(ihdrBody.begin(), ihdrBody.end() - 1))},
        {"IHDR of 14 bytes", [&] { Bytes b = ihdrBody; b.push_back(0); return ihdrRaw(b); }()},
        {"width 0", ihdrWith(0, be32(0))},
        {"height 0", ihdrWith(4, be32(0))},
        {"width above 2^24", ihdrWith(0, be32((1u << 24) + 1))},
        {"height above 2^24", ihdrWith(4, be32((1u << 24) + 1))},
        {"bit depth 16", ihdrWith(8, {16})},
        {"bit depth 4", ihdrWith(8, {4})},
        {"bit depth 1", ihdrWith(8, {1})},
        {"colour type 1", ihdrWith(9, {1})},
        {"colour type 5", ihdrWith(9, {5})},
        {"colour type 7", ihdrWith(9, {7})},
        {"compression method 1", ihdrWith(10, {1})},
        {"filter method 1", ihdrWith(11, {1})},
        {"interlace method 2", ihdrWith(12, {2})},
        {"size guard: 2^24 x 65 grey", PngBuilder().ihdr(1u << 24, 65, 0).idat(rows).iend().bytes(), 1},
        {"size guard counts the requested channels: 2^24 x 17 grey as RGBA",
         PngBuilder().ihdr(1u << 24, 17, 0).idat(rows).iend().bytes(), 4},
        {"PLTE of 771 bytes", rgbWith([](PngBuilder& b) { b.chunk("PLTE", Bytes(771, 1)); })},
        {"PLTE not a multiple of 3", rgbWith([](PngBuilder& b) { b.chunk("PLTE", Bytes(10, 1)); })},
        {"tRNS after IDAT",
         PngBuilder().ihdr(3, 2, 2).idat(rows).chunk("tRNS", {0, 1, 0, 2, 0, 3}).iend().bytes()},
        {"tRNS after an empty IDAT",
         PngBuilder().ihdr(3, 2, 2).chunk("IDAT", {}).chunk("tRNS", {0, 1, 0, 2, 0, 3}).idat(rows).iend().bytes()},
        {"tRNS before PLTE", PngBuilder().ihdr(3, 2, 3).chunk("tRNS", {0}).chunk("PLTE", palette).idat(indexRows).iend().bytes(), 4},
        {"tRNS longer than the palette", PngBuilder().ihdr(3, 2, 3).chunk("PLTE", palette).chunk("tRNS", {0, 0, 0, 0, 0}).idat(indexRows).iend().bytes(), 4},
        {"tRNS on grey with alpha", PngBuilder().ihdr(3, 2, 4).chunk("tRNS", {0, 1}).idat(plainRows(2, 6, [](int, int) { return 1; })).iend().bytes()},
        {"tRNS on RGBA", PngBuilder().ihdr(3, 2, 6).chunk("tRNS", {0, 1, 0, 1, 0, 1}).idat(plainRows(2, 12, [](int, int) { return 1; })).iend().bytes()},
        {"tRNS of 4 bytes on grey", PngBuilder().ihdr(3, 2, 0).chunk("tRNS", {0, 1, 0, 1}).idat(plainRows(2, 3, [](int, int) { return 1; })).iend().bytes()},
        {"tRNS of 2 bytes on RGB", rgbWith([](PngBuilder& b) { b.chunk("tRNS", {0, 1}); })},
        {"palette image without PLTE", PngBuilder().ihdr(3, 2, 3).idat(indexRows).iend().bytes()},
        {"IDAT before PLTE", PngBuilder().ihdr(3, 2, 3).idat(indexRows).chunk("PLTE", palette).iend().bytes()},
        {"empty PLTE", PngBuilder().ihdr(3, 2, 3).chunk("PLTE", {}).idat(indexRows).iend().bytes()},
        {"IEND without IDAT", PngBuilder().ihdr(3, 2, 2).iend().bytes()},
        {"unknown critical chunk", rgbWith([](PngBuilder& b) { b.chunk("ABCD", {1, 2}); })},
        {"no IEND", PngBuilder().ihdr(3, 2, 2).idat(rows).bytes()},
        {"IDAT running past the end", truncatedIdat},
        {"chunk length 2^32 - 1", hugeLength},
        {"bad zlib header", PngBuilder().ihdr(3, 2, 2).chunk("IDAT", badZlib).iend().bytes()},
        {"image data one byte short", PngBuilder().ihdr(3, 2, 2).idat(shortRows).iend().bytes()},
        {"image data one byte long", PngBuilder().ihdr(3, 2, 2).idat(longRows).iend().bytes()},
        {"filter type 5", PngBuilder().ihdr(3, 2, 2).idat(badFilter).iend().bytes()},
        {"Adam7 data one byte short", PngBuilder().ihdr(3, 2, 2, 8, 1).idat(adam7Short).iend().bytes()},
        {"5 channels requested", good, 5},
        {"-1 channels requested", good, -1},
    };
    for (const Case& c : cases) {
        // The outputs start at 77, so a decoder that leaves them untouched on failure is caught.
        // Each must come back as 0.
        int w = 77, h = 77, fc = 77;
        uint8_t* p = decodePngFromMemory({c.file.data(), c.file.size()}, w, h, &fc, c.requested);
        EXPECT_EQ(p, nullptr) << c.what;
        EXPECT_EQ(w, 0) << c.what;
        EXPECT_EQ(h, 0) << c.what;
        EXPECT_EQ(fc, 0) << c.what;
        // Releases any result that is wrongly non-null.
        std::free(p);
    }
}

TEST(PngDecode, AcceptsWhatTheFormatAllows) {
    const Bytes rows = rgb3x2();
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"ancillary chunk before IDAT", PngBuilder().ihdr(3, 2, 2).chunk("tIME", {1, 2, 3, 4, 5, 6, 7}).idat(rows).iend().bytes()},
        {"PLTE in an RGB image", PngBuilder().ihdr(3, 2, 2).chunk("PLTE", {1, 2, 3}).idat(rows).iend().bytes()},
        {"empty IDAT chunks", PngBuilder().ihdr(3, 2, 2).chunk("IDAT", {}).idat(rows).chunk("IDAT", {}).iend().bytes()},
        {"data after IEND", [&] { Bytes b = PngBuilder().ihdr(3, 2, 2).idat(rows).iend().bytes(); b.push_back(42); return b; }()},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.file, 3);
        EXPECT_TRUE(d.ok) << c.what;
        // These are rgb3x2 without its two filter bytes, so every accepted variant must give the
        // same pixels.
        EXPECT_EQ(d.pixels, Bytes({0, 10, 20, 30, 40, 50, 60, 70, 80, 50, 60, 70, 80, 90, 100, 110, 120, 130}))
            << c.what;
    }
}

TEST(PngDecode, EveryTruncationFails) {
    // No crash, no leak (the sanitizer builds check), failure reported: for
    // every length short of the whole file, CRC of IEND included.
    for (const char* name : {"ct2_plain_f4.png", "ct3_adam7_fmix.png", "trns_palette_partial.png",
                             "split_idat_ancillary_between.png", "ancillary_chunks.png"}) {
        Bytes file = fixture(name);
        ASSERT_TRUE(decode(file, 4).ok) << name;
        // len stops one short of the file size, so even a file missing only its last CRC byte must
        // fail.
        for (size_t len = 0; len < file.size(); ++len) {
            int w = 77, h = 77, fc = 77;
            uint8_t* p = decodePngFromMemory({file.data(), len}, w, h, &fc, 4);
            EXPECT_EQ(p, nullptr) << name << " cut to " << len;
            // One check covers all three outputs, which start at 77.
            EXPECT_EQ(w + h + fc, 0) << name << " cut to " << len;
            std::free(p);
        }
    }
}

TEST(PngDecode, ConcurrentDecodes) {
    Bytes file = fixture("ct6_adam7_fmix.png");
    Decoded expect = decode(file, 4);
    ASSERT_TRUE(expect.ok);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t) {
        // Each thread captures t by value and writes only mismatches[t], so no counter is shared.
        // The file and expect are only read.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                if (decode(file, 4).pixels != expect.pixels) mismatches[t]++;
            }
        });
    }
    for (auto& th : threads) th.join();
    // The threads are all joined before this check, so every count is final.
    for (int m : mismatches) EXPECT_EQ(m, 0);
}
