// JPEG progressive frames: every scan is decoded into whole-image coefficient
// stores before the first line; the output then dequantises and transforms
// one MCU row at a time.
//
// Stored coefficients are 16-bit and carry the successive-approximation
// shift; shifts and products are done on uint32_t and truncated to 16 bits,
// which is defined (and the same on every target) for any input.

#include <cstring>

#include "vexil/graphics/jpegdecoder.h"

namespace vexil::graphics::jpeg {

namespace {

// Keeps the low 16 bits as a signed value, e.g. 0x18000 becomes 0x8000, which reads as -32768.
inline int16_t low16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Takes both the header and the coefficient array from the decoder's arena, which arenaFreeAll
// releases all together. Nothing here is freed on its own, and a failed second allocation leaves
// the header in the arena until then.
CoefficientBuffer* openCoefficientBuffer(Decoder& d, int blocksAcross, int blocksDown, int blockWidth,
                                         int blockHeight) {
    auto* buffer = static_cast<CoefficientBuffer*>(arenaAlloc(d, sizeof(CoefficientBuffer), true));
    if (!buffer) return nullptr;
    buffer->blocksAcross = blocksAcross;
    buffer->blocksDown = blocksDown;
    buffer->blockWidth = blockWidth;
    buffer->blockHeight = blockHeight;
    // Two bytes per int16_t coefficient: 128 for an 8 x 8 block and 2 for a 1 x 1 DC slot.
    buffer->blockBytes = blockWidth * blockHeight * 2;
    size_t bytes = static_cast<size_t>(blocksAcross) * static_cast<size_t>(blocksDown) *
                   static_cast<size_t>(buffer->blockBytes);
    buffer->coefficientData = static_cast<int16_t*>(arenaAlloc(d, bytes, true));
    if (!buffer->coefficientData) return nullptr;
    return buffer;
}

// Blocks are stored row by row, with each block's coefficients contiguous. With blocksAcross 10
// and 8 x 8 blocks, block (3, 2) starts at (2 * 10 + 3) * 64 = 1472.
inline int16_t* blockAt(const CoefficientBuffer* b, int x, int y) {
    size_t coefficientsPerBlock = static_cast<size_t>(b->blockWidth) * static_cast<size_t>(b->blockHeight);
    return b->coefficientData +
           (static_cast<size_t>(y) * static_cast<size_t>(b->blocksAcross) + static_cast<size_t>(x)) *
               coefficientsPerBlock;
}

using BlockDecoder = bool (*)(Decoder& d, int c, int x, int y);

// First DC pass: the symbol is the bit length of the difference from the previous DC of this
// component. The running value is kept per component in dcPrediction and stored shifted left by
// approxLow; e.g. a prediction of 100 with approxLow 1 stores 200.
bool decodeDcFirst(Decoder& d, int c, int x, int y) {
    int s = decodeSymbol(d, *d.huffmanDecoders[d.dcTableIndex[c]]);
    // A DC difference has at most 15 bits; a larger size is corrupt data.
    if (s > 15) {
        if (!d.entropyExhausted) return fail(d, jpegCorruptData);
        // Once the input is exhausted, a bad size reads as zero, so the truncated rest of the scan
        // repeats the last DC instead of failing.
        s = 0;
    }
    int diff = 0;
    if (s != 0) diff = extend(static_cast<int>(getEntropyBits(d, s)), s);
    // The addition is done in uint32_t, so it wraps on any input instead of overflowing a signed
    // int.
    d.dcPrediction[c] += static_cast<uint32_t>(diff);
    *blockAt(d.dcCoefficients[c], x, y) = low16(d.dcPrediction[c] << d.approxLow);
    return true;
}

bool decodeDcRefine(Decoder& d, int c, int x, int y) {
    // A refinement pass sends one bit per block, which becomes bit approxLow of the stored DC.
    if (getEntropyBits(d, 1)) {
        int16_t* p = blockAt(d.dcCoefficients[c], x, y);
        *p = low16(static_cast<uint32_t>(static_cast<int32_t>(*p)) | (1u << d.approxLow));
    }
    return true;
}

bool decodeAcFirst(Decoder& d, int c, int x, int y) {
    // Blocks inside an end-of-band run carry no data in this scan and are skipped, one per call.
    if (d.eobRun > 0) {
        --d.eobRun;
        return true;
    }
    int16_t* p = blockAt(d.acCoefficients[c], x, y);
    const HuffmanDecodeTable& table = *d.huffmanDecoders[d.acTableIndex[c]];
    for (int k = d.spectralStart; k <= d.spectralEnd; ++k) {
        int symbol = decodeSymbol(d, table);
        // The high nibble is the count of zero coefficients to skip; the low nibble is the bit
        // length of the next value.
        int run = symbol >> 4;
        int size = symbol & 15;
        if (size > 0) {
            k += run;
            if (k > 63) return d.entropyExhausted || fail(d, jpegCorruptData);
            int v = extend(static_cast<int>(getEntropyBits(d, size)), size);
            p[kJpegZigzag[k]] = low16(static_cast<uint32_t>(v) << d.approxLow);
        } else if (run == 15) {
            k += 15;
            if (k > 63) return d.entropyExhausted || fail(d, jpegCorruptData);
        } else {
            // An end-of-band symbol covers 2^run blocks plus run extra bits. This block is one of
            // them, hence the - 1; e.g. run 2 with bits 01 gives 4 - 1 + 1 = 4 more blocks to
            // skip.
            d.eobRun = (1 << run) - 1;
            if (run > 0) d.eobRun += static_cast<int>(getEntropyBits(d, run));
            break;
        }
    }
    return true;
}

// Refinement AC pass: coefficients that are already non-zero take one correction bit each, and a
// zero coefficient can become plus or minus 1 << approxLow.
bool decodeAcRefine(Decoder& d, int c, int x, int y) {
    int16_t* p = blockAt(d.acCoefficients[c], x, y);
    const int p1 = 1 << d.approxLow;
    const int m1 = -p1;
    int k = d.spectralStart;

    // Refines one non-zero coefficient with one correction bit.
    auto refine = [&](int16_t& coefficient) {
        // A bit already set at this position is not added again. The value grows away from zero,
        // e.g. -4 with p1 = 2 becomes -6.
        if (getEntropyBits(d, 1) && (coefficient & p1) == 0) {
            int32_t v = coefficient;
            coefficient = low16(static_cast<uint32_t>(v + (v >= 0 ? p1 : m1)));
        }
    };

    if (d.eobRun == 0) {
        const HuffmanDecodeTable& table = *d.huffmanDecoders[d.acTableIndex[c]];
        while (k <= d.spectralEnd) {
            int symbol = decodeSymbol(d, table);
            int run = symbol >> 4;
            int size = symbol & 15;
            int s = 0;
            // Size 1 brings one new coefficient whose sign is the next bit. Size 0 is an
            // end-of-band run unless run is 15, which skips sixteen zero coefficients with no new
            // value.
            if (size == 1) {
                s = getEntropyBits(d, 1) ? p1 : m1;
            } else if (size == 0) {
                if (run != 15) {
                    // Unlike the first pass there is no - 1 here, because the decrement below
                    // counts this block.
                    d.eobRun = 1 << run;
                    if (run > 0) d.eobRun += static_cast<int>(getEntropyBits(d, run));
                    break;
                }
            } else {
                return d.entropyExhausted || fail(d, jpegCorruptData);
            }
            // Walks the band: non-zero coefficients on the way take correction bits, and zero ones
            // count down run. The walk stops on the zero after run of them, where the new value
            // goes. k & 63 keeps the zigzag index inside the table.
            do {
                int16_t& coefficient = p[kJpegZigzag[k & 63]];
                if (coefficient != 0) {
                    refine(coefficient);
                } else {
                    if (--run < 0) break;
                }
                ++k;
            } while (k <= d.spectralEnd);
            // k < 64 keeps the index inside the table when the walk ran past the end of the band.
            if (s != 0 && k < 64) p[kJpegZigzag[k]] = static_cast<int16_t>(s);
            ++k;
        }
    }
    // A block inside an end-of-band run still refines its non-zero coefficients from k to the end
    // of the band.
    if (d.eobRun > 0) {
        for (; k <= d.spectralEnd; ++k) {
            int16_t& coefficient = p[kJpegZigzag[k & 63]];
            if (coefficient != 0) refine(coefficient);
        }
        --d.eobRun;
    }
    return true;
}

bool decodeScanBlocks(Decoder& d, BlockDecoder decodeBlock) {
    // For each component, the next block column and block row to fill; columns return to 0 at each
    // MCU row.
    int blockColumn[4] = {}, blockRow[4] = {};
    // A one-component scan walks that component's blocks one at a time in raster order, instead of
    // in groups set by the sampling factors.
    const bool single = d.scanComponentCount == 1;
    for (int row = 0; row < d.mcusPerColumn; ++row) {
        for (int& column : blockColumn) column = 0;
        for (int m = 0; m < d.mcusPerRow; ++m) {
            // With a restart interval set, handleRestart runs each time restartsLeft reaches 0;
            // its failure ends the scan.
            if (d.restartInterval != 0 && d.restartsLeft == 0 && !handleRestart(d)) return false;
            int xOff = 0, yOff = 0;
            for (int b = 0; b < d.blocksPerMcu; ++b) {
                int c = d.mcuBlockComponents[b];
                if (!decodeBlock(d, c, blockColumn[c] + xOff, blockRow[c] + yOff)) return false;
                if (single) {
                    ++blockColumn[c];
                } else if (++xOff == d.hSampling[c]) {
                    xOff = 0;
                    if (++yOff == d.vSampling[c]) {
                        yOff = 0;
                        blockColumn[c] += d.hSampling[c];
                    }
                }
            }
            if (d.restartInterval != 0) --d.restartsLeft;
        }
        // Errors that the bit reader records without a false return are caught here, once per MCU
        // row.
        if (d.errorCode) return false;
        if (single) {
            ++blockRow[d.scanComponents[0]];
        } else {
            for (int i = 0; i < d.scanComponentCount; ++i) {
                int c = d.scanComponents[i];
                blockRow[c] += d.vSampling[c];
            }
        }
    }
    return d.errorCode == 0;
}

}  // namespace

bool decodeProgressiveScans(Decoder& d) {
    // Each component's stores are sized from maxMcusPerRow and maxMcusPerColumn times its sampling
    // factors. DC gets one slot per block; AC gets a whole 8 x 8 block, of which slot 0 is not
    // used.
    for (int c = 0; c < d.componentCount; ++c) {
        int across = d.hSampling[c] * d.maxMcusPerRow;
        int down = d.vSampling[c] * d.maxMcusPerColumn;
        d.dcCoefficients[c] = openCoefficientBuffer(d, across, down, 1, 1);
        if (!d.dcCoefficients[c]) return false;
        d.acCoefficients[c] = openCoefficientBuffer(d, across, down, 8, 8);
        if (!d.acCoefficients[c]) return false;
    }
    for (;;) {
        bool found;
        if (!beginScan(d, found)) return false;
        if (!found) break;
        // DC scans must have the band 0..0 and may interleave components, while AC scans must name
        // exactly one component. A refinement must lower the bit position by exactly one.
        if (d.spectralStart > d.spectralEnd || d.spectralEnd > 63) return fail(d, jpegBadSpectralSelection);
        bool dcScan = d.spectralStart == 0;
        if (dcScan ? d.spectralEnd != 0 : d.scanComponentCount != 1) return fail(d, jpegBadSpectralSelection);
        if (d.approxHigh != 0 && d.approxLow != d.approxHigh - 1) return fail(d, jpegBadSuccessiveApprox);
        BlockDecoder decoder = dcScan ? (d.approxHigh == 0 ? decodeDcFirst : decodeDcRefine)
                                      : (d.approxHigh == 0 ? decodeAcFirst : decodeAcRefine);
        if (!decodeScanBlocks(d, decoder)) return false;
        // primeBits runs after every scan, before beginScan looks for the next one.
        primeBits(d);
    }
    // The output looks up the table of every component, also of one that no
    // scan reached (a file cut short), so its selector must name one of the
    // four tables. That table need not be defined: every scan checks the
    // tables of its components, so a component without one has only zero
    // coefficients, and zero coefficients are never multiplied.
    for (int c = 0; c < d.componentCount; ++c) {
        if (d.quantSelector[c] < 0 || d.quantSelector[c] > 3) return fail(d, jpegMissingQuantTable);
    }
    // The output interleaves every component, so the scan list is set to all of them and
    // orderMcuBlocks rebuilds the MCU block order from it.
    d.scanComponentCount = d.componentCount;
    for (int c = 0; c < d.componentCount; ++c) d.scanComponents[c] = c;
    return orderMcuBlocks(d);
}

// Rebuilds one MCU row of samples from the stores. Each block gets its DC and 63 AC values, is
// dequantised, and goes through inverseDctBlock into sampleBuffer for the line converters. Calls
// must come in row order, because outputBlockRow advances one MCU row per call.
void loadProgressiveMcuRow(Decoder& d) {
    int blockColumn[4] = {};
    const bool single = d.componentCount == 1;
    for (int m = 0; m < d.mcusPerRow; ++m) {
        int xOff = 0, yOff = 0;
        for (int b = 0; b < d.blocksPerMcu; ++b) {
            const int c = d.mcuBlockComponents[b];
            // Null for a component that no scan reached: its coefficients are
            // all zero, so it is never read.
            const uint16_t* q = d.quantTables[d.quantSelector[c]];
            int16_t* block = d.mcuCoefficients + b * 64;
            const int x = blockColumn[c] + xOff, y = d.outputBlockRow[c] + yOff;
            block[0] = *blockAt(d.dcCoefficients[c], x, y);
            // Slot 0 of the AC store is skipped; the DC comes from its own store.
            std::memcpy(block + 1, blockAt(d.acCoefficients[c], x, y) + 1, 63 * sizeof(int16_t));
            int last = 63;
            while (last > 0 && block[kJpegZigzag[last]] == 0) --last;
            d.blockCoefficientCount[b] = last + 1;
            for (int j = last; j >= 0; --j) {
                int16_t& v = block[kJpegZigzag[j]];
                // The quantisation table is indexed in zigzag order (j) and the coefficient in
                // natural order; products wrap to 16 bits through low16.
                if (v != 0) v = low16(static_cast<uint32_t>(static_cast<int32_t>(v)) * q[j]);
            }
            if (single) {
                ++blockColumn[c];
            } else if (++xOff == d.hSampling[c]) {
                xOff = 0;
                if (++yOff == d.vSampling[c]) {
                    yOff = 0;
                    blockColumn[c] += d.hSampling[c];
                }
            }
        }
        uint8_t* out = d.sampleBuffer + static_cast<size_t>(m) * d.blocksPerMcu * 64;
        for (int b = 0; b < d.blocksPerMcu; ++b) {
            inverseDctBlock(d.blockCoefficientCount[b], d.mcuCoefficients + b * 64, out + b * 64);
        }
    }
    // Block rows advance by each component's vertical sampling, or by 1 in a one-component image,
    // as in decodeScanBlocks.
    for (int c = 0; c < d.componentCount; ++c) d.outputBlockRow[c] += single ? 1 : d.vSampling[c];
}

}  // namespace vexil::graphics::jpeg
