#pragma once
// PNG decoding of files held in memory, and the zlib inflater it carries.
//
// Both read hostile bytes safely: every length taken from the data is checked
// against the bytes really there, every size is computed in size_t with
// overflow checks, and a failure is reported by the result alone after every
// buffer the call allocated has been released. Nothing is shared between
// calls, so decodes may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexil::graphics {

// The output of inflateZlib: a block of the C heap (malloc/realloc) that the
// caller owns and releases with free(), after success and failure alike.
struct InflateBuffer {
    uint8_t* data = nullptr;  // may move when the buffer grows
    size_t length = 0;        // bytes decompressed so far
    size_t capacity = 0;      // bytes allocated at `data`
};

// Decompresses a DEFLATE stream (RFC 1951: stored, fixed and dynamic Huffman
// blocks), preceded by the two-byte zlib header (RFC 1950) when `withHeader`.
// The header must name deflate and no preset dictionary; the Adler-32 trailer
// is not read.
//
// The decompressed bytes are written from output.data[0]; output.length tells
// how many. When the buffer is full it doubles (reallocated on the C heap) if
// `expandable`, otherwise the stream fails. It never grows past `maxLength`
// bytes: a stream that would produce more fails, so a caller who knows the
// exact size it needs bounds both time and memory.
//
// Fails on a bad header, block type 3, a stored block whose length check or
// data is wrong or cut off, a malformed or over-subscribed code, an undefined
// symbol (length codes 286/287, distance codes 30/31), a distance reaching
// before the start of the output, a stream that ends before its final block
// (no made-up bits are ever decoded), or a failed allocation.
bool inflateZlib(std::span<const uint8_t> input, InflateBuffer& output, bool expandable, bool withHeader,
                 size_t maxLength = SIZE_MAX);

// Decodes a PNG file of bit depth 8 (grey, RGB, palette, grey with alpha,
// RGBA; plain or Adam7-interlaced; transparency from tRNS) into interleaved
// 8-bit samples.
//
// `requested` is the channel count wanted (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGBA), or 0 for the image's own count; grey is (77 r + 150 g + 29 b) >> 8.
// On success returns width x height x channels bytes, rows top to bottom, in a
// C heap block that the caller releases with free(), and sets `width`,
// `height` and `*fileChannels` (when given: the file's channel count, for a
// palette image 3, or 4 with tRNS). On failure returns null and leaves the
// three outputs at 0. Chunk CRCs are not verified.
uint8_t* decodePngFromMemory(std::span<const uint8_t> data, int& width, int& height, int* fileChannels,
                             int requested);

}  // namespace vexil::graphics
