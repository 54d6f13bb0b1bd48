#pragma once
// Random version-4 UUIDs and their text form. The Win32 window registers its
// class under a fixed prefix and a fresh UUID, so every window gets a class
// name of its own. The randomness is one process-wide xorshift32 generator,
// seeded once from the processor's time-stamp counter: unique enough for
// names, not for anything secret.
//
// Meant for one thread at a time (window creation on the editor's thread);
// concurrent calls may return equal UUIDs but are otherwise harmless.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "vexil/core/fatal.h"

namespace vexil::core {

inline constexpr size_t kUUIDTextLength = 36;

struct UUID {
    uint8_t bytes[16] = {};

    // Writes the 16 bytes in memory order as pairs of lower-case hexadecimal
    // digits with dashes after bytes 4, 6, 8 and 10
    // (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx); no terminating zero.
    template <class Char>
    void toText(std::span<Char, kUUIDTextLength> out) const {
        static constexpr char kHex[] = "0123456789abcdef";
        size_t pos = 0;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) out[pos++] = Char('-');
            out[pos++] = Char(kHex[bytes[i] >> 4]);
            out[pos++] = Char(kHex[bytes[i] & 15]);
        }
    }
};

// The low 32 bits of the processor's time-stamp counter.
uint32_t readTimestampCounter();

// A new version-4 (variant 10) UUID; seeds the generator on the first call.
UUID randomUUID();

// Writes `prefix`, the text of a new randomUUID and a zero into `out`, which
// must hold prefix.size() + 37 characters (a smaller buffer stops the
// process). Returns the length written, without the zero.
template <class Char>
size_t randomUUIDText(std::type_identity_t<std::basic_string_view<Char>> prefix, std::span<Char> out) {
    if (out.size() < prefix.size() + kUUIDTextLength + 1) stopProcess("randomUUIDText: buffer too small");
    for (size_t i = 0; i < prefix.size(); ++i) out[i] = prefix[i];
    randomUUID().toText(out.subspan(prefix.size()).template first<kUUIDTextLength>());
    out[prefix.size() + kUUIDTextLength] = Char(0);
    return prefix.size() + kUUIDTextLength;
}

}  // namespace vexil::core
