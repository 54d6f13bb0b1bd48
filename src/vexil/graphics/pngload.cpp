// PNG decoding (see pngload.h): chunks, inflate, unfiltering, Adam7,
// transparency, palette and channel conversion, for bit depth 8.

#include "vexil/graphics/pngload.h"

#include <cstdlib>
#include <cstring>

namespace vexil::graphics {
namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

constexpr uint32_t chunkType(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr uint32_t kIHDR = chunkType('I', 'H', 'D', 'R');
constexpr uint32_t kPLTE = chunkType('P', 'L', 'T', 'E');
constexpr uint32_t kTRNS = chunkType('t', 'R', 'N', 'S');
constexpr uint32_t kIDAT = chunkType('I', 'D', 'A', 'T');
constexpr uint32_t kIEND = chunkType('I', 'E', 'N', 'D');

// Width and height are at most 2^24 and the size guard keeps width x height x
// channels within 2^30, so the products below fit in size_t even on 32-bit
// targets; they are still computed with overflow checks, so that no path
// depends on that reasoning.
bool multiply(size_t a, size_t b, size_t& result) {
    if (a != 0 && b > SIZE_MAX / a) return false;
    result = a * b;
    return true;
}

uint32_t readBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A C heap block released when it goes out of scope, unless taken.
class HeapBlock {
public:
    HeapBlock() = default;
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    ~HeapBlock() { std::free(p_); }

    bool allocate(size_t size) {
        reset();
        p_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        return p_ != nullptr;
    }
    void reset(uint8_t* p = nullptr) {
        std::free(p_);
        p_ = p;
    }
    uint8_t* get() const { return p_; }
    uint8_t* release() {
        uint8_t* p = p_;
        p_ = nullptr;
        return p;
    }
    uint8_t*& ref() { return p_; }

private:
    uint8_t* p_ = nullptr;
};

// One Adam7 pass: first column and row, column and row steps.
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t passSize(uint32_t full, uint32_t origin, uint32_t step) {
    return full > origin ? (full - origin + step - 1) / step : 0;
}

// Bytes of filtered data for an image of w x h pixels of n bytes: a filter
// byte and w x n samples per row; 0 when the image is empty.
bool filteredSize(uint32_t w, uint32_t h, int n, size_t& size) {
    if (w == 0 || h == 0) {
        size = 0;
        return true;
    }
    size_t row;
    if (!multiply(w, size_t(n), row) || row == SIZE_MAX) return false;
    return multiply(row + 1, h, size);
}

// The Paeth predictor of left a, above b, upper left c: whichever is closest
// to a + b - c, ties going to a, then b. Written without branches, since the
// choice is unpredictable.
inline uint8_t paeth(int a, int b, int c) {
    int pa = std::abs(b - c);          // |p - a|
    int pb = std::abs(a - c);          // |p - b|
    int pc = std::abs(a + b - 2 * c);  // |p - c|
    int bc = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

// Reconstructs one row of `bytes` samples with N bytes per pixel, given the
// reconstructed row above (all zeros for the first row). `cur` may lie
// before `src` in the same buffer (rows compacted in place): every byte of
// `src` is read before the byte at its address is written.
template <int N>
void unfilterRow(int filter, const uint8_t* src, const uint8_t* prev, uint8_t* cur, size_t bytes) {
    size_t first = bytes < size_t(N) ? bytes : size_t(N);
    switch (filter) {
        case 0:
            std::memmove(cur, src, bytes);
            break;
        case 1:
            for (size_t i = 0; i < first; ++i) cur[i] = src[i];
            for (size_t i = N; i < bytes; ++i) cur[i] = uint8_t(src[i] + cur[i - N]);
            break;
        case 2:
            for (size_t i = 0; i < bytes; ++i) cur[i] = uint8_t(src[i] + prev[i]);
            break;
        case 3:
            for (size_t i = 0; i < first; ++i) cur[i] = uint8_t(src[i] + (prev[i] >> 1));
            for (size_t i = N; i < bytes; ++i) cur[i] = uint8_t(src[i] + ((prev[i] + cur[i - N]) >> 1));
            break;
        case 4:
            for (size_t i = 0; i < first; ++i) cur[i] = uint8_t(src[i] + prev[i]);
            for (size_t i = N; i < bytes; ++i) cur[i] = uint8_t(src[i] + paeth(cur[i - N], prev[i], prev[i - N]));
            break;
    }
}

void unfilterRowN(int n, int filter, const uint8_t* src, const uint8_t* prev, uint8_t* cur, size_t bytes) {
    switch (n) {
        case 1: unfilterRow<1>(filter, src, prev, cur, bytes); break;
        case 2: unfilterRow<2>(filter, src, prev, cur, bytes); break;
        case 3: unfilterRow<3>(filter, src, prev, cur, bytes); break;
        default: unfilterRow<4>(filter, src, prev, cur, bytes); break;
    }
}

// Unfilters w x h pixels of n bytes from `raw` (exactly filteredSize bytes)
// into `out`, stored with outN channels (n, or n + 1 with an alpha of 255).
// With outN = n, `out` may be `raw` itself: the rows are then compacted in
// place, each row landing before the bytes it is made from.
bool unfilterImage(const uint8_t* raw, uint32_t w, uint32_t h, int n, int outN, uint8_t* out) {
    size_t rowBytes = size_t(w) * size_t(n);
    size_t outRowBytes = size_t(w) * size_t(outN);
    // A zero row above the first, and two rows to reconstruct in when an
    // alpha channel is added on the way out.
    HeapBlock scratch;
    if (!scratch.allocate(rowBytes * (outN == n ? 1 : 3))) return false;
    uint8_t* zero = scratch.get();
    std::memset(zero, 0, rowBytes);
    uint8_t* rows[2] = {zero + rowBytes, zero + 2 * rowBytes};

    const uint8_t* prev = zero;
    for (uint32_t y = 0; y < h; ++y) {
        int filter = raw[0];
        if (filter > 4) return false;
        uint8_t* dstRow = out + size_t(y) * outRowBytes;
        uint8_t* cur = outN == n ? dstRow : rows[y & 1];
        unfilterRowN(n, filter, raw + 1, prev, cur, rowBytes);
        if (outN != n) {
            for (uint32_t x = 0; x < w; ++x) {
                for (int c = 0; c < n; ++c) dstRow[x * size_t(outN) + c] = cur[x * size_t(n) + c];
                dstRow[x * size_t(outN) + n] = 255;
            }
        }
        prev = cur;
        raw += rowBytes + 1;
    }
    return true;
}

// Channel conversion of w x h pixels from `from` to `to` channels.
uint8_t* convertChannels(const uint8_t* src, size_t pixels, int from, int to) {
    size_t size;
    if (!multiply(pixels, size_t(to), size)) return nullptr;
    uint8_t* dst = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!dst) return nullptr;
    auto grey = [](const uint8_t* p) { return uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8); };
    uint8_t* d = dst;
    for (size_t i = 0; i < pixels; ++i, src += from, d += to) {
        switch (from * 8 + to) {
            case 1 * 8 + 2: d[0] = src[0], d[1] = 255; break;
            case 1 * 8 + 3: d[0] = d[1] = d[2] = src[0]; break;
            case 1 * 8 + 4: d[0] = d[1] = d[2] = src[0], d[3] = 255; break;
            case 2 * 8 + 1: d[0] = src[0]; break;
            case 2 * 8 + 3: d[0] = d[1] = d[2] = src[0]; break;
            case 2 * 8 + 4: d[0] = d[1] = d[2] = src[0], d[3] = src[1]; break;
            case 3 * 8 + 1: d[0] = grey(src); break;
            case 3 * 8 + 2: d[0] = grey(src), d[1] = 255; break;
            case 3 * 8 + 4: d[0] = src[0], d[1] = src[1], d[2] = src[2], d[3] = 255; break;
            case 4 * 8 + 1: d[0] = grey(src); break;
            case 4 * 8 + 2: d[0] = grey(src), d[1] = src[3]; break;
            case 4 * 8 + 3: d[0] = src[0], d[1] = src[1], d[2] = src[2]; break;
            default: std::memcpy(d, src, size_t(to)); break;
        }
    }
    return dst;
}

struct PngDecoder {
    std::span<const uint8_t> data;
    int requested = 0;

