#include "vexil/graphics/jpegload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vexil/core/nogc.h"
#include "vexil/graphics/jpegdecoder.h"

using namespace vexil::graphics;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kDir = std::string(VEXIL_TEST_DATA_DIR) + "/jpeg/";

Bytes readFile(const std::string& name) {
    std::ifstream f(kDir + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

uint64_t fnv1a(std::span<const uint8_t> data) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : data) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// One decode; the pixels are copied out and released.
struct Decoded {
    int failure = 0, width = 0, height = 0, components = 0;
    bool ok = false;
    Bytes pixels;
};

Decoded decode(std::span<const uint8_t> data, int requested = -1) {
    Decoded r;
    JpegMemorySource source{data, 0};
    std::span<uint8_t> px = decodeJpegWithFailure(JpegReadCallback{jpegMemoryRead, &source}, r.width, r.height,
                                                  r.components, requested, r.failure);
    r.ok = !px.empty();
    r.pixels.assign(px.begin(), px.end());
    vexil::core::freeArray(px);
    return r;
}

// Offset of the marker byte pair of the n-th segment with `marker` before
// the first scan (or of the n-th scan header), -1 if absent.
int findSegment(const Bytes& d, int marker, int n = 0) {
    size_t i = 2;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF) return -1;
        int m = d[i + 1];
        size_t length = (size_t(d[i + 2]) << 8) | d[i + 3];
        if (m == marker && n-- == 0) return int(i);
        if (m == 0xDA) {
            // Skip the entropy-coded data to the next marker that is not RSTn.
            i += 2 + length;
            while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] != 0 && (d[i + 1] < 0xD0 || d[i + 1] > 0xD7))) ++i;
            continue;
        }
        i += 2 + length;
    }
    return -1;
}

// Offset of Ss in the first scan header whose (Ss, Se, Ah) satisfy `pred`.
int bandOfScan(const Bytes& d, std::function<bool(int, int, int)> pred) {
    for (int k = 0, at; (at = findSegment(d, 0xDA, k)) >= 0; ++k) {
        int band = at + 5 + 2 * d[size_t(at) + 4];
        if (pred(d[size_t(band)], d[size_t(band) + 1], d[size_t(band) + 2] >> 4)) return band;
    }
    return -1;
}

void put16(Bytes& d, size_t at, int v) {
    d[at] = uint8_t(v >> 8);
    d[at + 1] = uint8_t(v);
}

Bytes insertAfterSoi(Bytes d, std::initializer_list<uint8_t> segment) {
    d.insert(d.begin() + 2, segment);
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reference pixels: every committed fixture decodes to exactly the pixels that
// make-fixtures.sh derived from djpeg -nosmooth (see there for why djpeg's
// output is taken on the transposed file), and every progressive file gives
// exactly the pixels of its baseline original.

TEST(JpegFixtures, DecodeToReferencePixelsAndProgressiveEqualsBaseline) {
    std::ifstream list(kDir + "expected.txt");
    ASSERT_TRUE(list.good());
    std::string line;
    int count = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name, hash, original;
        int w, h, c;
        fields >> name >> w >> h >> c >> hash >> original;
        SCOPED_TRACE(name);
        Bytes data = readFile(name);
        Decoded got = decode(data);
        ASSERT_TRUE(got.ok) << "failure " << got.failure;
        EXPECT_EQ(got.width, w);
        EXPECT_EQ(got.height, h);
        EXPECT_EQ(got.components, c);
        ASSERT_EQ(got.pixels.size(), size_t(w) * h * c);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(got.pixels)));
        EXPECT_EQ(std::string(hex), hash);
        if (original != "-") {
            Decoded base = decode(readFile(original));
            EXPECT_TRUE(got.pixels == base.pixels) << "progressive differs from " << original;
        }
        ++count;
    }
    EXPECT_EQ(count, 70);
}

TEST(JpegOutput, RequestedComponentCounts) {
    Bytes colour = readFile("444_666x412.jpg");
    Decoded rgb = decode(colour, 3), rgba = decode(colour, 4), own = decode(colour, -1), grey = decode(colour, 1);
    ASSERT_TRUE(rgb.ok && rgba.ok && own.ok && grey.ok);
    EXPECT_EQ(rgba.components, 3);
    ASSERT_EQ(rgba.pixels.size(), size_t(666) * 412 * 4);
    EXPECT_EQ(own.pixels, rgb.pixels);
    bool alphaOpaque = true, rgbMatches = true, lumaMatches = true;
    for (size_t i = 0; i < size_t(666) * 412; ++i) {
        const uint8_t* p = &rgba.pixels[i * 4];
        alphaOpaque &= p[3] == 255;
        rgbMatches &= std::memcmp(p, &rgb.pixels[i * 3], 3) == 0;
        lumaMatches &= grey.pixels[i] == uint8_t((p[0] * 19595 + p[1] * 38470 + p[2] * 7471 + 32768) >> 16);
    }
    EXPECT_TRUE(alphaOpaque);
    EXPECT_TRUE(rgbMatches);
    EXPECT_TRUE(lumaMatches);

    Bytes mono = readFile("grey_17x17.jpg");
    Decoded g1 = decode(mono, 1), g3 = decode(mono, 3), g4 = decode(mono, 4);
    ASSERT_TRUE(g1.ok && g3.ok && g4.ok);
    EXPECT_EQ(decode(mono, -1).pixels, g1.pixels);
    for (size_t i = 0; i < 17 * 17; ++i) {
        uint8_t v = g1.pixels[i];
        ASSERT_TRUE(g3.pixels[i * 3] == v && g3.pixels[i * 3 + 1] == v && g3.pixels[i * 3 + 2] == v);
        ASSERT_TRUE(g4.pixels[i * 4] == v && g4.pixels[i * 4 + 1] == v && g4.pixels[i * 4 + 2] == v &&
                    g4.pixels[i * 4 + 3] == 255);
    }
}

