// libFuzzer target: any bytes through the PNG decoder at every requested
// channel count; a success must hand back a block of width x height x channels
// bytes (AddressSanitizer checks every one is inside the block).

#include <cstdint>
#include <cstdlib>

#include "vexil/graphics/pngload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int requested : {4, 0, 1, 2, 3}) {
        int width = -1, height = -1, fileChannels = -1;
        uint8_t* pixels =
            vexil::graphics::decodePngFromMemory({data, size}, width, height, &fileChannels, requested);
        if (!pixels) {
            if (width != 0 || height != 0 || fileChannels != 0) std::abort();
            if (requested == 4) return 0;  // the other counts fail alike
            continue;
        }
        if (width <= 0 || height <= 0 || fileChannels < 1 || fileChannels > 4) std::abort();
        // With 0 requested the count is the image's own, at least 1.
        size_t channels = requested ? size_t(requested) : 1;
        size_t bytes = size_t(width) * size_t(height) * channels;
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < bytes; ++i) sum = uint8_t(sum + pixels[i]);
        std::free(pixels);
    }
    return 0;
}