    uint32_t width = 0, height = 0;
    int n = 0;                // samples per pixel in the filtered data
    bool paletted = false;
    int interlace = 0;
    uint8_t palette[256 * 4] = {};
    uint32_t paletteLength = 0;
    int paletteChannels = 0;  // 3, or 4 after tRNS
    uint8_t key[3] = {};
    bool hasKey = false;

    HeapBlock idat;
    size_t idatLength = 0, idatCapacity = 0;
    bool seenIdat = false;  // an IDAT chunk came, even an empty one

    uint8_t* run(int& outWidth, int& outHeight, int* outFileChannels) {
        if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) return nullptr;
        size_t pos = 8;
        bool first = true;
        for (;;) {
            // A chunk must be there in full, CRC included: a file cut short fails.
            if (data.size() - pos < 8) return nullptr;
            size_t length = readBE32(data.data() + pos);
            uint32_t type = readBE32(data.data() + pos + 4);
            pos += 8;
            size_t remaining = data.size() - pos;
            if (remaining < 4 || remaining - 4 < length) return nullptr;
            const uint8_t* body = data.data() + pos;
            if (first != (type == kIHDR)) return nullptr;
            first = false;
            switch (type) {
                case kIHDR:
                    if (!readHeader(body, length)) return nullptr;
                    break;
                case kPLTE:
                    if (!readPalette(body, length)) return nullptr;
                    break;
                case kTRNS:
                    if (!readTransparency(body, length)) return nullptr;
                    break;
                case kIDAT:
                    if (!appendData(body, length)) return nullptr;
                    break;
                case kIEND: {
                    if (idatLength == 0) return nullptr;
                    int fileChannels = 0;
                    uint8_t* pixels = finish(fileChannels);
                    if (pixels) {
                        outWidth = int(width);
                        outHeight = int(height);
                        if (outFileChannels) *outFileChannels = fileChannels;
                    }
                    return pixels;
                }
                default:
                    if ((type & (1u << 29)) == 0) return nullptr;  // unknown critical chunk
                    break;
            }
            pos += length + 4;
        }
    }

