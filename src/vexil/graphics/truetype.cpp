// The one compilation of stb_truetype (its version-1 rasteriser). Its
// allocations go through the system's allocator, so running out of memory
// while rasterising is the out-of-memory error like everywhere else.
#include <cstdlib>

#include "vexil/core/nogc.h"

namespace {
void* truetypeAlloc(size_t size) { return vexil::core::mallocOrDie(size ? size : 1); }
}  // namespace

#define STBTT_RASTERIZER_VERSION 1
#define STBTT_malloc(x, u) ((void)(u), truetypeAlloc(x))
#define STBTT_free(x, u) ((void)(u), std::free(x))
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
