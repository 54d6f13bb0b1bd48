// Bytes that are no TrueType font stop the process (only embedded fonts are
// ever passed). Death tests run on Linux only.
#include <gtest/gtest.h>

#include <vector>

#include "vexil/graphics/font.h"

using namespace vexil::graphics;

namespace {

TEST(FontDeathTest, InvalidFontDataStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> shortData{0, 1, 0, 0};
    const std::vector<uint8_t> garbage(4096, 0x5A);
    EXPECT_DEATH({ Font f{std::span<const uint8_t>(empty)}; }, "not a TrueType font");
    EXPECT_DEATH({ Font f{std::span<const uint8_t>(shortData)}; }, "not a TrueType font");
    EXPECT_DEATH({ Font f{std::span<const uint8_t>(garbage)}; }, "not a TrueType font");
}

}  // namespace
