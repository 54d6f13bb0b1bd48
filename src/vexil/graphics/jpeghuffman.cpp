// JPEG entropy decoding: the entropy-level byte and bit readers, Huffman
// decode tables, scan start, restarts, and sequential MCU rows.

#include <cstring>

#include "vexil/graphics/jpegdecoder.h"

namespace vexil::graphics::jpeg {

// extend() turns a JPEG magnitude v of category s into a signed value: a v below 2^(s-1) is
// negative and gets 1 - 2^s added. For example, s = 3 and v = 2 gives 2 < 4, so 2 - 7 = -5, while
// v = 5 stays 5; s = 0 maps 0 to 0.
const int kExtendTest[16] = {0,     1,     2,     4,     8,     16,    32,     64,
                             128,   256,   512,   1024,  2048,  4096,  8192,   16384};
const int kExtendOffset[16] = {0,     -1,    -3,    -7,     -15,   -31,   -63,    -127,
                               -255,  -511,  -1023, -2047,  -4095, -8191, -16383, -32767};

namespace {

// One byte of entropy-coded data: FF 00 is an FF data byte; a marker stays in
// the input and reads as FF bytes (one-bits) until someone consumes it.
int readEntropyByte(Decoder& d) {
    bool substituted;
    int c = readByteFlagged(d, substituted);
    if (substituted) d.entropyExhausted = true;
    // A plain byte, or one made up after the end of input, needs no FF handling.
    if (c != 0xFF || substituted) return c;
    int c2 = readByteFlagged(d, substituted);
    // The input ended right after an FF. Pushing the FF back makes every later read see FF again,
    // so the entropy data keeps reading as one-bits.
    if (substituted) {
        d.entropyExhausted = true;
        pushBackByte(d, 0xFF);
        return 0xFF;
    }
    if (c2 == 0x00) return 0xFF;
    // A marker: pushing c2 first and then FF leaves FF c2 at the front in their order, so
    // handleRestart and the marker-level reader find it intact.
    pushBackByte(d, c2);
    pushBackByte(d, 0xFF);
    return 0xFF;
}

// Builds the decode table of one slot. Returns false when the counts do not
// form a prefix code (more codes of some length than its code space holds);
// such a slot is then treated as having no table.
bool buildHuffmanDecoder(const uint8_t* counts, const uint8_t* values, HuffmanDecodeTable& t) {
    // Zeroed entries mean "no code here" in lookup and "empty" in tree, which the checks below
    // rely on.
    std::memset(&t, 0, sizeof t);
    int nextReference = -1;
    uint32_t code = 0;
    int p = 0;
    // Canonical code assignment: codes of one length count up by one, and moving to the next
    // length doubles the code. A code that reaches 2^length has run out of code space.
    for (int length = 1; length <= 16; ++length, code <<= 1) {
        for (int i = 0; i < counts[length]; ++i, ++p, ++code) {
            if (code >= (1u << length)) return false;
            int symbol = values[p];
            t.codeSize[symbol] = static_cast<uint8_t>(length);
            // A code of up to 8 bits fills every lookup entry that starts with it. For example,
            // code 101 of length 3 fills entries 160 to 191.
            if (length <= 8) {
                int shift = 8 - length;
                int first = static_cast<int>(code) << shift;
                // The low nibble of a DC or AC symbol is the count of extra bits that follow its
                // code.
                int extraBits = symbol & 15;
                for (int x = first; x < first + (1 << shift); ++x) {
                    t.lookup[x] = symbol;
                    // When code and extra bits fit in 8 bits, the extra bits are read from the
                    // entry index itself. For length 3 with 2 extra bits, entry 10110xxx gives e =
                    // 2 and 5 bits consumed.
                    if (extraBits > 0 && length + extraBits <= 8) {
                        int e = (x >> (8 - length - extraBits)) & ((1 << extraBits) - 1);
                        t.lookupWithExtra[x] = symbol | 0x8000 | (e << 16) | ((length + extraBits) << 8);
                    } else {
                        t.lookupWithExtra[x] = symbol | (length << 8);
                    }
                }
                continue;
            }
            // For a longer code, its first 8 bits select the lookup entry that leads into the
            // tree; the first such code allocates a node pair there.
            int x = static_cast<int>(code >> (length - 8)) & 0xFF;
            if (t.lookup[x] == 0) {
                if (-nextReference >= HuffmanDecodeTable::kTreeEntries) return false;
                t.lookup[x] = nextReference;
                t.lookupWithExtra[x] = nextReference;
                nextReference -= 2;
            }
            int r = t.lookup[x];
            if (r >= 0) return false;  // the prefix is already a shorter code
            // This puts the code's 9th bit at bit 15, with the first 8 bits already spent on the
            // lookup. The loop walks the inner bits and the final bit places the symbol.
            uint32_t bits = (code << (24 - length)) & 0xFFFF;
            for (int step = 0; step < length - 9; ++step) {
                // Lowering r by one turns [-r - 1] into [-r], which is the 0-branch.
                if ((bits & 0x8000) == 0) --r;
                int32_t& entry = t.tree[-r - 1];
                if (entry == 0) {
                    if (-nextReference >= HuffmanDecodeTable::kTreeEntries) return false;
                    entry = nextReference;
                    r = nextReference;
                    nextReference -= 2;
                } else {
                    r = entry;
                    if (r >= 0) return false;  // a code ends on this path already
                }
                bits <<= 1;
            }
            if ((bits & 0x8000) == 0) --r;
            t.tree[-r - 1] = symbol;
        }
    }
    return true;
}

// Walks the tree for a code longer than 8 bits; returns the symbol and the
// number of bits the code took.
inline int walkTree(const Decoder& d, const HuffmanDecodeTable& t, int r, int& bitsUsed) {
    // The first 8 bits were spent on the lookup, so the walk starts at the 9th. At most 8 steps
    // are taken because codes are at most 16 bits long. A path that ends on an empty entry or runs
    // out of steps yields symbol 0.
    uint32_t bits = d.bitBuffer << 8;
    int steps = 0;
    while (r < 0 && steps < 8) {
        int bit = static_cast<int>(bits >> 31);
        bits <<= 1;
        r = t.tree[-(r + bit)];
        ++steps;
    }
    bitsUsed = 8 + steps;
    return r < 0 ? 0 : r;
}

// Rebuilds the table of every defined slot for this scan and then checks that each table the scan
// will use built correctly. Tables are allocated once in the arena and reused, because
// buildHuffmanDecoder clears them itself.
bool prepareHuffmanDecoders(Decoder& d) {
    for (int slot = 0; slot < 8; ++slot) {
        d.huffmanUsable[slot] = false;
        if (!d.huffmanCounts[slot]) continue;
        if (!d.huffmanDecoders[slot]) {
            d.huffmanDecoders[slot] =
                static_cast<HuffmanDecodeTable*>(arenaAlloc(d, sizeof(HuffmanDecodeTable), false));
            if (!d.huffmanDecoders[slot]) return false;
        }
        d.huffmanUsable[slot] =
            buildHuffmanDecoder(d.huffmanCounts[slot], d.huffmanValues[slot], *d.huffmanDecoders[slot]);
    }
    auto usable = [&](int slot) { return slot >= 0 && slot < 8 && d.huffmanUsable[slot]; };
    for (int i = 0; i < d.scanComponentCount; ++i) {
        int c = d.scanComponents[i];
        // A DC table is needed only when the scan covers coefficient 0, and an AC table only when
        // it reaches past it.
        if (d.spectralStart == 0 && !usable(d.dcTableIndex[c])) return fail(d, jpegMissingHuffmanTable);
        if (d.spectralEnd > 0 && !usable(d.acTableIndex[c])) return fail(d, jpegMissingHuffmanTable);
    }
    return true;
}

// Positions are in zigzag order, from inclusive to to exclusive, and are mapped through
// kJpegZigzag into the block's natural order.
void zeroPositions(int16_t* block, int from, int to) {
    for (int j = from; j < to; ++j) block[kJpegZigzag[j]] = 0;
}

inline int16_t low16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

// The buffer holds bitsLeft bits plus 16 bits of lookahead, so n may dip into the lookahead.
// Shifting by old drops the bits just returned and frees the low 16 bits for two new bytes;
// shifting by -bitsLeft then drops the lookahead bits that were consumed. For example, bitsLeft 3
// and n 5 shifts by 3, ORs in the bytes and shifts by 2, leaving bitsLeft 14.
uint32_t refillEntropyBits(Decoder& d, int old, uint32_t result) {
    d.bitBuffer <<= old;
    uint32_t b1, b2;
    // The fast path is taken only when neither byte is FF, so no stuffing or marker handling is
    // needed.
    if (d.inputLeft >= 2 && d.inputPos[0] != 0xFF && d.inputPos[1] != 0xFF) {
        b1 = d.inputPos[0];
        b2 = d.inputPos[1];
        d.inputPos += 2;
        d.inputLeft -= 2;
    } else {
        b1 = static_cast<uint32_t>(readEntropyByte(d));
        b2 = static_cast<uint32_t>(readEntropyByte(d));
    }
    d.bitBuffer |= (b1 << 8) | b2;
    d.bitBuffer <<= -d.bitsLeft;
    d.bitsLeft += 16;
    return result;
}

int decodeSymbol(Decoder& d, const HuffmanDecodeTable& t) {
    int r = t.lookup[d.bitBuffer >> 24];
    if (r >= 0) {
        getEntropyBits(d, t.codeSize[r]);
        return r;
    }
    int bitsUsed;
    r = walkTree(d, t, r, bitsUsed);
    getEntropyBits(d, bitsUsed);
    return r;
}

int decodeSymbolWithExtra(Decoder& d, const HuffmanDecodeTable& t, int& extra) {
    // The entry takes one of three forms: a tree reference, a folded entry that consumes code and
    // extra bits together, or a code whose extra bits are still in the input.
    int r = t.lookupWithExtra[d.bitBuffer >> 24];
    if (r < 0) {
        int bitsUsed;
        r = walkTree(d, t, r, bitsUsed);
        getEntropyBits(d, bitsUsed);
        extra = static_cast<int>(getEntropyBits(d, r & 15));
        return r;
    }
    if (r & 0x8000) {
        getEntropyBits(d, (r >> 8) & 31);
        extra = r >> 16;
        return r & 0xFF;
    }
    int size = (r >> 8) & 31;
    int n = r & 15;
    // Code and extra bits are read in one call when they fit within the bitsLeft + 16 limit of
    // getEntropyBits. The mask then keeps just the low n bits; with n = 0 the mask is 0.
    if (size + n <= d.bitsLeft + 16) {
        extra = static_cast<int>(getEntropyBits(d, size + n) & ((1u << n) - 1));
    } else {
        getEntropyBits(d, size);
        extra = static_cast<int>(getEntropyBits(d, n));
    }
    return r & 0xFF;
}

bool orderMcuBlocks(Decoder& d) {
    int maxH = 1, maxV = 1;
    for (int c = 0; c < d.componentCount; ++c) {
        if (d.hSampling[c] > maxH) maxH = d.hSampling[c];
        if (d.vSampling[c] > maxV) maxV = d.vSampling[c];
    }
    for (int c = 0; c < d.componentCount; ++c) {
        // The component size is rounded up. For example, width 100 with h = 1 and maxH = 2 gives
        // 50 columns and 7 blocks.
        int w = (d.width * d.hSampling[c] + maxH - 1) / maxH;
        int h = (d.height * d.vSampling[c] + maxV - 1) / maxV;
        d.hBlocks[c] = (w + 7) / 8;
        d.vBlocks[c] = (h + 7) / 8;
    }
    // A single-component scan is not interleaved: each MCU is one block, laid over that
    // component's own block grid.
    if (d.scanComponentCount == 1) {
        int c = d.scanComponents[0];
        d.mcusPerRow = d.hBlocks[c];
        d.mcusPerColumn = d.vBlocks[c];
        d.blocksPerMcu = 1;
        d.mcuBlockComponents[0] = c;
        return true;
    }
    // An interleaved MCU spans 8*maxH by 8*maxV pixels. Width 100 with maxH = 2 gives 13 block
    // columns, so 7 MCUs.
    d.mcusPerRow = ((d.width + 7) / 8 + maxH - 1) / maxH;
    d.mcusPerColumn = ((d.height + 7) / 8 + maxV - 1) / maxV;
    d.blocksPerMcu = 0;
    for (int i = 0; i < d.scanComponentCount; ++i) {
        int c = d.scanComponents[i];
        int blocks = d.hSampling[c] * d.vSampling[c];
        // The MCU buffers hold the frame's MCU; a scan never needs more.
        if (d.blocksPerMcu + blocks > d.maxBlocksPerMcu) return fail(d, jpegTooManyBlocksPerMcu);
        for (int b = 0; b < blocks; ++b) d.mcuBlockComponents[d.blocksPerMcu++] = c;
    }
    return true;
}

bool beginScan(Decoder& d, bool& found) {
    found = false;
    int marker = readHeaderSegments(d);
    if (marker < 0) return false;
    // End of image (D9) leaves found false with no error, meaning there are no more scans.
    if (marker == 0xD9) return true;
    if (marker != 0xDA) return fail(d, jpegUnexpectedMarker);
    // orderMcuBlocks needs the scan's component list, and prepareHuffmanDecoders needs its table
    // indices, so both run after readScanHeader.
    if (!readScanHeader(d) || !orderMcuBlocks(d) || !prepareHuffmanDecoders(d)) return false;
    for (int i = 0; i < d.scanComponentCount; ++i) {
        int selector = d.quantSelector[d.scanComponents[i]];
        if (selector < 0 || selector > 3 || !d.quantTables[selector]) return fail(d, jpegMissingQuantTable);
    }
    for (uint32_t& p : d.dcPrediction) p = 0;
    d.eobRun = 0;
    if (d.restartInterval != 0) {
        d.restartsLeft = d.restartInterval;
        d.nextRestartNumber = 0;
    }
    // The marker-level reader holds bitsLeft + 16 unread bits, whole bytes;
    // give them back to the input, newest first, and restart at entropy level.
    // Bytes it made up after the end of input are not given back as if they
    // were data: they are left out and the end-of-input sequence is wound back
    // over them, so the entropy reader makes up the same bytes again and
    // knows that the input is exhausted.
    int unread[4], count = 0;
    // unread is filled newest byte first. bitsLeft of 16, 8 or 0 means 4, 3 or 2 buffered bytes.
    if (d.bitsLeft == 16) unread[count++] = static_cast<int>(d.bitBuffer & 0xFF);
    if (d.bitsLeft >= 8) unread[count++] = static_cast<int>((d.bitBuffer >> 8) & 0xFF);
    unread[count++] = static_cast<int>((d.bitBuffer >> 16) & 0xFF);
    unread[count++] = static_cast<int>(d.bitBuffer >> 24);
    const int madeUp = d.madeUpBytes < count ? d.madeUpBytes : count;
    // Each made-up byte advanced the end-of-input sequence by one step, and that sequence
    // alternates, so only the parity of the count needs undoing.
    if (madeUp % 2 != 0) d.endToggle = !d.endToggle;
    for (int i = madeUp; i < count; ++i) pushBackByte(d, unread[i]);
    // Each of the two calls refills 16 bits, so together they replace all 32 buffered bits with
    // entropy-level data and leave bitsLeft at 16.
    d.bitsLeft = 16;
    getEntropyBits(d, 16);
    getEntropyBits(d, 16);
    found = d.errorCode == 0;
    return d.errorCode == 0;
}

bool handleRestart(Decoder& d) {
    // The budget covers both loops together and bounds how much of the input is skipped while
    // looking for the marker.
    int budget = 1536;
    int c;
    // The bytes still buffered as bits are discarded. Because the marker was pushed back rather
    // than consumed, the byte-level reader finds its FF here.
    while ((c = readByte(d)) != 0xFF) {
        if (--budget == 0) return fail(d, jpegBadRestartMarker);
    }
    while ((c = readByte(d)) == 0xFF) {
        if (--budget == 0) return fail(d, jpegBadRestartMarker);
    }
    // Restart markers must come in the order D0 to D7 and then wrap around.
    if (c != 0xD0 + d.nextRestartNumber) return fail(d, jpegBadRestartMarker);
    for (uint32_t& p : d.dcPrediction) p = 0;
    d.eobRun = 0;
    d.restartsLeft = d.restartInterval;
    d.nextRestartNumber = (d.nextRestartNumber + 1) & 7;
    d.bitsLeft = 16;
    getEntropyBits(d, 16);
    getEntropyBits(d, 16);
    return d.errorCode == 0;
}

bool decodeSequentialMcuRow(Decoder& d) {
    for (int m = 0; m < d.mcusPerRow; ++m) {
        if (d.restartInterval != 0 && d.restartsLeft == 0 && !handleRestart(d)) return false;
        for (int b = 0; b < d.blocksPerMcu; ++b) {
            int16_t* block = d.mcuCoefficients + b * 64;
            const int c = d.mcuBlockComponents[b];
            const uint16_t* q = d.quantTables[d.quantSelector[c]];
            // These tables were checked as usable by prepareHuffmanDecoders when the scan began.
            const HuffmanDecodeTable& dcTable = *d.huffmanDecoders[d.dcTableIndex[c]];
            const HuffmanDecodeTable& acTable = *d.huffmanDecoders[d.acTableIndex[c]];

            int v;
            int s = decodeSymbolWithExtra(d, dcTable, v) & 15;
            // The prediction accumulates modulo 2^32; it is dequantized by q[0] and only its low
            // 16 bits are kept.
            d.dcPrediction[c] += static_cast<uint32_t>(extend(v, s));
            block[0] = low16(d.dcPrediction[c] * q[0]);

            // Invariant: every position at or past blockCoefficientCount[b] in this reused block
            // buffer is already zero. Only positions below previous can hold stale values, so
            // skipped zeros are cleared only there.
            const int previous = d.blockCoefficientCount[b];
            int k = 1;
            while (k < 64) {
                int symbol = decodeSymbolWithExtra(d, acTable, v);
                int run = symbol >> 4;
                int size = symbol & 15;
                if (size > 0) {
                    if (run > 0) {
                        // A run past position 63 is corrupt. When the input has already ended it
                        // instead finishes the block.
                        if (k + run > 63) {
                            if (!d.entropyExhausted) return fail(d, jpegCorruptData);
                            break;
                        }
                        // For example, previous = 20, k = 5 and run = 10 clears positions 5 to 14
                        // and moves k to 15.
                        if (k < previous) zeroPositions(block, k, k + (run < previous - k ? run : previous - k));
                        k += run;
                    }
                    block[kJpegZigzag[k]] = low16(static_cast<uint32_t>(extend(v, size)) * q[k]);
                } else if (run == 15) {
                    if (k + 16 > 64) {
                        if (!d.entropyExhausted) return fail(d, jpegCorruptData);
                        break;
                    }
                    if (k < previous) zeroPositions(block, k, k + (16 < previous - k ? 16 : previous - k));
                    k += 15;
                } else {
                    // Any other size-0 symbol ends the block.
                    break;
                }
                ++k;
            }
            if (k < previous) zeroPositions(block, k, previous);
            // k is one past the last position decoded; it restores the invariant and is passed to
            // inverseDctBlock.
            d.blockCoefficientCount[b] = k;
        }
        // Each MCU's samples take blocksPerMcu * 64 consecutive bytes, with its blocks in
        // mcuBlockComponents order.
        uint8_t* out = d.sampleBuffer + static_cast<size_t>(m) * d.blocksPerMcu * 64;
        for (int b = 0; b < d.blocksPerMcu; ++b) {
            inverseDctBlock(d.blockCoefficientCount[b], d.mcuCoefficients + b * 64, out + b * 64);
        }
        if (d.restartInterval != 0) --d.restartsLeft;
    }
    return d.errorCode == 0;
}

bool finishSequentialImage(Decoder& d) {
    if (d.progressive) return true;
    // Returns to marker-level reading to consume the segments that follow the scan. The marker
    // returned is not examined; only a failure recorded meanwhile counts.
    primeBits(d);
    readHeaderSegments(d);
    return d.errorCode == 0;
}

}  // namespace vexil::graphics::jpeg
