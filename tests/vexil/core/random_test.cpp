/*
 * Tests randomUUID, its bit layout and its text form. Each UUID is built from four successive
 * states of an xorshift32 generator. The state carries on from one call to the next, and only the
 * version and variant bits are overwritten. toText writes 36 lowercase hex-and-dash characters
 * without a terminator. randomUUIDText writes a prefix, the text and a zero, and returns the count
 * without the zero.
 */
#include "vexil/core/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace vexil::core;

TEST(RandomUUID, IsVersion4Variant10) {
    for (int i = 0; i < 1000; ++i) {
        UUID u = randomUUID();
        // The high nibble of byte 6 is the version, 4, and the top two bits of byte 8 are the
        // variant, binary 10.
        ASSERT_EQ(u.bytes[6] >> 4, 0x4);
        ASSERT_EQ(u.bytes[8] >> 6, 0x2);
    }
}

TEST(RandomUUID, ConsecutiveUUIDsDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        UUID u = randomUUID();
        // The 16 raw bytes form the set key, so 2000 distinct entries means no repeats.
        seen.insert(std::string(reinterpret_cast<const char*>(u.bytes), 16));
    }
    EXPECT_EQ(seen.size(), 2000u);
}

// The four words of a UUID are four successive xorshift32 (13, 17, 15) states
// stored little-endian; the version and variant only touch bytes 6 and 8.
TEST(RandomUUID, WordsAreSuccessiveXorshift32States) {
    auto step = [](uint32_t s) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 15;
        return s;
    };
    auto word = [](const UUID& u, int w) {
        uint32_t v = 0;
        // Byte 4w is the least significant, so this reads word w as little-endian.
        for (int b = 3; b >= 0; --b) v = (v << 8) | u.bytes[4 * w + b];
        return v;
    };
    UUID a = randomUUID();
    UUID b = randomUUID();
    uint32_t s0 = word(a, 0);
    // Word 3 (bytes 12 to 15) holds no version or variant bits, so it equals the first state
    // stepped three times.
    EXPECT_EQ(word(a, 3), step(step(step(s0))));
    // The mask clears byte 6, the third byte of word 1, which holds the version nibble.
    EXPECT_EQ(word(a, 1) & 0xFF00FFFFu, step(s0) & 0xFF00FFFFu);
    // The next call continues the same sequence: its first word is the fourth step after a's first
    // word.
    EXPECT_EQ(word(b, 0), step(step(step(step(s0)))));
}

TEST(UUIDText, Layout) {
    struct Case {
        uint8_t byte0, others;
        const char* text;
    };
    const Case cases[] = {
        {0xAB, 0xAB, "abababab-abab-abab-abab-abababababab"},
        {0x0F, 0x00, "0f000000-0000-0000-0000-000000000000"},
    };
    for (const Case& c : cases) {
        UUID u;
        std::memset(u.bytes, c.others, 16);
        u.bytes[0] = c.byte0;
        // toText writes exactly kUUIDTextLength characters with no zero, so the extra zeroed slot
        // ends the string.
        char out[kUUIDTextLength + 1] = {};
        u.toText(std::span<char, kUUIDTextLength>(out, kUUIDTextLength));
        EXPECT_STREQ(out, c.text);
    }
}

TEST(UUIDText, RandomUUIDTextWritesPrefixTextAndZero) {
    char16_t out[6 + 37 + 4];
    std::fill(std::begin(out), std::end(out), u'#');
    size_t n = randomUUIDText<char16_t>(u"Vexil_", out);
    // 6 prefix characters plus 36 of UUID text make 42. The returned count leaves out the
    // terminator at index 42.
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(std::u16string(out, 6), u"Vexil_");
    EXPECT_EQ(out[42], u'\0');
    // The slot after the terminator keeps its '#', so nothing is written beyond the zero.
    EXPECT_EQ(out[43], u'#');
    for (size_t i = 6; i < 42; ++i) {
        char16_t c = out[i];
        bool dash = (i - 6 == 8 || i - 6 == 13 || i - 6 == 18 || i - 6 == 23);
        if (dash) {
            EXPECT_EQ(c, u'-');
        } else {
            EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << i;
        }
    }
    // Text position 14 is the first digit of the third group, the high nibble of byte 6, so it
    // must be the version digit 4.
    EXPECT_EQ(out[6 + 14], u'4') << "version nibble";

    char16_t bare[37];
    EXPECT_EQ(randomUUIDText<char16_t>(u"", bare), 36u);
    EXPECT_EQ(bare[36], u'\0');
}
