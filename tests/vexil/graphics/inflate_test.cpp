#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pngtestutil.h"
#include "vexil/graphics/pngload.h"

using namespace vexil::graphics;
using pngtest::BitWriter;
using pngtest::Bytes;

namespace {

struct Result {
    bool ok;
    Bytes out;
    size_t capacity;
};

Result inflate(const Bytes& in, bool withHeader = true, size_t initialCapacity = 16,
               bool expandable = true, size_t maxLength = SIZE_MAX) {
    InflateBuffer buf;
    buf.capacity = initialCapacity;
    buf.data = static_cast<uint8_t*>(std::malloc(initialCapacity ? initialCapacity : 1));
    bool ok = inflateZlib({in.data(), in.size()}, buf, expandable, withHeader, maxLength);
    Result r{ok, Bytes(buf.data, buf.data + buf.length), buf.capacity};
    std::free(buf.data);
    return r;
}

// A zlib stream of one final fixed-code block, written by `body`, which
// must end the block itself. Four Adler-32 bytes (zeros) follow.
template <class F>
Bytes fixedStream(F body) {
    BitWriter w;
    w.byte(0x78);
    w.byte(0x01);
    w.bits(1, 1);  // BFINAL
    w.bits(1, 2);  // fixed code
    body(w);
    Bytes out = w.bytes();
    out.insert(out.end(), 4, 0);
    return out;
}

// A dynamic block with 257 literal/length codes and `hdist` distance codes.
// The code-length code gives all 19 symbols 5-bit codes (an incomplete code,
// which is accepted), so symbol s is written as the 5-bit code s. The code
// lengths give 'a' (97) and end-of-block (256) one bit each ('a' = 0,
// end-of-block = 1) and end with a run of three zeros; the block then holds
// `tail`. With hdist = 3 the runs end exactly at 257 + 3 lengths; with 2
// the last run overshoots by one.
Bytes dynamicStream(int hdist, bool withRuns = true, const char* tail = "aa") {
    BitWriter w;
    w.byte(0x78);
    w.byte(0x01);
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);          // HLIT 257
    w.bits(hdist - 1, 5);  // HDIST
    w.bits(15, 4);         // HCLEN 19
    for (int i = 0; i < 19; ++i) w.bits(5, 3);
    if (withRuns) {
        w.code(18, 5), w.bits(97 - 11, 7);   // 0..96: no code
        w.code(1, 5);                        // 'a': 1 bit
        w.code(18, 5), w.bits(138 - 11, 7);  // 98..235
        w.code(18, 5), w.bits(20 - 11, 7);   // 236..255
        w.code(1, 5);                        // end-of-block: 1 bit
        w.code(17, 5), w.bits(0, 3);         // three zeros
    }
    for (const char* c = tail; *c; ++c) w.code(*c == 'a' ? 0 : 1, 1);
    w.code(1, 1);
    return w.bytes();
}

// Canonical codes for the given code lengths (0 = no code), as RFC 1951
// assigns them.
std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths) {
    int perLength[16] = {};
    for (int l : lengths) perLength[l]++;
    perLength[0] = 0;
    uint32_t next[16] = {}, code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + uint32_t(perLength[len - 1])) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    }
    return codes;
}

}  // namespace

TEST(Inflate, ZlibHeaderRules) {
    // An empty fixed block follows each header.
    struct Case {
        uint8_t cmf, flg;
        bool ok;
    } cases[] = {
        {0x78, 0x01, true}, {0x78, 0x9C, true}, {0x78, 0xDA, true},
        {0x78, 0x9D, false},  // not a multiple of 31
        {0x78, 0xBB, false},  // preset dictionary
        {0x77, 0x09, false},  // compression method 7
    };
    for (const Case& c : cases) {
        Bytes s = {c.cmf, c.flg, 0x03, 0x00};
        EXPECT_EQ(inflate(s).ok, c.ok) << std::hex << int(c.cmf) << " " << int(c.flg);
    }
    EXPECT_TRUE(inflate({0x03, 0x00}, false).ok);  // raw deflate
    EXPECT_FALSE(inflate({}).ok);
    EXPECT_FALSE(inflate({0x78}).ok);
}

