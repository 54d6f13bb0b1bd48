// libFuzzer target: any bytes through inflateZlib, with and without the zlib
// header, growing and fixed output buffers, with and without a length limit.
// The first input byte picks the mode.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vexil/graphics/pngload.h"

using vexil::graphics::InflateBuffer;
using vexil::graphics::inflateZlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Seeds are plain zlib streams: with no mode byte they decode as such.
    uint8_t mode = 0;
    if (size > 0 && data[0] < 0x20) {
        mode = data[0];
        ++data;
        --size;
    }
    bool withHeader = (mode & 1) == 0;
    bool expandable = (mode & 2) == 0;
    size_t limit = (mode & 4) ? 1000 + (mode >> 3) * 997 : size_t(64) << 20;

    InflateBuffer out;
    out.capacity = (mode & 8) ? 1 : 16384;
    out.data = static_cast<uint8_t*>(std::malloc(out.capacity));
    if (!out.data) return 0;
    bool ok = inflateZlib({data, size}, out, expandable, withHeader, limit);
    if (out.length > out.capacity || out.length > limit) std::abort();
    if (ok && out.length) {
        // Read every byte claimed: AddressSanitizer checks they lie in the block.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < out.length; ++i) sum = uint8_t(sum + out.data[i]);
    }
    std::free(out.data);
    return 0;
}
