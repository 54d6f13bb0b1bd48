// libFuzzer target for the JPEG decoder: any input must decode or fail
// cleanly, within its buffers, with no undefined behaviour and no leak.
//
// The first byte picks the requested component count and whether the input
// is read through the memory reader or in small chunks through a stream
// reader; the rest is the file. Frames above 4 megapixels are skipped: the
// decoder accepts up to 16384 x 16384, and decoding such a frame from a few
// bytes of input costs seconds without reaching new code.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexil/core/nogc.h"
#include "vexil/graphics/jpegload.h"

using namespace vexil::graphics;

namespace {

// The size in the first frame header (SOFn), as the decoder would find it
// after skipping other segments; true when none is found.
bool smallEnough(const uint8_t* d, size_t n) {
    for (size_t i = 0; i + 9 < n; ++i) {
        if (d[i] == 0xFF && d[i + 1] >= 0xC0 && d[i + 1] <= 0xCF && d[i + 1] != 0xC4 && d[i + 1] != 0xC8 &&
            d[i + 1] != 0xCC) {
            uint64_t height = (uint64_t(d[i + 5]) << 8) | d[i + 6];
            uint64_t width = (uint64_t(d[i + 7]) << 8) | d[i + 8];
            return width * height <= (uint64_t(1) << 22);
        }
    }
    return true;
}

struct Chunked {
    const uint8_t* data;
    size_t size, pos, chunk;
};

int chunkedRead(void* context, uint8_t* dst, int max, bool& end) {
    auto& c = *static_cast<Chunked*>(context);
    size_t n = c.size - c.pos;
    if (n > c.chunk) n = c.chunk;
    if (n > size_t(max)) n = size_t(max);
    std::memcpy(dst, c.data + c.pos, n);
    c.pos += n;
    if (c.pos == c.size) end = true;
    return int(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (!smallEnough(data, size)) return 0;
    static const int kRequests[4] = {-1, 1, 3, 4};
    const int requested = kRequests[mode & 3];
    int width, height, components;
    std::span<uint8_t> pixels;
    if (mode & 4) {
        Chunked source{data, size, 0, size_t(1 + (mode >> 3))};
        pixels = decodeJpegFromStream(JpegReadCallback{chunkedRead, &source}, width, height, components, requested);
    } else {
        pixels = decodeJpegFromMemory(std::span<const uint8_t>(data, size), width, height, components, requested);
    }
    if (!pixels.empty()) {
        const int n = requested == -1 ? components : requested;
        if (pixels.size() != size_t(width) * size_t(height) * size_t(n)) __builtin_trap();
        // Touch every byte: uninitialised output shows under MSan and valgrind.
        volatile uint8_t sum = 0;
        for (uint8_t b : pixels) sum = uint8_t(sum + b);
        vexil::core::freeArray(pixels);
    }
    return 0;
}