TEST(JpegOutput, UnsupportedRequestsReadNothing) {
    struct Counter {
        int calls = 0;
    } counter;
    auto read = [](void* context, uint8_t*, int, bool& end) {
        static_cast<Counter*>(context)->calls++;
        end = true;
        return 0;
    };
    for (int requested : {0, 2, 5, -2}) {
        int w = 7, h = 7, c = 7;
        auto px = decodeJpegFromStream(JpegReadCallback{read, &counter}, w, h, c, requested);
        EXPECT_TRUE(px.empty());
        EXPECT_EQ(w + h + c, 0);
    }
    EXPECT_EQ(counter.calls, 0);
    int w, h, c;
    EXPECT_TRUE(decodeJpegFromStream(JpegReadCallback{}, w, h, c, 3).empty());
}

TEST(JpegOutput, StreamReaderInSmallChunksGivesSamePixels) {
    Bytes data = readFile("420_666x412_prog.jpg");
    struct Trickle {
        const Bytes* data;
        size_t pos = 0;
    } trickle{&data};
    // Odd chunk sizes split markers, stuffed bytes and segment headers.
    auto read = [](void* context, uint8_t* dst, int max, bool& end) {
        auto& t = *static_cast<Trickle*>(context);
        int n = int(std::min<size_t>({size_t(max), size_t(37), t.data->size() - t.pos}));
        std::memcpy(dst, t.data->data() + t.pos, size_t(n));
        t.pos += size_t(n);
        if (t.pos == t.data->size()) end = true;
        return n;
    };
    int w, h, c;
    auto px = decodeJpegFromStream(JpegReadCallback{read, &trickle}, w, h, c, 3);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(Bytes(px.begin(), px.end()), decode(data, 3).pixels);
    vexil::core::freeArray(px);
}

TEST(JpegOutput, DecodesOnSeveralThreadsAtOnce) {
    Bytes a = readFile("420_666x412.jpg"), b = readFile("444_666x412_prog.jpg");
    Bytes expectA = decode(a).pixels, expectB = decode(b).pixels;
    bool same[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] { same[t] = decode(t % 2 ? b : a).pixels == (t % 2 ? expectB : expectA); });
    }
    for (auto& t : threads) t.join();
    for (bool s : same) EXPECT_TRUE(s);
}

// ---------------------------------------------------------------------------
// Failure codes from byte-patched headers of committed files.

