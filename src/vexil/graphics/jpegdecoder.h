#pragma once
// Private to the JPEG decoder's sources (jpeg*.cpp): the state of one decode
// and the operations the stages share. Users include "vexil/graphics/jpegload.h".
//
// Failures are sticky: fail() records the first code in `errorCode` and
// returns false, every stage returns as soon as it sees a code, and the entry
// point releases the arena and returns an empty result. Input read after a
// failure is the end-of-input substitute, so a stage that has not yet noticed
// the failure only sees harmless FF D9 bytes.

#include <cstddef>
#include <cstdint>

#include "vexil/graphics/jpegload.h"

namespace vexil::graphics::jpeg {

enum class ScanType : int { grey = 0, h1v1 = 1, h2v1 = 2, h1v2 = 3, h2v2 = 4 };

// Huffman decode table of one slot, rebuilt at every scan start.
struct HuffmanDecodeTable {
    // Symbol for codes of up to 8 bits by the next 8 input bits; a negative
    // node reference when longer codes begin there; 0 when no code does.
    int32_t lookup[256];
    // As lookup, for codes of up to 8 bits: bits 0-7 symbol, 8-12 bits to
    // consume, bit 15 set when the extra bits are folded in, 16+ their value.
    int32_t lookupWithExtra[256];
    uint8_t codeSize[256];  // by symbol
    // Nodes for codes longer than 8 bits; reference r (negative, odd) has its
    // 1-branch at [-r - 1] and its 0-branch at [-r]. A canonical prefix code
    // of at most 255 codes needs fewer than 255 + 8 nodes.
    static constexpr int kTreeEntries = 528;
    int32_t tree[kTreeEntries];
};

// Whole-image coefficient store of one component (progressive frames).
struct CoefficientBuffer {
    int16_t* coefficientData;
    int blocksAcross, blocksDown;
    int blockWidth, blockHeight;
    int blockBytes;
};

struct ArenaBlock;

constexpr int kInputBufferSize = 8192;
constexpr int kInputSpare = 128;  // room in front of the buffer for pushed-back bytes
constexpr int kMaxBlocksPerMcu = 10;

struct Decoder {
    ArenaBlock* arena;
    int width, height;
    JpegReadCallback reader;
    bool progressive;

    uint8_t* huffmanCounts[8];  // 17 entries: [0] = 0, [1..16] codes per length
    uint8_t* huffmanValues[8];  // 256 entries
    uint16_t* quantTables[4];   // 64 entries, zigzag order

    ScanType scanType;
    int componentCount;
    int componentId[4], hSampling[4], vSampling[4], quantSelector[4];
    int hBlocks[4], vBlocks[4];
    int scanComponentCount, scanComponents[4];
    int dcTableIndex[4], acTableIndex[4];
    int spectralStart, spectralEnd, approxHigh, approxLow;

    int mcuWidth, mcuHeight;
    int maxBlocksPerMcu, maxMcusPerRow, maxMcusPerColumn, maxBlocksPerRow;
    int blocksPerMcu, mcusPerRow, mcusPerColumn;
    int mcuBlockComponents[kMaxBlocksPerMcu];

    int linesLeft, mcuLinesLeft;
    int outputLineBytes, lineBufferBytes;

    HuffmanDecodeTable* huffmanDecoders[8];
    bool huffmanUsable[8];  // the slot's counts form a prefix code
    CoefficientBuffer* dcCoefficients[4];
    CoefficientBuffer* acCoefficients[4];
    int outputBlockRow[4];
    int eobRun;

    uint8_t inputStorage[kInputSpare + kInputBufferSize];
    uint8_t* inputPos;
    int inputLeft;
    bool endOfInput;
    bool endToggle;

    uint32_t bitBuffer;
    int bitsLeft;
    // How many of the bytes that the marker-level reader fetched since it was
    // last primed were made up after the end of input (counted up to 4, all
    // its buffer holds). Once one is made up all later ones are, so they are
    // the newest bytes in its buffer.
    int madeUpBytes;
    // The entropy reader has delivered made-up bytes: the data ended inside a
    // scan. From then on a coefficient run that overflows its block ends the
    // block instead of failing, so that a file cut inside its entropy-coded
    // data still gives a full-size image.
    bool entropyExhausted;

    // restartsLeft counts down one per MCU only while restarts are on, so it
    // cannot run away over the scans of a large image without them.
    int restartInterval, restartsLeft, nextRestartNumber;
    // Last DC value per component. Kept modulo 2^32: only its low 16 bits
    // reach the coefficients, so wrapping is harmless and identical on every
    // target.
    uint32_t dcPrediction[4];

    int16_t* mcuCoefficients;
    int blockCoefficientCount[kMaxBlocksPerMcu];
    uint8_t* sampleBuffer;

    int crToR[256], cbToB[256], crToG[256], cbToG[256];
    uint8_t* lineBuffer0;
    uint8_t* lineBuffer1;

    int errorCode;
    bool ready;
};

// --- jpegload.cpp: memory, input, markers, frame setup ----------------------
bool fail(Decoder& d, int code);
void* arenaAlloc(Decoder& d, size_t size, bool zero);
void arenaFreeAll(Decoder& d);
bool initialise(Decoder& d, JpegReadCallback reader);
int readByte(Decoder& d);
int readByteFlagged(Decoder& d, bool& substituted);
void pushBackByte(Decoder& d, int byte);
uint32_t getBits(Decoder& d, int n);
void primeBits(Decoder& d);
bool findStartOfImage(Decoder& d);
int readHeaderSegments(Decoder& d);  // a marker code, or -1 after a failure
bool readFrameHeader(Decoder& d);
bool readScanHeader(Decoder& d);
bool setUpFrame(Decoder& d);

// --- jpeghuffman.cpp: entropy decoding and sequential scans -----------------
extern const int kExtendTest[16];
extern const int kExtendOffset[16];
inline int extend(int v, int s) { return v < kExtendTest[s] ? v + kExtendOffset[s] : v; }

// Appends two entropy-coded bytes once the buffered bits ran short.
uint32_t refillEntropyBits(Decoder& d, int oldBitsLeft, uint32_t result);
// The next n bits of entropy-coded data (0 <= n <= bitsLeft + 16).
inline uint32_t getEntropyBits(Decoder& d, int n) {
    if (n == 0) return 0;
    uint32_t result = d.bitBuffer >> (32 - n);
    int old = d.bitsLeft;
    d.bitsLeft -= n;
    if (d.bitsLeft > 0) {
        d.bitBuffer <<= n;
        return result;
    }
    return refillEntropyBits(d, old, result);
}
int decodeSymbol(Decoder& d, const HuffmanDecodeTable& table);
int decodeSymbolWithExtra(Decoder& d, const HuffmanDecodeTable& table, int& extra);
bool orderMcuBlocks(Decoder& d);
bool beginScan(Decoder& d, bool& found);
bool handleRestart(Decoder& d);
bool decodeSequentialMcuRow(Decoder& d);
bool finishSequentialImage(Decoder& d);

// --- jpegprogressive.cpp ------------------------------------------------------
bool decodeProgressiveScans(Decoder& d);
void loadProgressiveMcuRow(Decoder& d);

// --- jpegoutput.cpp: colour conversion and line output -----------------------
void fillColourTables(Decoder& d);
int decodeScanline(Decoder& d, const uint8_t*& line, int& lineBytes);

}  // namespace vexil::graphics::jpeg
