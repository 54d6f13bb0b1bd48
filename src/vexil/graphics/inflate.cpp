// zlib / DEFLATE decompression for the PNG decoder (see pngload.h).
//
// Canonical Huffman codes are decoded with a 9-bit lookup table for the
// short codes and a per-length comparison for the longer ones. Bits come from
// a 64-bit buffer refilled eight bytes at a time while the input lasts; near
// the end it is topped up with zero bytes, and the count of those made-up
// bytes lets every refill and the end of the stream tell whether one of them
// was ever consumed, which means the stream was cut short.

#include <cstdlib>
#include <cstring>

#include "vexil/graphics/pngload.h"

namespace vexil::graphics {
namespace {

constexpr int kFastBits = 9;
constexpr int kFastSize = 1 << kFastBits;
constexpr int kMaxSymbols = 288;  // the literal/length alphabet, the largest

// A canonical Huffman code (RFC 1951, 3.2.2).
struct HuffmanTable {
    // Indexed by the next 9 input bits (first bit lowest): (length << 9) |
    // symbol for a code of 9 bits or fewer, 0 when the code is longer or
    // unassigned.
    uint16_t fast[kFastSize] = {};
    // Per code length 1 to 15: the first code, the index of its first symbol
    // in `lengths`/`symbols`, and (first code + count) << (16 - length), the
    // bound that a bit-reversed 16-bit window stays below when it begins with
    // a code of at most this length.
    uint16_t firstCode[16] = {};
    uint16_t firstSymbol[16] = {};
    uint32_t limit[17] = {};
    // Symbols in canonical order (by code length, then by value).
    uint8_t lengths[kMaxSymbols] = {};
    uint16_t symbols[kMaxSymbols] = {};
};

constexpr uint32_t reverseBits(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

// Builds the code for `count` symbols from their code lengths (0 to 15, 0 =
// no code). Fails when the lengths over-subscribe the code space; incomplete
// codes are accepted (their unused codes fail when met).
constexpr bool buildTable(HuffmanTable& t, const uint8_t* codeLengths, int count) {
    int perLength[16] = {};
    for (int i = 0; i < count; ++i) perLength[codeLengths[i]]++;
    perLength[0] = 0;
    for (auto& e : t.fast) e = 0;

    int nextCode[16] = {};
    int code = 0;
    int index = 0;
    for (int len = 1; len < 16; ++len) {
        nextCode[len] = code;
        t.firstCode[len] = static_cast<uint16_t>(code);
        t.firstSymbol[len] = static_cast<uint16_t>(index);
        code += perLength[len];
        if (perLength[len] != 0 && code - 1 >= (1 << len)) return false;
        t.limit[len] = static_cast<uint32_t>(code) << (16 - len);
        code <<= 1;
        index += perLength[len];
    }
    t.limit[16] = 0x10000;

    for (int symbol = 0; symbol < count; ++symbol) {
        int len = codeLengths[symbol];
        if (len == 0) continue;
        int slot = t.firstSymbol[len] + (nextCode[len] - t.firstCode[len]);
        t.lengths[slot] = static_cast<uint8_t>(len);
        t.symbols[slot] = static_cast<uint16_t>(symbol);
        if (len <= kFastBits) {
            uint16_t entry = static_cast<uint16_t>((len << kFastBits) | symbol);
            for (uint32_t j = reverseBits(static_cast<uint32_t>(nextCode[len]), len); j < kFastSize;
                 j += 1u << len) {
                t.fast[j] = entry;
            }
        }
        nextCode[len]++;
    }
    return true;
}

// The fixed codes of block type 1, built at compile time: nothing to
// initialise at run time, nothing shared that is ever written.
constexpr HuffmanTable makeFixedLiteralTable() {
    uint8_t lengths[kMaxSymbols] = {};
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    HuffmanTable t;
    buildTable(t, lengths, kMaxSymbols);
    return t;
}

constexpr HuffmanTable makeFixedDistanceTable() {
    uint8_t lengths[32] = {};
    for (auto& l : lengths) l = 5;
    HuffmanTable t;
    buildTable(t, lengths, 32);
    return t;
}

constexpr HuffmanTable kFixedLiteral = makeFixedLiteralTable();
constexpr HuffmanTable kFixedDistance = makeFixedDistanceTable();

// Length symbols 257 to 285 and distance symbols 0 to 29.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                        33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Every Huffman-block iteration reads at most 15 + 5 + 15 + 13 bits; a refill
// leaves at least 56 in the buffer.
constexpr unsigned kBitsPerMatch = 48;

class Inflater {
public:
    Inflater(std::span<const uint8_t> input, InflateBuffer& output, bool expandable, size_t maxLength)
        : in_(input.data()), size_(input.size()), out_(output), limit_(maxLength) {
        if (!expandable && out_.capacity < limit_) limit_ = out_.capacity;
        room_ = out_.capacity < limit_ ? out_.capacity : limit_;
    }

    bool run(bool withHeader) {
        out_.length = 0;
        if (withHeader && !readHeader()) return false;
        for (;;) {
            if (!ensure(3)) return false;
            uint32_t final = takeBits(1);
            uint32_t type = takeBits(2);
            bool ok = false;
            switch (type) {
                case 0: ok = storedBlock(); break;
                case 1: ok = huffmanBlock(kFixedLiteral, kFixedDistance); break;
                case 2: ok = dynamicBlock(); break;
                default: return false;
            }
            if (!ok) return false;
            if (final) return !overran();
        }
    }

private:
    // True when a made-up zero byte has been consumed: the buffer holds fewer
    // bits than the zero bytes put into it.
    bool overran() const { return zeroBytes_ * 8 > numBits_; }

    // Tops the buffer up to at least 56 bits. Fails when the bits consumed so
    // far already went past the end of the input.
    bool refill() {
        if (size_ - pos_ >= 8) {
            uint64_t word = 0;
            for (int i = 7; i >= 0; --i) word = (word << 8) | in_[pos_ + i];  // one load on x86
            bits_ |= word << numBits_;
            pos_ += (63 - numBits_) >> 3;
            numBits_ |= 56;
            return true;
        }
        if (overran()) return false;
        while (numBits_ <= 56) {
            uint64_t byte = 0;
            if (pos_ < size_) {
                byte = in_[pos_++];
            } else {
                ++zeroBytes_;
            }
            bits_ |= byte << numBits_;
            numBits_ += 8;
        }
        return true;
    }

    bool ensure(unsigned n) { return numBits_ >= n || refill(); }

    // The next n (at most 16) bits; the caller has ensured them.
    uint32_t takeBits(unsigned n) {
        uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
        bits_ >>= n;
        numBits_ -= n;
        return v;
    }

    // The next symbol of `t`, or -1 for a code that is not assigned. Needs at
    // least 16 bits in the buffer.
    int decode(const HuffmanTable& t) {
        uint32_t entry = t.fast[bits_ & (kFastSize - 1)];
        if (entry) {
            unsigned len = entry >> kFastBits;
            bits_ >>= len;
            numBits_ -= len;
            return static_cast<int>(entry & (kFastSize - 1));
        }
        return decodeLong(t);
    }

    int decodeLong(const HuffmanTable& t) {
        uint32_t k = reverseBits(static_cast<uint32_t>(bits_ & 0xFFFF), 16);
        int len = kFastBits + 1;
        while (len < 16 && k >= t.limit[len]) ++len;
        if (len == 16) return -1;
        uint32_t slot = (k >> (16 - len)) - t.firstCode[len] + t.firstSymbol[len];
        if (slot >= kMaxSymbols || t.lengths[slot] != len) return -1;
        bits_ >>= len;
        numBits_ -= static_cast<unsigned>(len);
        return t.symbols[slot];
    }

    bool readHeader() {
        if (!ensure(16)) return false;
        uint32_t cmf = takeBits(8);
        uint32_t flg = takeBits(8);
        if ((cmf * 256 + flg) % 31 != 0) return false;
        if (flg & 32) return false;  // preset dictionary
        return (cmf & 15) == 8;      // deflate
    }

    // Makes room for `count` more output bytes, doubling the buffer as needed
    // but never past the limit.
    bool reserve(size_t count) {
        size_t needed = out_.length + count;  // both far below SIZE_MAX
        if (needed > limit_) return false;
        if (needed <= out_.capacity) return true;
        size_t capacity = out_.capacity ? out_.capacity : needed;
        while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
        if (capacity > limit_) capacity = limit_;
        void* p = std::realloc(out_.data, capacity);
        if (!p) return false;  // the old block stays with the caller
        out_.data = static_cast<uint8_t*>(p);
        out_.capacity = capacity;
        room_ = capacity;
        return true;
    }

    bool storedBlock() {
        // Drop to the byte boundary, then give the whole bytes still buffered
        // back to the input.
        takeBits(numBits_ & 7);
        if (overran()) return false;
        pos_ -= numBits_ / 8 - zeroBytes_;
        bits_ = 0;
        numBits_ = 0;
        zeroBytes_ = 0;
        if (size_ - pos_ < 4) return false;
        uint32_t len = in_[pos_] | (in_[pos_ + 1] << 8);
        uint32_t nlen = in_[pos_ + 2] | (in_[pos_ + 3] << 8);
        pos_ += 4;
        if (nlen != (len ^ 0xFFFF)) return false;
        if (size_ - pos_ < len) return false;
        if (!reserve(len)) return false;
        if (len) std::memcpy(out_.data + out_.length, in_ + pos_, len);
        out_.length += len;
        pos_ += len;
        return true;
    }

    bool dynamicBlock() {
        if (!ensure(14)) return false;
        int literalCount = static_cast<int>(takeBits(5)) + 257;
        int distanceCount = static_cast<int>(takeBits(5)) + 1;
        int codeLengthCount = static_cast<int>(takeBits(4)) + 4;

        uint8_t codeLengthLengths[19] = {};
        for (int i = 0; i < codeLengthCount; ++i) {
            if (!ensure(3)) return false;
            codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(takeBits(3));
        }
        HuffmanTable codeLengthTable;
        if (!buildTable(codeLengthTable, codeLengthLengths, 19)) return false;

        uint8_t lengths[kMaxSymbols + 32] = {};
        int total = literalCount + distanceCount;
        int n = 0;
        while (n < total) {
            if (!ensure(16 + 7)) return false;
            int symbol = decode(codeLengthTable);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[n++] = static_cast<uint8_t>(symbol);
                continue;
            }
            int repeat;
            uint8_t fill = 0;
            if (symbol == 16) {
                if (n == 0) return false;
                repeat = 3 + static_cast<int>(takeBits(2));
                fill = lengths[n - 1];
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(takeBits(3));
            } else {
                repeat = 11 + static_cast<int>(takeBits(7));
            }
            if (repeat > total - n) return false;  // checked before anything is written
            std::memset(lengths + n, fill, static_cast<size_t>(repeat));
            n += repeat;
        }

        HuffmanTable literal, distance;
        if (!buildTable(literal, lengths, literalCount)) return false;
        if (!buildTable(distance, lengths + literalCount, distanceCount)) return false;
        return huffmanBlock(literal, distance);
    }

    // The hot loop keeps the bit buffer and the output position in locals:
    // its byte stores could otherwise alias the members, which would then be
    // reloaded after every byte. Slow paths store the locals back, call the
    // member functions and load them again.
    bool huffmanBlock(const HuffmanTable& literal, const HuffmanTable& distance) {
        const uint8_t* const in = in_;
        const size_t size = size_;
        uint64_t bits = bits_;
        unsigned numBits = numBits_;
        size_t pos = pos_;
        uint8_t* data = out_.data;
        size_t length = out_.length;
        size_t room = room_;
        size_t capacity = out_.capacity;

        auto save = [&] {
            bits_ = bits;
            numBits_ = numBits;
            pos_ = pos;
            out_.length = length;
        };
        auto load = [&] {
            bits = bits_;
            numBits = numBits_;
            pos = pos_;
            data = out_.data;
            room = room_;
            capacity = out_.capacity;
        };
        auto take = [&](unsigned n) {
            uint32_t v = static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1));
            bits >>= n;
            numBits -= n;
            return v;
        };
        auto decodeSymbol = [&](const HuffmanTable& t) {
            uint32_t entry = t.fast[bits & (kFastSize - 1)];
            if (entry) {
                unsigned len = entry >> kFastBits;
                bits >>= len;
                numBits -= len;
                return static_cast<int>(entry & (kFastSize - 1));
            }
            save();
            int symbol = decodeLong(t);
            load();
            return symbol;
        };
        auto fail = [&] {
            save();
            return false;
        };