TEST(JpegFailures, PatchedHeadersFailWithTheirCode) {
    const Bytes base = readFile("444_17x17.jpg");  // SOI APP0 DQT DQT SOF0 DHT x4 SOS
    const Bytes greyBase = readFile("grey_17x17.jpg");
    const Bytes prog = readFile("444_17x17_prog.jpg");  // first scan: DC 0,1,2 Al=1
    const Bytes restart = readFile("444_17x17_opt_rst.jpg");
    const int sof = findSegment(base, 0xC0), sos = findSegment(base, 0xDA);
    const int dqt = findSegment(base, 0xDB), dht = findSegment(base, 0xC4);
    const int acDht = findSegment(base, 0xC4, 1);
    const int progSos = findSegment(prog, 0xDA);
    // Offsets of Ss in the progressive file's first DC refinement and first AC scan.
    const int dcRefine = bandOfScan(prog, [](int ss, int, int ah) { return ss == 0 && ah > 0; });
    const int acFirst = bandOfScan(prog, [](int ss, int, int ah) { return ss > 0 && ah == 0; });
    ASSERT_TRUE(sof > 0 && sos > 0 && dqt > 0 && dht > 0 && acDht > 0 && progSos > 0);
    ASSERT_TRUE(dcRefine > 0 && acFirst > 0);
    ASSERT_EQ(prog[size_t(dcRefine) - 7], 3);  // three components
    ASSERT_EQ(base[sof + 9], 3);
    ASSERT_EQ(base[acDht + 4], 0x10);  // AC table 0

    struct Case {
        const char* what;
        std::function<Bytes()> make;
        int code;
    };
    auto patched = [](const Bytes& from, std::function<void(Bytes&)> f) {
        return [from, f] {
            Bytes d = from;
            f(d);
            return d;
        };
    };
    const Case cases[] = {
        {"no SOI", patched(base, [](Bytes& d) { d[0] = d[1] = 0; }), jpegNoStartOfImage},
        {"SOI after junk not followed by FF",
         [] { return Bytes{1, 2, 0xFF, 0xD8, 0x00, 0xFF, 0xD9}; }, jpegNoStartOfImage},
        {"EOI in junk", [] { return Bytes{1, 2, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD9}; }, jpegNoStartOfImage},
        {"reader failure", nullptr, jpegReadFailed},
        {"EOI before a frame", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xD9}; }, jpegUnsupportedFrame},
        {"lossless frame", patched(base, [=](Bytes& d) { d[sof + 1] = 0xC3; }), jpegUnsupportedFrame},
        {"arithmetic frame", [] { return readFile("arith_17x17.jpg"); }, jpegArithmeticCoding},
        {"arithmetic progressive frame", [] { return readFile("arith_prog_17x17.jpg"); }, jpegUnsupportedFrame},
        {"DAC segment", [&] { return insertAfterSoi(base, {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x10}); },
         jpegArithmeticCoding},
        {"TEM among headers", [&] { return insertAfterSoi(base, {0xFF, 0x01}); }, jpegUnexpectedMarker},
        {"RST among headers", [&] { return insertAfterSoi(base, {0xFF, 0xD3}); }, jpegUnexpectedMarker},
        {"no scan", patched(base, [=](Bytes& d) { d.resize(size_t(sos)); d.push_back(0xFF); d.push_back(0xD9); }),
         jpegUnexpectedMarker},
        {"skipped segment of length 1", [&] { return insertAfterSoi(base, {0xFF, 0xE1, 0x00, 0x01}); },
         jpegBadSegmentLength},
        {"DRI length 5", [&] { return insertAfterSoi(base, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}); },
         jpegBadRestartSegment},
        {"precision 12", patched(base, [=](Bytes& d) { d[sof + 4] = 12; }), jpegBadPrecision},
        {"height 0", patched(base, [=](Bytes& d) { put16(d, sof + 5, 0); }), jpegBadHeight},
        {"height 16385", patched(base, [=](Bytes& d) { put16(d, sof + 5, 16385); }), jpegBadHeight},
        {"width 0", patched(base, [=](Bytes& d) { put16(d, sof + 7, 0); }), jpegBadWidth},
        {"width 16385", patched(base, [=](Bytes& d) { put16(d, sof + 7, 16385); }), jpegBadWidth},
        {"5 components", patched(base, [=](Bytes& d) { d[sof + 9] = 5; }), jpegTooManyComponents},
        {"frame length", patched(base, [=](Bytes& d) { put16(d, sof + 2, 18); }), jpegBadFrameLength},
        {"2 components", patched(base, [=](Bytes& d) { d[sof + 9] = 2; put16(d, sof + 2, 14); }),
         jpegBadComponentCount},
        {"4 components", patched(base, [=](Bytes& d) { d[sof + 9] = 4; put16(d, sof + 2, 20); }),
         jpegBadComponentCount},
        {"chroma 2x1", patched(base, [=](Bytes& d) { d[sof + 14] = 0x21; }), jpegBadSampling},
        {"luma 3x1", patched(base, [=](Bytes& d) { d[sof + 11] = 0x31; }), jpegBadSampling},
        {"grey 2x2", patched(greyBase, [](Bytes& d) { d[findSegment(d, 0xC0) + 11] = 0x22; }), jpegBadSampling},
        {"component id twice in the frame", patched(base, [=](Bytes& d) { d[sof + 13] = d[sof + 10]; }),
         jpegDuplicateComponent},
        {"DQT index 4", patched(base, [=](Bytes& d) { d[dqt + 4] = 0x04; }), jpegBadQuantIndex},
        {"DQT length 1", patched(base, [=](Bytes& d) { put16(d, dqt + 2, 1); }), jpegBadQuantSegment},
        {"DQT shorter than its table", patched(base, [=](Bytes& d) { put16(d, dqt + 2, 60); }),
         jpegShortQuantSegment},
        {"DHT length 1", patched(base, [=](Bytes& d) { put16(d, dht + 2, 1); }), jpegBadHuffmanSegment},
        {"DHT shorter than its table", patched(base, [=](Bytes& d) { put16(d, dht + 2, 20); }),
         jpegBadHuffmanSegment},
        {"DHT slot 8", patched(base, [=](Bytes& d) { d[dht + 4] = 0x14; }), jpegBadHuffmanSlot},
        {"DHT with 256 codes", patched(base, [=](Bytes& d) { d[dht + 5 + 15] = 250; }), jpegTooManyHuffmanCodes},
        // Standard DC table counts 0 1 5 1 1 1 1 1 1: three codes of length 1 overfill the code space.
        {"overfull Huffman table",
         patched(base, [=](Bytes& d) { d[dht + 5] = 3; d[dht + 6] = 3; d[dht + 7] = 0; }),
         jpegMissingHuffmanTable},
        {"scan uses undefined DC slot", patched(base, [=](Bytes& d) { d[sos + 6] = 0x20; }),
         jpegMissingHuffmanTable},
        {"undefined quantisation table", patched(base, [=](Bytes& d) { d[sof + 12] = 3; }), jpegMissingQuantTable},
        {"quantisation selector 9", patched(base, [=](Bytes& d) { d[sof + 12] = 9; }), jpegMissingQuantTable},
        {"scan id not in frame", patched(base, [=](Bytes& d) { d[sos + 5] = 77; }), jpegBadScanComponent},
        {"scan with 0 components", patched(base, [=](Bytes& d) { d[sos + 4] = 0; }), jpegBadScanHeader},
        {"scan length", patched(base, [=](Bytes& d) { put16(d, sos + 2, 13); }), jpegBadScanHeader},
        {"component twice in a scan", patched(base, [=](Bytes& d) { d[sos + 7] = d[sos + 5]; }),
         jpegDuplicateComponent},
        // Y four times would need 4 x 4 blocks per MCU of a 4:2:0 frame.
        {"luma four times in a scan",
         [] {
             Bytes d = readFile("420_17x17.jpg");
             int s = findSegment(d, 0xDA);
             Bytes header = {0xFF, 0xDA, 0x00, 14, 4, 1, 0, 1, 0, 1, 0, 1, 0, 0, 63, 0};
             d.erase(d.begin() + s, d.begin() + s + 14);
             d.insert(d.begin() + s, header.begin(), header.end());
             return d;
         },
         jpegDuplicateComponent},
        {"first scan leaves chroma out",
         patched(base, [=](Bytes& d) {
             // One-component scan header (Y only), then the original data.
             Bytes header = {0xFF, 0xDA, 0x00, 8, 1, d[size_t(sos) + 5], d[size_t(sos) + 6], 0, 63, 0};
             d.erase(d.begin() + sos, d.begin() + sos + 14);
             d.insert(d.begin() + sos, header.begin(), header.end());
         }),
         jpegIncompleteFirstScan},
        {"restart marker out of sequence",
         patched(restart,
                 [](Bytes& d) {
                     size_t i = size_t(findSegment(d, 0xDA));
                     while (!(d[i] == 0xFF && d[i + 1] == 0xD0)) ++i;
                     d[i + 1] = 0xD1;
                 }),
         jpegBadRestartMarker},
        // AC symbols all run 14 / size 1: the fifth passes position 63.
        {"coefficient run past 63",
         patched(base, [=](Bytes& d) {
             int n = 0;
             for (int i = 1; i <= 16; ++i) n += d[size_t(acDht) + 4 + size_t(i)];
             for (int i = 0; i < n; ++i) d[size_t(acDht) + 21 + size_t(i)] = 0xE1;
         }),
         jpegCorruptData},
        {"progressive component without scan, quantisation selector 4",
         patched(prog, [](Bytes& d) {
             d.resize(size_t(findSegment(d, 0xDA)));
             d[size_t(findSegment(d, 0xC2)) + 18] = 4;  // Cr names a table beyond the four
         }),
         jpegMissingQuantTable},
        {"refinement with Al != Ah - 1", patched(prog, [=](Bytes& d) { d[progSos + 13] = 0x20; }),
         jpegBadSuccessiveApprox},
        // Band checks come after the table checks of the scan start, so they are
        // patched into scans whose tables exist: the DC refinement scan (all
        // three components) and the first AC scan.
        {"DC scan with Se 5", patched(prog, [=](Bytes& d) { d[dcRefine + 1] = 5; }), jpegBadSpectralSelection},
        {"Ss 10 above Se 5", patched(prog, [=](Bytes& d) { d[acFirst] = 10; d[acFirst + 1] = 5; }),
         jpegBadSpectralSelection},
        {"Se 64", patched(prog, [=](Bytes& d) { d[acFirst + 1] = 64; }), jpegBadSpectralSelection},
        {"AC scan of three components", patched(prog, [=](Bytes& d) { d[dcRefine] = 1; d[dcRefine + 1] = 5; }),
         jpegBadSpectralSelection},
        // Every DC symbol of the progressive file's tables made 16 or more.
        {"progressive DC size above 15",
         patched(prog,
                 [](Bytes& d) {
                     for (int k = 0, at; (at = findSegment(d, 0xC4, k)) >= 0; ++k) {
                         size_t i = size_t(at) + 4, end = size_t(at) + 2 + ((size_t(d[at + 2]) << 8) | d[at + 3]);
                         while (i < end) {
                             bool dc = (d[i] >> 4) == 0;
                             int n = 0;
                             for (int l = 1; l <= 16; ++l) n += d[i + size_t(l)];
                             for (int s = 0; s < n; ++s) {
                                 if (dc) d[i + 17 + size_t(s)] = uint8_t(0x10 + d[i + 17 + size_t(s)]);
                             }
                             i += 17 + size_t(n);
                         }
                     }
                 }),
         jpegCorruptData},
        {"progressive AC refinement size 2",
         patched(prog,
                 [](Bytes& d) {
                     // The tables in front of the first AC refinement scan: every symbol size 2.
                     auto band = [&](int at, int i) { return d[size_t(at) + 5 + 2 * size_t(d[at + 4]) + size_t(i)]; };
                     int k = 0, scan;
                     while ((scan = findSegment(d, 0xDA, k)) >= 0 && !(band(scan, 0) > 0 && (band(scan, 2) >> 4) > 0)) ++k;
                     ASSERT_GE(scan, 0);
                     int table = -1;
                     for (int j = 0, at; (at = findSegment(d, 0xC4, j)) >= 0 && at < scan; ++j) table = at;
                     ASSERT_GE(table, 0);
                     size_t i = size_t(table) + 4;
                     int n = 0;
                     for (int l = 1; l <= 16; ++l) n += d[i + size_t(l)];
                     for (int s = 0; s < n; ++s) d[i + 17 + size_t(s)] = 0x02;
                 }),
         jpegCorruptData},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded got;
        if (c.make) {
            got = decode(c.make());
        } else {
            auto failing = [](void*, uint8_t*, int, bool&) { return -1; };
            int w, h, n;
            auto px = decodeJpegWithFailure(JpegReadCallback{failing, nullptr}, w, h, n, 3, got.failure);
            got.ok = !px.empty();
        }
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.failure, c.code);
    }
    // The unpatched files decode.
    for (const Bytes* d : {&base, &greyBase, &prog, &restart}) EXPECT_TRUE(decode(*d).ok);
}

