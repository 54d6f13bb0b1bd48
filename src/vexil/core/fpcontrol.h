#pragma once
// The processor's floating-point control state, and the guard that gives the
// plug-in its own modes for the length of a call.
//
// A host calls us with whatever modes its own code left on the thread. Our DSP
// and drawing code must run with denormals flushed and every floating-point
// exception masked, so each call from outside (and each call back into the
// host) holds a FloatModeGuard on its stack:
//
//   MXCSR           0x9FFF  flush-to-zero and denormals-are-zero on, all six
//                           exceptions masked, round to nearest (the write also
//                           sets the six sticky status flags; they are masked)
//   x87 control     0x037F  all exceptions masked, 64-bit mantissa, round to
//                           nearest
//
// The caller's modes come back when the guard goes out of scope, on every way
// out (normal return or an exception passing through). Guards nest. Modes are
// per thread, and the guard touches no memory but its own two fields, so it is
// cheap enough for every audio block and parameter call.
//
// x86 and x86-64 only (both compilers in use are GCC: Linux and mingw-w64).

#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "vexil/core/fpcontrol.h supports x86 and x86-64 only"
#endif

namespace vexil::core {

inline constexpr uint32_t kPluginMXCSR = 0x9FFF;
inline constexpr uint16_t kPluginFPUControlWord = 0x037F;

// The asm statements clobber memory so that the compiler neither moves float
// loads and stores across a mode change nor caches a mode across one.

inline uint32_t readMXCSR() {
    uint32_t value;
    asm volatile("stmxcsr %0" : "=m"(value) : : "memory");
    return value;
}

inline void writeMXCSR(uint32_t value) {
    asm volatile("ldmxcsr %0" : : "m"(value) : "memory");
}

// The x87 control word, widened to 32 bits.
inline uint32_t readFPUControlWord() {
    uint16_t value;
    asm volatile("fnstcw %0" : "=m"(value) : : "memory");
    return value;
}

// Clears the pending x87 exception flags first: loading a control word that
// unmasks an exception whose flag is pending would trap at the next x87
// instruction.
inline void writeFPUControlWord(uint16_t value) {
    asm volatile("fnclex\n\tfldcw %0" : : "m"(value) : "memory");
}

class FloatModeGuard {
public:
    FloatModeGuard() {
        mxcsr_ = readMXCSR();
        writeMXCSR(kPluginMXCSR);
        x87ControlWord_ = static_cast<uint16_t>(readFPUControlWord());
        writeFPUControlWord(kPluginFPUControlWord);
    }

    ~FloatModeGuard() {
        writeMXCSR(mxcsr_);
        writeFPUControlWord(x87ControlWord_);
    }

    FloatModeGuard(const FloatModeGuard&) = delete;
    FloatModeGuard& operator=(const FloatModeGuard&) = delete;

private:
    uint16_t x87ControlWord_;
    uint32_t mxcsr_;
};

}  // namespace vexil::core
