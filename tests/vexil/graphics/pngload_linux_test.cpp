// The PNG decoder against libpng: every committed fixture, and files that
// libpng writes here with every colour type, filter, interlace, compression
// setting and IDAT split, at every Adam7 size up to 17 x 17. libpng's decode
// (palette and tRNS expanded) is turned into each requested channel count by
// our documented conversion rules, and our output must equal it byte for
// byte.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pngtestutil.h"
#include "vexil/graphics/pngload.h"

using namespace vexil::graphics;
using pngtest::Bytes;

namespace {

// The rows that libpng decoded, packed with no padding between them. channels counts the samples
// per pixel in that output.
struct RefImage {
    int width = 0, height = 0;
    int channels = 0;      // after palette and tRNS expansion
    // For palette files this is 3, or 4 when tRNS is present. Otherwise it is libpng's channel
    // count for the file before any expansion.
    int fileChannels = 0;  // as our decoder reports it
    Bytes pixels;
};

// A read cursor over an in-memory file, handed to libpng as its io pointer.
struct ReadState {
    const Bytes* file;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t len) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    // The subtraction cannot overflow because pos never exceeds size. png_error longjmps back into
    // decodeWithLibpng, so a truncated file makes it return false.
    if (s->file->size() - s->pos < len) png_error(png, "read past end");
    std::memcpy(out, s->file->data() + s->pos, len);
    s->pos += len;
}

// Silences libpng warnings. Errors still longjmp.
void quietWarning(png_structp, png_const_charp) {}

// Decodes with libpng into 8-bit samples: grey, grey+alpha, RGB or RGBA,
// palette expanded, tRNS turned into alpha. No C++ object with a destructor
// lives in this frame while libpng may longjmp out of it.
bool decodeWithLibpng(const Bytes& file, RefImage& ref) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = png_create_info_struct(png);
    ReadState state{&file, 0};
    png_bytep* rows = nullptr;
    // rows starts as null, so freeing it is harmless if libpng fails before the row table is
    // allocated.
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, readFromMemory);
    // CRC errors in ancillary and critical chunks are ignored, and their data is used.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    int colorType = png_get_color_type(png, info);
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS);
    // This is read before any transforms are requested, so it describes the file itself, not
    // libpng's expanded output.
    ref.fileChannels = colorType == PNG_COLOR_TYPE_PALETTE ? (trns ? 4 : 3) : png_get_channels(png, info);
    png_set_palette_to_rgb(png);
    png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    // After the transforms are set, the header is updated so the channel count and rowbytes
    // describe the expanded rows. Interlace handling makes png_read_image fill whole de-interlaced
    // rows.
    png_read_update_info(png, info);
    ref.width = int(png_get_image_width(png, info));
    ref.height = int(png_get_image_height(png, info));
    ref.channels = png_get_channels(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    ref.pixels.resize(rowBytes * size_t(ref.height));
    // A malloc'd row table has no destructor, so a longjmp out of this frame cannot skip one.
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(ref.height)));
    for (int y = 0; y < ref.height; ++y) rows[y] = ref.pixels.data() + rowBytes * size_t(y);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Our channel conversion rules, applied to libpng's samples.
Bytes convertByOurRules(const Bytes& src, int from, int to) {
    // A request of 0 keeps the decoded channels unchanged.
    if (to == 0 || to == from) return src;
    Bytes out;
    for (size_t i = 0; i < src.size(); i += size_t(from)) {
        const uint8_t* p = &src[i];
        // The luma weights add up to 256, so the result stays within 0..255: white gives 255 * 256
        // >> 8 = 255.
        auto y = [&] { return uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8); };
        // Grey sources copy their first sample. RGB sources convert to luma. A missing alpha
        // becomes 255.
        uint8_t grey = from <= 2 ? p[0] : y();
        uint8_t alpha = from == 2 ? p[1] : from == 4 ? p[3] : 255;
        switch (to) {
            case 1: out.push_back(grey); break;
            case 2: out.insert(out.end(), {grey, alpha}); break;
            case 3:
                if (from <= 2) {
                    out.insert(out.end(), {grey, grey, grey});
                } else {
                    out.insert(out.end(), {p[0], p[1], p[2]});
                }
                break;
            // This branch is the four-channel case.
            default:
                if (from <= 2) {
                    out.insert(out.end(), {grey, grey, grey, alpha});
                } else {
                    out.insert(out.end(), {p[0], p[1], p[2], alpha});
                }
                break;
        }
    }
    return out;
}

