// JPEG decoder: memory arena, input layer, marker-level reader, table and
// header segments, frame setup.

#include <cstdlib>
#include <cstring>

#include "vexil/graphics/jpegdecoder.h"

namespace vexil::graphics {

// Copies as many bytes as both the request and what remains allow, then advances `position` by
// that count. The end flag is raised only by a call that finds nothing left, so the call that
// delivers the last bytes returns them with the flag still false and the next call returns 0 with
// it set.
int jpegMemoryRead(void* context, uint8_t* destination, int maxBytes, bool& endOfInput) {
    auto& source = *static_cast<JpegMemorySource*>(context);
    if (source.position >= source.data.size()) {
        endOfInput = true;
        return 0;
    }
    size_t n = source.data.size() - source.position;
    // A negative request is treated as 0: nothing is copied and 0 comes back without the end flag.
    if (maxBytes < 0) maxBytes = 0;
    if (n > static_cast<size_t>(maxBytes)) n = static_cast<size_t>(maxBytes);
    std::memcpy(destination, source.data.data() + source.position, n);
    source.position += n;
    return static_cast<int>(n);
}

}  // namespace vexil::graphics

namespace vexil::graphics::jpeg {

// ---------------------------------------------------------------------------
// Arena. Every request is rounded up to 16 bytes and every block's data
// starts on a 16-byte boundary, so each allocation is aligned for anything it
// holds (pointers, 32-bit tables, 16-bit coefficients, SIMD loads), also on
// 32-bit Windows where malloc only guarantees 8 bytes.

struct ArenaBlock {
    // Blocks form a list, newest first; the arena pointer in the decoder is its head.
    ArenaBlock* next;
    // Bytes already handed out, counted from blockData(b); always a multiple of 16 and never above
    // capacity.
    size_t used;
    // Usable bytes after the aligned start, not counting the header or the alignment padding.
    size_t capacity;
};

namespace {
// Must be a power of two: blockData and arenaAlloc round with a mask of kArenaAlign - 1.
constexpr size_t kArenaAlign = 16;
constexpr size_t kArenaMinCapacity = 32512;

// Rounds the first address past the header up to 16. With a 24-byte header at 0x1000 the data
// starts at 0x1020; the extra kArenaAlign bytes in each block's allocation cover these up to 15
// bytes of padding.
uint8_t* blockData(ArenaBlock* b) {
    auto p = reinterpret_cast<uintptr_t>(b + 1);
    return reinterpret_cast<uint8_t*>((p + kArenaAlign - 1) & ~uintptr_t(kArenaAlign - 1));
}
}  // namespace

// Keeps only the first error code, so later failures cannot hide the original cause. Returns false
// so callers can write `return fail(...)`. Emptying the buffer with endOfInput set makes every
// later refill give up at once, so all further reads are substitutes.
bool fail(Decoder& d, int code) {
    if (d.errorCode == 0) d.errorCode = code;
    // From here on every read sees the end-of-input substitute.
    d.endOfInput = true;
    d.inputLeft = 0;
    d.inputPos = d.inputStorage + kInputSpare;
    return false;
}

void* arenaAlloc(Decoder& d, size_t size, bool zero) {
    // Rejecting the upper half of size_t keeps the rounding below and the block total from
    // wrapping.
    if (size > SIZE_MAX / 2) {
        fail(d, jpegOutOfMemory);
        return nullptr;
    }
    // A zero request still takes 16 bytes; 17 becomes 32.
    size = size == 0 ? kArenaAlign : (size + kArenaAlign - 1) & ~(kArenaAlign - 1);
    // First fit across all blocks, so a small request can use the room left over in an older
    // block. Memory reused here is cleared only when `zero` is asked for.
    for (ArenaBlock* b = d.arena; b; b = b->next) {
        if (b->capacity - b->used >= size) {
            uint8_t* p = blockData(b) + b->used;
            b->used += size;
            if (zero) std::memset(p, 0, size);
            return p;
        }
    }
    // New blocks are sized in 2048-byte steps, at least kArenaMinCapacity: a 40000-byte request
    // gets a 40960-byte block, and a 100-byte request gets 32512 bytes that later requests share.
    size_t capacity = (size + 2047) & ~size_t(2047);
    if (capacity < kArenaMinCapacity) capacity = kArenaMinCapacity;
    size_t total = sizeof(ArenaBlock) + kArenaAlign + capacity;
    // A fresh block that must be zero comes zeroed from calloc, which leaves
    // the pages of a large coefficient store untouched until they are used.
    void* raw = zero ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        fail(d, jpegOutOfMemory);
        return nullptr;
    }
    auto* b = static_cast<ArenaBlock*>(raw);
    // The new block goes to the front and already counts this request as used.
    b->next = d.arena;
    b->used = size;
    b->capacity = capacity;
    d.arena = b;
    return blockData(b);
}

