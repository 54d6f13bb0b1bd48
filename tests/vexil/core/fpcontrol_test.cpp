#include "vexil/core/fpcontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "vexil/core/runtime.h"

using namespace vexil::core;

namespace {

// The modes a host might leave on its thread. Some unmask division by zero,
// so an unguarded 1/0 would trap (SIGFPE / a Windows exception) and kill the
// test program; some carry sticky status flags, which must come back as well.
struct HostModes {
    const char* name;
    uint32_t mxcsr;
    uint16_t x87;
};

const HostModes kHostModes[] = {
    {"defaults", 0x1F80, 0x037F},
    {"div-by-zero unmasked, round down, double precision", 0x3D80, 0x027B},
    {"flags set, round toward zero, single precision", 0x7FBF, 0x0C7F},
    {"flush already on", 0x9FC0, 0x037F},
};

struct Observed {
    uint32_t mxcsrInside;
    uint32_t x87Inside;
    bool denormalReadsZero;
    bool denormalResultFlushed;
    bool divisionGivesInfinity;
    bool doubleDivisionGivesInfinity;
    uint32_t mxcsrAfter;
    uint32_t x87After;
};

// Loads the host's modes, runs a guarded "call" and reads the modes back
// before any other float code runs; then puts the test's own modes back.
template <class Guard>
Observed runGuardedCall(const HostModes& host) {
    const uint32_t savedMxcsr = readMXCSR();
    const uint16_t savedX87 = static_cast<uint16_t>(readFPUControlWord());
    volatile float denormal = 1e-40f;
    volatile float tiny = 1e-30f;
    volatile float zero = 0.0f;
    volatile float one = 1.0f;
    volatile double zeroD = 0.0;
    volatile double oneD = 1.0;
    volatile float product, quotient;
    volatile double quotientD;
    volatile bool denormalIsZero;
    Observed o{};

    writeMXCSR(host.mxcsr);
    writeFPUControlWord(host.x87);
    {
        Guard guard;
        o.mxcsrInside = readMXCSR();
        o.x87Inside = readFPUControlWord();
        denormalIsZero = (denormal == 0.0f);
        product = tiny * 1e-10f;
        quotient = one / zero;
        quotientD = oneD / zeroD;
    }
    o.mxcsrAfter = readMXCSR();
    o.x87After = readFPUControlWord();
    writeMXCSR(savedMxcsr);
    writeFPUControlWord(savedX87);

    o.denormalReadsZero = denormalIsZero;
    o.denormalResultFlushed = (product == 0.0f);
    o.divisionGivesInfinity = std::isinf(quotient) && quotient > 0;
    o.doubleDivisionGivesInfinity = std::isinf(quotientD) && quotientD > 0;
    return o;
}

template <class Guard>
void checkGuard() {
    for (const HostModes& host : kHostModes) {
        SCOPED_TRACE(host.name);
        Observed o = runGuardedCall<Guard>(host);
        EXPECT_EQ(o.mxcsrInside, 0x9FFFu);
        EXPECT_EQ(o.x87Inside, 0x037Fu);
        EXPECT_TRUE(o.denormalReadsZero);
        EXPECT_TRUE(o.denormalResultFlushed);
        EXPECT_TRUE(o.divisionGivesInfinity);
        EXPECT_TRUE(o.doubleDivisionGivesInfinity);
        EXPECT_EQ(o.mxcsrAfter, host.mxcsr);
        EXPECT_EQ(o.x87After, host.x87);
    }
}

}  // namespace

TEST(FloatModeGuard, LoadsPluginModesAndRestoresHostModes) { checkGuard<FloatModeGuard>(); }

TEST(HostCallGuard, LoadsPluginModesAndRestoresHostModes) { checkGuard<HostCallGuard>(); }

TEST(FloatModeGuard, DenormalsPassWithoutTheGuard) {
    // Shows that the flush above is the guard's doing: with the default modes
    // the same denormal is not zero.
    const uint32_t saved = readMXCSR();
    writeMXCSR(0x1F80);
    volatile float denormal = 1e-40f;
    bool isZero = (denormal == 0.0f);
    writeMXCSR(saved);
    EXPECT_FALSE(isZero);
}

TEST(FloatModeGuard, RestoresWhateverTheCallChanged) {
    const uint32_t savedMxcsr = readMXCSR();
    const uint16_t savedX87 = static_cast<uint16_t>(readFPUControlWord());
    writeMXCSR(0x1F80);
    writeFPUControlWord(0x037F);
    {
        FloatModeGuard guard;
        writeMXCSR(0x7F80);
        writeFPUControlWord(0x0E7F);
    }
    uint32_t mxcsrAfter = readMXCSR();
    uint32_t x87After = readFPUControlWord();
    writeMXCSR(savedMxcsr);
    writeFPUControlWord(savedX87);
    EXPECT_EQ(mxcsrAfter, 0x1F80u);
    EXPECT_EQ(x87After, 0x037Fu);
}

TEST(FloatModeGuard, NestedGuardsRestoreInReverseOrder) {
    const uint32_t savedMxcsr = readMXCSR();
    const uint16_t savedX87 = static_cast<uint16_t>(readFPUControlWord());
    uint32_t mxcsrInner, mxcsrBetween, mxcsrAfter, x87Between, x87After;
    writeMXCSR(0x3F80);  // the host rounds down
    writeFPUControlWord(0x067F);
    {
        HostCallGuard outer;  // the host calls the plug-in...
        {
            FloatModeGuard inner;  // ...which calls back into the host
            mxcsrInner = readMXCSR();
        }
        mxcsrBetween = readMXCSR();
        x87Between = readFPUControlWord();
    }
    mxcsrAfter = readMXCSR();
    x87After = readFPUControlWord();
    writeMXCSR(savedMxcsr);
    writeFPUControlWord(savedX87);
    EXPECT_EQ(mxcsrInner, 0x9FFFu);
    EXPECT_EQ(mxcsrBetween, 0x9FFFu);
    EXPECT_EQ(x87Between, 0x037Fu);
    EXPECT_EQ(mxcsrAfter, 0x3F80u);
    EXPECT_EQ(x87After, 0x067Fu);
}

TEST(FloatModeGuard, AnErrorPassingThroughRestoresTheModes) {
    const uint32_t savedMxcsr = readMXCSR();
    const uint16_t savedX87 = static_cast<uint16_t>(readFPUControlWord());
    uint32_t mxcsrAfter = 0, x87After = 0;
    writeMXCSR(0x5F80);
    writeFPUControlWord(0x0A7F);
    try {
        FloatModeGuard guard;
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        mxcsrAfter = readMXCSR();
        x87After = readFPUControlWord();
    }
    writeMXCSR(savedMxcsr);
    writeFPUControlWord(savedX87);
    EXPECT_EQ(mxcsrAfter, 0x5F80u);
    EXPECT_EQ(x87After, 0x0A7Fu);
}
