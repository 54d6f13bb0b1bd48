// Inflate against zlib: streams made by zlib at every level and strategy,
// over data of several kinds, decode to exactly zlib's input; corrupted
// streams that zlib decodes, we decode identically.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "pngtestutil.h"
#include "vexil/graphics/pngload.h"

using namespace vexil::graphics;
using pngtest::Bytes;

namespace {

Bytes deflateWithZlib(const Bytes& data, int level, int strategy, int windowBits = 15, int memLevel = 8) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytes::value_type*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's decode of a raw or zlib stream, Adler-32 ignored (raw mode after
// skipping the header), as we ignore it. False unless the stream ends.
bool inflateWithZlib(const Bytes& in, bool withHeader, Bytes& out) {
    if (withHeader && in.size() < 2) return false;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    size_t skip = withHeader ? 2 : 0;
    z.next_in = const_cast<Bytes::value_type*>(in.data() + skip);
    z.avail_in = static_cast<uInt>(in.size() - skip);
    out.clear();
    int rc;
    do {
        uint8_t buf[65536];
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool ours(const Bytes& in, bool withHeader, Bytes& out) {
    InflateBuffer buf;
    buf.capacity = 16384;
    buf.data = static_cast<uint8_t*>(std::malloc(buf.capacity));
    bool ok = inflateZlib({in.data(), in.size()}, buf, true, withHeader);
    out.assign(buf.data, buf.data + buf.length);
    std::free(buf.data);
    return ok;
}

// Test data of different character: incompressible, text-like, long runs,
// and a mixture with long-distance repeats.
Bytes makeData(int kind, size_t size, std::mt19937& rng) {
    Bytes d(size);
    switch (kind) {
        case 0:
            for (auto& b : d) b = uint8_t(rng());
            break;
        case 1: {
            const char* words[] = {"pitch ", "voice ", "octave ", "shift ", "the ", "a ", "\n", "sub "};
            size_t i = 0;
            while (i < size) {
                for (const char* c = words[rng() % 8]; *c && i < size; ++c) d[i++] = uint8_t(*c);
            }
            break;
        }
        case 2:
            for (size_t i = 0; i < size;) {
                uint8_t v = uint8_t(rng() % 4);
                size_t run = 1 + rng() % 300;
                for (; run && i < size; --run) d[i++] = v;
            }
            break;
        default:
            for (size_t i = 0; i < size; ++i) {
                if (i > 40000 && rng() % 4 != 0) {
                    d[i] = d[i - 32768 + rng() % 3];
                } else {
                    d[i] = uint8_t(rng() % 16 + (i / 1000));
                }
            }
            break;
    }
    return d;
}

}  // namespace

TEST(InflateVsZlib, EveryLevelAndStrategy) {
    std::mt19937 rng(1234);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const size_t sizes[] = {0, 1, 2, 258, 259, 1000, 32768, 65535, 65536, 70000, 150000};
    int streams = 0;
    for (int kind = 0; kind < 4; ++kind) {
        for (size_t size : sizes) {
            Bytes data = makeData(kind, size, rng);
            for (int level = 0; level <= 9; ++level) {
                for (int strategy : strategies) {
                    // Strategies only matter when compressing.
                    if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
                    Bytes z = deflateWithZlib(data, level, strategy);
                    Bytes out;
                    ASSERT_TRUE(ours(z, true, out)) << kind << " " << size << " " << level << " " << strategy;
                    ASSERT_EQ(out, data) << kind << " " << size << " " << level << " " << strategy;
                    ++streams;
                }
            }
        }
    }
    EXPECT_GT(streams, 1500);
}

TEST(InflateVsZlib, WindowSizesAndRawStreams) {
    std::mt19937 rng(99);
    Bytes data = makeData(3, 200000, rng);
    for (int windowBits = 9; windowBits <= 15; ++windowBits) {
        for (int memLevel : {1, 9}) {
            Bytes z = deflateWithZlib(data, 9, Z_DEFAULT_STRATEGY, windowBits, memLevel);
            Bytes out;
            ASSERT_TRUE(ours(z, true, out)) << windowBits;
            EXPECT_EQ(out, data);
            Bytes raw = deflateWithZlib(data, 6, Z_DEFAULT_STRATEGY, -windowBits, memLevel);
            ASSERT_TRUE(ours(raw, false, out)) << windowBits;
            EXPECT_EQ(out, data);
        }
    }
}

TEST(InflateVsZlib, CorruptedStreams) {
    // Flip bits, cut and splice zlib streams. Whenever zlib decodes one to
    // its end, we must decode it to the same bytes (we accept more: we skip
    // the Adler-32 and accept incomplete codes, as we are meant to). Every
    // cut of a stream before its end must fail in both.
    std::mt19937 rng(7);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    int agreed = 0, zlibFailed = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        Bytes data = makeData(iter % 4, 200 + rng() % 3000, rng);
        Bytes z = deflateWithZlib(data, int(rng() % 10), strategies[rng() % 5]);
        Bytes bad = z;
        switch (iter % 3) {
            case 0:
                for (int k = 1 + rng() % 3; k > 0; --k) {
                    bad[2 + rng() % (bad.size() - 2)] ^= uint8_t(1u << (rng() % 8));
                }
                break;
            case 1:
                bad.resize(2 + rng() % (bad.size() - 6));  // cut inside the DEFLATE data
                break;
            default: {
                size_t at = 2 + rng() % (bad.size() - 2);
                for (size_t i = at; i < bad.size() && i < at + 8; ++i) bad[i] = uint8_t(rng());
                break;
            }
        }
        Bytes zout, oout;
        bool zok = inflateWithZlib(bad, true, zout);
        bool ook = ours(bad, true, oout);
        if (iter % 3 == 1) {
            EXPECT_FALSE(zok);
            EXPECT_FALSE(ook) << "cut stream decoded, iteration " << iter;
        }
        if (zok) {
            EXPECT_TRUE(ook) << "iteration " << iter;
            EXPECT_EQ(oout, zout) << "iteration " << iter;
            ++agreed;
        } else {
            ++zlibFailed;
        }
    }
    EXPECT_GT(agreed, 100);
    EXPECT_GT(zlibFailed, 1000);
}