// Releases every block; every pointer arenaAlloc handed out is dangling afterwards. The list is
// left empty, so the arena can be used again.
void arenaFreeAll(Decoder& d) {
    ArenaBlock* b = d.arena;
    while (b) {
        ArenaBlock* next = b->next;
        std::free(b);
        b = next;
    }
    d.arena = nullptr;
}

// ---------------------------------------------------------------------------
// Input.

namespace {

// Fills the empty input buffer from the reader. Returns false when nothing
// more will come (the caller substitutes).
bool refill(Decoder& d) {
    // Data always starts kInputSpare bytes into the storage, leaving room for pushBackByte in
    // front of it.
    d.inputPos = d.inputStorage + kInputSpare;
    d.inputLeft = 0;
    if (d.endOfInput) return false;
    do {
        // Each read asks only for the room still free, so the buffer never overflows even when the
        // reader returns short counts.
        int want = kInputBufferSize - d.inputLeft;
        int got = d.reader.read(d.reader.context, d.inputPos + d.inputLeft, want, d.endOfInput);
        // A count outside 0..want cannot be trusted either.
        if (got < 0 || got > want) {
            fail(d, jpegReadFailed);
            return false;
        }
        d.inputLeft += got;
    } while (d.inputLeft < kInputBufferSize && !d.endOfInput);
    // False only when the end arrived with no byte at all, which is when readByteFlagged switches
    // to substitutes.
    return d.inputLeft > 0;
}

// Alternates FF and D9 from call to call, so input that ends early reads as a run of end-of-image
// markers.
int substitute(Decoder& d) {
    int b = d.endToggle ? 0xD9 : 0xFF;
    d.endToggle = !d.endToggle;
    return b;
}

}  // namespace

// `substituted` lets getBits count how many invented bytes have entered the bit buffer.
int readByteFlagged(Decoder& d, bool& substituted) {
    if (d.inputLeft == 0 && !refill(d)) {
        substituted = true;
        return substitute(d);
    }
    substituted = false;
    --d.inputLeft;
    return *d.inputPos++;
}

int readByte(Decoder& d) {
    bool substituted;
    return readByteFlagged(d, substituted);
}

void pushBackByte(Decoder& d, int byte) {
    // At most a handful of bytes are ever pushed back in a row; the spare room
    // in front of the buffer holds them. Never write in front of the storage.
    if (d.inputPos == d.inputStorage) return;
    *--d.inputPos = static_cast<uint8_t>(byte);
    // With the byte back in the buffer, the next readByte returns it first.
    ++d.inputLeft;
}

