// Golden checksums of every standard widget drawn into the three layers, in
// a range of states. The same bytes are expected from every build (Linux,
// 64-bit and 32-bit Windows): the drawing uses no floating-point operation
// whose result depends on the C library or the instruction set. Each case
// also checks that nothing was drawn outside the widget's rectangle.
//
// A changed checksum prints the new value; take it over only after looking
// at the picture (VEXIL_WIDGET_DUMP=folder writes each case's layers as
// PAM files).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "vexil/graphics/font.h"
#include "vexil/gui/bargraph.h"
#include "vexil/gui/knob.h"
#include "vexil/gui/label.h"
#include "vexil/gui/logo.h"
#include "vexil/gui/onoffswitch.h"
#include "vexil/gui/panel.h"
#include "vexil/gui/slider.h"
#include "widgettestutil.h"

using namespace widgettest;
using namespace vexil::gui;

namespace {

// Reads the file in 64 KiB chunks. A file that cannot be opened gives an empty vector, which the
// test checks before building the font.
std::vector<uint8_t> loadFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// One case's world. font is declared after fontData, so it is destroyed first and never outlives
// the bytes it was built from.
struct Scene {
    Rig rig;
    // A standard Linux system font path. The test fails with a hint when the file is absent.
    std::vector<uint8_t> fontData = loadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::unique_ptr<vexil::graphics::Font> font;
    std::vector<Box2i> areas;     // empty: the whole map
    std::vector<UIElement*> also;  // further widgets drawn after the first
};

struct GoldenCase {
    const char* name;
    // Makes and sets up the widget; returns it.
    std::function<UIElement&(Scene&)> make;
    // The FNV-1a hash of the diffuse, depth and material maps after rendering.
    uint64_t checksum;
};

// Writes one PAM image three times as wide as the maps: each row puts diffuse, depth as grey, and
// material side by side.
void writePam(const std::string& path, const Maps& m) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // When the file cannot be created, the dump is skipped without any error.
    if (!f) return;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", m.width() * 3,
                 m.height());
    for (int32_t y = 0; y < m.height(); ++y) {
        for (int32_t x = 0; x < m.width(); ++x) std::fwrite(&m.diffuse[m.index(x, y)], 4, 1, f);
        for (int32_t x = 0; x < m.width(); ++x) {
            // Only the high byte of the 16-bit depth is kept, for the grey level.
            const uint8_t d = uint8_t(m.depthAt(x, y) >> 8);
            const uint8_t px[4] = {d, d, d, 255};
            std::fwrite(px, 4, 1, f);
        }
        for (int32_t x = 0; x < m.width(); ++x) std::fwrite(&m.material[m.index(x, y)], 4, 1, f);
    }
    std::fclose(f);
}

// Builds a test image whose channels vary with position. Alpha runs from 0 in the left column to
// 255 in the right one, so w must be at least 2. Channel values wrap modulo 256 when cast to
// uint8_t.
vexil::core::HeapPtr<OwnedImage<RGBA>> gradientLogo(int32_t w, int32_t h) {
    auto image = vexil::core::makeHeap<OwnedImage<RGBA>>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->setPixel(RGBA{uint8_t(x * 9), uint8_t(y * 13), uint8_t(255 - x * 4), uint8_t(x * 255 / (w - 1))}, x, y);
    return image;
}