TEST(Inflate, StoredBlocks) {
    Bytes data = {1, 2, 3, 4, 5};
    Result r = inflate(pngtest::storedZlib(data));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, data);

    // LEN 0 adds nothing; a wrong Adler-32 is not checked.
    Result empty = inflate({0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 9, 9, 9, 9});
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.out.empty());

    // NLEN not the complement of LEN; data cut short; header cut short.
    EXPECT_FALSE(inflate({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5}).ok);
    EXPECT_FALSE(inflate({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2, 3, 4}).ok);
    EXPECT_FALSE(inflate({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA}).ok);

    // A stored block after a fixed block that ends mid-byte.
    BitWriter w;
    w.byte(0x78);
    w.byte(0x01);
    w.bits(0, 1);
    w.bits(1, 2);
    w.fixedSymbol('A');
    w.fixedSymbol(256);
    w.bits(1, 1);
    w.bits(0, 2);
    for (int b : {2, 0, 0xFD, 0xFF, int('B'), int('C')}) w.byte(uint8_t(b));
    Result mixed = inflate(w.bytes());
    EXPECT_TRUE(mixed.ok);
    EXPECT_EQ(mixed.out, (Bytes{'A', 'B', 'C'}));
}

TEST(Inflate, MatchesAndDistances) {
    // Distance 1, length 258: the previous byte 258 more times.
    Result r = inflate(fixedStream([](BitWriter& w) {
        w.fixedSymbol('x');
        w.fixedSymbol(285);
        w.fixedDistance(0);
        w.fixedSymbol(256);
    }));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, Bytes(259, 'x'));

    // An overlapping match (distance 2, length 5) and one reaching into an
    // earlier block.
    BitWriter w;
    w.byte(0x78);
    w.byte(0x01);
    w.bits(0, 1);
    w.bits(1, 2);
    w.fixedSymbol('a');
    w.fixedSymbol('b');
    w.fixedSymbol(259);  // length 5
    w.fixedDistance(1);  // distance 2
    w.fixedSymbol(256);
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol(257);  // length 3
    w.fixedDistance(5);  // distance 7 + 1 extra bit
    w.bits(0, 1);
    w.fixedSymbol(256);
    Result o = inflate(w.bytes());
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(std::string(o.out.begin(), o.out.end()), "abababaaba");

    // A distance one more than the bytes written so far.
    EXPECT_FALSE(inflate(fixedStream([](BitWriter& w) {
                     w.fixedSymbol('a');
                     w.fixedSymbol('b');
                     w.fixedSymbol(257);
                     w.fixedDistance(2);  // distance 3
                     w.fixedSymbol(256);
                 })).ok);
}

TEST(Inflate, UndefinedSymbolsAreRefusedBeforeWriting) {
    // Length symbols 286 and 287 and distance codes 30 and 31 exist in the
    // fixed code but never in valid data.
    for (int symbol : {286, 287}) {
        Result r = inflate(fixedStream([&](BitWriter& w) {
            w.fixedSymbol('a');
            w.fixedSymbol(symbol);
            w.fixedDistance(0);
            w.fixedSymbol(256);
        }));
        EXPECT_FALSE(r.ok) << symbol;
        EXPECT_EQ(r.out.size(), 1u);
    }
    for (int code : {30, 31}) {
        Result r = inflate(fixedStream([&](BitWriter& w) {
            w.fixedSymbol('a');
            w.fixedSymbol(258);
            w.fixedDistance(code);
            w.fixedSymbol(256);
        }));
        EXPECT_FALSE(r.ok) << code;
        EXPECT_EQ(r.out.size(), 1u);
    }
    // Block type 3.
    EXPECT_FALSE(inflate({0x78, 0x01, 0x07, 0x00}).ok);
}