// The buffer keeps 32 bits, left-aligned: the top 16 are the next bits to return and bitsLeft
// counts the valid bits below them. n may be 0 to 16; 0 returns early because a shift by 32 would
// be undefined.
uint32_t getBits(Decoder& d, int n) {
    if (n == 0) return 0;
    uint32_t result = d.bitBuffer >> (32 - n);
    int old = d.bitsLeft;
    d.bitsLeft -= n;
    if (d.bitsLeft > 0) {
        d.bitBuffer <<= n;
        return result;
    }
    // Drop the bits that were still left so the next two bytes can follow them directly.
    d.bitBuffer <<= old;
    bool madeUp1, madeUp2;
    uint32_t b1 = static_cast<uint32_t>(readByteFlagged(d, madeUp1));
    uint32_t b2 = static_cast<uint32_t>(readByteFlagged(d, madeUp2));
    d.madeUpBytes += int(madeUp1) + int(madeUp2);
    // Saturates, so a long run of substitutes cannot overflow the count.
    if (d.madeUpBytes > 4) d.madeUpBytes = 4;
    // The mask clears the lower half before the two new bytes fill it.
    d.bitBuffer = (d.bitBuffer & 0xFFFF0000u) | (b1 << 8) | b2;
    // Shifts out the bits of the new bytes that this call already used. Example: bitsLeft 8 and n
    // 12 leaves bitsLeft -4; after the shift by 8 and the two new bytes, a further shift by 4
    // gives bitsLeft 12.
    d.bitBuffer <<= -d.bitsLeft;
    d.bitsLeft += 16;
    return result;
}

// The first call only shifts in bytes 1 and 2 and the second adds bytes 3 and 4, so the top 16
// bits then hold the first two input bytes. The input buffer must be set up first.
void primeBits(Decoder& d) {
    d.bitsLeft = 16;
    d.bitBuffer = 0;
    d.madeUpBytes = 0;
    getBits(d, 16);
    getBits(d, 16);
}

bool initialise(Decoder& d, JpegReadCallback reader) {
    d.errorCode = 0;
    d.ready = false;
    d.reader = reader;
    d.inputPos = d.inputStorage + kInputSpare;
    d.inputLeft = 0;
    // Empty input is not an error here; only a failing reader sets errorCode, and priming then
    // takes substitutes.
    refill(d);
    if (d.errorCode) return false;
    primeBits(d);
    // Until real counts are known, each block is treated as having all 64 coefficients.
    for (int& c : d.blockCoefficientCount) c = 64;
    return d.errorCode == 0;
}

// ---------------------------------------------------------------------------
// Markers and segments.

bool findStartOfImage(Decoder& d) {
    // FF D8 as the first two bytes is accepted straight away. Otherwise up to 4095 more bytes are
    // searched, and an FF D9 seen first fails, which also ends the search once input runs out.
    int previous = static_cast<int>(getBits(d, 8));
    int current = static_cast<int>(getBits(d, 8));
    if (previous == 0xFF && current == 0xD8) return d.errorCode == 0;
    int budget = 4096;
    for (;;) {
        if (--budget == 0) return fail(d, jpegNoStartOfImage);
        previous = current;
        current = static_cast<int>(getBits(d, 8));
        if (previous == 0xFF) {
            if (current == 0xD8) break;
            if (current == 0xD9) return fail(d, jpegNoStartOfImage);
        }
    }
    // The next byte, still unread, must begin a marker.
    if ((d.bitBuffer >> 24) != 0xFF) return fail(d, jpegNoStartOfImage);
    return d.errorCode == 0;
}