    bool readHeader(const uint8_t* p, size_t length) {
        if (length != 13) return false;
        width = readBE32(p);
        height = readBE32(p + 4);
        const uint32_t kMaxDimension = 1u << 24;
        if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
        if (p[8] != 8) return false;
        int colorType = p[9];
        if (colorType != 0 && colorType != 2 && colorType != 3 && colorType != 4 && colorType != 6) return false;
        if (p[10] != 0 || p[11] != 0 || p[12] > 1) return false;
        interlace = p[12];
        if (colorType == 3) {
            paletted = true;
            n = 1;
            paletteChannels = 3;
        } else {
            n = 1 + ((colorType & 2) ? 2 : 0) + ((colorType & 4) ? 1 : 0);
        }
        // The largest buffer holds width x height pixels of the most channels
        // the decode produces: a palette image expands to up to 4, any image
        // may be asked for more channels than it has. Keep it within 2^30.
        int channels = paletted ? 4 : n;
        if (requested > channels) channels = requested;
        if (((1u << 30) / width) / uint32_t(channels) < height) return false;
        return true;
    }

    bool readPalette(const uint8_t* p, size_t length) {
        if (length > 768 || length % 3 != 0) return false;
        paletteLength = uint32_t(length / 3);
        for (uint32_t i = 0; i < paletteLength; ++i) {
            palette[i * 4 + 0] = p[i * 3 + 0];
            palette[i * 4 + 1] = p[i * 3 + 1];
            palette[i * 4 + 2] = p[i * 3 + 2];
            palette[i * 4 + 3] = 255;
        }
        return true;
    }

    bool readTransparency(const uint8_t* p, size_t length) {
        if (seenIdat) return false;
        if (paletted) {
            if (paletteLength == 0 || length > paletteLength) return false;
            for (size_t i = 0; i < length; ++i) palette[i * 4 + 3] = p[i];
            paletteChannels = 4;
            return true;
        }
        if (n != 1 && n != 3) return false;  // alpha images carry no colour key
        if (length != size_t(2 * n)) return false;
        for (int k = 0; k < n; ++k) key[k] = p[2 * k + 1];  // 16-bit samples; depth 8 uses the low byte
        hasKey = true;
        return true;
    }

    bool appendData(const uint8_t* p, size_t length) {
        if (paletted && paletteLength == 0) return false;
        seenIdat = true;
        if (length == 0) return true;
        if (idatCapacity - idatLength < length) {
            size_t capacity = idatCapacity ? idatCapacity : (length > 4096 ? length : 4096);
            while (capacity - idatLength < length) {
                if (capacity > SIZE_MAX / 2) return false;
                capacity *= 2;
            }
            void* grown = std::realloc(idat.get(), capacity);
            if (!grown) return false;
            idat.release();
            idat.reset(static_cast<uint8_t*>(grown));
            idatCapacity = capacity;
        }
        std::memcpy(idat.get() + idatLength, p, length);
        idatLength += length;
        return true;
    }

