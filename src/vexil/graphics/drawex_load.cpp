// Image loading (see drawex.h): format dispatch by signature and the two
// loaders the editor builds its skin images with.

#include <cstring>

#include "vexil/graphics/drawex.h"
#include "vexil/graphics/jpegload.h"
#include "vexil/graphics/pngload.h"

namespace vexil::graphics {
namespace {

// Only the first eight bytes of the input are compared against this table, in isPng.
constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool isPng(std::span<const uint8_t> data) {
    // The size test comes first so that memcmp never reads past a shorter input.
    return data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> data) { return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8; }

DecodedImage decodePng(std::span<const uint8_t> data, int components) {
    DecodedImage image;
    int width = 0, height = 0;
    uint8_t* pixels = decodePngFromMemory(data, width, height, nullptr, components);
    if (!pixels) return image;
    image.width = width;
    image.height = height;
    // The pixel count is multiplied in size_t, so a large image cannot overflow int. For example,
    // 4096 x 4096 x 4 gives 67,108,864 bytes.
    image.pixels = {pixels, size_t(width) * size_t(height) * size_t(components)};
    image.components = components;
    return image;
}

// An empty pixel array is a failure, whatever size the decoder reported.
// The JPEG decoder serves 1, 3 or 4 components; 2 gives an empty result.
DecodedImage decodeJpeg(std::span<const uint8_t> data, int components) {
    DecodedImage image;
    int width = 0, height = 0, fileComponents = 0;
    std::span<uint8_t> pixels = decodeJpegFromMemory(data, width, height, fileComponents, components);
    if (pixels.empty()) return image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    image.components = components;
    return image;
}

}  // namespace

DecodedImage decodeImage(std::span<const uint8_t> data, int components) {
    // A component count outside 1 to 4 is rejected before the format is sniffed, so 0 or 5 yields
    // a default-constructed image.
    if (components < 1 || components > 4) return {};
    // PNG is tested before JPEG. Data matching neither signature falls through to the
    // default-constructed image.
    if (isPng(data)) return decodePng(data, components);
    if (isJpeg(data)) return decodeJpeg(data, components);
    return {};
}

core::HeapPtr<OwnedImage<RGBA>> loadImageRGBA(std::span<const uint8_t> data) {
    // Asking for 4 components makes the decoder return packed RGBA bytes, which are copied row for
    // row into the image.
    DecodedImage decoded = decodeImage(data, 4);
    // On failure the caller still gets a heap image, one constructed without a size, instead of a
    // null pointer.
    if (decoded.empty()) return core::makeHeap<OwnedImage<RGBA>>();
    auto image = core::makeHeap<OwnedImage<RGBA>>(decoded.width, decoded.height);
    std::span<RGBA> dst = image->allPixels();
    // The byte count comes from the destination's pixel span, not from the decoded buffer.
    std::memcpy(dst.data(), decoded.pixels.data(), dst.size_bytes());
    return image;
}

core::HeapPtr<OwnedImage<RGBA>> loadImageColorAlpha(std::span<const uint8_t> colourData,
                                                   std::span<const uint8_t> alphaData) {
    DecodedImage colour = decodeImage(colourData, 3);
    DecodedImage alpha = decodeImage(alphaData, 1);
    // Both decodes must succeed and agree on size. A 64x32 colour image with a 64x31 alpha image
    // gives the unsized image.
    if (colour.empty() || alpha.empty() || colour.width != alpha.width || colour.height != alpha.height) {
        return core::makeHeap<OwnedImage<RGBA>>();
    }
    auto image = core::makeHeap<OwnedImage<RGBA>>(colour.width, colour.height);
    const size_t width = size_t(colour.width);
    for (int32_t y = 0; y < colour.height; ++y) {
        RGBA* row = image->scanline(y).data();
        // Colour rows are 3 bytes per pixel and alpha rows 1 byte. With width 10, row 2 starts at
        // colour byte 60 and alpha byte 20.
        const uint8_t* c = colour.pixels.data() + size_t(y) * width * 3;
        const uint8_t* a = alpha.pixels.data() + size_t(y) * width;
        for (size_t x = 0; x < width; ++x) row[x] = RGBA{c[3 * x], c[3 * x + 1], c[3 * x + 2], a[x]};
    }
    return image;
}

}  // namespace vexil::graphics