namespace {

// Skips to an FF, then over fill FFs; FF 00 is a stuffed zero, not a marker, so the search goes
// on. Past the end of the input, the substitutes make this return D9.
int nextMarker(Decoder& d) {
    int c;
    do {
        do {
            c = static_cast<int>(getBits(d, 8));
        } while (c != 0xFF);
        do {
            c = static_cast<int>(getBits(d, 8));
        } while (c == 0xFF);
    } while (c == 0);
    return c;
}

bool skipSegment(Decoder& d) {
    // The length counts its own two bytes, so 2 skips nothing.
    int length = static_cast<int>(getBits(d, 16));
    if (length < 2) return fail(d, jpegBadSegmentLength);
    for (int i = 2; i < length; ++i) getBits(d, 8);
    return d.errorCode == 0;
}

bool readRestartSegment(Decoder& d) {
    if (getBits(d, 16) != 4) return fail(d, jpegBadRestartSegment);
    d.restartInterval = static_cast<int>(getBits(d, 16));
    return d.errorCode == 0;
}

// A segment may hold several tables, each of 1 + 16 + symbolCount bytes. The check on the
// remaining length comes after the table's bytes have been read.
bool readHuffmanSegment(Decoder& d) {
    int length = static_cast<int>(getBits(d, 16));
    if (length < 2) return fail(d, jpegBadHuffmanSegment);
    int left = length - 2;
    while (left > 0) {
        int tableByte = static_cast<int>(getBits(d, 8));
        uint8_t counts[17];
        counts[0] = 0;
        int symbolCount = 0;
        for (int i = 1; i <= 16; ++i) {
            counts[i] = static_cast<uint8_t>(getBits(d, 8));
            symbolCount += counts[i];
        }
        // Sixteen counts of up to 255 each could add up to 4080; more than 255 would overrun
        // `values`.
        if (symbolCount > 255) return fail(d, jpegTooManyHuffmanCodes);
        // Zero-filled, so the full 256-byte copy below carries no stack contents past the symbols.
        uint8_t values[256] = {};
        for (int i = 0; i < symbolCount; ++i) values[i] = static_cast<uint8_t>(getBits(d, 8));
        if (left < 17 + symbolCount) return fail(d, jpegBadHuffmanSegment);
        left -= 17 + symbolCount;
        // The class bit (bit 4) moves AC tables up by 4: 0x01 gives slot 1, 0x10 gives slot 4.
        // This matches the + 4 in readScanHeader.
        int slot = (tableByte & 0x0F) + 4 * ((tableByte >> 4) & 1);
        if (slot > 7) return fail(d, jpegBadHuffmanSlot);
        // Storage for a slot is allocated once; a later table for the same slot overwrites it.
        if (!d.huffmanCounts[slot]) {
            d.huffmanCounts[slot] = static_cast<uint8_t*>(arenaAlloc(d, 17, false));
            d.huffmanValues[slot] = static_cast<uint8_t*>(arenaAlloc(d, 256, false));
            if (!d.huffmanCounts[slot] || !d.huffmanValues[slot]) return false;
        }
        std::memcpy(d.huffmanCounts[slot], counts, 17);
        std::memcpy(d.huffmanValues[slot], values, 256);
        if (d.errorCode) return false;
    }
    return d.errorCode == 0;
}

bool readQuantSegment(Decoder& d) {
    int length = static_cast<int>(getBits(d, 16));
    if (length < 2) return fail(d, jpegBadQuantSegment);
    int left = length - 2;
    while (left > 0) {
        int tableByte = static_cast<int>(getBits(d, 8));
        int index = tableByte & 0x0F;
        if (index > 3) return fail(d, jpegBadQuantIndex);
        // Any non-zero precision nibble means 16-bit entries; the 128-byte table holds 64 uint16_t
        // entries either way.
        bool sixteen = (tableByte >> 4) != 0;
        if (!d.quantTables[index]) {
            d.quantTables[index] = static_cast<uint16_t*>(arenaAlloc(d, 128, false));
            if (!d.quantTables[index]) return false;
        }
        for (int i = 0; i < 64; ++i) {
            uint32_t v = sixteen ? getBits(d, 16) : getBits(d, 8);
            d.quantTables[index][i] = static_cast<uint16_t>(v);
        }
        // One table byte plus 64 or 128 entry bytes.
        int used = sixteen ? 129 : 65;
        if (left < used) return fail(d, jpegShortQuantSegment);
        left -= used;
        if (d.errorCode) return false;
    }
    return d.errorCode == 0;
}

}  // namespace

