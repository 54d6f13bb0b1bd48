// Differential test against the reference decoder, run live: djpeg -nosmooth
// (libjpeg-turbo-progs) on every committed fixture.
//
// djpeg's integer IDCT is the same 13-bit kernel as ours, but it transforms
// columns first and rows second, we rows first; the rounding of the
// intermediate values differs, so samples can differ by 1. That is the one
// place where an exact comparison is impossible:
//  - direct comparison: grey samples within 1, R, G, B within 3 (a sample
//    error of 1 in Y, Cb and Cr moves R by up to 1 + 1.402, G by up to
//    1 + 0.344 + 0.714, B by up to 1 + 1.772, rounded up), and only a small
//    share of the bytes may differ at all;
//  - exact comparison: jpegtran -transpose swaps rows and columns of every
//    coefficient block and of the quantisation tables losslessly, so djpeg's
//    column-first pass on the transposed file is our row-first pass; its
//    output, transposed back, must equal ours byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexil/core/nogc.h"
#include "vexil/graphics/jpegload.h"

using namespace vexil::graphics;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kDir = std::string(VEXIL_TEST_DATA_DIR) + "/jpeg/";

struct Image {
    int width = 0, height = 0, components = 0;
    Bytes pixels;
};

Bytes run(const std::string& command) {
    Bytes out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, p)) > 0) out.insert(out.end(), chunk, chunk + got);
    pclose(p);
    return out;
}

Image parsePnm(const Bytes& d) {
    Image img;
    size_t i = 0;
    std::string fields[4];
    for (auto& f : fields) {
        while (i < d.size() && isspace(d[i])) ++i;
        while (i < d.size() && !isspace(d[i])) f += char(d[i++]);
    }
    ++i;
    img.components = fields[0] == "P5" ? 1 : 3;
    img.width = std::atoi(fields[1].c_str());
    img.height = std::atoi(fields[2].c_str());
    size_t n = size_t(img.width) * img.height * img.components;
    if (i + n <= d.size()) img.pixels.assign(d.begin() + long(i), d.begin() + long(i + n));
    return img;
}

Image ours(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(f)), {});
    Image img;
    auto px = decodeJpegFromMemory(data, img.width, img.height, img.components, -1);
    img.pixels.assign(px.begin(), px.end());
    vexil::core::freeArray(px);
    return img;
}

}  // namespace

TEST(JpegAgainstDjpeg, EveryFixtureWithinIdctRoundingAndExactWhenTransposed) {
    ASSERT_EQ(std::system("djpeg -version >/dev/null 2>&1 && jpegtran -version >/dev/null 2>&1"), 0)
        << "djpeg/jpegtran missing: scripts/install-deps.sh installs libjpeg-turbo-progs";
    std::ifstream list(kDir + "expected.txt");
    std::string line;
    int files = 0;
    size_t bytes = 0, differing = 0;
    int worstGrey = 0, worstColour = 0;
    while (std::getline(list, line)) {
        std::string name;
        std::istringstream(line) >> name;
        SCOPED_TRACE(name);
        const std::string path = kDir + name;
        Image mine = ours(path);
        ASSERT_FALSE(mine.pixels.empty());

        Image direct = parsePnm(run("djpeg -nosmooth -pnm '" + path + "'"));
        ASSERT_EQ(direct.width, mine.width);
        ASSERT_EQ(direct.height, mine.height);
        ASSERT_EQ(direct.components, mine.components);
        ASSERT_EQ(direct.pixels.size(), mine.pixels.size());
        int worst = 0;
        for (size_t i = 0; i < mine.pixels.size(); ++i) {
            int diff = std::abs(int(mine.pixels[i]) - int(direct.pixels[i]));
            worst = std::max(worst, diff);
            differing += diff != 0;
        }
        bytes += mine.pixels.size();
        (mine.components == 1 ? worstGrey : worstColour) = std::max(mine.components == 1 ? worstGrey : worstColour, worst);
        EXPECT_LE(worst, mine.components == 1 ? 1 : 3);

        Image transposed = parsePnm(run("jpegtran -transpose '" + path + "' 2>/dev/null | djpeg -nosmooth -pnm"));
        ASSERT_EQ(transposed.width, mine.height);
        ASSERT_EQ(transposed.height, mine.width);
        const int c = mine.components;
        bool exact = true;
        for (int y = 0; y < mine.height && exact; ++y) {
            for (int x = 0; x < mine.width && exact; ++x) {
                for (int k = 0; k < c; ++k) {
                    exact &= mine.pixels[(size_t(y) * mine.width + x) * c + k] ==
                             transposed.pixels[(size_t(x) * mine.height + y) * c + k];
                }
            }
        }
        EXPECT_TRUE(exact) << "differs from djpeg on the transposed file";
        ++files;
    }
    EXPECT_EQ(files, 70);
    // IDCT rounding touches a few percent of the bytes, never more.
    EXPECT_LT(double(differing) / double(bytes), 0.08);
    std::printf("djpeg direct: %zu of %zu bytes differ (%.2f%%), worst grey %d, worst colour %d\n", differing,
                bytes, 100.0 * double(differing) / double(bytes), worstGrey, worstColour);
}