TEST(JpegFailures, JunkBeforeStartOfImage) {
    const Bytes base = readFile("444_17x17.jpg");
    const Bytes expected = decode(base).pixels;
    for (size_t junk : {size_t(1), size_t(100), size_t(4095), size_t(4096)}) {
        SCOPED_TRACE(junk);
        Bytes d(junk, 0x20);
        d.insert(d.end(), base.begin(), base.end());
        Decoded got = decode(d);
        if (junk <= 4095) {  // the FF of FF D8 within the first 4096 bytes
            EXPECT_TRUE(got.ok);
            EXPECT_EQ(got.pixels, expected);
        } else {
            EXPECT_EQ(got.failure, jpegNoStartOfImage);
        }
    }
}

TEST(JpegFailures, HeaderSegmentsAnywhereAreSkipped) {
    Bytes d = readFile("420_17x17.jpg");
    const Bytes expected = decode(d).pixels;
    const int sos = findSegment(d, 0xDA);
    const Bytes com = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x02};
    d.insert(d.begin() + sos, com.begin(), com.end());
    d.insert(d.begin() + findSegment(d, 0xC0), app1.begin(), app1.end());
    d.insert(d.begin() + 2, com.begin(), com.end());
    Decoded got = decode(d);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.pixels, expected);
}

