// PNG decoding speed: our decoder against libpng and stb_image on the same
// RGBA files, at the editor's size (666 x 412) and at 1024 x 640. The files
// are written by libpng at its default settings (zlib level 6, adaptive
// filters) from a synthetic skin-like picture: gradients, flat panels with
// edges, soft shading and a little noise.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "vexil/graphics/pngload.h"

// stb_image, compiled into this file only (as the JPEG benchmark does for
// its own copy).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Every decoder allocates image-sized blocks on each call. Left to itself,
// glibc hands some of them out as fresh mmap'd pages, whose first-touch page
// faults (costly in a VM) then land on one decoder and not another depending
// on block sizes. Keeping large blocks on the heap and never trimming it
// makes every decoder reuse warm memory: the figures compare decoding work.
// VEXIL_BENCH_COLD_HEAP=1 keeps glibc's defaults.
const bool kWarmHeap = [] {
    if (std::getenv("VEXIL_BENCH_COLD_HEAP")) return false;
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
}();

Bytes makePicture(int w, int h) {
    Bytes px(size_t(w) * h * 4);
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            float fx = float(x) / w, fy = float(y) / h;
            bool panel = ((x / 83) + (y / 61)) % 3 == 0;
            float shade = 0.5f + 0.5f * std::sin(fx * 9.0f) * std::cos(fy * 7.0f);
            int noise = int(rng() % 7) - 3;
            p[0] = uint8_t(std::clamp(int(panel ? 90 : 40 + 150 * fx * shade) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(int(panel ? 94 : 60 + 120 * fy) + noise, 0, 255));
            p[2] = uint8_t(std::clamp(int(panel ? 99 : 80 + 100 * shade) + noise, 0, 255));
            float d = std::hypot(fx - 0.5f, fy - 0.5f);
            p[3] = uint8_t(d < 0.45f ? 255 : std::clamp(int(255 - (d - 0.45f) * 2000), 0, 255));
        }
    }
    return px;
}

void writeToVector(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
void flushNothing(png_structp) {}

Bytes encodeWithLibpng(const Bytes& px, int w, int h) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, px.data() + size_t(y) * w * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

const Bytes& file(int w) {
    static Bytes small, large;
    Bytes& f = w == 666 ? small : large;
    if (f.empty()) {
        int h = w == 666 ? 412 : 640;
        f = encodeWithLibpng(makePicture(w, h), w, h);
    }
    return f;
}

struct ReadState {
    const Bytes* file;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t len) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    if (s->file->size() - s->pos < len) png_error(png, "read past end");
    std::memcpy(out, s->file->data() + s->pos, len);
    s->pos += len;
}

// libpng's decode into one RGBA block, the same work as the others.
uint8_t* decodeWithLibpng(const Bytes& f, int& w, int& h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadState state{&f, 0};
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_read_fn(png, &state, readFromMemory);
    png_read_info(png, info);
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    for (int y = 0; y < h; ++y) rows[y] = pixels + size_t(y) * w * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

uint8_t* decodeOurs(const Bytes& f, int& w, int& h) {
    return vexil::graphics::decodePngFromMemory({f.data(), f.size()}, w, h, nullptr, 4);
}

uint8_t* decodeStb(const Bytes& f, int& w, int& h) {
    int n;
    return stbi_load_from_memory(f.data(), int(f.size()), &w, &h, &n, 4);
}

template <uint8_t* (*Decode)(const Bytes&, int&, int&)>
void BM_DecodePng(benchmark::State& state) {
    const Bytes& f = file(int(state.range(0)));
    // All three must agree before any is timed.
    int w0, h0, w1, h1;
    uint8_t* ours = decodeOurs(f, w0, h0);
    uint8_t* theirs = Decode(f, w1, h1);
    if (!ours || !theirs || w0 != w1 || h0 != h1 || std::memcmp(ours, theirs, size_t(w0) * h0 * 4) != 0) {
        state.SkipWithError("decoders disagree");
    }
    std::free(ours);
    std::free(theirs);
    for (auto _ : state) {
        int w, h;
        uint8_t* p = Decode(f, w, h);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w0 * h0 * 4);
    state.counters["file_bytes"] = double(f.size());
}

}  // namespace

BENCHMARK(BM_DecodePng<decodeOurs>)->Name("png/ours")->Arg(666)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePng<decodeWithLibpng>)->Name("png/libpng")->Arg(666)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePng<decodeStb>)->Name("png/stb_image")->Arg(666)->Arg(1024)->Unit(benchmark::kMicrosecond);