    // Inflates, unfilters and converts the gathered image data.
    uint8_t* finish(int& fileChannels) {
        // The exact length of the filtered data this image needs: the
        // inflater is not allowed to produce more.
        size_t rawSize = 0;
        if (interlace) {
            for (const Adam7Pass& pass : kAdam7) {
                size_t passBytes;
                if (!filteredSize(passSize(width, pass.x0, pass.dx), passSize(height, pass.y0, pass.dy), n,
                                  passBytes)) {
                    return nullptr;
                }
                rawSize += passBytes;
            }
        } else if (!filteredSize(width, height, n, rawSize)) {
            return nullptr;
        }

        struct OwnedInflateBuffer {
            InflateBuffer buffer;
            ~OwnedInflateBuffer() { std::free(buffer.data); }
        } inflated;
        // A first guess of four times the compressed size saves most of the
        // reallocations (and their copies) without letting a small file claim
        // a large block up front; the buffer doubles from there when needed.
        size_t guess = idatLength <= SIZE_MAX / 4 ? idatLength * 4 : SIZE_MAX;
        if (guess < 16384) guess = 16384;
        inflated.buffer.capacity = rawSize < guess ? rawSize : guess;
        inflated.buffer.data = static_cast<uint8_t*>(std::malloc(inflated.buffer.capacity));
        if (!inflated.buffer.data) return nullptr;
        bool ok = inflateZlib({idat.get(), idatLength}, inflated.buffer, true, true, rawSize);
        idat.reset();
        if (!ok || inflated.buffer.length != rawSize) return nullptr;
        const uint8_t* raw = inflated.buffer.data;

        int outN = n;
        if (hasKey || (requested == n + 1 && requested != 3 && !paletted)) outN = n + 1;

        size_t pixelCount = size_t(width) * size_t(height);
        size_t imageBytes;
        if (!multiply(pixelCount, size_t(outN), imageBytes)) return nullptr;
        HeapBlock image;
        if (!interlace && outN == n) {
            // The common case: the pixels take the place of the filtered
            // rows, saving a second image-sized buffer.
            if (!unfilterImage(raw, width, height, n, outN, inflated.buffer.data)) return nullptr;
            // (The block keeps its extra byte per row: not worth a realloc.)
            image.reset(inflated.buffer.data);
            inflated.buffer.data = nullptr;
        } else {
            if (!image.allocate(imageBytes)) return nullptr;
            if (!interlace) {
                if (!unfilterImage(raw, width, height, n, outN, image.get())) return nullptr;
            } else if (!deinterlace(raw, outN, image.get())) {
                return nullptr;
            }
            std::free(inflated.buffer.data);
            inflated.buffer.data = nullptr;
        }

        if (hasKey) applyKey(image.get(), pixelCount, outN);

        if (paletted) {
            n = paletteChannels;
            outN = requested >= 3 ? requested : paletteChannels;
            size_t expandedBytes;
            if (!multiply(pixelCount, size_t(outN), expandedBytes)) return nullptr;
            HeapBlock expanded;
            if (!expanded.allocate(expandedBytes)) return nullptr;
            const uint8_t* index = image.get();
            uint8_t* d = expanded.get();
            for (size_t i = 0; i < pixelCount; ++i, d += outN) {
                std::memcpy(d, palette + size_t(index[i]) * 4, size_t(outN));
            }
            image.reset(expanded.release());
        }

        if (requested != 0 && requested != outN) {
            uint8_t* converted = convertChannels(image.get(), pixelCount, outN, requested);
            if (!converted) return nullptr;
            image.reset(converted);
        }
        fileChannels = n;
        return image.release();
    }

    // Unfilters each Adam7 pass as an image of its own and puts its pixels in
    // their places.
    bool deinterlace(const uint8_t* raw, int outN, uint8_t* image) {
        size_t imageRow = size_t(width) * size_t(outN);
        for (const Adam7Pass& pass : kAdam7) {
            uint32_t pw = passSize(width, pass.x0, pass.dx);
            uint32_t ph = passSize(height, pass.y0, pass.dy);
            if (pw == 0 || ph == 0) continue;
            HeapBlock passImage;
            if (!passImage.allocate(size_t(pw) * ph * size_t(outN))) return false;
            if (!unfilterImage(raw, pw, ph, n, outN, passImage.get())) return false;
            const uint8_t* s = passImage.get();
            for (uint32_t j = 0; j < ph; ++j) {
                uint8_t* row = image + (size_t(pass.y0) + size_t(j) * pass.dy) * imageRow;
                for (uint32_t i = 0; i < pw; ++i, s += outN) {
                    std::memcpy(row + (size_t(pass.x0) + size_t(i) * pass.dx) * size_t(outN), s, size_t(outN));
                }
            }
            raw += (size_t(pw) * size_t(n) + 1) * ph;  // within rawSize, checked before
        }
        return true;
    }

    void applyKey(uint8_t* p, size_t pixels, int outN) const {
        if (outN == 2) {
            for (size_t i = 0; i < pixels; ++i, p += 2) p[1] = p[0] == key[0] ? 0 : 255;
        } else if (outN == 4) {
            for (size_t i = 0; i < pixels; ++i, p += 4) {
                if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) p[3] = 0;
            }
        }
    }
};

}  // namespace

uint8_t* decodePngFromMemory(std::span<const uint8_t> data, int& width, int& height, int* fileChannels,
                             int requested) {
    width = 0;
    height = 0;
    if (fileChannels) *fileChannels = 0;
    if (requested < 0 || requested > 4) return nullptr;
    PngDecoder decoder;
    decoder.data = data;
    decoder.requested = requested;
    uint8_t* pixels = decoder.run(width, height, fileChannels);
    return pixels;
}

}  // namespace vexil::graphics