TEST(JpegFailures, HuffmanClassBitsAboveTheClassAreIgnored) {
    const Bytes base = readFile("444_17x17.jpg");
    const Bytes expected = decode(base).pixels;
    Bytes d = base;
    d[size_t(findSegment(d, 0xC4, 0)) + 4] = 0x20;  // DC table 0 written as class 2
    d[size_t(findSegment(d, 0xC4, 1)) + 4] = 0x30;  // AC table 0 written as class 3
    Decoded got = decode(d);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.pixels, expected);
}

namespace {

// The file with every DQT segment before its first scan merged into one
// segment at the place of the first, and every DHT segment likewise.
Bytes mergeTableSegments(const Bytes& d) {
    const size_t sos = size_t(findSegment(d, 0xDA));
    auto eachSegment = [&](auto visit) {
        for (size_t i = 2; i < sos;) {
            size_t length = (size_t(d[i + 2]) << 8) | d[i + 3];
            visit(d[i + 1], i, length);
            i += 2 + length;
        }
    };
    auto kind = [](int marker) { return marker == 0xDB ? 0 : marker == 0xC4 ? 1 : -1; };
    Bytes tables[2];
    eachSegment([&](int marker, size_t at, size_t length) {
        if (int k = kind(marker); k >= 0) {
            tables[k].insert(tables[k].end(), d.begin() + long(at) + 4, d.begin() + long(at + 2 + length));
        }
    });
    Bytes out(d.begin(), d.begin() + 2);
    bool written[2] = {};
    eachSegment([&](int marker, size_t at, size_t length) {
        int k = kind(marker);
        if (k < 0) {
            out.insert(out.end(), d.begin() + long(at), d.begin() + long(at + 2 + length));
        } else if (!written[k]) {
            written[k] = true;
            size_t n = tables[k].size() + 2;
            out.insert(out.end(), {0xFF, uint8_t(marker), uint8_t(n >> 8), uint8_t(n)});
            out.insert(out.end(), tables[k].begin(), tables[k].end());
        }
    });
    out.insert(out.end(), d.begin() + long(sos), d.end());
    return out;
}

}  // namespace