// Handles DHT, DQT and DRI here and skips unknown segments. It returns the code of SOI, EOI, SOS
// or a SOF marker it does not handle itself (C8 and CC are excluded) to the caller, or -1 once any
// error is set. Truncated data ends the loop as 0xD9.
int readHeaderSegments(Decoder& d) {
    for (;;) {
        if (d.errorCode) return -1;
        int marker = nextMarker(d);
        bool ok = true;
        switch (marker) {
            case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
            case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            case 0xD8: case 0xD9: case 0xDA:
                return d.errorCode ? -1 : marker;
            case 0xC4: ok = readHuffmanSegment(d); break;
            case 0xDB: ok = readQuantSegment(d); break;
            case 0xDD: ok = readRestartSegment(d); break;
            case 0xCC: ok = fail(d, jpegArithmeticCoding); break;
            case 0x01: case 0xC8:
            case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
                ok = fail(d, jpegUnexpectedMarker);
                break;
            default: ok = skipSegment(d); break;
        }
        if (!ok) return -1;
    }
}

bool readFrameHeader(Decoder& d) {
    int length = static_cast<int>(getBits(d, 16));
    // Only 8-bit precision is accepted.
    if (getBits(d, 8) != 8) return fail(d, jpegBadPrecision);
    d.height = static_cast<int>(getBits(d, 16));
    if (d.height < 1 || d.height > 16384) return fail(d, jpegBadHeight);
    d.width = static_cast<int>(getBits(d, 16));
    if (d.width < 1 || d.width > 16384) return fail(d, jpegBadWidth);
    d.componentCount = static_cast<int>(getBits(d, 8));
    if (d.componentCount > 4) return fail(d, jpegTooManyComponents);
    // The length is checked only after the component count is known. A count of 0 passes here and
    // is refused later by setUpFrame.
    if (length != 8 + 3 * d.componentCount) return fail(d, jpegBadFrameLength);
    for (int i = 0; i < d.componentCount; ++i) {
        d.componentId[i] = static_cast<int>(getBits(d, 8));
        // The sampling nibbles are stored as read and checked in setUpFrame.
        d.hSampling[i] = static_cast<int>(getBits(d, 4));
        d.vSampling[i] = static_cast<int>(getBits(d, 4));
        d.quantSelector[i] = static_cast<int>(getBits(d, 8));
    }
    return d.errorCode == 0;
}

bool readScanHeader(Decoder& d) {
    int length = static_cast<int>(getBits(d, 16));
    int n = static_cast<int>(getBits(d, 8));
    if (n < 1 || n > 4 || length != 6 + 2 * n) return fail(d, jpegBadScanHeader);
    d.scanComponentCount = n;
    for (int i = 0; i < n; ++i) {
        int id = static_cast<int>(getBits(d, 8));
        int tables = static_cast<int>(getBits(d, 8));
        int c = 0;
        while (c < d.componentCount && d.componentId[c] != id) ++c;
        if (c == d.componentCount) return fail(d, jpegBadScanComponent);
        // A component listed twice would decode into the same blocks twice
        // and overfill the MCU layout.
        for (int j = 0; j < i; ++j) {
            if (d.scanComponents[j] == c) return fail(d, jpegDuplicateComponent);
        }
        d.scanComponents[i] = c;
        d.dcTableIndex[c] = tables >> 4;
        // High nibble: DC slot 0-3. Low nibble plus 4: AC slot 4-7.
        d.acTableIndex[c] = (tables & 0x0F) + 4;
    }
    d.spectralStart = static_cast<int>(getBits(d, 8));
    d.spectralEnd = static_cast<int>(getBits(d, 8));
    d.approxHigh = static_cast<int>(getBits(d, 4));
    d.approxLow = static_cast<int>(getBits(d, 4));
    // Sequential scans always cover positions 0 to 63, whatever the file says.
    if (!d.progressive) {
        d.spectralStart = 0;
        d.spectralEnd = 63;
    }
    return d.errorCode == 0;
}

