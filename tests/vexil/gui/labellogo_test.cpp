// The label and the logo: clicks that open their address (through a
// recorder, never a browser), hover and drag redraws, the label's setters
// and fitting, the logo's glow, and where both draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "vexil/graphics/font.h"
#include "vexil/gui/label.h"
#include "vexil/gui/logo.h"
#include "widgettestutil.h"

using namespace widgettest;
using vexil::graphics::Font;
using vexil::gui::UILabel;
using vexil::gui::UILogo;
using vexil::window::MouseButton;

namespace {

// Reads the file in 64 KiB chunks and appends each chunk. If the file cannot be opened, the result
// is empty, and SetUp reports that as a failed assertion before any Font is built.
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

// The function-local static reads the font file once and shares it with every test in the binary.
// Spans over it stay valid for the rest of the program, however long any Font built from them
// lives.
const std::vector<uint8_t>& sansData() {
    static const std::vector<uint8_t> data = loadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return data;
}

// A 100 x 20 label at (10, 10) with "Tarvisen" in DejaVu Sans.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERT returns from SetUp, so a missing font file stops the test before the font or
        // the label is used.
        ASSERT_FALSE(sansData().empty()) << "DejaVu fonts missing (package fonts-dejavu-core)";
        font = std::make_unique<Font>(std::span<const uint8_t>(sansData()));
        // Box2i takes the minimum and then the maximum corner. The rig owns the label; the fixture
        // keeps only a raw pointer to it.
        label = &rig.add<UILabel>(Box2i(10, 10, 110, 30), *font, std::string_view("Tarvisen"));
        // The alpha of 20 is the value that every changed diffuse pixel must carry in the centring
        // test. It is also the base for the hover arithmetic in the brightening test.
        label->setTextColor({200, 100, 50, 20});
        // Drains the redraws caused by adding the label and setting its colour, so each test's
        // pullDirty sees only what the test itself caused.
        rig.pullDirty();
    }
    // The tests pass an empty list for a full draw of the label. A list of window rectangles
    // limits the draw to those areas.
    Maps draw(std::vector<Box2i> areas = {}) {
        Maps m(120, 40);
        m.render(*label, areas);
        return m;
    }

    // Members are built in declaration order and destroyed in reverse, so the recorder exists
    // before the rig and outlives it. Tests read the recorded addresses through the static
    // URLRecorder::opened().
    URLRecorder urls;
    Rig rig;
    std::unique_ptr<Font> font;
    UILabel* label = nullptr;
};

// The catcher sits beneath the label at z-order -1 and covers the whole map. The click at (50, 20)
// lies inside the label, yet it reaches the catcher, and rig.click reports it as taken.
TEST_F(LabelTest, ANonClickableLabelPassesClicksOnAndNeverRedrawsForTheMouse) {
    Catcher& below = rig.add<Catcher>(Box2i(0, 0, 120, 40));
    below.setZOrder(-1);
    EXPECT_TRUE(rig.click(50, 20));
    EXPECT_EQ(below.clicks, 1);
    EXPECT_TRUE(URLRecorder::opened().empty());
    rig.release(50, 20);
    // Called directly because the label never became the dragged element. Even these calls must
    // not ask for a redraw.
    label->onBeginDrag();
    label->onStopDrag();
    rig.move(50, 20, 0, 0);
    rig.move(0, 0, 0, 0);
    EXPECT_TRUE(rig.pullDirty().empty());
}

// Once the label is clickable, a middle click is taken by the label. The address is recorded on
// the press itself, before any release. The press, the release, entering and leaving each ask for
// one redraw of the whole position.
TEST_F(LabelTest, AClickableLabelOpensItsAddressWithAnyButton) {
    label->clickable = true;
    label->targetURL = "https://example.org/corveline";
    EXPECT_TRUE(rig.click(50, 20, MouseButton::middle));
    EXPECT_EQ(rig.context.dragged, label);
    EXPECT_EQ(URLRecorder::opened(), std::vector<std::string>{"https://example.org/corveline"});
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{label->position()}) << "the drag began";
    rig.release(50, 20);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{label->position()});
    rig.move(50, 20, 0, 0);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{label->position()});
    rig.move(0, 0, 0, 0);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{label->position()});
}

// Uses no fixture, so the defaults stay untouched: the placeholder address, size 16, spacing 0 and
// an all-zero colour. The centring test measures at 16 because of this default size.
TEST(LabelDefaults, TheDefaultAddressIsAPlaceholder) {
    URLRecorder urls;
    Rig rig;
    Font font{std::span<const uint8_t>(sansData())};
    UILabel& label = rig.add<UILabel>(Box2i(0, 0, 10, 10), font, std::string_view("x"));
    label.clickable = true;
    rig.click(5, 5);
    EXPECT_EQ(URLRecorder::opened(), std::vector<std::string>{std::string(UILabel::kPlaceholderURL)});
    EXPECT_EQ(label.textSize(), 16.0f);
    EXPECT_EQ(label.letterSpacing(), 0.0f);
    EXPECT_EQ(label.textColor(), (RGBA{0, 0, 0, 0}));
}