TEST(Inflate, UnassignedCodesFail) {
    // A dynamic block with incomplete codes. Literal/length: 'a' 00,
    // end-of-block 01, length 3 (257) 100, 'b' 1010000000; everything from
    // 11 and 1010000001 on is unassigned. Distance: only code 0 is assigned.
    // Code lengths: the 5-bit code-length code of dynamicStream, whose codes
    // from 19 on are unassigned. Each stream writes "abbbb" (a match of 3 at
    // distance 1), then possibly one unassigned code, then "a" and the end.
    std::vector<int> literal(258, 0), distance = {1};
    literal['a'] = 2, literal[256] = 2, literal[257] = 3, literal['b'] = 10;
    const std::vector<uint32_t> literalCodes = canonicalCodes(literal), distanceCodes = canonicalCodes(distance);
    ASSERT_EQ(literalCodes['b'], 0x280u);
    enum class Unassigned { none, codeLength, shortLiteral, longLiteral, distance };
    const struct {
        const char* what;
        Unassigned code;
        const char* out;
    } cases[] = {
        {"all codes assigned", Unassigned::none, "abbbba"},
        {"code-length code 11111", Unassigned::codeLength, ""},
        {"literal/length code 11 (fast table)", Unassigned::shortLiteral, "abbbb"},
        {"literal/length code 1010000001 (longer than the fast table)", Unassigned::longLiteral, "abbbb"},
        {"distance code 1", Unassigned::distance, "abbbb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        w.byte(0x78);
        w.byte(0x01);
        w.bits(1, 1), w.bits(2, 2);
        w.bits(1, 5);   // HLIT 258
        w.bits(0, 5);   // HDIST 1
        w.bits(15, 4);  // HCLEN 19
        for (int i = 0; i < 19; ++i) w.bits(5, 3);
        if (c.code == Unassigned::codeLength) w.code(31, 5);
        for (int l : literal) w.code(uint32_t(l), 5);
        w.code(uint32_t(distance[0]), 5);
        auto put = [&](int symbol) { w.code(literalCodes[size_t(symbol)], literal[size_t(symbol)]); };
        put('a'), put('b'), put(257), w.code(distanceCodes[0], 1);
        if (c.code == Unassigned::shortLiteral) w.code(3, 2);
        if (c.code == Unassigned::longLiteral) w.code(0x281, 10);
        if (c.code == Unassigned::distance) put(257), w.code(1, 1);
        put('a'), put(256);
        Bytes stream = w.bytes();
        stream.insert(stream.end(), 4, 0);
        Result r = inflate(stream);
        EXPECT_EQ(r.ok, c.code == Unassigned::none);
        EXPECT_EQ(std::string(r.out.begin(), r.out.end()), c.out);
    }
}

TEST(Inflate, DynamicBlockCodeLengthRuns) {
    Result exact = inflate(dynamicStream(3));
    ASSERT_TRUE(exact.ok);
    EXPECT_EQ(exact.out, (Bytes{'a', 'a'}));
    // The last run ends one past the lengths the block declares.
    EXPECT_FALSE(inflate(dynamicStream(2)).ok);

    // A repeat of the previous length with no previous length.
    BitWriter r;
    r.byte(0x78);
    r.byte(0x01);
    r.bits(1, 1), r.bits(2, 2), r.bits(0, 5), r.bits(0, 5), r.bits(15, 4);
    for (int i = 0; i < 19; ++i) r.bits(5, 3);
    r.code(16, 5), r.bits(0, 2);
    EXPECT_FALSE(inflate(r.bytes()).ok);

    // Over-subscribed code-length code: all 19 symbols with 4-bit codes.
    BitWriter o;
    o.byte(0x78);
    o.byte(0x01);
    o.bits(1, 1), o.bits(2, 2), o.bits(0, 5), o.bits(0, 5), o.bits(15, 4);
    for (int i = 0; i < 19; ++i) o.bits(4, 3);
    o.bits(0, 32);
    EXPECT_FALSE(inflate(o.bytes()).ok);
}

TEST(Inflate, CutShortStreamsFail) {
    // Every prefix of the DEFLATE data fails: the decoder never decodes
    // made-up bits, even where zero bits would decode to something valid (the
    // fixed end-of-block code is seven zero bits).
    Bytes full = fixedStream([](BitWriter& w) {
        for (char c : std::string("hello, hello")) w.fixedSymbol(c);
        w.fixedSymbol(258);
        w.fixedDistance(4);
        w.bits(1, 1);
        w.fixedSymbol(256);
    });
    size_t deflateEnd = full.size() - 4;
    ASSERT_TRUE(inflate(full).ok);
    for (size_t cut = 0; cut < deflateEnd; ++cut) {
        EXPECT_FALSE(inflate(Bytes(full.begin(), full.begin() + cut)).ok) << cut;
    }
    for (size_t cut = deflateEnd; cut <= full.size(); ++cut) {
        EXPECT_TRUE(inflate(Bytes(full.begin(), full.begin() + cut)).ok) << cut;
    }

    // A dynamic block whose all-zero code is a literal, cut right after its
    // code lengths: zero bits would decode to 'a' for ever. It fails at once.
    Bytes header = dynamicStream(3, true, "");
    header.pop_back();  // drop the byte holding the end-of-block code
    Result r = inflate(header);
    EXPECT_FALSE(r.ok);
    EXPECT_LE(r.out.size(), 64u);
}

TEST(Inflate, OutputGrowthAndLimits) {
    Bytes data(16385);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    Bytes stream = pngtest::storedZlib(data);

    Result grown = inflate(stream, true, 16384);
    ASSERT_TRUE(grown.ok);
    EXPECT_EQ(grown.out, data);
    EXPECT_EQ(grown.capacity, 32768u);

    // Exactly at the limit succeeds; one byte below fails and the buffer never
    // grows past the limit.
    Result atLimit = inflate(stream, true, 100, true, data.size());
    EXPECT_TRUE(atLimit.ok);
    EXPECT_EQ(atLimit.capacity, data.size());
    Result overLimit = inflate(stream, true, 100, true, data.size() - 1);
    EXPECT_FALSE(overLimit.ok);
    EXPECT_LE(overLimit.capacity, data.size() - 1);

    // A limit below the buffer's capacity holds too, for every kind of block.
    EXPECT_FALSE(inflate(stream, true, 20000, true, data.size() - 1).ok);
    EXPECT_FALSE(inflate(stream, true, 20000, false, data.size() - 1).ok);
    EXPECT_TRUE(inflate(stream, true, 20000, false, data.size()).ok);

    // A buffer that may not grow.
    EXPECT_TRUE(inflate(stream, true, data.size(), false).ok);
    Result fixed = inflate(stream, true, data.size() - 1, false);
    EXPECT_FALSE(fixed.ok);
    EXPECT_EQ(fixed.capacity, data.size() - 1);

    // Matches and literals at the limit too.
    Bytes run = fixedStream([](BitWriter& w) {
        w.fixedSymbol('x');
        for (int i = 0; i < 100; ++i) w.fixedSymbol(285), w.fixedDistance(0);
        w.fixedSymbol(256);
    });
    EXPECT_TRUE(inflate(run, true, 1, true, 1 + 100 * 258).ok);
    Result cut = inflate(run, true, 1, true, 100 * 258);
    EXPECT_FALSE(cut.ok);
    EXPECT_LE(cut.capacity, 100u * 258u);
    EXPECT_FALSE(inflate(run, true, 50000, true, 100 * 258).ok);
    Bytes twoLiterals = fixedStream([](BitWriter& w) {
        w.fixedSymbol('x');
        w.fixedSymbol('y');
        w.fixedSymbol(256);
    });
    EXPECT_FALSE(inflate(twoLiterals, true, 1, true, 1).ok);
    EXPECT_FALSE(inflate(twoLiterals, true, 100, true, 1).ok);
    EXPECT_TRUE(inflate(twoLiterals, true, 100, true, 2).ok);
}

TEST(Inflate, ConcurrentFixedAndDynamicDecodes) {
    // The fixed code tables are shared by every decode; decodes on many
    // threads at once must neither race (ThreadSanitizer) nor differ.
    Bytes fixed = fixedStream([](BitWriter& w) {
        for (int i = 0; i < 200; ++i) w.fixedSymbol((i * 37) & 255);
        w.fixedSymbol(270), w.bits(1, 2), w.fixedDistance(9), w.bits(5, 3);
        w.fixedSymbol(256);
    });
    Bytes dynamic = dynamicStream(3, true, "aaaaaaa");
    Result expectFixed = inflate(fixed);
    Result expectDynamic = inflate(dynamic);
    ASSERT_TRUE(expectFixed.ok);
    ASSERT_TRUE(expectDynamic.ok);

    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (inflate(fixed).out != expectFixed.out) mismatches[t]++;
                if (inflate(dynamic).out != expectDynamic.out) mismatches[t]++;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}