// Blocks per MCU are the luma blocks (h x v) plus one Cb and one Cr. For example, h2v2 gives 4 + 2
// = 6 blocks in a 16 x 16 MCU, and a width of 100 at mcuWidth 16 gives 7 MCUs per row.
bool setUpFrame(Decoder& d) {
    if (d.componentCount == 1) {
        if (d.hSampling[0] != 1 || d.vSampling[0] != 1) return fail(d, jpegBadSampling);
        d.scanType = ScanType::grey;
        d.maxBlocksPerMcu = 1;
        d.mcuWidth = 8;
        d.mcuHeight = 8;
    } else if (d.componentCount == 3) {
        for (int c = 1; c < 3; ++c) {
            if (d.hSampling[c] != 1 || d.vSampling[c] != 1) return fail(d, jpegBadSampling);
        }
        int h = d.hSampling[0], v = d.vSampling[0];
        if (h == 1 && v == 1) {
            d.scanType = ScanType::h1v1;
            d.maxBlocksPerMcu = 3;
        } else if (h == 2 && v == 1) {
            d.scanType = ScanType::h2v1;
            d.maxBlocksPerMcu = 4;
        } else if (h == 1 && v == 2) {
            d.scanType = ScanType::h1v2;
            d.maxBlocksPerMcu = 4;
        } else if (h == 2 && v == 2) {
            d.scanType = ScanType::h2v2;
            d.maxBlocksPerMcu = 6;
        } else {
            return fail(d, jpegBadSampling);
        }
        d.mcuWidth = 8 * h;
        d.mcuHeight = 8 * v;
    } else {
        return fail(d, jpegBadComponentCount);
    }
    // Two components with one id: scans could only ever reach the first.
    for (int i = 0; i < d.componentCount; ++i) {
        for (int j = 0; j < i; ++j) {
            if (d.componentId[i] == d.componentId[j]) return fail(d, jpegDuplicateComponent);
        }
    }

    d.maxMcusPerRow = (d.width + d.mcuWidth - 1) / d.mcuWidth;
    d.maxMcusPerColumn = (d.height + d.mcuHeight - 1) / d.mcuHeight;
    int bytesPerPixel = d.scanType == ScanType::grey ? 1 : 4;
    // Rows are padded to a multiple of 16 pixels, at 4 bytes per pixel for colour: width 100
    // becomes 112 x 4 = 448 bytes.
    d.lineBufferBytes = ((d.width + 15) & ~15) * bytesPerPixel;
    d.outputLineBytes = d.width * bytesPerPixel;
    d.lineBuffer0 = static_cast<uint8_t*>(arenaAlloc(d, static_cast<size_t>(d.lineBufferBytes), true));
    if (!d.lineBuffer0) return false;
    // A second line buffer is needed only when chroma is shared by two rows.
    if (d.scanType == ScanType::h1v2 || d.scanType == ScanType::h2v2) {
        d.lineBuffer1 = static_cast<uint8_t*>(arenaAlloc(d, static_cast<size_t>(d.lineBufferBytes), true));
        if (!d.lineBuffer1) return false;
    }
    d.maxBlocksPerRow = d.maxMcusPerRow * d.maxBlocksPerMcu;
    // At the largest width of 16384, h1v1 gives 2048 MCUs x 3 = 6144 blocks.
    if (d.maxBlocksPerRow > 8192) return fail(d, jpegTooManyBlocksPerRow);
    d.mcuCoefficients = static_cast<int16_t*>(
        arenaAlloc(d, static_cast<size_t>(d.maxBlocksPerMcu) * 64 * sizeof(int16_t), false));
    if (!d.mcuCoefficients) return false;
    for (int b = 0; b < kMaxBlocksPerMcu; ++b) d.blockCoefficientCount[b] = 64;
    // 64 samples for each block of one MCU row.
    d.sampleBuffer = static_cast<uint8_t*>(arenaAlloc(d, static_cast<size_t>(d.maxBlocksPerRow) * 64, false));
    if (!d.sampleBuffer) return false;
    d.linesLeft = d.height;
    d.mcuLinesLeft = 0;
    fillColourTables(d);
    return d.errorCode == 0;
}

}  // namespace vexil::graphics::jpeg