// Every case sets its state through the rig (moves, clicks, ticks) before any rendering, so hover,
// drag and animation show in the pixels.
const GoldenCase kCases[] = {
    {"knob default at rest",
     [](Scene& s) -> UIElement& { return s.rig.add<UIKnob>(Box2i(10, 12, 71, 73), s.rig.amount()); },
     0xb0a11bc8f22df1e0ull},
    {"knob style 1 hovered",
     [](Scene& s) -> UIElement& {
         UIKnob& k = s.rig.add<UIKnob>(Box2i(10, 12, 71, 73), s.rig.amount());
         k.style = 1;
         s.rig.amount().setNormalizedFromHost(0.8);
         // (40, 42) lies inside the knob, so it becomes hovered.
         s.rig.move(40, 42, 0, 0);
         return k;
     },
     0x4b11abb97f43044aull},
    {"knob style 2 dragged, alternate trail",
     [](Scene& s) -> UIElement& {
         UIKnob& k = s.rig.add<UIKnob>(Box2i(10, 12, 71, 73), s.rig.amount());
         k.style = 2;
         k.trailBaseAngle = 0.0f;
         k.hasAlternateTrail = true;
         s.rig.amount().setNormalizedFromHost(0.1);
         s.rig.click(40, 42);
         // Three 15 ms ticks leave the drag animation partway.
         s.rig.tick(0.015, 3);
         return k;
     },
     0xb19806f8000de562ull},
    {"knob style 3 wide, eleven LEDs",
     [](Scene& s) -> UIElement& {
         // A wider 81 × 61 box, bound to Offset, which sits at its default of 0.75.
         UIKnob& k = s.rig.add<UIKnob>(Box2i(4, 12, 85, 73), s.rig.offset());
         k.style = 3;
         k.knobRadius = 0.5f;
         k.numLEDs = 11;
         k.LEDRadiusSide = 0.2f;
         k.LEDRadiusFront = 0.2f;
         k.LEDRingRadiusIdle = 0.9f;
         // The chained assignment gives the same colour both idle and dragged.
         k.LEDDiffuseIdle = k.LEDDiffuseDragged = {128, 64, 32, 8};
         k.trailRadiusMin = 0.73f;
         k.trailRadiusMax = 0.87f;
         return k;
     },
     0x30c1a7ccae3e20c6ull},
    {"knob without body depth, two LEDs, offset arcs",
     [](Scene& s) -> UIElement& {
         UIKnob& k = s.rig.add<UIKnob>(Box2i(10, 12, 71, 73), s.rig.amount());
         k.style = 7;
         k.numLEDs = 2;
         k.LEDRadiusFront = 0.2f;
         k.trailOffset = {0.1f, -0.2f};
         s.rig.amount().setNormalizedFromHost(0.6);
         return k;
     },
     0xf4b7df30ca1c901aull},
    {"knob partial redraw",
     [](Scene& s) -> UIElement& {
         // Only parts of the knob are redrawn. The second box reaches past the knob's corner at
         // (71, 73), and changedOutside then checks that drawing stays within the widget.
         s.areas = {Box2i(20, 20, 50, 45), Box2i(50, 60, 90, 90)};
         s.rig.amount().setNormalizedFromHost(0.7);
         return s.rig.add<UIKnob>(Box2i(10, 12, 71, 73), s.rig.amount());
     },
     0xb3216ae7da479151ull},
    {"slider style 0",
     [](Scene& s) -> UIElement& { return s.rig.add<UISlider>(Box2i(30, 5, 54, 114), s.rig.amount()); },
     0xc78541aa3314392bull},
    {"slider style 1 dragged",
     [](Scene& s) -> UIElement& {
         UISlider& sl = s.rig.add<UISlider>(Box2i(30, 5, 54, 80), s.rig.offset());
         sl.handleStyle = 1;
         sl.handleHeightRatio = 0.2f;
         sl.handleWidthRatio = 0.9f;
         s.rig.click(40, 40);
         // A 10-pixel upward drag from the click, then two ticks of animation.
         s.rig.move(40, 30, 0, -10);
         s.rig.tick(0.015, 2);
         return sl;
     },
     0x1e5629a694414534ull},
    {"slider style 2 hovered",
     [](Scene& s) -> UIElement& {
         UISlider& sl = s.rig.add<UISlider>(Box2i(20, 10, 60, 90), s.rig.amount());
         sl.handleStyle = 2;
         s.rig.amount().setNormalizedFromHost(0.5);
         s.rig.move(40, 40, 0, 0);
         return sl;
     },
     0x91139b91cb389dccull},
    {"slider styles 3 and 5",
     [](Scene& s) -> UIElement& {
         UISlider& a = s.rig.add<UISlider>(Box2i(10, 10, 30, 90), s.rig.amount());
         a.handleStyle = 3;
         s.rig.amount().setNormalizedFromHost(0.0);
         UISlider& b = s.rig.add<UISlider>(Box2i(40, 10, 60, 90), s.rig.offset());
         b.handleStyle = 5;
         s.rig.offset().setNormalizedFromHost(1.0);
         // The second slider is drawn after the first with the same areas. Its box is also merged
         // into the bounds that changedOutside checks.
         s.also.push_back(&b);
         return a;
     },
     0xe212e0b266fec000ull},
    {"switch off",
     [](Scene& s) -> UIElement& { return s.rig.add<UIOnOffSwitch>(Box2i(20, 30, 42, 60), s.rig.enable()); },
     0x46b466753b3e8c56ull},
    {"switch turning on, sideways, hovered",
     [](Scene& s) -> UIElement& {
         // The box is 50 wide by 22 high to suit the sideways orientation 1.
         UIOnOffSwitch& sw = s.rig.add<UIOnOffSwitch>(Box2i(20, 30, 70, 52), s.rig.enable());
         sw.orientation = 1;
         sw.surroundDepth = 4000;
         sw.diffuseOn = {240, 165, 102, 200};
         s.rig.click(30, 40);
         // Rendered four ticks after the click, before a longer animation could settle.
         s.rig.tick(0.015, 4);
         return sw;
     },
     0xe8c2a5a429b15c94ull},
    {"label",
     [](Scene& s) -> UIElement& {
         // The font referenced here exists because the test builds it before calling make.
         UILabel& l = s.rig.add<UILabel>(Box2i(5, 40, 95, 58), *s.font, std::string_view("CORVELINE V1"));
         l.setTextColor({160, 155, 150, 5});
         l.setTextSize(12.0f);
         return l;
     },
     0x5be3e9e5b2ae71a8ull},
    {"label clickable, hovered, spaced",
     [](Scene& s) -> UIElement& {
         // The text includes letters outside ASCII.
         UILabel& l = s.rig.add<UILabel>(Box2i(5, 40, 95, 70), *s.font, std::string_view("Tarvisen ÄÖ"));
         l.clickable = true;
         l.setTextColor({20, 40, 200, 100});
         l.setTextSize(17.5f);
         l.setLetterSpacing(1.25f);
         s.rig.move(50, 50, 0, 0);
         return l;
     },
     0xab8a5d830f148000ull},
    {"logo glowing",
     [](Scene& s) -> UIElement& {
         // The 60 × 45 image matches the 60 × 45 box.
         UILogo& logo = s.rig.add<UILogo>(Box2i(18, 25, 78, 70), gradientLogo(60, 45));
         s.rig.move(30, 30, 0, 0);
         s.rig.tick(0.015, 2);
         return logo;
     },
     0x7c324fa6597c206cull},
    {"panel",
     [](Scene& s) -> UIElement& {
         // The two areas cover only the panel's top-left and bottom-right corners, so only those
         // parts get drawn.
         s.areas = {Box2i(0, 0, 40, 40), Box2i(60, 50, 96, 96)};
         return s.rig.add<UIPanel>(Box2i(10, 10, 80, 80), uint16_t(20000), RGBA{90, 80, 70, 3}, RGBA{10, 200, 30, 255});
     },
     0xa7fa8b6fab9f4b52ull},
    {"bar graph",
     [](Scene& s) -> UIElement& {
         const RGBA colours[] = {{255, 0, 0, 0}, {255, 200, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 200, 60, 0},
                                 {0, 160, 90, 0}};
         UIBargraph& b = s.rig.add<UIBargraph>(Box2i(7, 9, 89, 91), std::span<const RGBA>(colours), 3, -40.0f, 0.0f);
         // Three values for the three bars, all inside the range −40 to 0 given above.
         const float values[] = {-3.0f, -17.5f, -33.0f};
         b.setValues(values);
         return b;
     },
     0x65c470941f45c7fdull},
};