// One DQT and one DHT segment may hold several tables: files whose tables
// are moved into one segment of each kind decode exactly as before (8-bit
// and 16-bit quantisation tables, standard and optimised Huffman tables).
TEST(JpegFailures, SeveralTablesInOneSegment) {
    for (const char* name : {"444_17x17.jpg", "444_17x17_q16.jpg", "420_666x412.jpg", "444_17x17_prog.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes original = readFile(name);
        const Bytes merged = mergeTableSegments(original);
        // Segments of `marker` in front of the first scan.
        auto before = [](const Bytes& d, int marker) {
            int n = 0;
            while (findSegment(d, marker, n) >= 0 && findSegment(d, marker, n) < findSegment(d, 0xDA)) ++n;
            return n;
        };
        ASSERT_GE(before(original, 0xDB), 2);
        ASSERT_GE(before(original, 0xC4), 2);
        ASSERT_EQ(before(merged, 0xDB), 1);
        ASSERT_EQ(before(merged, 0xC4), 1);
        const Decoded expected = decode(original), got = decode(merged);
        ASSERT_TRUE(expected.ok);
        ASSERT_TRUE(got.ok) << "failure " << got.failure;
        EXPECT_EQ(got.pixels, expected.pixels);
    }
}

// The restart search skips up to 1535 bytes; the entropy reader may already
// have fetched a few of them, so the failing case is well past the budget.
TEST(JpegFailures, JunkBeforeRestartMarkerWithinBudget) {
    const Bytes base = readFile("444_17x17_opt_rst.jpg");
    const Bytes expected = decode(base).pixels;
    size_t marker = size_t(findSegment(base, 0xDA));
    while (!(base[marker] == 0xFF && base[marker + 1] == 0xD0)) ++marker;
    for (size_t junk : {size_t(1), size_t(1535), size_t(1600)}) {
        SCOPED_TRACE(junk);
        Bytes d = base;
        d.insert(d.begin() + long(marker), junk, 0x5A);
        Decoded got = decode(d);
        if (junk <= 1535) {
            EXPECT_TRUE(got.ok);
            EXPECT_EQ(got.pixels, expected);
        } else {
            EXPECT_EQ(got.failure, jpegBadRestartMarker);
        }
    }
}

// ---------------------------------------------------------------------------
// Truncation: every prefix of a small file either fails cleanly or, once the
// first scan has begun, gives a full-size image. Each prefix sits in a heap
// block of exactly its size, so reading past it is caught by the sanitizers.

TEST(JpegTruncation, EveryLengthOfSmallFiles) {
    for (const char* name : {"420_17x17.jpg", "444_17x17_prog.jpg", "grey_17x17_opt_rst.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes full = readFile(name);
        const Decoded whole = decode(full);
        ASSERT_TRUE(whole.ok);
        const bool restarts = findSegment(full, 0xDD) >= 0;
        const bool progressive = findSegment(full, 0xC2) >= 0;
        const int sos = findSegment(full, 0xDA);
        // A sequential image needs its scan header, but not the header's last
        // three bytes (Ss, Se, Ah/Al are not used). A progressive image whose
        // scans are missing is a full-size image of the coefficients decoded so
        // far, so it may appear as soon as the frame header is complete;
        // truncated table segments between its scans fail.
        const size_t firstImage =
            progressive ? size_t(findSegment(full, 0xC2)) + 10
                        : size_t(sos) + 2 + ((size_t(full[sos + 2]) << 8) | full[sos + 3]) - 3;
        int images = 0;
        for (size_t length = 0; length < full.size(); ++length) {
            std::unique_ptr<uint8_t[]> exact(new uint8_t[length ? length : 1]);
            std::memcpy(exact.get(), full.data(), length);
            Decoded got = decode(std::span<const uint8_t>(exact.get(), length), 3);
            if (got.ok) {
                ++images;
                EXPECT_GE(length, firstImage);
                EXPECT_EQ(got.width, 17);
                EXPECT_EQ(got.height, 17);
                EXPECT_EQ(got.pixels.size(), size_t(17 * 17 * 3));
            } else if (!restarts && !progressive) {
                // Without restart markers nothing after the scan header can fail:
                // the missing data decodes from the substituted FF D9 bytes.
                EXPECT_LT(length, firstImage) << "failure " << got.failure;
            }
        }
        if (!restarts && !progressive) {
            EXPECT_EQ(images, int(full.size() - firstImage));
        }
        EXPECT_GT(images, 0);
        // Only the final EOI missing: the whole image.
        Decoded noEoi = decode(std::span<const uint8_t>(full.data(), full.size() - 2));
        EXPECT_EQ(noEoi.pixels, whole.pixels);
    }
}

TEST(JpegTruncation, ProgressiveFileWithoutScansIsFlatGrey) {
    Bytes d = readFile("444_17x17_prog.jpg");
    d.resize(size_t(findSegment(d, 0xDA)));
    Decoded got = decode(d);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.pixels, Bytes(17 * 17 * 3, 128));
}

TEST(JpegTruncation, ProgressiveFileEndingAfterDcScansKeepsFullSize) {
    // 420_17x17_q16_prog.jpg begins with an interleaved DC scan.
    const Bytes full = readFile("420_17x17_q16_prog.jpg");
    int secondScan = findSegment(full, 0xDA, 1);
    ASSERT_GT(secondScan, 0);
    Bytes cut(full.begin(), full.begin() + secondScan);
    Decoded got = decode(cut);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.width, 17);
    EXPECT_EQ(got.height, 17);
    // DC only: every 8 x 8 block of luma is flat, so neighbouring pixels inside
    // a 16 x 16 MCU differ only through chroma replication.
    EXPECT_NE(got.pixels, decode(full).pixels);
}

// A component that no scan reached has only zero coefficients, so it needs
// no quantisation table: a selector naming an undefined one changes nothing.
// 444_17x17_q16_prog.jpg (tables 0 and 1) begins with a DC scan of each
// component in turn; cut before the third, Cr has none.
TEST(JpegTruncation, ProgressiveComponentWithoutScanNeedsNoQuantisationTable) {
    const Bytes full = readFile("444_17x17_q16_prog.jpg");
    const int crScan = findSegment(full, 0xDA, 2), sof = findSegment(full, 0xC2);
    ASSERT_TRUE(crScan > 0 && sof > 0);
    ASSERT_EQ(full[size_t(crScan) + 5], full[size_t(sof) + 16]);  // the scan of Cr
    const Bytes cut(full.begin(), full.begin() + crScan);
    const Decoded defined = decode(cut);
    ASSERT_TRUE(defined.ok) << defined.failure;
    EXPECT_NE(defined.pixels, Bytes(17 * 17 * 3, 128));  // Y and Cb were decoded
    for (uint8_t selector : {2, 3}) {
        SCOPED_TRACE(int(selector));
        Bytes d = cut;
        d[size_t(sof) + 18] = selector;
        Decoded got = decode(d);
        ASSERT_TRUE(got.ok) << got.failure;
        EXPECT_EQ(got.pixels, defined.pixels);
    }
}

// ---------------------------------------------------------------------------
// Inverse DCT.

