#pragma once
// JPEG decoding: baseline, extended sequential and progressive frames with
// Huffman coding and 8-bit samples, grey or YCbCr (4:4:4, 4:2:2, 4:4:0,
// 4:2:0), into 8-bit grey, RGB or RGBA pixels.
//
// Every decode is self-contained: it owns one decoder record and one memory
// arena, calls the reader on the calling thread, and releases everything
// before it returns except the pixel block it hands back. Any number of
// decodes may run at once on different threads.
//
// A malformed file never makes the decoder read or write outside its buffers;
// it either fails (empty result) or, for damaged entropy-coded data, yields
// an image of the right size with wrong samples. Data that ends early is
// read as an endless series of FF D9 (end-of-image) markers.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexil::graphics {

// Where the decoder's input comes from. `read` places up to `maxBytes` bytes
// at `destination` and returns how many it placed (0 to maxBytes), or -1 for
// a read failure; it sets `endOfInput` once no further data will come.
struct JpegReadCallback {
    int (*read)(void* context, uint8_t* destination, int maxBytes, bool& endOfInput) = nullptr;
    void* context = nullptr;
};

// The context of the memory reader: the JPEG bytes (not owned) and how many
// of them have been delivered.
struct JpegMemorySource {
    std::span<const uint8_t> data;
    size_t position = 0;
};

// The reader over a JpegMemorySource: delivers exactly the given bytes, then
// sets the end flag and returns 0. Never fails.
int jpegMemoryRead(void* context, uint8_t* destination, int maxBytes, bool& endOfInput);

// Decodes JPEG bytes held in memory.
// `requestedComponents`: -1 (the file's own count: 1 or 3), 1 (grey), 3 (RGB)
// or 4 (RGBA, alpha 255); any other value returns an empty result at once.
// `width`, `height` and `fileComponents` are set to 0 first and hold the frame
// header's values once it has been read (also when the decode fails later:
// test the result, not these).
// Result: width x height x n bytes, rows top to bottom without gaps, allocated
// with malloc; the caller owns it and releases it with free (freeArray). Empty
// (null, length 0) when the decode failed.
std::span<uint8_t> decodeJpegFromMemory(std::span<const uint8_t> data, int& width, int& height,
                                        int& fileComponents, int requestedComponents);

// The same from any reader. A reader without a function fails at once.
std::span<uint8_t> decodeJpegFromStream(JpegReadCallback reader, int& width, int& height,
                                        int& fileComponents, int requestedComponents);

// Why a decode stopped. No failure code reaches the callers of the two entry
// points above; decodeJpegWithFailure exposes it for tests and tools.
enum JpegFailure : int {
    jpegNoFailure = 0,
    jpegOutOfMemory = -224,            // an arena block or coefficient store could not be allocated
    jpegReadFailed = -225,             // the reader returned -1
    jpegBadSuccessiveApprox = -226,    // refinement scan whose Al is not Ah - 1
    jpegBadSpectralSelection = -227,   // Ss > Se, Se > 63, DC scan with Se != 0, AC scan of several components
    jpegTooManyBlocksPerRow = -228,    // more than 8192 blocks in an MCU row
    jpegBadRestartMarker = -229,       // restart marker missing or out of sequence
    jpegCorruptData = -230,            // coefficient run past position 63, bad refinement size, DC size above 15
    jpegBadSampling = -231,            // sampling factors not among the supported layouts
    jpegBadComponentCount = -232,      // component count other than 1 or 3
    jpegIncompleteFirstScan = -233,    // a sequential image's first scan leaves a frame component out
    jpegMissingHuffmanTable = -234,    // a scan needs a Huffman slot without a usable table
    jpegMissingQuantTable = -235,      // a scan component's quantisation table is not defined
    jpegTooManyBlocksPerMcu = -236,    // a scan whose MCU would hold more blocks than the frame's
    jpegShortQuantSegment = -237,      // DQT segment shorter than its tables
    jpegUnsupportedFrame = -238,       // first marker after the headers is not SOF0, SOF1, SOF2 or SOF9
    jpegNoStartOfImage = -239,         // no SOI marker
    jpegUnexpectedMarker = -240,       // TEM, JPG or RSTn among headers; no scan where one must begin
    jpegArithmeticCoding = -241,       // DAC segment or SOF9 frame
    jpegDuplicateComponent = -242,     // a component id listed twice in a frame or a scan
    jpegBadScanComponent = -243,       // scan component id not in the frame
    jpegBadScanHeader = -244,          // scan with 0 or more than 4 components, or a wrong length
    jpegBadRestartSegment = -245,      // DRI length other than 4
    jpegBadSegmentLength = -246,       // a skipped segment with a length below 2
    jpegBadFrameLength = -247,         // frame header length other than 8 + 3 x components
    jpegTooManyComponents = -248,      // more than 4 components in the frame header
    jpegBadWidth = -249,               // width 0 or above 16384
    jpegBadHeight = -250,              // height 0 or above 16384
    jpegBadPrecision = -251,           // sample precision other than 8
    jpegBadQuantIndex = -252,          // DQT table index above 3
    jpegBadQuantSegment = -253,        // DQT length below 2
    jpegBadHuffmanSegment = -254,      // DHT length below 2 or shorter than its tables
    jpegBadHuffmanSlot = -255,         // DHT table slot above 7
    jpegTooManyHuffmanCodes = -256,    // Huffman table with more than 255 codes
};

// decodeJpegFromStream that also reports the failure code (jpegNoFailure on
// success, or when the request itself was refused before decoding).
std::span<uint8_t> decodeJpegWithFailure(JpegReadCallback reader, int& width, int& height,
                                         int& fileComponents, int requestedComponents, int& failure);

// The decoder's integer inverse DCT of one 8 x 8 block: `coefficients` are 64
// dequantised values in natural order (row x 8 + column); those at zigzag
// positions `count` and beyond must be zero (count 1 to 64). Writes 64 samples,
// row after row, clamped to 0..255. Bit-exact to its own 32-bit arithmetic,
// whatever shortcut the count allows.
void inverseDctBlock(int count, const int16_t* coefficients, uint8_t* samples);

// Natural-order index of each zigzag position.
extern const uint8_t kJpegZigzag[64];

}  // namespace vexil::graphics
