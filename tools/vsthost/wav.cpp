/*
 * Reads RIFF WAVE files into per-channel float buffers and writes audio back as 32-bit float WAV.
 * readWav loads the whole file through readAll, walks the chunk list to collect the fmt fields and
 * the data chunk, checks the format, then converts each interleaved sample to float. writeWav
 * builds the header and interleaved samples in memory with the put helpers, and only then opens
 * and writes the file. On failure `audio` is left untouched and `error` is set; on success `error`
 * is not changed.
 */
#include "wav.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace vsthost {

namespace {

// Little-endian reads: the first byte is least significant, so bytes 34 12 give 0x1234.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Appends the low two bytes of v, least significant first, and drops higher bits; put32 therefore
// writes the low half, then the high half.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Closes the handle on every early return; writeWav releases it to check fclose's result itself.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Appends in 64 KiB reads until fread returns 0, then uses ferror to tell a read error from end of
// file.
bool readAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(f.get())) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool readWav(const std::string& path, Audio& audio, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readAll(path, bytes, error)) return false;
    const size_t size = bytes.size();
    // The 12-byte header is "RIFF", a size field this code ignores, and "WAVE"; chunks start at
    // offset 12.
    if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    // Each chunk is a 4-byte id and a 4-byte size, then its payload padded to even length;
    // `available` counts the bytes after that 8-byte header.
    while (size - pos >= 8) {
        const uint8_t* chunk = bytes.data() + pos;
        size_t chunkSize = le32(chunk + 4);
        size_t available = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Fields are read at fixed payload offsets up to 16, so a shorter payload or one past
            // the end of the file is refused.
            if (chunkSize < 16 || chunkSize > available) {
                error = path + ": bad fmt chunk";
                return false;
            }
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            blockAlign = le16(chunk + 20);
            bits = le16(chunk + 22);
            // The subformat sits at payload offset 24, so an extensible payload needs at least 40
            // bytes.
            if (format == kFormatExtensible) {
                if (chunkSize < 40) {
                    error = path + ": bad extensible fmt chunk";
                    return false;
                }
                format = le16(chunk + 8 + 24);  // first two bytes of the subformat GUID
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = chunkSize <= available ? chunkSize : available;  // tolerate a truncated file
        }
        // Unknown chunks are skipped, and a later fmt or data chunk replaces an earlier one.
        if (chunkSize > available) break;
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    // A missing fmt chunk leaves channels at 0, so this catches it too.
    if (!data || channels == 0) {
        error = path + ": no fmt or data chunk";
        return false;
    }
    const bool isFloat = format == kFormatFloat && (bits == 32 || bits == 64);
    const bool isInt = format == kFormatPCM && (bits == 16 || bits == 24 || bits == 32);
    const size_t bytesPerSample = bits / 8;
    // Padded layouts are refused: 2 channels of 24-bit need blockAlign exactly 6.
    if ((!isFloat && !isInt) || blockAlign != channels * bytesPerSample) {
        error = path + ": unsupported sample format (format " + std::to_string(format) + ", " +
                std::to_string(bits) + " bits)";
        return false;
    }
    if (rate == 0 || rate > 10000000) {
        error = path + ": bad sample rate";
        return false;
    }
    // A trailing partial frame is dropped: 1001 data bytes at blockAlign 4 give 250 frames.
    const size_t frames = dataSize / blockAlign;
    audio.sampleRate = static_cast<int>(rate);
    audio.channels.assign(channels, std::vector<float>(frames));
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + f * blockAlign + c * bytesPerSample;
            float v;
            if (isFloat && bits == 32) {
                uint32_t u = le32(p);
                std::memcpy(&v, &u, 4);
            } else if (isFloat) {
                uint64_t u = le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
                double d;
                std::memcpy(&d, &u, 8);
                v = static_cast<float>(d);
            } else if (bits == 16) {
                // Integers are divided by 2^(bits-1), so the most negative value maps to exactly
                // -1.0 and the largest to just under 1.0.
                v = static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes go into the top of a 32-bit word and the signed shift right by 8
                // extends the sign: bytes 00 00 80 give -8388608, hence -1.0.
                int32_t s = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                                 (static_cast<uint32_t>(p[1]) << 16) |
                                                 (static_cast<uint32_t>(p[2]) << 24)) >> 8;
                v = static_cast<float>(s) / 8388608.0f;
            } else {
                // Dividing in double and rounding once keeps the 32-bit value's precision until
                // the final conversion.
                v = static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
            }
            audio.channels[c][f] = v;
        }
    }
    return true;
}

bool writeWav(const std::string& path, const Audio& audio, std::string& error) {
    const size_t channels = audio.channels.size();
    const size_t frames = audio.frames();
    if (channels == 0 || channels > 0xFFFF) {
        error = "cannot write a WAV file with " + std::to_string(channels) + " channels";
        return false;
    }
    // Four bytes per sample; the limit keeps the RIFF size field, 36 plus dataBytes, within 32
    // bits.
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * 4;
    if (dataBytes > 0xFFFFFFFFull - 64) {
        error = "audio too long for a WAV file";
        return false;
    }
    std::vector<uint8_t> out;
    // 44 bytes of header: 12 for RIFF, 24 for the fmt chunk, 8 for the data chunk header.
    out.reserve(static_cast<size_t>(dataBytes) + 44);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, static_cast<uint32_t>(36 + dataBytes));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, kFormatFloat);
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(audio.sampleRate));
    // Byte rate is rate times channels times 4: 48000 Hz stereo gives 384000.
    put32(out, static_cast<uint32_t>(audio.sampleRate * channels * 4));
    put16(out, static_cast<uint32_t>(channels * 4));
    put16(out, 32);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<uint32_t>(dataBytes));
    // Reads index f from every channel, so all channels must hold frames() samples.
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) {
            uint32_t u;
            std::memcpy(&u, &audio.channels[c][f], 4);
            put32(out, u);
        }
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) {
        error = "cannot write " + path;
        return false;
    }
    // Releasing hands the FILE to fclose so a failed final flush is reported and the deleter does
    // not close it again.
    if (std::fclose(file.release()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vsthost