namespace {

// The transform written out in full: no shortcut, every input used, 32-bit
// wrapping arithmetic.
void referenceIdct(const int16_t* in, uint8_t* out) {
    auto kernel = [](const uint32_t* x, uint32_t* y) {
        uint32_t z1 = (x[2] + x[6]) * 4433u, t2 = z1 - x[6] * 15137u, t3 = z1 + x[2] * 6270u;
        uint32_t t0 = (x[0] + x[4]) << 13, t1 = (x[0] - x[4]) << 13;
        uint32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
        uint32_t a0 = x[7], a1 = x[5], a2 = x[3], a3 = x[1];
        uint32_t b5 = (a0 + a2 + a1 + a3) * 9633u;
        uint32_t p1 = (a0 + a3) * uint32_t(-7373), p2 = (a1 + a2) * uint32_t(-20995);
        uint32_t p3 = (a0 + a2) * uint32_t(-16069) + b5, p4 = (a1 + a3) * uint32_t(-3196) + b5;
        uint32_t o0 = a0 * 2446u + p1 + p3, o1 = a1 * 16819u + p2 + p4;
        uint32_t o2 = a2 * 25172u + p2 + p3, o3 = a3 * 12299u + p1 + p4;
        y[0] = e10 + o3; y[7] = e10 - o3; y[1] = e11 + o2; y[6] = e11 - o2;
        y[2] = e12 + o1; y[5] = e12 - o1; y[3] = e13 + o0; y[4] = e13 - o0;
    };
    int32_t mid[64];
    for (int r = 0; r < 8; ++r) {
        uint32_t x[8], y[8];
        for (int i = 0; i < 8; ++i) x[i] = uint32_t(int32_t(in[r * 8 + i]));
        kernel(x, y);
        for (int i = 0; i < 8; ++i) mid[r * 8 + i] = int32_t(y[i] + 1024u) >> 11;
    }
    for (int c = 0; c < 8; ++c) {
        uint32_t x[8], y[8];
        for (int i = 0; i < 8; ++i) x[i] = uint32_t(mid[i * 8 + c]);
        kernel(x, y);
        for (int j = 0; j < 8; ++j) {
            int32_t v = int32_t(y[j] + 0x2020000u) >> 18;
            out[j * 8 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

}  // namespace

TEST(JpegIdct, DcOnlyBlocks) {
    const struct {
        int dc;
        int sample;
    } cases[] = {{0, 128}, {-1024, 0}, {1016, 255}, {-4, 128}, {-5, 127}, {32767, 255}, {-32768, 0}};
    for (auto c : cases) {
        int16_t block[64] = {};
        block[0] = int16_t(c.dc);
        uint8_t out[64], ref[64];
        inverseDctBlock(1, block, out);
        referenceIdct(block, ref);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(out[i], c.sample) << "DC " << c.dc;
            ASSERT_EQ(ref[i], c.sample) << "DC " << c.dc;
        }
    }
}

TEST(JpegIdct, OneAcCoefficient) {
    int16_t block[64] = {};
    block[1] = 100;  // row 0, column 1
    uint8_t out[64];
    inverseDctBlock(2, block, out);
    EXPECT_EQ(out[0], 145);
    for (int c = 0; c < 8; ++c) {
        for (int r = 1; r < 8; ++r) EXPECT_EQ(out[r * 8 + c], out[c]);
    }
}

TEST(JpegIdct, EveryCountEqualsTheFullTransform) {
    std::mt19937 rng(11);
    for (int range : {2048, 32768}) {  // JPEG's range, then every 16-bit value (wrapping sums)
        std::uniform_int_distribution<int> value(-range, range - 1);
        for (int trial = 0; trial < 2000; ++trial) {
            int count = 1 + trial % 64;
            int16_t block[64] = {};
            for (int k = 0; k < count; ++k) block[kJpegZigzag[k]] = int16_t(value(rng));
            uint8_t shortcut[64], full[64], ref[64];
            inverseDctBlock(count, block, shortcut);
            inverseDctBlock(64, block, full);
            referenceIdct(block, ref);
            ASSERT_EQ(std::memcmp(shortcut, ref, 64), 0) << "count " << count << " range " << range;
            ASSERT_EQ(std::memcmp(full, ref, 64), 0) << "count " << count << " range " << range;
        }
    }
}

// ---------------------------------------------------------------------------
// Wrapping arithmetic: DC predictions and dequantised values that leave the
// 32-bit and 16-bit ranges wrap in a defined way (the same on x64 and x86, and
// clean under UBSan). The streams are built here: a grey frame whose entropy
// data is all one-bits (FF 00 stuffed), with tables that turn those bits into
// the largest values.

namespace {

// Baseline grey JPEG with a 16-bit quantisation table of `q` everywhere. Each
// Huffman table has two codes of length 1, "0" and "1"; the one-bits of the
// data always take "1": size 15 for DC, `acSymbol` for AC. The progressive
// form has one AC-first scan over positions 1 to 63.
Bytes allOnesJpeg(int width, int height, uint16_t q, uint8_t acSymbol, size_t dataBytes,
                  bool progressive = false) {
    Bytes d = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 131, 0x10};
    for (int i = 0; i < 64; ++i) {
        d.push_back(uint8_t(q >> 8));
        d.push_back(uint8_t(q));
    }
    Bytes sof = {0xFF, uint8_t(progressive ? 0xC2 : 0xC0), 0, 11, 8, uint8_t(height >> 8), uint8_t(height),
                 uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0};
    d.insert(d.end(), sof.begin(), sof.end());
    for (uint8_t table : {uint8_t(0x00), uint8_t(0x10)}) {
        Bytes dht = {0xFF, 0xC4, 0, 21, table, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0x00, table == 0 ? uint8_t(15) : acSymbol};
        d.insert(d.end(), dht.begin(), dht.end());
    }
    Bytes sos = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, uint8_t(progressive ? 1 : 0), 63, 0};
    d.insert(d.end(), sos.begin(), sos.end());
    for (size_t i = 0; i < dataBytes; ++i) {
        d.push_back(0xFF);
        d.push_back(0x00);
    }
    d.push_back(0xFF);
    d.push_back(0xD9);
    return d;
}

}  // namespace

TEST(JpegWrapping, DcPredictionWrapsPast32Bits) {
    // 4096 x 2048 grey: 131072 blocks, each adding 32767 to the prediction, so
    // the sum passes 2^31 after 65538 blocks. Each block is 17 one-bits.
    const int width = 4096, height = 2048;
    const size_t blocks = size_t(width / 8) * (height / 8);
    Decoded got = decode(allOnesJpeg(width, height, 1, 0x00, (blocks * 17 + 7) / 8));
    ASSERT_TRUE(got.ok) << got.failure;
    uint32_t prediction = 0;
    size_t wrong = 0;
    for (size_t b = 0; b < blocks; ++b) {
        prediction += 32767u;
        int c = int16_t(uint16_t(prediction));
        int sample = std::clamp(((c + 4) >> 3) + 128, 0, 255);
        size_t x = (b % (width / 8)) * 8, y = (b / (width / 8)) * 8;
        for (size_t j = 0; j < 8; ++j) {
            for (size_t i = 0; i < 8; ++i) wrong += got.pixels[(y + j) * width + x + i] != sample;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(JpegWrapping, DequantisedValuesKeepTheirLow16Bits) {
    // Every coefficient is 32767 times the 16-bit step 65535.
    Decoded got = decode(allOnesJpeg(16, 8, 65535, 0x0F, 200));
    ASSERT_TRUE(got.ok) << got.failure;
    uint32_t prediction = 0;
    for (int b = 0; b < 2; ++b) {
        prediction += 32767u;
        int16_t block[64];
        block[0] = int16_t(uint16_t(prediction * 65535u));
        for (int k = 1; k < 64; ++k) block[kJpegZigzag[k]] = int16_t(uint16_t(32767u * 65535u));
        uint8_t expected[64];
        inverseDctBlock(64, block, expected);
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) ASSERT_EQ(got.pixels[size_t(j) * 16 + size_t(b) * 8 + size_t(i)], expected[j * 8 + i]);
        }
    }
}

// A file cut within the bytes that the header reader had already fetched
// behind a scan header: those made-up bytes are the end of the data like any
// others in a scan, so the scan decodes to a full-size image. With these
// tables the one-bits of FF bytes are a run past position 63, which fails in
// real data.
TEST(JpegTruncation, CutRightBehindTheScanHeader) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const Bytes full = allOnesJpeg(16, 16, 1, 0xE1, 64, progressive);
        EXPECT_EQ(decode(full).failure, jpegCorruptData);
        const size_t scanData = size_t(findSegment(full, 0xDA)) + 10;
        for (size_t cut = 0; cut <= 6; ++cut) {
            SCOPED_TRACE(cut);
            std::unique_ptr<uint8_t[]> exact(new uint8_t[scanData + cut]);
            std::memcpy(exact.get(), full.data(), scanData + cut);
            Decoded got = decode(std::span<const uint8_t>(exact.get(), scanData + cut));
            ASSERT_TRUE(got.ok) << "failure " << got.failure;
            EXPECT_EQ(got.width, 16);
            EXPECT_EQ(got.height, 16);
            EXPECT_EQ(got.pixels.size(), size_t(16 * 16));
        }
    }
}

