// JPEG decoding speed: our decoder against libjpeg-turbo and stb_image on the
// same files, decoded to RGB. The files are encoded here with libjpeg from a
// synthetic picture (gradients, hard edges, a little noise):
//   baseline 666 x 412 4:4:4 quality 90 (the editor's skin format),
//   baseline 1024 x 640 4:2:0 quality 85,
//   progressive 1024 x 640 4:2:0 quality 85 (libjpeg's default scan script).
// libjpeg-turbo runs with its integer IDCT and without fancy upsampling, the
// same work as ours (chroma replicated); it uses its SIMD code paths.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include "vexil/core/nogc.h"
#include "vexil/graphics/jpegload.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an interleaved RGB picture of w * h * 3 bytes from sine and cosine gradients, an XOR
// pattern in blue and a red checkerboard, plus noise from a fixed seed, so every run encodes the
// same bytes.
Bytes picture(int w, int h) {
    Bytes px(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top 3 bits of the generator give 0..7, so the noise is -4..3 per pixel and is
            // added to all three channels alike.
            int n = int(seed >> 29) - 4;
            double r = 128 + 100 * std::sin(x / 37.0) + 20 * std::cos(y / 11.0);
            double g = 128 + 90 * std::cos((x + y) / 53.0);
            double b = ((x * 255) / w) ^ ((y * 255) / h);
            // Inside the middle third of the width, 40-pixel squares alternate with pure red,
            // giving hard edges for the encoder; for w = 666 that is 222 < x < 444.
            if (x > w / 3 && x < w * 2 / 3 && (x / 40 + y / 40) % 2 == 0) r = 250, g = 30, b = 30;
            uint8_t* p = &px[(size_t(y) * w + x) * 3];
            const double v[3] = {r, g, b};
            // Each channel is clamped to 0..255 after the noise is added, before narrowing to a
            // byte; for example 250 + 3 stays 253 and -2 becomes 0.
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255.0, std::max(0.0, v[k] + n)));
        }
    }
    return px;
}

// Only component 0 (luma) gets the sampling factors, and the chroma components keep the defaults
// of 1, so 1,1 yields 4:4:4 and 2,2 yields 4:2:0.
Bytes encode(int w, int h, int hSampling, int vSampling, int quality, bool progressive) {
    Bytes px = picture(w, h);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    // libjpeg needs in_color_space set before jpeg_set_defaults, which then overwrites quality and
    // sampling; those are therefore set after it.
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.comp_info[0].h_samp_factor = hSampling;
    c.comp_info[0].v_samp_factor = vSampling;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One scanline is written per call, and next_scanline advances by the rows libjpeg has taken.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &px[size_t(c.next_scanline) * w * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated out with malloc, so it is copied into the vector and then released
    // with free.
    Bytes file(out, out + outSize);
    std::free(out);
    return file;
}

// The three files are encoded once, on the first call, so encoding never falls inside a timed
// loop; which must be 0..2, matching kNames and the DenseRange below.
const Bytes& file(int which) {
    static const Bytes files[3] = {encode(666, 412, 1, 1, 90, false), encode(1024, 640, 2, 2, 85, false),
                                   encode(1024, 640, 2, 2, 85, true)};
    return files[which];
}

const char* kNames[3] = {"baseline_666x412_444", "baseline_1024x640_420", "progressive_1024x640_420"};

void ours(benchmark::State& state) {
    const Bytes& data = file(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        int w, h, c;
        // The returned buffer is freed inside the loop, so allocation is timed as it is for the
        // other two decoders.
        auto px = vexil::graphics::decodeJpegFromMemory(data, w, h, c, 3);
        if (px.empty()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px.data());
        vexil::core::freeArray(px);
    }
}

// The decompressor is created, used and destroyed on every iteration, so header parsing and setup
// count as they do for the others; out is reused and only allocates on the first pass.
void libjpegTurbo(benchmark::State& state) {
    const Bytes& data = file(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    Bytes out;
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, data.data(), data.size());
        jpeg_read_header(&d, TRUE);
        // These settings take effect only between jpeg_read_header and jpeg_start_decompress.
        d.out_color_space = JCS_RGB;
        d.dct_method = JDCT_ISLOW;
        d.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&d);
        out.resize(size_t(d.output_width) * d.output_height * 3);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 3];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out.data());
    }
}

void stbImage(benchmark::State& state) {
    const Bytes& data = file(int(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        int w, h, c;
        // The final 3 forces three components per pixel whatever the file holds.
        stbi_uc* px = stbi_load_from_memory(data.data(), int(data.size()), &w, &h, &c, 3);
        if (!px) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
}

}  // namespace

// DenseRange(0, 2) runs every decoder on files 0, 1 and 2 in turn.
BENCHMARK(ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(libjpegTurbo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(stbImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