// gtest calls this to print a parameter, so failures show the case name instead of raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class WidgetGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(WidgetGolden, DrawsTheSameBytesEverywhereAndOnlyInsideItself) {
    const GoldenCase& c = GetParam();
    Scene scene;
    // A missing font fails here, before make runs.
    ASSERT_FALSE(scene.fontData.empty()) << "DejaVu fonts missing (package fonts-dejavu-core)";
    scene.font = std::make_unique<vexil::graphics::Font>(std::span<const uint8_t>(scene.fontData));
    UIElement& widget = c.make(scene);

    Maps m(96, 96);
    // Without areas, render draws the whole 96 × 96 map over its background pattern.
    m.render(widget, scene.areas);
    for (UIElement* other : scene.also) m.render(*other, scene.areas);

    Box2i bounds = widget.position();
    // The bounds are the union of all drawn widgets. Each map counts separately, so one pixel can
    // add up to 3.
    for (UIElement* other : scene.also) bounds = bounds.merge(other->position());
    EXPECT_EQ(m.changedOutside(bounds), 0);
    // Comparing hex strings prints the new checksum in a form that can be copied into kCases.
    EXPECT_EQ(hex(m.checksum()), hex(c.checksum)) << c.name;

    if (const char* dir = std::getenv("VEXIL_WIDGET_DUMP")) {
        // On a flat background, easier to look at.
        Maps flat(96, 96);
        std::fill(flat.diffuse.begin(), flat.diffuse.end(), RGBA{60, 60, 60, 255});
        std::fill(flat.depth.begin(), flat.depth.end(), L16{8000});
        std::fill(flat.material.begin(), flat.material.end(), RGBA{0, 0, 0, 255});
        flat.render(widget, scene.areas);
        for (UIElement* other : scene.also) flat.render(*other, scene.areas);
        std::string file = std::string(dir) + "/" + c.name + ".pam";
        // Spaces and commas in the case name become underscores in the file name.
        for (char& ch : file)
            if (ch == ' ' || ch == ',') ch = '_';
        writePam(file, flat);
    }
}

// Test names may contain only letters, digits and underscores, so every other character is
// replaced.
INSTANTIATE_TEST_SUITE_P(Widgets, WidgetGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
