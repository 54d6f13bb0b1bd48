/*
 * Tests copyTruncatedString and the ZString wrapper, and checks that openURL passes its text
 * unchanged to an opener that can be swapped. The truncation tests prefill the buffer with '#' so
 * that any write past the terminator shows. ZString checks separate text it can use in place,
 * which is zero-terminated, from a view cut out of a longer text, which must be copied into an
 * owned block. The opener test swaps in a recorder and then puts the previous opener back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vexil/core/nogc.h"

using namespace vexil::core;

TEST(CopyTruncatedString, FitsAndTerminatesWithinTheBuffer) {
    struct Case {
        const char* source;
        size_t size;
        const char* written;  // what the buffer then starts with, zero included
    };
    // The buffer holds at most size - 1 characters plus the zero: eight bytes keep "abcdefg", and
    // one byte keeps only the terminator.
    const Case cases[] = {
        {"abc", 8, "abc"},     {"abcdefgh", 8, "abcdefg"}, {"abcdefghij", 8, "abcdefg"},
        {"abcdefg", 8, "abcdefg"}, {"abc", 1, ""},          {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " into " + std::to_string(c.size));
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        copyTruncatedString(buffer, c.size, c.source);
        size_t n = std::strlen(c.written);
        EXPECT_EQ(std::string(buffer, n), c.written);
        EXPECT_EQ(buffer[n], '\0');
        // Every byte after the terminator must still be '#', so the copy writes nothing beyond the
        // text it keeps.
        for (size_t i = n + 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "wrote past the text at " << i;
    }
}

TEST(CopyTruncatedString, SizeZeroWritesNothing) {
    char buffer[4] = {'#', '#', '#', '#'};
    // With size zero there is no room even for a terminator, so the buffer stays untouched.
    copyTruncatedString(buffer, 0, "abc");
    EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(CopyTruncatedString, SixteenBitCharacters) {
    char16_t buffer[4];
    // The count is in characters, not bytes: four char16_t slots keep three characters and the
    // zero.
    copyTruncatedString(buffer, 4, u"abcdef");
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(ZString, EmptyTextIsSharedAndNotOwned) {
    ZString<char> a{std::string_view()};
    ZString<char> b{std::string_view("xyz", 0)};
    EXPECT_FALSE(a.owned());
    EXPECT_EQ(a.text()[0], '\0');
    // Both empty views, one of them with a null pointer, give the same static empty text instead
    // of an allocation.
    EXPECT_EQ(a.text(), b.text());
    ZString<char16_t> c{std::u16string_view()};
    EXPECT_FALSE(c.owned());
    EXPECT_EQ(c.text()[0], u'\0');
}

TEST(ZString, ZeroTerminatedTextIsUsedInPlace) {
    const char* literal = "hello";
    ZString<char> fromLiteral(literal);
    EXPECT_FALSE(fromLiteral.owned());
    EXPECT_EQ(fromLiteral.text(), literal);
    std::string s = "a std::string";
    ZString<char> fromString(s);
    EXPECT_FALSE(fromString.owned());
    // A std::string is already zero-terminated, so its own c_str() is used with no copy.
    EXPECT_EQ(fromString.text(), s.c_str());
}

TEST(ZString, PartOfALongerTextIsCopiedAndEndsWhereThePartEnds) {
    const char* text = "openURL";
    // "pen" is followed by 'U' in the source, so the text must be copied to get a terminator.
    ZString<char> z(std::string_view(text + 1, 3));
    EXPECT_TRUE(z.owned());
    EXPECT_NE(z.text(), text + 1);
    EXPECT_STREQ(z.text(), "pen");
    const char16_t* wide = u"kernel32.dll";
    ZString<char16_t> w(std::u16string_view(wide, 8));
    EXPECT_TRUE(w.owned());
    EXPECT_EQ(std::u16string(w.text()), u"kernel32");
}

// A string view into a heap block of exactly its length: the character after
// it is not ours to read (the sanitizer build reports any read past the end).
TEST(ZString, NeverReadsPastTheGivenText) {
    for (size_t length : {1u, 3u, 4u, 7u, 8u}) {
        std::vector<char> source(length, 'x');
        auto exact = mallocCopy(std::span<const char>(source));
        // mallocCopy gives a block of exactly length characters with no zero after it, so ZString
        // has to copy the view using its size alone.
        ZString<char> z(std::string_view(exact.data(), exact.size()));
        EXPECT_EQ(std::strlen(z.text()), length);
        freeArray(exact);
    }
}

namespace {
std::vector<std::string> recorded;
// The test opener stores a copy of each address, so what the caller passed can be checked after
// openURL returns.
void recordURL(const char* address) { recorded.emplace_back(address); }
}  // namespace

TEST(OpenURL, PassesTheExactAddressToTheOpener) {
    recorded.clear();
    // setURLOpener returns the opener it replaces, which is restored after the two calls.
    URLOpener previous = setURLOpener(&recordURL);
    const char* page = "https://example.com/a path?x=1&y='2'";
    // Cutting the last four characters removes "='2'", so the opener must receive a freshly
    // terminated copy that ends at "&y".
    openURL(std::string_view(page, std::strlen(page) - 4));  // a part: copied and terminated
    openURL("");
    setURLOpener(previous);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], "https://example.com/a path?x=1&y");
    EXPECT_EQ(recorded[1], "") << "an empty address still reaches the system";
    // After the previous opener is restored, the opener in place is systemOpenURL, which is
    // therefore the default.
    EXPECT_EQ(setURLOpener(nullptr), &systemOpenURL) << "the system's opener is back";
}