// Compares our decode with libpng's at every requested channel count;
// returns the number of mismatches (reported through gtest).
int compareWithLibpng(const Bytes& file, const std::string& what) {
    RefImage ref;
    if (!decodeWithLibpng(file, ref)) {
        ADD_FAILURE() << what << ": libpng refused it";
        return 1;
    }
    int failures = 0;
    // Requests 0 (native) through 4 are each decoded separately. Our decoder returns a malloc'd
    // buffer, which is freed here.
    for (int requested = 0; requested <= 4; ++requested) {
        // The outputs start at -1 so any value the decoder leaves unset fails the comparison.
        int w = -1, h = -1, fc = -1;
        uint8_t* p = decodePngFromMemory({file.data(), file.size()}, w, h, &fc, requested);
        if (!p) {
            ADD_FAILURE() << what << ": we refused it, requested " << requested;
            ++failures;
            continue;
        }
        Bytes expect = convertByOurRules(ref.pixels, ref.channels, requested);
        // The byte count is taken from our own reported width and height. A size mismatch is still
        // caught, because it is compared with libpng's afterward.
        int channels = requested ? requested : ref.channels;
        Bytes got(p, p + size_t(w) * size_t(h) * size_t(channels));
        std::free(p);
        bool same = w == ref.width && h == ref.height && fc == ref.fileChannels && got == expect;
        if (!same) {
            ADD_FAILURE() << what << ", requested " << requested << ": size " << w << "x" << h << " vs " << ref.width
                          << "x" << ref.height << ", file channels " << fc << " vs " << ref.fileChannels;
            ++failures;
        }
    }
    return failures;
}

// --- files written by libpng -------------------------------------------------

struct WriteSpec {
    int width, height, colorType, interlace;
    int filters;          // PNG_FILTER_* mask
    int level, strategy;  // zlib settings
    size_t idatSize;      // libpng's compression buffer: the size of each IDAT
    int trns;             // 0 none; grey/RGB: a key present in the image; palette: entries with alpha
    int paletteSize;
};

// Appends each block that libpng writes to the vector. No flush is needed for memory.
void writeToVector(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
void flushNothing(png_structp) {}

bool writeWithLibpng(const WriteSpec& spec, const Bytes& samples, const Bytes& palette, const Bytes& trnsBytes,
                     Bytes& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    // The bit depth is always 8.
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), 8, spec.colorType,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, spec.filters);
    png_set_compression_level(png, spec.level);
    png_set_compression_strategy(png, spec.strategy);
    png_set_compression_buffer_size(png, spec.idatSize);
    // A palette's tRNS holds one alpha per entry for the first spec.trns entries. Grey and RGB use
    // a single key instead, taking gray from the first byte and red, green and blue from the three
    // bytes.
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), spec.paletteSize);
        if (spec.trns) png_set_tRNS(png, info, trnsBytes.data(), spec.trns, nullptr);
    } else if (spec.trns) {
        png_color_16 key{};
        key.gray = trnsBytes[0];
        key.red = trnsBytes[0];
        key.green = trnsBytes[1];
        key.blue = trnsBytes[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // libpng returns 7 passes for Adam7 and 1 otherwise. Every row is handed over once per pass,
    // and libpng takes from it the pixels that pass needs.
    int passes = png_set_interlace_handling(png);
    size_t rowBytes = samples.size() / size_t(spec.height);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < spec.height; ++y) png_write_row(png, samples.data() + rowBytes * size_t(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Palette images carry one index per pixel, which the default case covers.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGBA: return 4;
        default: return 1;
    }
}

Bytes writeFile(const WriteSpec& spec, std::mt19937& rng) {
    int n = channelsOf(spec.colorType);
    Bytes samples(size_t(spec.width) * size_t(spec.height) * size_t(n));
    // Smooth areas, edges and noise.
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            for (int c = 0; c < n; ++c) {
                // A gradient gives smooth areas, the checker term adds edges, and about one sample
                // in five is replaced by noise.
                uint8_t v = uint8_t(x * (7 + c) + y * 3 + ((x / 4 + y / 3) % 2) * 90);
                if (rng() % 5 == 0) v = uint8_t(rng());
                // Reducing modulo paletteSize keeps every index inside the PLTE.
                if (spec.colorType == PNG_COLOR_TYPE_PALETTE) v = uint8_t(v % spec.paletteSize);
                samples[(size_t(y) * spec.width + x) * n + c] = v;
            }
        }
    }
    Bytes palette(size_t(spec.paletteSize) * 3), trnsBytes;
    for (auto& v : palette) v = uint8_t(rng());
    if (spec.trns) {
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
            for (int i = 0; i < spec.trns; ++i) trnsBytes.push_back(uint8_t(rng()));
        } else {
            // The key of a pixel in the middle, so that it matches somewhere.
            size_t mid = (size_t(spec.height / 2) * spec.width + size_t(spec.width / 2)) * n;
            // For grey images n is 1, so all three key bytes are the same sample.
            trnsBytes = {samples[mid], samples[mid + (n > 1 ? 1 : 0)], samples[mid + (n > 1 ? 2 : 0)]};
        }
    }
    Bytes out;
    EXPECT_TRUE(writeWithLibpng(spec, samples, palette, trnsBytes, out));
    return out;
}

}  // namespace

// The manifest can list the same file under consecutive entries, and only the first of a run is
// decoded. Entries whose reference is not libpng are skipped.
TEST(PngVsLibpng, CommittedFixtures) {
    std::vector<pngtest::ManifestEntry> entries = pngtest::readManifest();
    ASSERT_FALSE(entries.empty());
    int files = 0;
    std::string last;
    for (const auto& e : entries) {
        if (e.name == last || e.ref != "libpng") continue;
        last = e.name;
        Bytes file;
        ASSERT_TRUE(pngtest::readFile(pngtest::pngDataDir() + e.name, file));
        compareWithLibpng(file, e.name);
        ++files;
    }
    EXPECT_GT(files, 100);
}