// `other` is a second Font over the same bytes. The address comparison shows that setFont returns
// the font it stored, by reference. Each setter asks for exactly one redraw of the label's
// position.
TEST_F(LabelTest, SettersRedrawAndReturnTheirValue) {
    Font other{std::span<const uint8_t>(sansData())};
    const std::vector<Box2i> position{label->position()};
    EXPECT_EQ(&label->setFont(other), &other);
    EXPECT_EQ(&label->font(), &other);
    EXPECT_EQ(rig.pullDirty(), position);
    EXPECT_EQ(label->setText("Corveline"), "Corveline");
    EXPECT_EQ(label->text(), "Corveline");
    EXPECT_EQ(rig.pullDirty(), position);
    EXPECT_EQ(label->setTextSize(12.5f), 12.5f);
    EXPECT_EQ(label->textSize(), 12.5f);
    EXPECT_EQ(rig.pullDirty(), position);
    EXPECT_EQ(label->setLetterSpacing(1.5f), 1.5f);
    EXPECT_EQ(label->letterSpacing(), 1.5f);
    EXPECT_EQ(rig.pullDirty(), position);
    EXPECT_EQ(label->setTextColor({1, 2, 3, 4}), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(label->textColor(), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(rig.pullDirty(), position);
}

// Example: a measured box 60 wide and 15 high, centred on (100, 50), gives (69, 42, 131, 58).
// Integer halving drops the odd pixel, so the label ends up 62 x 16, not 62 x 17. Moving the label
// asks for no redraw.
TEST_F(LabelTest, FitToTextCentresTheMeasuredBoxWithAOnePixelRim) {
    for (auto [text, size] : {std::pair{"Tarvisen", 12.0f}, {"CORVELINE V1", 12.0f}, {"ij", 31.0f}}) {
        label->setText(text);
        label->setTextSize(size);
        rig.pullDirty();
        // Letter spacing 0 matches the default, which this fixture leaves unchanged.
        const Box2i box = font->measureText(text, size, 0.0f);
        label->fitToText(100, 50);
        const Box2i p = label->position();
        EXPECT_EQ(p, Box2i(100 - box.width() / 2 - 1, 50 - box.height() / 2 - 1, 100 + box.width() / 2 + 1,
                           50 + box.height() / 2 + 1))
            << text;
        EXPECT_TRUE(rig.pullDirty().empty()) << "no redraw is asked for";
    }
}

// Bounding box of the diffuse pixels that differ from the background.
Box2i changedBox(const Maps& m) {
    // The box starts inverted so that the first changed pixel sets both corners. The max corner is
    // exclusive (x + 1). If nothing changed, the box stays inverted, with a negative width.
    Box2i box(1000, 1000, -1, -1);
    for (int32_t y = 0; y < m.height(); ++y)
        for (int32_t x = 0; x < m.width(); ++x)
            if (!(m.diffuseAt(x, y) == Maps::backgroundDiffuse(x, y))) {
                box.min.x = std::min(box.min.x, x), box.min.y = std::min(box.min.y, y);
                box.max.x = std::max(box.max.x, x + 1), box.max.y = std::max(box.max.y, y + 1);
            }
    return box;
}

// The test compares sums of min and max with twice the label's centre, which avoids halving. The
// label spans x 10 to 110 and y 10 to 30, so the sums are 120 and 40. A tolerance of 2 in a sum
// allows 1 pixel of offset in the centre.
TEST_F(LabelTest, TheTextIsCentredInTheDiffuseMapOnly) {
    const Maps m = draw();
    const Box2i text = changedBox(m);
    const Box2i measured = font->measureText("Tarvisen", 16.0f, 0.0f);
    EXPECT_LE(std::abs(text.width() - measured.width()), 1);
    EXPECT_LE(std::abs((text.min.x + text.max.x) - (10 + 110)), 2);
    EXPECT_LE(std::abs((text.min.y + text.max.y) - (10 + 30)), 2);
    EXPECT_EQ(m.changedOutside(label->position()), 0);
    for (int32_t y = 0; y < m.height(); ++y)
        for (int32_t x = 0; x < m.width(); ++x) {
            // Depth is compared as the raw 16-bit value of the background's L16.
            EXPECT_EQ(m.depthAt(x, y), Maps::backgroundDepth(x, y).l);
            EXPECT_EQ(m.materialAt(x, y), Maps::backgroundMaterial(x, y));
            if (!(m.diffuseAt(x, y) == Maps::backgroundDiffuse(x, y))) {
                // Only the alpha is pinned here. Every touched pixel, edges included, carries
                // exactly the colour's alpha of 20.
                EXPECT_EQ(m.diffuseAt(x, y).a, 20);
            }
        }
}

TEST_F(LabelTest, AClickableLabelBrightensUnderTheMouseOrWhileDragged) {
    // Samples the alpha at the centre of the box of changed pixels, drawing afresh each time. No
    // redraw request is needed between samples.
    auto alphaOfText = [&] {
        const Maps m = draw();
        const Box2i t = changedBox(m);
        return m.diffuseAt((t.min.x + t.max.x) / 2, (t.min.y + t.max.y) / 2).a;
    };
    label->setTextColor({200, 100, 50, 230});
    // The mouse is already over the label before clickable is set. Flipping the field takes effect
    // at the next draw, without another move.
    rig.move(50, 20, 0, 0);
    EXPECT_EQ(alphaOfText(), 230) << "not clickable";
    label->clickable = true;
    // Hovered: 230 + 40 is capped at 255. With a base of 20, the same rule gives 60.
    EXPECT_EQ(alphaOfText(), 255) << "+ 40, at most 255";
    label->setTextColor({200, 100, 50, 20});
    EXPECT_EQ(alphaOfText(), 60);
    rig.click(50, 20);
    // Hovered and dragged still adds only 40, not 80. Dragged alone adds 80, turning 20 into 100.
    EXPECT_EQ(alphaOfText(), 60) << "hovered and dragged: the hover share";
    rig.move(0, 0, 0, 0);
    EXPECT_EQ(alphaOfText(), 100) << "dragged only";
}

TEST_F(LabelTest, APartialRedrawGivesTheSamePixelsInsideItsRectangle) {
    const Maps full = draw();
    // One part lies inside the label, one shares its left edge, and one sticks out above and to
    // the right. Pixels inside part ∩ label must match the full draw, and nothing outside that
    // intersection may change.
    for (Box2i part : {Box2i(30, 12, 70, 25), Box2i(10, 10, 45, 30), Box2i(61, 0, 120, 17)}) {
        const Maps partial = draw({part});
        const Box2i inside = part.intersection(label->position());
        EXPECT_EQ(maxDifference(full, partial, inside), 0);
        EXPECT_EQ(partial.changedOutside(inside), 0);
    }
}

// ---------------------------------------------------------------------------
// The logo: a 20 x 10 image, columns 0-9 opaque red, 10-14 transparent,
// 15-19 half-covering green.

vexil::core::HeapPtr<OwnedImage<RGBA>> logoImage() {
    // Columns below 10 are opaque red, columns below 15 have alpha 0 (their colour bytes are
    // non-zero), and the rest are green at alpha 128.
    auto image = vexil::core::makeHeap<OwnedImage<RGBA>>(20, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            image->setPixel(x < 10 ? RGBA{255, 0, 0, 255} : x < 15 ? RGBA{9, 9, 9, 0} : RGBA{0, 255, 0, 128}, x, y);
    return image;
}

class LogoTest : public ::testing::Test {
protected:
    URLRecorder urls;
    Rig rig;
    // The position is exactly the image's 20 x 10, so image pixel (0, 0) lands at window (5, 5).
    // The initializer uses `rig`, which is declared above and therefore already built.
    UILogo& logo = rig.add<UILogo>(Box2i(5, 5, 25, 15), logoImage());

    Maps draw(std::vector<Box2i> areas = {}) {
        Maps m(40, 30);
        m.render(logo, areas);
        return m;
    }
};

TEST_F(LogoTest, EveryButtonOpensTheAddress) {
    logo.targetURL = "https://example.net/maker";
    // Each press at (10, 10) is released before the next, so every button starts a fresh press.
    // (30, 10) lies right of the logo's max x of 25, so that click is refused and records nothing.
    for (MouseButton b : {MouseButton::left, MouseButton::right, MouseButton::middle}) {
        EXPECT_TRUE(rig.click(10, 10, b));
        rig.release(10, 10);
    }
    EXPECT_EQ(URLRecorder::opened(), std::vector<std::string>(3, "https://example.net/maker"));
    EXPECT_FALSE(rig.click(30, 10));
    EXPECT_EQ(URLRecorder::opened().size(), 3u);
}

TEST_F(LogoTest, ItGlowsWhileHoveredOrDragged) {
    rig.move(10, 10, 0, 0);
    // Drains the redraw caused by entering, so the next check sees only the tick's redraw.
    rig.pullDirty();
    rig.tick(0.015);
    // The glow approaches its target exponentially at rate 30 per second. One 15 ms tick gives 1 −
    // e^(−0.45) ≈ 0.362, and a tick that moves the glow asks for a redraw.
    EXPECT_NEAR(logo.animation(), 1.0 - std::exp(-30.0 * 0.015), 1e-6);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{logo.position()});
    rig.tick(0.015, 40);
    EXPECT_GT(logo.animation(), 0.99f);
    rig.move(30, 10, 0, 0);
    rig.tick(0.015, 40);
    EXPECT_LT(logo.animation(), 0.01f);

    // While the logo is dragged it keeps glowing even with the mouse outside. Only the release
    // lets the glow fall.
    rig.click(10, 10);
    rig.move(30, 10, 0, 0);  // dragged with the mouse outside
    rig.tick(0.015, 40);
    EXPECT_GT(logo.animation(), 0.99f);
    rig.release(30, 10);
    rig.tick(0.015, 40);
    EXPECT_LT(logo.animation(), 0.01f);
}

TEST_F(LogoTest, TheImageIsBlendedAndEveryPixelGetsTheEmission) {
    Maps m = draw();
    // Opaque: the image's colour; emission 13 + 0 glow.
    EXPECT_EQ(m.diffuseAt(5, 5), (RGBA{255, 0, 0, 13}));
    // Transparent: the colour beneath stays, the emission is the base only.
    const RGBA under = Maps::backgroundDiffuse(17, 8);
    EXPECT_EQ(m.diffuseAt(17, 8), (RGBA{under.r, under.g, under.b, 13}));
    // Half-covering: blended by the image's alpha.
    const RGBA mix = vexil::graphics::blendColor(RGBA{0, 255, 0, 128}, Maps::backgroundDiffuse(22, 8), 128);
    EXPECT_EQ(m.diffuseAt(22, 8), (RGBA{mix.r, mix.g, mix.b, 13}));

    rig.move(10, 10, 0, 0);
    // A single 10-second tick drives the glow all the way to its target.
    rig.tick(10.0);
    m = draw();
    // Adding 128 before the shift by 8 rounds to nearest: (3328 + 10200 + 128) >> 8 = 53.
    EXPECT_EQ(m.diffuseAt(5, 5).a, (13 * 256 + 255 * 40 + 128) >> 8);
    EXPECT_EQ(m.diffuseAt(17, 8).a, (13 * 256 + under.a * 40 + 128) >> 8) << "the glow share of the alpha beneath";

    // The logo writes only diffuse. Depth and material stay as the background in every pixel.
    for (int32_t y = 0; y < m.height(); ++y)
        for (int32_t x = 0; x < m.width(); ++x) {
            EXPECT_EQ(m.depthAt(x, y), Maps::backgroundDepth(x, y).l);
            EXPECT_EQ(m.materialAt(x, y), Maps::backgroundMaterial(x, y));
        }
    EXPECT_EQ(m.changedOutside(logo.position()), 0);
}

TEST_F(LogoTest, AStrongEmissionSaturatesInsteadOfWrapping) {
    logo.emissiveBase = 255;
    logo.emissiveHovered = 255;
    rig.move(10, 10, 0, 0);
    rig.tick(10.0);
    // Wrapping 509 into a byte would give 253. The expected 255 shows that the sum is clamped.
    EXPECT_EQ(draw().diffuseAt(5, 5).a, 255);  // (255 x 256 + 255 x 255 + 128) >> 8 = 509
}

TEST_F(LogoTest, ARectangleLargerThanTheImageDrawsOnlyOverTheImage) {
    // The new position is 30 x 20, but the image is drawn unscaled from the position's top-left.
    // Only the original 20 x 10 area changes.
    logo.setPosition(Box2i(5, 5, 35, 25));
    const Maps m = draw();
    EXPECT_EQ(m.changedOutside(Box2i(5, 5, 25, 15)), 0);
    EXPECT_EQ(m.diffuseAt(5, 5), (RGBA{255, 0, 0, 13}));
}

TEST_F(LogoTest, APartialRedrawTouchesOnlyItsRectangle) {
    const Maps full = draw();
    // This part reaches y 40, past the 30-high map. Its intersection with the logo is (8, 7, 20,
    // 15).
    const Box2i part(8, 7, 20, 40);
    const Maps partial = draw({part});
    const Box2i inside = part.intersection(logo.position());
    EXPECT_EQ(maxDifference(full, partial, inside), 0);
    EXPECT_EQ(partial.changedOutside(inside), 0);
}

}  // namespace
