// JPEG output: the decode driver and entry points, YCbCr to RGB conversion in
// 16.16 fixed point with chroma replicated over the pixels it covers, and the
// conversion of each line to the caller's component count.

#include <cstdlib>
#include <cstring>

#include "vexil/core/nogc.h"
#include "vexil/graphics/jpegdecoder.h"

namespace vexil::graphics {

namespace jpeg {

namespace {

// Saturates a converted channel to a byte, e.g. 300 becomes 255 and -12 becomes 0.
inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Writes one RGBA pixel from the tables fillColourTables builds. Red and blue offsets are already
// rounded integers. The two green terms stay in 16.16 and are shifted only after they are summed,
// so green is rounded once. Alpha is always 255, which is why colour lines are four bytes per
// pixel.
inline void storePixel(const Decoder& d, uint8_t* out, int y, int cb, int cr) {
    out[0] = clamp255(y + d.crToR[cr]);
    out[1] = clamp255(y + ((d.cbToG[cb] + d.crToG[cr]) >> 16));
    out[2] = clamp255(y + d.cbToB[cb]);
    out[3] = 255;
}

// Sample (row j, column x) of block k of MCU i.
inline const uint8_t* mcuBlock(const Decoder& d, int mcu, int block) {
    return d.sampleBuffer + (static_cast<size_t>(mcu) * d.maxBlocksPerMcu + block) * 64;
}

// A grey MCU is one 8 x 8 block, so line r is row r of block 0 of each MCU, eight bytes per MCU
// and one byte per pixel.
void convertGrey(Decoder& d, int r) {
    uint8_t* out = d.lineBuffer0;
    for (int i = 0; i < d.maxMcusPerRow; ++i, out += 8) std::memcpy(out, mcuBlock(d, i, 0) + r * 8, 8);
}

// Blocks 0, 1 and 2 of each MCU are Y, Cb and Cr at full resolution, so each pixel takes the same
// column from all three.
void convertH1V1(Decoder& d, int r) {
    uint8_t* out = d.lineBuffer0;
    for (int i = 0; i < d.maxMcusPerRow; ++i) {
        const uint8_t* y = mcuBlock(d, i, 0) + r * 8;
        const uint8_t* cb = mcuBlock(d, i, 1) + r * 8;
        const uint8_t* cr = mcuBlock(d, i, 2) + r * 8;
        for (int x = 0; x < 8; ++x, out += 4) storePixel(d, out, y[x], cb[x], cr[x]);
    }
}

// An H2V1 MCU is 16 x 8: luma blocks 0 and 1 are its left and right halves, and blocks 2 and 3
// hold chroma at half width. Each half reads four chroma samples, and x / 2 gives one chroma
// sample to two neighbouring pixels; e.g. pixel 5 of the right half uses chroma column 4 + 5 / 2 =
// 6.
void convertH2V1(Decoder& d, int r) {
    uint8_t* out = d.lineBuffer0;
    for (int i = 0; i < d.maxMcusPerRow; ++i) {
        const uint8_t* cb = mcuBlock(d, i, 2) + r * 8;
        const uint8_t* cr = mcuBlock(d, i, 3) + r * 8;
        for (int half = 0; half < 2; ++half, cb += 4, cr += 4) {
            const uint8_t* y = mcuBlock(d, i, half) + r * 8;
            for (int x = 0; x < 8; ++x, out += 4) storePixel(d, out, y[x], cb[x / 2], cr[x / 2]);
        }
    }
}

// An H1V2 MCU is 8 x 16, with luma blocks 0 (top) and 1 (bottom). It is only called for even r, so
// lines r and r + 1 lie in the same luma block, y[x + 8] being the next row, and both share chroma
// row r / 2. E.g. r = 10 reads rows 2 and 3 of block 1 and chroma row 5.
void convertH1V2(Decoder& d, int r) {
    uint8_t* out0 = d.lineBuffer0;
    uint8_t* out1 = d.lineBuffer1;
    const int row = r % 8;
    for (int i = 0; i < d.maxMcusPerRow; ++i) {
        const uint8_t* y = mcuBlock(d, i, r / 8) + row * 8;
        const uint8_t* cb = mcuBlock(d, i, 2) + (r / 2) * 8;
        const uint8_t* cr = mcuBlock(d, i, 3) + (r / 2) * 8;
        for (int x = 0; x < 8; ++x, out0 += 4, out1 += 4) {
            storePixel(d, out0, y[x], cb[x], cr[x]);
            storePixel(d, out1, y[x + 8], cb[x], cr[x]);
        }
    }
}

// A 16 x 16 MCU: luma blocks 0 and 1 form the top eight lines, blocks 2 and 3 the bottom eight,
// and chroma is in blocks 4 and 5 at half size both ways. Each chroma sample covers a 2 x 2
// square, so lines r and r + 1 are written together into the two line buffers.
void convertH2V2(Decoder& d, int r) {
    uint8_t* out0 = d.lineBuffer0;
    uint8_t* out1 = d.lineBuffer1;
    const int row = r % 8;
    for (int i = 0; i < d.maxMcusPerRow; ++i) {
        const uint8_t* cb = mcuBlock(d, i, 4) + (r / 2) * 8;
        const uint8_t* cr = mcuBlock(d, i, 5) + (r / 2) * 8;
        for (int half = 0; half < 2; ++half, cb += 4, cr += 4) {
            const uint8_t* y = mcuBlock(d, i, 2 * (r / 8) + half) + row * 8;
            for (int x = 0; x < 8; ++x, out0 += 4, out1 += 4) {
                storePixel(d, out0, y[x], cb[x / 2], cr[x / 2]);
                storePixel(d, out1, y[x + 8], cb[x / 2], cr[x / 2]);
            }
        }
    }
}

}  // namespace

// The constants are the JFIF factors 1.402, 1.772, 0.71414 and 0.34414 scaled by 65536, applied to
// chroma centred on 128. E.g. Cr = 255 gives k = 127 and crToR = (11668887 + 32768) >> 16 = 178.
// Only cbToG carries the rounding half, so the green sum in storePixel is rounded exactly once.
void fillColourTables(Decoder& d) {
    for (int i = 0; i < 256; ++i) {
        int k = i - 128;
        d.crToR[i] = (91881 * k + 32768) >> 16;
        d.cbToB[i] = (116130 * k + 32768) >> 16;
        d.crToG[i] = -46802 * k;
        d.cbToG[i] = -22554 * k + 32768;
    }
}

// Hands out one output line per call. It returns 0 with line and lineBytes set, 1 once every line
// has been given, and -1 after an error or before decode has marked the record ready. A new MCU
// row is decoded, or loaded from the progressive stores, each time the lines of the previous row
// are used up. The returned line may be overwritten by the next call.
int decodeScanline(Decoder& d, const uint8_t*& line, int& lineBytes) {
    if (d.errorCode != 0 || !d.ready) return -1;
    if (d.linesLeft == 0) return 1;
    if (d.mcuLinesLeft == 0) {
        if (d.progressive) {
            loadProgressiveMcuRow(d);
        } else if (!decodeSequentialMcuRow(d)) {
            return -1;
        }
        // When the remaining lines fit in this MCU row, it is the last row, and
        // finishSequentialImage must succeed before any of its lines are handed out.
        if (d.linesLeft <= d.mcuHeight && !finishSequentialImage(d)) return -1;
        d.mcuLinesLeft = d.mcuHeight;
    }
    // Line index inside the current MCU row: with mcuHeight 16 and 16 lines left it is 0, and with
    // 1 left it is 15.
    const int r = d.mcuHeight - d.mcuLinesLeft;
    line = d.lineBuffer0;
    switch (d.scanType) {
        case ScanType::grey: convertGrey(d, r); break;
        case ScanType::h1v1: convertH1V1(d, r); break;
        case ScanType::h2v1: convertH2V1(d, r); break;
        case ScanType::h1v2:
        case ScanType::h2v2:
            // Even lines convert the pair; the odd line is already in lineBuffer1.
            if (r % 2 == 0) {
                if (d.scanType == ScanType::h1v2) {
                    convertH1V2(d, r);
                } else {
                    convertH2V2(d, r);
                }
            } else {
                // The conversion on the previous call already wrote this odd line, so nothing is
                // decoded here.
                line = d.lineBuffer1;
            }
            break;
    }
    lineBytes = d.outputLineBytes;
    --d.mcuLinesLeft;
    --d.linesLeft;
    return 0;
}

namespace {

// Runs one decode on `d` (zeroed by the caller); the pixel block or empty.
std::span<uint8_t> decode(Decoder& d, JpegReadCallback reader, int& width, int& height, int& fileComponents,
                          int requested) {
    // Any failed step returns an empty span; a recorded failure code stays in d.errorCode for the
    // caller.
    if (!initialise(d, reader) || !findStartOfImage(d)) return {};
    int marker = readHeaderSegments(d);
    if (marker < 0) return {};
    // Start-of-frame markers: 0xC0 (baseline) and 0xC1 (extended sequential) decode as sequential
    // and 0xC2 as progressive. 0xC9 is arithmetic-coded and refused, and every other frame type is
    // unsupported.
    if (marker == 0xC2) {
        d.progressive = true;
    } else if (marker == 0xC9) {
        fail(d, jpegArithmeticCoding);
        return {};
    } else if (marker != 0xC0 && marker != 0xC1) {
        fail(d, jpegUnsupportedFrame);
        return {};
    }
    if (!readFrameHeader(d)) return {};
    // The sizes are passed out before decoding, so a caller sees them even when a later step
    // fails.
    width = d.width;
    height = d.height;
    fileComponents = d.componentCount;
    // -1 keeps the file's component count.
    const int n = requested == -1 ? d.componentCount : requested;
    if (!setUpFrame(d)) return {};
    if (d.progressive) {
        if (!decodeProgressiveScans(d)) return {};
    } else {
        bool found;
        if (!beginScan(d, found)) return {};
        if (!found) {
            fail(d, jpegUnexpectedMarker);
            return {};
        }
        // Only the first scan is decoded: a component it leaves out would
        // reach the output as uninitialised samples.
        if (d.scanComponentCount != d.componentCount) {
            fail(d, jpegIncompleteFirstScan);
            return {};
        }
    }
    // decodeScanline refuses to produce lines until this is set.
    d.ready = true;

    // Both sizes are multiplied in size_t, so a large width times height is not computed in int.
    const size_t rowBytes = static_cast<size_t>(d.width) * static_cast<size_t>(n);
    const size_t total = rowBytes * static_cast<size_t>(d.height);
    auto* pixels = static_cast<uint8_t*>(std::malloc(total));
    if (!pixels) return {};
    for (int y = 0; y < d.height; ++y) {
        const uint8_t* line = nullptr;
        int lineBytes = 0;
        // Both an error and an early end of lines (return 1) free the buffer.
        if (decodeScanline(d, line, lineBytes) != 0) {
            std::free(pixels);
            return {};
        }
        uint8_t* out = pixels + static_cast<size_t>(y) * rowBytes;
        const int w = d.width;
        // Grey lines hold one byte per pixel and colour lines four (RGBA from storePixel), so each
        // case steps through the line with its own stride.
        if (d.componentCount == 1) {
            switch (n) {
                case 1: std::memcpy(out, line, static_cast<size_t>(w)); break;
                case 3:
                    for (int x = 0; x < w; ++x, out += 3) out[0] = out[1] = out[2] = line[x];
                    break;
                default:
                    for (int x = 0; x < w; ++x, out += 4) {
                        out[0] = out[1] = out[2] = line[x];
                        out[3] = 255;
                    }
                    break;
            }
        } else {
            switch (n) {
                case 1:
                    for (int x = 0; x < w; ++x, line += 4) {
                        // BT.601 luma weights 0.299, 0.587 and 0.114 in 16.16. They sum to 65536,
                        // so white gives (255 * 65536 + 32768) >> 16 = 255.
                        out[x] = static_cast<uint8_t>((line[0] * 19595 + line[1] * 38470 + line[2] * 7471 + 32768) >> 16);
                    }
                    break;
                case 3:
                    for (int x = 0; x < w; ++x, line += 4, out += 3) {
                        out[0] = line[0];
                        out[1] = line[1];
                        out[2] = line[2];
                    }
                    break;
                default: std::memcpy(out, line, static_cast<size_t>(w) * 4); break;
            }
        }
    }
    // An error recorded while the lines were produced discards the whole image.
    if (d.errorCode != 0) {
        std::free(pixels);
        return {};
    }
    // The pixels come from malloc and belong to the caller, who releases them with std::free.
    return {pixels, total};
}

}  // namespace

}  // namespace jpeg

std::span<uint8_t> decodeJpegWithFailure(JpegReadCallback reader, int& width, int& height, int& fileComponents,
                                         int requestedComponents, int& failure) {
    // Outputs are reset first, so every early return leaves the sizes at 0 and failure at
    // jpegNoFailure.
    width = height = fileComponents = 0;
    failure = jpegNoFailure;
    if (!reader.read) return {};
    // Only -1 (as in the file), 1, 3 and 4 components are accepted.
    if (requestedComponents != -1 && requestedComponents != 1 && requestedComponents != 3 &&
        requestedComponents != 4) {
        return {};
    }
    // The record holds the 8 KiB input buffer: keep it off the stack.
    auto* d = static_cast<jpeg::Decoder*>(std::calloc(1, sizeof(jpeg::Decoder)));
    if (!d) return {};
    // decode expects the zeroed record that calloc gives.
    std::span<uint8_t> pixels = jpeg::decode(*d, reader, width, height, fileComponents, requestedComponents);
    // errorCode is copied out before the record is freed.
    failure = d->errorCode;
    // Releases what the decode took from the arena; the pixels came from malloc and survive it.
    jpeg::arenaFreeAll(*d);
    std::free(d);
    return pixels;
}

std::span<uint8_t> decodeJpegFromStream(JpegReadCallback reader, int& width, int& height, int& fileComponents,
                                        int requestedComponents) {
    // The failure code is dropped here; decodeJpegWithFailure returns it.
    int failure;
    return decodeJpegWithFailure(reader, width, height, fileComponents, requestedComponents, failure);
}

std::span<uint8_t> decodeJpegFromMemory(std::span<const uint8_t> data, int& width, int& height,
                                        int& fileComponents, int requestedComponents) {
    // Reading starts at offset 0 of data; source lives on this frame, and the whole decode ends
    // before this function returns.
    JpegMemorySource source{data, 0};
    return decodeJpegFromStream(JpegReadCallback{jpegMemoryRead, &source}, width, height, fileComponents,
                                requestedComponents);
}

}  // namespace vexil::graphics