// ---------------------------------------------------------------------------
// Internals that no file can reach directly.

TEST(JpegInternals, ArenaKeepsEveryAllocationAligned) {
    auto* d = static_cast<jpeg::Decoder*>(std::calloc(1, sizeof(jpeg::Decoder)));
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    for (size_t size : {size_t(17), size_t(256), size_t(1), size_t(0), size_t(128), size_t(6000), size_t(40000),
                        size_t(3), size_t(70000), size_t(2)}) {
        auto* p = static_cast<uint8_t*>(jpeg::arenaAlloc(*d, size, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0);
        std::memset(p, 0xA5, size);  // the sanitizers check the bounds
        blocks.emplace_back(p, size);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            auto [a, n] = blocks[i];
            auto [b, m] = blocks[j];
            EXPECT_TRUE(a + n <= b || b + m <= a) << "overlap";
        }
    }
    EXPECT_EQ(d->errorCode, 0);
    jpeg::arenaFreeAll(*d);
    EXPECT_EQ(d->arena, nullptr);
    std::free(d);
}

TEST(JpegInternals, MemoryReaderDeliversExactlyTheBytes) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    JpegMemorySource source{data, 0};
    uint8_t buffer[8] = {};
    bool end = false;
    EXPECT_EQ(jpegMemoryRead(&source, buffer, 3, end), 3);
    EXPECT_FALSE(end);
    EXPECT_EQ(jpegMemoryRead(&source, buffer + 3, 5, end), 2);
    EXPECT_FALSE(end);
    EXPECT_EQ(jpegMemoryRead(&source, buffer + 5, 3, end), 0);
    EXPECT_TRUE(end);
    EXPECT_EQ(std::memcmp(buffer, data, 5), 0);
    EXPECT_EQ(buffer[5], 0);
}
