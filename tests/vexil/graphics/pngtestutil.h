/*
 * Builds PNG and zlib byte streams by hand for the decoder tests and reads the committed fixtures.
 * BitWriter packs bits into bytes for hand-made DEFLATE streams, while storedZlib wraps raw bytes
 * in uncompressed stored blocks with their Adler-32. PngBuilder chains chunk calls that each
 * append length, type, data and CRC-32 to one growing buffer, and its idat passes filtered rows
 * through storedZlib. readManifest parses the manifest that sits beside the fixtures found through
 * pngDataDir. fnv1a64 hashes decoded pixels so they can be compared with the manifest's hash
 * column.
 */
#pragma once
// Helpers for the inflate and PNG tests: a DEFLATE bit writer for hand-made
// streams, a PNG builder, fixture reading and the hash of the manifest.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// Writes bits least-significant first, as DEFLATE packs them.
class BitWriter {
public:
    // used_ counts the bits already filled in the last byte, and at 0 a fresh byte is appended.
    // For example, bits(5, 3) on an empty writer gives byte 0x05 and leaves used_ at 3.
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used_ == 0) out_.push_back(0);
            if ((value >> i) & 1) out_.back() |= uint8_t(1u << used_);
            used_ = (used_ + 1) & 7;
        }
    }
    // A Huffman code, which DEFLATE stores most-significant bit first.
    void code(uint32_t code, int length) {
        // Emits the top bit first, each bit through bits(), so it lands at the next free low-order
        // position.
        for (int i = length - 1; i >= 0; --i) bits((code >> i) & 1, 1);
    }
    // A literal/length symbol of the fixed code.
    void fixedSymbol(int symbol) {
        // For example, symbol 65 gives 0x30 + 65 = 0x71 in 8 bits, and symbol 256 gives 7 zero
        // bits.
        if (symbol < 144) {
            code(0x30 + symbol, 8);
        } else if (symbol < 256) {
            code(0x190 + symbol - 144, 9);
        } else if (symbol < 280) {
            code(symbol - 256, 7);
        } else {
            code(0xC0 + symbol - 280, 8);
        }
    }
    void fixedDistance(int symbol) { code(symbol, 5); }
    // Drops the rest of the current byte, leaving its padding as zero, so the next bits() starts a
    // new byte.
    void alignToByte() { used_ = 0; }
    void byte(uint8_t b) {
        alignToByte();
        out_.push_back(b);
    }
    const Bytes& bytes() const { return out_; }

private:
    Bytes out_;
    int used_ = 0;
};

// Gives the two header bytes that storedZlib puts in front of every stream it builds.
inline Bytes zlibHeader() { return {0x78, 0x01}; }

// A zlib stream holding `data` in stored blocks (no compression library
// needed), with a correct Adler-32.
inline Bytes storedZlib(const Bytes& data) {
    Bytes out = zlibHeader();
    size_t pos = 0;
    do {
        // A stored block holds at most 65535 bytes, so larger data is split. The do-while still
        // emits one final block of length 0 when the data is empty.
        size_t len = data.size() - pos < 65535 ? data.size() - pos : 65535;
        bool final = pos + len == data.size();
        out.push_back(final ? 1 : 0);
        out.push_back(uint8_t(len));
        out.push_back(uint8_t(len >> 8));
        // Writes NLEN, the ones' complement of LEN, little-endian like LEN. The header byte of 1
        // or 0 above sets BFINAL and block type 00.
        out.push_back(uint8_t(~len));
        out.push_back(uint8_t(~len >> 8));
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + len);
        pos += len;
    } while (pos < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        // Computes Adler-32 over the uncompressed data modulo 65521, which gives 1 for empty data.
        // The result is appended big-endian below.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(adler >> (8 * i)));
    return out;
}

inline uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Computes a bitwise reflected CRC-32. The mask 0u - (crc & 1) is all ones only when the
        // low bit is set, so only then is the polynomial XORed in. The crc parameter lets a caller
        // continue a running CRC.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void put32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// Builds a PNG file chunk by chunk, with correct CRCs.
class PngBuilder {
public:
    PngBuilder() : out_{137, 80, 78, 71, 13, 10, 26, 10} {}

    PngBuilder& chunk(const char* type, const Bytes& data) {
        put32(out_, uint32_t(data.size()));
        size_t start = out_.size();
        out_.insert(out_.end(), type, type + 4);
        out_.insert(out_.end(), data.begin(), data.end());
        // start is taken after the length field, so the CRC covers the type and the data but not
        // the length.
        put32(out_, crc32(out_.data() + start, out_.size() - start));
        return *this;
    }
    PngBuilder& ihdr(uint32_t w, uint32_t h, int colorType, int depth = 8, int interlace = 0,
                     int compression = 0, int filter = 0) {
        // Lays out the 13-byte IHDR body: width and height big-endian, then depth, colour type,
        // compression, filter and interlace. The parameters come in a different order from the one
        // in which they are stored.
        Bytes d;
        put32(d, w);
        put32(d, h);
        d.push_back(uint8_t(depth));
        d.push_back(uint8_t(colorType));
        d.push_back(uint8_t(compression));
        d.push_back(uint8_t(filter));
        d.push_back(uint8_t(interlace));
        return chunk("IHDR", d);
    }
    // Filtered rows (filter byte included) in one IDAT, stored blocks.
    PngBuilder& idat(const Bytes& filtered) { return chunk("IDAT", storedZlib(filtered)); }
    PngBuilder& iend() { return chunk("IEND", {}); }
    const Bytes& bytes() const { return out_; }

private:
    Bytes out_;
};

// Returns true for any file that opens, even an empty one. out is cleared only after the open
// succeeds, so a failed open leaves it unchanged.
inline bool readFile(const std::string& path, Bytes& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// The build must define VEXIL_TEST_DATA_DIR. The trailing slash lets callers append a file name.
inline std::string pngDataDir() { return std::string(VEXIL_TEST_DATA_DIR) + "/png/"; }

inline uint64_t fnv1a64(const uint8_t* p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    // Computes FNV-1a 64 by XORing in each byte and then multiplying, wrapping in 64 bits.
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// One line of tests/data/png/manifest.txt.
struct ManifestEntry {
    std::string name;
    // Holds the requested count, then the decoded width, height, file channels and output
    // channels, in the manifest's column order.
    int requested, width, height, fileChannels, channels;
    uint64_t hash;
    std::string ref;
};

inline std::vector<ManifestEntry> readManifest() {
    std::vector<ManifestEntry> entries;
    FILE* f = std::fopen((pngDataDir() + "manifest.txt").c_str(), "r");
    if (!f) return entries;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // Lines starting with '#' are skipped, and so is any other line that does not give all
        // eight fields.
        if (line[0] == '#') continue;
        char name[256], ref[32];
        ManifestEntry e;
        unsigned long long hash;
        // The field widths 255 and 31 keep sscanf from writing past the end of name and ref.
        if (std::sscanf(line, "%255s %d %d %d %d %d %llx %31s", name, &e.requested, &e.width, &e.height,
                        &e.fileChannels, &e.channels, &hash, ref) == 8) {
            e.name = name;
            e.hash = hash;
            e.ref = ref;
            entries.push_back(e);
        }
    }
    std::fclose(f);
    return entries;
}

}  // namespace pngtest
