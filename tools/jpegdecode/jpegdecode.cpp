// jpegdecode: decodes a JPEG file with the framework's decoder and writes a
// binary PGM (grey) or PPM (colour) file; on failure prints the failure code.
//   jpegdecode IN.jpg OUT.pnm [components: -1 (default), 1 or 3]

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vexil/core/nogc.h"
#include "vexil/graphics/jpegload.h"

using namespace vexil::graphics;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: jpegdecode IN.jpg OUT.pnm [-1|1|3]\n");
        return 2;
    }
    // atoi yields 0 for text that is not a number, so an argument such as "abc" fails the check
    // below with the components message.
    int requested = argc > 3 ? std::atoi(argv[3]) : -1;
    if (requested != -1 && requested != 1 && requested != 3) {
        std::fprintf(stderr, "jpegdecode: components must be -1, 1 or 3\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "jpegdecode: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + got);
    std::fclose(f);

    JpegMemorySource source{data, 0};
    int width, height, components, failure;
    std::span<uint8_t> pixels =
        decodeJpegWithFailure(JpegReadCallback{jpegMemoryRead, &source}, width, height, components, requested, failure);
    // An empty span means decoding failed, and failure then holds the decoder's code.
    if (pixels.empty()) {
        std::fprintf(stderr, "jpegdecode: %s: decoding failed with code %d\n", argv[1], failure);
        return 1;
    }
    // With -1 the file's own component count picks the format; otherwise the requested count does,
    // so a colour file decoded with 1 is written as grey P5.
    int n = requested == -1 ? components : requested;
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "jpegdecode: cannot write %s\n", argv[2]);
        vexil::core::freeArray(pixels);
        return 1;
    }
    std::fprintf(out, "P%d\n%d %d\n255\n", n == 1 ? 5 : 6, width, height);
    bool ok = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    // The close result is checked too, because buffered bytes may first reach the file at close;
    // ok needs both steps to succeed.
    ok = std::fclose(out) == 0 && ok;
    vexil::core::freeArray(pixels);
    if (!ok) {
        std::fprintf(stderr, "jpegdecode: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