        for (;;) {
            if (numBits < kBitsPerMatch) {
                if (size - pos >= 8) {
                    uint64_t word = 0;
                    for (int i = 7; i >= 0; --i) word = (word << 8) | in[pos + i];
                    bits |= word << numBits;
                    pos += (63 - numBits) >> 3;
                    numBits |= 56;
                } else {
                    save();
                    bool ok = refill();
                    load();
                    if (!ok) return fail();
                }
            }
            int symbol = decodeSymbol(literal);
            if (symbol < 256) {
                if (symbol < 0) return fail();
                if (length == room) {
                    save();
                    bool ok = reserve(1);
                    load();
                    if (!ok) return fail();
                }
                data[length++] = static_cast<uint8_t>(symbol);
                continue;
            }
            if (symbol == 256) {
                save();
                return true;
            }
            symbol -= 257;
            if (symbol >= 29) return fail();  // 286 and 287 never occur in valid data
            size_t count = kLengthBase[symbol] + take(kLengthExtra[symbol]);
            int code = decodeSymbol(distance);
            if (code < 0 || code >= 30) return fail();  // nor do distance codes 30 and 31
            size_t dist = kDistanceBase[code] + take(kDistanceExtra[code]);
            if (dist > length) return fail();
            if (room - length < count) {
                save();
                bool ok = reserve(count);
                load();
                if (!ok) return fail();
            }
            uint8_t* dst = data + length;
            const uint8_t* src = dst - dist;
            if (dist >= 8 && capacity - length >= count + 8) {
                // Eight bytes at a time; each read lies wholly in bytes already
                // written, and the last store may run up to 7 bytes past the
                // match, inside the buffer, where later output overwrites it.
                for (size_t i = 0; i < count; i += 8) std::memcpy(dst + i, src + i, 8);
            } else if (dist == 1) {
                std::memset(dst, *src, count);
            } else {
                for (size_t i = 0; i < count; ++i) dst[i] = src[i];  // may overlap its own output
            }
            length += count;
        }
    }

    const uint8_t* in_;
    size_t size_;
    size_t pos_ = 0;        // next input byte to load; never past size_
    size_t zeroBytes_ = 0;  // made-up zero bytes in the bit buffer
    uint64_t bits_ = 0;
    unsigned numBits_ = 0;
    InflateBuffer& out_;
    size_t limit_;  // the most bytes the output may hold
    size_t room_;   // bytes that may be written without a call to reserve: min(capacity, limit)
};

}  // namespace

bool inflateZlib(std::span<const uint8_t> input, InflateBuffer& output, bool expandable, bool withHeader,
                 size_t maxLength) {
    Inflater inflater(input, output, expandable, maxLength);
    return inflater.run(withHeader);
}

}  // namespace vexil::graphics
