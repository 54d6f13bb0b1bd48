// A C++ exception never unwinds out of the plug-in into the host's frames
// (a 32-bit host cannot unwind through them): should one ever be thrown below
// a callback, the process stops at the callback's boundary instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "vstfakes.h"

using namespace vexil::vst;
using namespace vexil::vst::testing;

namespace {

// Plays a host that catches whatever comes out of a process call; exits
// normally only if an exception reached it.
void hostCatchingEverything() {
    FakeHost host;
    Recipe r;
    r.render = [](std::span<const float* const>, std::span<float* const>, int) {
        throw std::runtime_error("thrown below the callback");
    };
    EffectPtr e = makeInstance(host, r);
    std::vector<float> b(16);
    float* ch[] = {b.data(), b.data()};
    try {
        e->processReplacing(e.get(), ch, ch, 16);
    } catch (...) {
        std::_Exit(0);
    }
    std::_Exit(0);
}

TEST(NoExceptionEscapes, AThrowingClientStopsAtTheCallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(hostCatchingEverything(), "");
}

}  // namespace
