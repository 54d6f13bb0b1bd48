#include "vexil/core/random.h"

#include <x86intrin.h>

#include <atomic>

namespace vexil::core {

namespace {

// Process-wide generator. Relaxed atomics: they cost nothing on x86 and keep
// an accidental concurrent call from being a data race.
std::atomic<uint32_t> generatorState{0};
std::atomic<bool> generatorSeeded{false};

uint32_t step(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 15;
    return s;
}

uint32_t seedFrom(uint32_t x) {
    uint32_t s = (x ^ (x >> 30)) * 1812433253u + 1u;
    if (s == 0) s = 1;
    return step(s);
}

}  // namespace

uint32_t readTimestampCounter() { return static_cast<uint32_t>(__rdtsc()); }

UUID randomUUID() {
    if (!generatorSeeded.load(std::memory_order_relaxed)) {
        generatorState.store(seedFrom(readTimestampCounter()), std::memory_order_relaxed);
        generatorSeeded.store(true, std::memory_order_relaxed);
    }
    uint32_t s = generatorState.load(std::memory_order_relaxed);
    UUID uuid;
    for (int w = 0; w < 4; ++w) {
        // The state as a little-endian word.
        for (int b = 0; b < 4; ++b) uuid.bytes[4 * w + b] = static_cast<uint8_t>(s >> (8 * b));
        s = step(s);
    }
    generatorState.store(s, std::memory_order_relaxed);
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // variant 10
    return uuid;
}

}  // namespace vexil::core
