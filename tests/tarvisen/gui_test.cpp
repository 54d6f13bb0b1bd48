// The product editor: the depth skin, the widgets' places and settings, the
// skin copy, reopening and reflow, whole frames rendered headless against
// golden hashes (the same bytes on every platform), and the scope fed by the
// client's audio thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <typeinfo>
#include <vector>

#include "quenby/gui/paramhint.h"
#include "tarvisen/assets.h"
#include "tarvisen/bowgame.h"
#include "tarvisen/gui.h"
#include "tarvisen/tarvisen.h"
#include "tarvisen/waveformpanel.h"
#include "vexil/core/nogc.h"
#include "vexil/gui/compositor.h"
#include "vexil/gui/knob.h"
#include "vexil/gui/label.h"
#include "vexil/gui/logo.h"
#include "vexil/gui/onoffswitch.h"
#include "vexil/gui/slider.h"
#include "vexil/window/headlesswindow.h"
#include "vexil/window/window.h"

#include "editorframe.h"

using namespace tarvisen;
using namespace tarvisen::editorframe;
using vexil::core::HeapPtr;
using vexil::graphics::Box2i;
using vexil::graphics::ImageView;
using vexil::graphics::L16;
using vexil::graphics::OwnedImage;
using vexil::graphics::RGBA;
using vexil::graphics::Vec3f;
namespace gui = vexil::gui;