TEST(PngVsLibpng, EveryColourTypeFilterAndInterlace) {
    std::mt19937 rng(5);
    const int colorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                              PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGBA};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    int k = 0;
    for (int colorType : colorTypes) {
        for (int interlace : {0, 1}) {
            for (int filter : filters) {
                for (int trns : {0, 1}) {
                    bool alphaType = colorType & PNG_COLOR_MASK_ALPHA;
                    // tRNS is not combined with the colour types that carry alpha. That leaves 5 *
                    // 2 * 6 * 2 - 24 = 96 files.
                    if (trns && alphaType) continue;
                    // The sizes cycle through 37..41 by 23..29, and the zlib level through 0..9.
                    // Every third file has a 64-byte buffer, which splits its data into many IDAT
                    // chunks. The palette size is 200.
                    WriteSpec spec{37 + k % 5, 23 + k % 7, colorType, interlace, filter, k % 10, strategies[k % 5],
                                   size_t(k % 3 == 0 ? 64 : 8192), 0, 200};
                    // Palette tRNS counts run from 1 to 200, which never exceeds the 200 palette
                    // entries.
                    if (trns) spec.trns = colorType == PNG_COLOR_TYPE_PALETTE ? 1 + k % 200 : 1;
                    Bytes file = writeFile(spec, rng);
                    compareWithLibpng(file, "colour type " + std::to_string(colorType) + " interlace " +
                                                std::to_string(interlace) + " filters " + std::to_string(filter) +
                                                " tRNS " + std::to_string(trns));
                    ++k;
                }
            }
        }
    }
    EXPECT_GT(k, 80);
}

TEST(PngVsLibpng, Adam7AtEverySizeUpTo17) {
    std::mt19937 rng(17);
    const int colorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                              PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGBA};
    int k = 0;
    // That gives 289 sizes, so every combination of partly empty Adam7 passes is covered. The
    // colour type cycles with k, and palettes have 16 entries.
    for (int w = 1; w <= 17; ++w) {
        for (int h = 1; h <= 17; ++h) {
            int colorType = colorTypes[k % 5];
            WriteSpec spec{w, h, colorType, 1, PNG_ALL_FILTERS, 6, Z_DEFAULT_STRATEGY, 8192, 0, 16};
            if (colorType == PNG_COLOR_TYPE_PALETTE) spec.trns = k % 2 ? 3 : 0;
            if (colorType == PNG_COLOR_TYPE_RGB) spec.trns = k % 2;
            compareWithLibpng(writeFile(spec, rng), "Adam7 " + std::to_string(w) + "x" + std::to_string(h));
            ++k;
        }
    }
}

TEST(PngVsLibpng, SizeGuardCountsTheRequestedChannels) {
    // 2^24 x 17 grey: 285 MB, within the 2^30-byte guard as one channel, but
    // past it as four (a 32-bit product would need 2^32 bytes for 2^24 x 64).
    const uint32_t w = 1u << 24, h = 17;
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    Bytes zeros(1 << 20, 0), compressed(1 << 20);
    // Each row is a filter byte of 0 followed by w zero samples, so the inflated data is (w + 1) *
    // h bytes. It is fed in 1 MiB chunks.
    size_t total = (size_t(w) + 1) * h, fed = 0, produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        size_t chunk = std::min(zeros.size(), total - fed);
        z.next_in = zeros.data();
        z.avail_in = uInt(chunk);
        fed += chunk;
        do {
            // The output doubles whenever less than 64 KiB is free, so deflate always has room to
            // write.
            if (compressed.size() - produced < 65536) compressed.resize(compressed.size() * 2);
            z.next_out = compressed.data() + produced;
            z.avail_out = uInt(compressed.size() - produced);
            // Z_FINISH is requested only once the final chunk has been fed. The inner loop runs
            // until that input is consumed and, at the end, until the stream reports Z_STREAM_END.
            rc = deflate(&z, fed == total ? Z_FINISH : Z_NO_FLUSH);
            produced = compressed.size() - z.avail_out;
        } while (z.avail_in != 0 || (fed == total && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    compressed.resize(produced);
    Bytes file = pngtest::PngBuilder().ihdr(w, h, 0).chunk("IDAT", compressed).iend().bytes();

    int width = 0, height = 0;
    // One channel needs 2^24 * 17 = 285,212,672 bytes, which is under 2^30.
    uint8_t* grey = decodePngFromMemory({file.data(), file.size()}, width, height, nullptr, 1);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(width, int(w));
    EXPECT_EQ(height, int(h));
    EXPECT_EQ(grey[size_t(w) * h - 1], 0);
    std::free(grey);
    // Four channels need 1,140,850,688 bytes, which is over 2^30, so the decode is refused and the
    // width is reset to 0.
    EXPECT_EQ(decodePngFromMemory({file.data(), file.size()}, width, height, nullptr, 4), nullptr);
    EXPECT_EQ(width, 0);
}