namespace {

// Golden frames, the same bytes on every platform. The editor's first frame:
// opened headless, first paint, first tick.
constexpr uint64_t kFirstFrameHash = 0x5d3c033c3a7fd7dfull;
// The first frame, then eight blocks of a two-tone sine fed to the scope and a tick.
constexpr uint64_t kScopeFrameHash = 0x87a12500fd7827e6ull;
// The first frame, then four parameters set by the host and clicks on the puzzle and the switch.
constexpr uint64_t kControlsFrameHash = 0x9c11a089bfa9405full;

// ---------------------------------------------------------------------------
// Depth skin

TEST(DepthSkin, GreyLevelsBecomeSixteenBitDepths) {
    // Each case pairs a pixel with its expected 16-bit depth. The expected values match (r + g +
    // b) * 257 / 3 rounded down: grey 128 gives 128 * 257 = 32896, {255, 0, 0} gives 255 * 257 / 3
    // = 21845, {1, 1, 2} gives 4 * 257 / 3 = 342.67, so 342. Alpha differs across the cases but
    // takes no part.
    struct Case {
        RGBA in;
        uint16_t out;
    } cases[] = {
        {{128, 128, 128, 255}, 32896}, {{255, 255, 255, 255}, 65535}, {{0, 0, 0, 255}, 0},
        {{1, 1, 2, 0}, 342},           {{255, 0, 0, 0}, 21845},       {{200, 100, 50, 7}, 29983},
    };
    // One pixel per case in a single row, so the whole-image conversion is checked against the
    // same expectations as the per-pixel function.
    OwnedImage<RGBA> src(int32_t(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(depthFromRGB(cases[i].in.r, cases[i].in.g, cases[i].in.b), cases[i].out) << i;
        src.pixelRef(int32_t(i), 0) = cases[i].in;
    }
    // The returned image is owned by the HeapPtr. Width and height are asserted before pixels are
    // read, so a wrongly sized result stops the test before any out-of-range access.
    HeapPtr<OwnedImage<L16>> depth(makeDepthSkin(src));
    ASSERT_EQ(depth->width, src.width);
    ASSERT_EQ(depth->height, 1);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(depth->pixelRef(int32_t(i), 0).l, cases[i].out) << i;
    // Every grey level: g * 257.
    for (uint32_t g = 0; g < 256; ++g) ASSERT_EQ(depthFromRGB(uint8_t(g), uint8_t(g), uint8_t(g)), g * 257u);
}

// ---------------------------------------------------------------------------
// Construction

class EditorTest : public ::testing::Test {
protected:
    // Every test gets a fresh client and an editor built on it. Members are destroyed in reverse
    // order, so the editor goes before the client it refers to.
    HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
    HeapPtr<TarvisenGUI> editor = vexil::core::makeHeap<TarvisenGUI>(*client);

    // Collects each child's box in child order; the reopening and reflow checks compare this list
    // before and after.
    std::vector<Box2i> childPlaces() const {
        std::vector<Box2i> out;
        for (auto* c : editor->children()) out.push_back(c->position());
        return out;
    }
};

TEST_F(EditorTest, ReportsItsSizeAndMargin) {
    int w = 0, h = 0;
    editor->getGUISize(&w, &h);
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 412);
    EXPECT_EQ(editor->updateMargin, 19);
    // The update area is the dirty rectangle grown by the 19-pixel margin on every side: (100,
    // 100, 110, 110) becomes (100 - 19, 100 - 19, 110 + 19, 110 + 19) = (81, 81, 129, 129).
    EXPECT_EQ(editor->dirtyRectToUpdateArea(Box2i(100, 100, 110, 110), 666, 412), Box2i(81, 81, 129, 129));
    EXPECT_TRUE(editor->assetsLoaded);
}

// The widgets in the order they were made, with their places and parameters.
TEST_F(EditorTest, WidgetsAreMadeInOrderAtTheirPlaces) {
    // Tells the loop below which widget type each child must cast to and what else to check for
    // it.
    enum Kind { slider, toggle, scope, logo, puzzle, knob, hint, label };
    struct Expected {
        Kind kind;
        int parameter;  // -1: none
        Box2i place;
    } expected[] = {
        {slider, 0, Box2i(79, 120, 103, 229)},  {slider, 7, Box2i(564, 120, 588, 229)},
        {slider, 1, Box2i(227, 286, 251, 361)}, {slider, 2, Box2i(287, 286, 311, 361)},
        {slider, 3, Box2i(357, 286, 381, 361)}, {slider, 4, Box2i(417, 286, 441, 361)},
        {toggle, 8, Box2i(544, 261, 566, 291)}, {scope, -1, Box2i(164, 99, 500, 218)},
        {logo, -1, Box2i(48, 18, 108, 63)},     {puzzle, -1, Box2i(38, 347, 142, 404)},
        {knob, 5, Box2i(545, 321, 606, 382)},   {knob, 6, Box2i(61, 256, 122, 317)},
        {hint, 0, Box2i(104, 147, 140, 169)},   {hint, 7, Box2i(589, 147, 625, 169)},
        {hint, 1, Box2i(222, 256, 258, 278)},   {hint, 2, Box2i(282, 256, 318, 278)},
        {hint, 3, Box2i(352, 256, 388, 278)},   {hint, 4, Box2i(412, 256, 448, 278)},
        {hint, 5, Box2i(576, 294, 616, 316)},   {hint, 6, Box2i(71, 312, 111, 334)},
        {label, -1, Box2i(498, 47, 617, 59)},
    };
    auto children = editor->children();
    // Asserting the exact count first keeps the indexing into expected in range.
    ASSERT_EQ(children.size(), std::size(expected));
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        gui::UIElement* e = children[i];
        EXPECT_EQ(e->position(), expected[i].place);
        // Every widget sits directly under the editor at z-order 0 and has no children of its own.
        EXPECT_EQ(e->zOrder(), 0);
        EXPECT_TRUE(e->children().empty());
        const int p = expected[i].parameter;
        switch (expected[i].kind) {
            case slider: {
                auto* s = dynamic_cast<gui::UISlider*>(e);
                ASSERT_NE(s, nullptr);
                // The slider must hold the client's own parameter object, compared by address, not
                // merely one with the same value.
                EXPECT_EQ(&s->parameter(), client->parameterAt(p));
                break;
            }
            case toggle: {
                auto* s = dynamic_cast<gui::UIOnOffSwitch*>(e);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(&s->parameter(), client->parameterAt(p));
                break;
            }
            case knob: {
                auto* k = dynamic_cast<gui::UIKnob*>(e);
                ASSERT_NE(k, nullptr);
                EXPECT_EQ(&k->parameter(), client->parameterAt(p));
                // The knobs' rectangles are squares of 61, the square the whole rectangle.
                EXPECT_EQ(e->position().width(), 61);
                EXPECT_EQ(e->position().height(), 61);
                break;
            }
            case hint: {
                auto* h = dynamic_cast<quenby::gui::UIParamHint*>(e);
                ASSERT_NE(h, nullptr);
                EXPECT_FLOAT_EQ(h->textSize, 9.5f);
                // A hint listens to its own parameter: a gesture on it starts the edit.
                client->parameterAt(p)->beginGesture();
                EXPECT_TRUE(h->editing());
                client->parameterAt(p)->endGesture();
                EXPECT_FALSE(h->editing());
                break;
            }
            case scope: EXPECT_NE(dynamic_cast<WaveformPanel*>(e), nullptr); break;
            case logo: EXPECT_NE(dynamic_cast<gui::UILogo*>(e), nullptr); break;
            case puzzle: EXPECT_NE(dynamic_cast<BowGame*>(e), nullptr); break;
            case label: EXPECT_NE(dynamic_cast<gui::UILabel*>(e), nullptr); break;
        }
    }
    // The fields name the same widgets.
    EXPECT_EQ(editor->leadGainSlider, children[0]);
    EXPECT_EQ(editor->outputLevelSlider, children[1]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(editor->subSliders[i], children[2 + i]);
    EXPECT_EQ(editor->placeboSwitch, children[6]);
    EXPECT_EQ(editor->waveformPanel, children[7]);
    EXPECT_EQ(editor->logo, children[8]);
    EXPECT_EQ(editor->bowGame, children[9]);
    EXPECT_EQ(editor->dryWetKnob, children[10]);
    EXPECT_EQ(editor->lowCutKnob, children[11]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(editor->paramHints[i], children[12 + i]);
}

TEST_F(EditorTest, SlidersCarryTheirTwoStyles) {
    struct Style {
        float sensitivity;
        int32_t handleStyle;
        float heightRatio, widthRatio;
    };
    // Two styles: the outer one for lead gain and output level, the sub one for the four sub
    // sliders.
    const Style outer{0.6f, 0, 0.25f, 0.65f}, sub{0.7f, 1, 0.2f, 0.9f};
    const std::pair<gui::UISlider*, Style> cases[] = {
        {editor->leadGainSlider, outer}, {editor->outputLevelSlider, outer}, {editor->subSliders[0], sub},
        {editor->subSliders[1], sub},    {editor->subSliders[2], sub},       {editor->subSliders[3], sub},
    };
    for (const auto& [s, style] : cases) {
        EXPECT_FLOAT_EQ(s->sensitivity(), style.sensitivity);
        EXPECT_EQ(s->handleStyle, style.handleStyle);
        EXPECT_FLOAT_EQ(s->handleHeightRatio, style.heightRatio);
        EXPECT_FLOAT_EQ(s->handleWidthRatio, style.widthRatio);
        // Track depth and colours are the same for all six sliders.
        EXPECT_EQ(s->trackDepth, 30000);
        EXPECT_EQ(s->trackDiffuse, (RGBA{130, 90, 45, 5}));
        EXPECT_EQ(s->litTrackDiffuse, (RGBA{240, 165, 102, 130}));
        // Untouched fields keep their defaults.
        EXPECT_FLOAT_EQ(s->trackWidthRatio, 0.2f);
        EXPECT_EQ(s->handleDiffuse, (RGBA{248, 245, 233, 16}));
    }
}

TEST_F(EditorTest, KnobsSwitchLogoAndLabelCarryTheirSettings) {
    struct KnobStyle {
        gui::UIKnob* knob;
        float radius;
        int32_t style, leds;
        float ledSide, ledFront, ringIdle, ringDragged;
        RGBA led;
        float trailMin, trailMax;
    } knobs[] = {
        {editor->dryWetKnob, 0.8f, 0, 7, 0.06f, 0.1f, 0.95f, 0.9f, RGBA{32, 32, 32, 8}, 0.83f, 0.97f},
        {editor->lowCutKnob, 0.5f, 1, 11, 0.2f, 0.2f, 0.9f, 0.7f, RGBA{128, 64, 32, 8}, 0.73f, 0.87f},
    };
    for (const KnobStyle& k : knobs) {
        EXPECT_FLOAT_EQ(k.knob->knobRadius, k.radius);
        EXPECT_EQ(k.knob->style, k.style);
        EXPECT_EQ(k.knob->numLEDs, k.leds);
        EXPECT_FLOAT_EQ(k.knob->LEDRadiusSide, k.ledSide);
        EXPECT_FLOAT_EQ(k.knob->LEDRadiusFront, k.ledFront);
        EXPECT_FLOAT_EQ(k.knob->LEDRingRadiusIdle, k.ringIdle);
        EXPECT_FLOAT_EQ(k.knob->LEDRingRadiusDragged, k.ringDragged);
        EXPECT_EQ(k.knob->LEDDiffuseIdle, k.led);
        EXPECT_EQ(k.knob->LEDDiffuseDragged, k.led);
        EXPECT_FLOAT_EQ(k.knob->trailRadiusMin, k.trailMin);
        EXPECT_FLOAT_EQ(k.knob->trailRadiusMax, k.trailMax);
        EXPECT_EQ(k.knob->litTrailDiffuse, (RGBA{240, 165, 102, 90}));
        EXPECT_EQ(k.knob->unlitTrailDiffuse, (RGBA{130, 90, 45, 0}));
        // Sensitivity, trail colours and knob colour are shared by both knobs.
        EXPECT_FLOAT_EQ(k.knob->sensitivity(), 0.25f);
        EXPECT_EQ(k.knob->knobDiffuse, (RGBA{233, 235, 236, 0}));
    }
    EXPECT_EQ(editor->placeboSwitch->diffuseOn, (RGBA{240, 165, 102, 200}));
    EXPECT_EQ(editor->placeboSwitch->diffuseOff, (RGBA{240, 165, 102, 0}));
    EXPECT_EQ(editor->logo->targetURL, TarvisenGUI::kMakerURL);
    EXPECT_EQ(editor->logo->emissiveBase, 13);
    // The logo image is 60 by 45, the exact size of its box (48..108 by 18..63).
    EXPECT_EQ(editor->logo->image().width, 60);
    EXPECT_EQ(editor->logo->image().height, 45);

    // The title is the last child made, so it is taken from the end of the list.
    auto* title = dynamic_cast<gui::UILabel*>(editor->children().back());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "CORVELINE V1");
    EXPECT_EQ(title->textColor(), (RGBA{160, 155, 150, 5}));
    EXPECT_FLOAT_EQ(title->textSize(), 12.0f);
    EXPECT_FLOAT_EQ(title->letterSpacing(), 0.0f);
    EXPECT_FALSE(title->clickable);
    EXPECT_EQ(&title->font(), editor->labelFont);
}

TEST_F(EditorTest, LightsCurvesSkinsAndSkybox) {
    // The compositor is read as a PBRCompositor to reach its lights, curves and skybox amount.
    auto* pbr = static_cast<gui::PBRCompositor*>(editor->compositor);
    // Lights 1 and 2 are base colours scaled by 1.15 and 0.85. Light 3 uses light 2's base colour
    // unscaled.
    EXPECT_EQ(pbr->light1Color, (Vec3f(0.216f * 1.15f, 0.2f * 1.15f, 0.184f * 1.15f)));
    EXPECT_EQ(pbr->light2Color, (Vec3f(0.378f * 0.85f, 0.35f * 0.85f, 0.322f * 0.85f)));
    EXPECT_EQ(pbr->light3Color, (Vec3f(0.378f, 0.35f, 0.322f)));
    // A default-built compositor serves as the reference: the directions of lights 2 and 3 are
    // left at their defaults.
    gui::PBRCompositor defaults;
    EXPECT_EQ(pbr->light2Dir, defaults.light2Dir);
    EXPECT_EQ(pbr->light3Dir, defaults.light3Dir);
    EXPECT_FLOAT_EQ(pbr->ambientLight, 0.1f);
    EXPECT_FLOAT_EQ(pbr->skyboxAmount, 0.4f);
    // The curves: black stays black; gain 1.11 saturates the top; the lower
    // red gamma darkens red's mid-tones more than green's and blue's.
    EXPECT_EQ(pbr->redTransferTable[0], 0);
    EXPECT_EQ(pbr->redTransferTable[255], 255);
    EXPECT_EQ(pbr->greenTransferTable[240], 255);
    EXPECT_LT(pbr->redTransferTable[100], pbr->greenTransferTable[100]);
    EXPECT_EQ(pbr->greenTransferTable[100], pbr->blueTransferTable[100]);
    EXPECT_LT(pbr->greenTransferTable[100], 100);

    // Checked before the loop dereferences it. All three skin images match the 666 by 412 editor
    // size.
    ASSERT_NE(editor->skinDiffuse, nullptr);
    for (auto size : {std::pair(editor->skinDiffuse->width, editor->skinDiffuse->height),
                      std::pair(editor->skinMaterial->width, editor->skinMaterial->height),
                      std::pair(editor->skinDepth->width, editor->skinDepth->height)}) {
        EXPECT_EQ(size, std::pair(666, 412));
    }
    // The depth skin is the depth image's grey times 257.
    auto depthImage =
        vexil::graphics::loadImageRGBA(assets::bytes(assets::depth, assets::depthSize));
    // Both corners of the image and two inner points. Only the green channel is compared, as the
    // depth image is grey.
    for (auto [x, y] : {std::pair(0, 0), std::pair(330, 150), std::pair(91, 286), std::pair(665, 411)})
        EXPECT_EQ(editor->skinDepth->pixelRef(x, y).l, depthImage->pixelRef(x, y).g * 257) << x << "," << y;

    // Level 0 of the skybox is 1024 by 640.
    EXPECT_EQ(editor->uiContext->skybox->level(0).width, 1024);
    EXPECT_EQ(editor->uiContext->skybox->level(0).height, 640);
}

// ---------------------------------------------------------------------------
// Drawing the skin

TEST_F(EditorTest, DrawCopiesTheSkinUnderDirtyRectanglesOnly) {
    // Layers the size of the skin, filled with marker values so that any pixel written outside the
    // dirty rectangles shows up.
    OwnedImage<RGBA> diffuse(666, 412), material(666, 412);
    OwnedImage<L16> depth(666, 412);
    fillImage(diffuse, RGBA{1, 2, 3, 4});
    fillImage(material, RGBA{5, 6, 7, 8});
    fillImage(depth, L16{9});
    // A top-left patch, a middle one, and one ending exactly at the skin's far edge. Ends are
    // exclusive, as Box2i(0, 0, 666, 412) is the full editor.
    const Box2i rects[] = {Box2i(0, 0, 10, 7), Box2i(300, 100, 420, 180), Box2i(660, 400, 666, 412)};
    editor->onDraw(toView(diffuse), toView(depth), toView(material), rects);
    // True when the pixel lies in any of the rectangles.
    auto inside = [&](int x, int y) {
        for (const Box2i& r : rects)
            if (r.contains(vexil::graphics::Vec2i(x, y))) return true;
        return false;
    };
    // Mismatches are counted over all 666 * 412 pixels of the three layers rather than asserted
    // one by one, so a failure gives one count instead of a flood of messages.
    size_t wrong = 0;
    for (int y = 0; y < 412; ++y) {
        for (int x = 0; x < 666; ++x) {
            const bool in = inside(x, y);
            wrong += diffuse.pixelRef(x, y) != (in ? editor->skinDiffuse->pixelRef(x, y) : RGBA{1, 2, 3, 4});
            wrong += material.pixelRef(x, y) != (in ? editor->skinMaterial->pixelRef(x, y) : RGBA{5, 6, 7, 8});
            wrong += depth.pixelRef(x, y).l != (in ? editor->skinDepth->pixelRef(x, y).l : 9);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// Layers larger than the skin (a window that grew): a rectangle reaching past
// the skin gets only the skin's part; nothing is read or written outside.
TEST_F(EditorTest, DrawIntoLargerLayersStaysInsideTheSkin) {
    // Layers 34 pixels wider and 38 taller than the skin.
    OwnedImage<RGBA> diffuse(700, 450), material(700, 450);
    OwnedImage<L16> depth(700, 450);
    fillImage(diffuse, RGBA{1, 2, 3, 4});
    fillImage(material, RGBA{1, 2, 3, 4});
    fillImage(depth, L16{9});
    // The first rectangle runs past the skin on both axes. The second lies wholly to the right of
    // it, since x starts at 680, beyond 666.
    const Box2i rects[] = {Box2i(600, 380, 700, 450), Box2i(680, 0, 700, 20)};
    editor->onDraw(toView(diffuse), toView(depth), toView(material), rects);
    // Inside the skin, the overlapping part of the first rectangle is copied.
    EXPECT_EQ(diffuse.pixelRef(665, 411), editor->skinDiffuse->pixelRef(665, 411));
    EXPECT_EQ(depth.pixelRef(600, 380).l, editor->skinDepth->pixelRef(600, 380).l);
    // Column 666 is just past the skin, so it keeps its marker, as does all of the second
    // rectangle and the far corner.
    EXPECT_EQ(diffuse.pixelRef(666, 411), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(material.pixelRef(690, 10), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(depth.pixelRef(699, 449).l, 9);
}

// ---------------------------------------------------------------------------
// Windows: reopening, reflow, whole frames

TEST_F(EditorTest, ReopeningReusesTheWidgetsAndReflowMovesNone) {
    // Kept for the whole test, as in every test here that opens a window.
    HeadlessWindows windows;
    // Widget pointers and places are taken before any window opens, to compare against after each
    // round.
    const std::vector<gui::UIElement*> widgets(editor->children().begin(), editor->children().end());
    const std::vector<Box2i> places = childPlaces();

    // Three open and close rounds. Each must leave the same widget objects, in the same order and
    // at the same places.
    for (int round = 0; round < 3; ++round) {
        auto* w = openHeadless(*editor);
        ASSERT_NE(w, nullptr);
        // Two dispatches: the first paint, then the first tick, as in renderFrame.
        w->waitEventAndDispatch();
        w->waitEventAndDispatch();
        EXPECT_EQ(editor->position(), Box2i(0, 0, 666, 412));
        editor->closeUI();
        EXPECT_EQ(editor->window, nullptr);
        EXPECT_TRUE(std::equal(widgets.begin(), widgets.end(), editor->children().begin(),
                               editor->children().end()));
        EXPECT_EQ(childPlaces(), places);
    }
    // A larger box, one of the same size shifted by (10, 20), and a smaller one. The editor takes
    // each box, but its children keep their places.
    for (Box2i box : {Box2i(0, 0, 1000, 800), Box2i(10, 20, 676, 432), Box2i(0, 0, 100, 100)}) {
        editor->reflow(box);
        EXPECT_EQ(editor->position(), box);
        EXPECT_EQ(childPlaces(), places);
    }
}

// A named golden frame: an optional preparation run after the first frame, and the hash the result
// must give.
struct GoldenCase {
    const char* name;
    void (*prepare)(TarvisenClient&, TarvisenGUI&);
    uint64_t hash;
};

// Renders the editor's first frame headless (first paint, then the first
// tick paints everything), optionally after a preparation and a second tick.
uint64_t renderFrame(TarvisenClient& client, TarvisenGUI& editor, void (*prepare)(TarvisenClient&, TarvisenGUI&)) {
    // Returns 0 when no window opens, which differs from every expected hash.
    HeadlessWindows windows;
    auto* w = openHeadless(editor);
    if (!w) return 0;
    w->waitEventAndDispatch();  // first paint: sizes the maps, nothing gathered yet
    w->waitEventAndDispatch();  // first tick: everything dirty and painted
    // The preparation is followed by two more dispatches, so its effects are ticked and painted
    // before hashing.
    if (prepare) {
        prepare(client, editor);
        w->waitEventAndDispatch();  // a tick and its paint
        w->waitEventAndDispatch();
    }
    // The framebuffer is hashed while the window is still open, before closeUI.
    const uint64_t h = hashPixels(w->framebuffer());
    editor.closeUI();
    return h;
}

// Eight 512-sample blocks, 4096 samples in all. The first tone's phase runs on across blocks (b *
// 512 + i); the second restarts each block. Peaks stay under 0.6 + 0.2 = 0.8.
void feedSine(TarvisenClient&, TarvisenGUI& editor) {
    std::vector<float> block(512);
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 512; ++i)
            block[size_t(i)] = 0.6f * std::sin(float(b * 512 + i) * 0.031f) + 0.2f * std::sin(float(i) * 0.17f);
        editor.feedWaveform(block.data(), 512, 44100.0f);
    }
}

void playWithControls(TarvisenClient& client, TarvisenGUI& editor) {
    // Values from the host, a click on the puzzle and the switch.
    client.parameterAt(kLeadGain)->setNormalizedFromHost(0.2);
    client.parameterAt(kDryWet)->setNormalizedFromHost(0.35);
    client.parameterAt(kLowCutFrequency)->setNormalizedFromHost(0.9);
    client.parameterAt(kFirstSubOctave)->setNormalizedFromHost(1.0);
    auto* w = static_cast<vexil::window::HeadlessWindow*>(editor.window);
    // (38 + 7 + 15, 347 + 6 + 15) = (60, 368) lies inside the puzzle's box (38..142, 347..404).
    // The second click at (555, 275) lies inside the switch's box (544..566, 261..291).
    w->mouseMove(38 + 7 + 15, 347 + 6 + 15);
    w->mouseDown(vexil::window::MouseButton::left);
    w->mouseUp(vexil::window::MouseButton::left);
    w->mouseMove(555, 275);
    w->mouseDown(vexil::window::MouseButton::left);
    w->mouseUp(vexil::window::MouseButton::left);
}

const GoldenCase kGolden[] = {
    {"first frame", nullptr, kFirstFrameHash},
    {"scope fed", feedSine, kScopeFrameHash},
    {"controls moved", playWithControls, kControlsFrameHash},
};

TEST(EditorFrames, RenderToGoldenHashes) {
    for (const GoldenCase& g : kGolden) {
        SCOPED_TRACE(g.name);
        // A fresh client and editor per case, so no state from one case reaches the next.
        HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
        HeapPtr<TarvisenGUI> editor = vexil::core::makeHeap<TarvisenGUI>(*client);
        const uint64_t h = renderFrame(*client, *editor, g.prepare);
        // A mismatch prints the rendered hash in hex.
        EXPECT_EQ(h, g.hash) << std::hex << "0x" << h;
    }
}

// The same frame whichever number of workers renders it, and again after
// closing and reopening.
TEST(EditorFrames, FrameDoesNotDependOnWorkersOrReopening) {
    HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
    HeapPtr<TarvisenGUI> editor = vexil::core::makeHeap<TarvisenGUI>(*client);
    // The second render on the same editor checks that closing and reopening gives the same frame.
    const uint64_t first = renderFrame(*client, *editor, nullptr);
    EXPECT_EQ(renderFrame(*client, *editor, nullptr), first);
    for (int32_t threads : {1, 3}) {
        // The editor's thread pool is swapped for one with 1 and then 3 workers; each pool is
        // freed with deleteWithFree, paired with createWithMalloc. The frame must not change.
        vexil::core::deleteWithFree(editor->threadPool);
        editor->threadPool = vexil::core::createWithMalloc<vexil::core::ThreadPool>(threads);
        EXPECT_EQ(renderFrame(*client, *editor, nullptr), first) << threads << " workers";
    }
}

// ---------------------------------------------------------------------------
// The client's editor and the audio thread

TEST(EditorFromClient, ClientMakesTheEditorAndFeedsItsScope) {
    HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
    int w = 0, h = 0;
    // The client reports the same 666 by 412 size as the editor.
    ASSERT_TRUE(client->editorSize(&w, &h));
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 412);

    HeadlessWindows windows;
    auto* window = static_cast<vexil::window::HeadlessWindow*>(
        client->openEditor(nullptr, nullptr, vexil::client::WindowBackend::platformDefault));
    ASSERT_NE(window, nullptr);
    // lastEditor gives the editor the client built; the cast checks that it is a TarvisenGUI.
    auto* editor = dynamic_cast<TarvisenGUI*>(HeadlessWindows::lastEditor());
    ASSERT_NE(editor, nullptr);

    // 44100 Hz, 512-sample blocks, one input and one output. Four blocks of a 0.5-amplitude sine
    // are then processed before any window dispatch.
    client->reset(44100.0, 512, 1, 1);
    std::vector<float> in(512), out(512);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(float(i) * 0.05f);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    for (int b = 0; b < 4; ++b) client->processAudio(inputs, outputs, 512, {});

    window->waitEventAndDispatch();  // first paint
    window->waitEventAndDispatch();  // first tick reads the fed blocks
    // The first tick has read samples, and the loudest displayed value above 0.01 shows signal
    // reached the scope rather than silence.
    EXPECT_GT(editor->waveformPanel->samplesRead(), 0);
    float loudest = 0.0f;
    for (float s : editor->waveformPanel->displayBuffer()) loudest = std::max(loudest, std::fabs(s));
    EXPECT_GT(loudest, 0.01f);
    client->closeEditor();
}

// The audio thread feeds while the window thread ticks, paints, opens and
// closes; neither waits for the other (run under ThreadSanitizer too).
TEST(EditorFromClient, AudioThreadFeedsWhileTheEditorPaints) {
    // 48000 Hz, 256-sample blocks, two inputs and two outputs.
    HeapPtr<TarvisenClient> client = vexil::client::createClient<TarvisenClient>();
    int w = 0, h = 0;
    ASSERT_TRUE(client->editorSize(&w, &h));
    client->reset(48000.0, 256, 2, 2);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The audio thread fills both channels with a continuing sine, processes a block and publishes
    // the block count. It checks the stop flag once per block.
    std::thread audio([&] {
        std::vector<float> l(256), r(256), ol(256), orr(256);
        const float* inputs[] = {l.data(), r.data()};
        float* outputs[] = {ol.data(), orr.data()};
        int n = 0;
        while (!stop.load()) {
            for (size_t i = 0; i < 256; ++i) l[i] = r[i] = 0.3f * std::sin(float(n * 256 + int(i)) * 0.02f);
            client->processAudio(inputs, outputs, 256, {});
            ++n;
            blocks.store(n);
        }
    });
    HeadlessWindows windows;
    // Three rounds of opening, six dispatches and closing, all while the audio thread keeps
    // running.
    for (int round = 0; round < 3; ++round) {
        auto* window = static_cast<vexil::window::HeadlessWindow*>(
            client->openEditor(nullptr, nullptr, vexil::client::WindowBackend::platformDefault));
        ASSERT_NE(window, nullptr);
        for (int i = 0; i < 6; ++i) window->waitEventAndDispatch();
        client->closeEditor();
    }
    while (blocks.load() < 20) std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 20);
}

}  // namespace
