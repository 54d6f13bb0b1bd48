/*
 * Builds and runs the editor. The constructor tunes the compositor's lights, decodes the embedded
 * fonts and skin images into heap objects it owns, and calls buildWidgets. buildWidgets creates
 * each widget with createWithMalloc, adds it to the element tree and binds the sliders, knobs,
 * switch and hints to the client's parameters by index. onDraw repaints only the skin under dirty
 * rectangles, and feedWaveform forwards audio blocks to the scope. The destructor closes the
 * window before it frees the fonts and skins that onDraw, the hints and the title read, and
 * assetsLoaded makes sure that release happens only once.
 */
#include "tarvisen/gui.h"

#include "quenby/gui/paramhint.h"
#include "tarvisen/assets.h"
#include "tarvisen/bowgame.h"
#include "tarvisen/tarvisen.h"
#include "tarvisen/waveformpanel.h"
#include "vexil/core/nogc.h"
#include "vexil/gui/compositor.h"
#include "vexil/gui/knob.h"
#include "vexil/gui/label.h"
#include "vexil/gui/logo.h"
#include "vexil/gui/onoffswitch.h"
#include "vexil/gui/slider.h"

namespace tarvisen {

using vexil::core::createWithMalloc;
using vexil::core::deleteWithFree;
using vexil::graphics::Box2i;
using vexil::graphics::Font;
using vexil::graphics::ImageView;
using vexil::graphics::L16;
using vexil::graphics::OwnedImage;
using vexil::graphics::RGBA;
using vexil::graphics::Vec3f;

namespace {

// Both skin sliders share these colours and the track depth; the two groups
// differ in handle shape and sensitivity.
void styleSlider(vexil::gui::UISlider& s, float sensitivity, int32_t handleStyle, float handleHeightRatio,
                 float handleWidthRatio) {
    s.setSensitivity(sensitivity);
    s.trackDepth = 30000;
    s.trackDiffuse = RGBA{130, 90, 45, 5};
    s.litTrackDiffuse = RGBA{240, 165, 102, 130};
    s.handleStyle = handleStyle;
    s.handleHeightRatio = handleHeightRatio;
    s.handleWidthRatio = handleWidthRatio;
}

// A knob's place: the given square shrunk by 10 pixels on each side.
Box2i knobPlace(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    // For example, (535, 311, 616, 392) becomes (545, 321, 606, 382), a 61-pixel square.
    return Box2i(xmin + 10, ymin + 10, xmax - 10, ymax - 10);
}

vexil::client::FloatParameter& floatParameter(TarvisenClient& client, int index) {
    // The static_cast checks nothing, so index must name a float parameter, as every slider and
    // knob index used below does.
    return *static_cast<vexil::client::FloatParameter*>(client.parameterAt(index));
}

std::span<const uint8_t> asset(const unsigned char* data, size_t size) {
    return assets::bytes(data, size);
}

}  // namespace

OwnedImage<L16>* makeDepthSkin(const OwnedImage<RGBA>& source) {
    auto* depth = createWithMalloc<OwnedImage<L16>>(source.width, source.height);
    for (int32_t y = 0; y < source.height; ++y) {
        std::span<const RGBA> from = source.scanline(y);
        std::span<L16> to = depth->scanline(y);
        // Both images have the source's width, so indexing the target scanline by the size of the
        // source scanline stays in range.
        for (size_t x = 0; x < from.size(); ++x) to[x].l = depthFromRGB(from[x].r, from[x].g, from[x].b);
    }
    return depth;
}

TarvisenGUI::TarvisenGUI(TarvisenClient& c) : GUIGraphics(kWidth, kHeight), client(&c) {
    // Lights and colour curves: a warm key light, a softer diffuse light and
    // a specular light from above, and curves that lift the mid-tones a
    // little more in red. The products are formed in single precision.
    auto* pbr = static_cast<vexil::gui::PBRCompositor*>(compositor);
    pbr->light1Color = Vec3f(0.216f, 0.2f, 0.184f) * 1.15f;
    // Lights 2 and 3 share one direction, straight along y with a slight tilt in z.
    pbr->light2Dir = vexil::graphics::normalized(Vec3f(0.0f, 1.0f, 0.1f));
    pbr->light2Color = Vec3f(0.378f, 0.35f, 0.322f) * 0.85f;
    pbr->light3Dir = vexil::graphics::normalized(Vec3f(0.0f, 1.0f, 0.1f));
    pbr->light3Color = Vec3f(0.378f, 0.35f, 0.322f);
    pbr->ambientLight = 0.1f;
    pbr->skyboxAmount = 0.4f;
    pbr->setLiftGammaGainRGB(0.0f, 0.75f, 1.11f, 0.0f, 0.82f, 1.11f, 0.0f, 0.82f, 1.11f);

    setUpdateMargin(kUpdateMargin);

    // The fonts read the embedded bytes in place.
    hintFont = createWithMalloc<Font>(asset(assets::hintFont, assets::hintFontSize));
    labelFont = createWithMalloc<Font>(asset(assets::labelFont, assets::labelFontSize));

    skinDiffuse = vexil::graphics::loadImageColorAlpha(asset(assets::diffuseColor, assets::diffuseColorSize),
                                                       asset(assets::diffuseAlpha, assets::diffuseAlphaSize))
                      .release();
    skinMaterial = vexil::graphics::loadImageColorAlpha(asset(assets::materialColor, assets::materialColorSize),
                                                        asset(assets::materialAlpha, assets::materialAlphaSize))
                       .release();

    // The depth image is kept until the end of construction, as the skin
    // loading order has it.
    vexil::core::HeapPtr<OwnedImage<RGBA>> depthSource =
        vexil::graphics::loadImageRGBA(asset(assets::depth, assets::depthSize));
    // depthSource is freed by its HeapPtr when the constructor returns, and only the L16 copy is
    // kept.
    skinDepth = makeDepthSkin(*depthSource);

    // release passes ownership of the skybox to the UI context, so the destructor here does not
    // free it.
    uiContext->setSkybox(vexil::graphics::loadImageRGBA(asset(assets::skybox, assets::skyboxSize)).release());

    buildWidgets();
    // The flag is set last, once the fonts, the skins and every widget exist.
    assetsLoaded = true;
}

void TarvisenGUI::buildWidgets() {
    using vexil::gui::UIKnob;
    using vexil::gui::UILabel;
    using vexil::gui::UILogo;
    using vexil::gui::UIOnOffSwitch;
    using vexil::gui::UISlider;
    vexil::gui::UIContext& ctx = *uiContext;
    TarvisenClient& c = *client;

    // Each widget joins the tree right after it is made, so that the tree
    // owns it from then on.
    auto make = [this]<class T>(T* widget, Box2i place) {
        // Because the lambda returns the pointer with its own type, each field keeps its concrete
        // widget type.
        addChild(widget);
        widget->setPosition(place);
        return widget;
    };

    leadGainSlider = make(createWithMalloc<UISlider>(ctx, floatParameter(c, kLeadGain)), Box2i(79, 120, 103, 229));
    styleSlider(*leadGainSlider, 0.6f, 0, 0.25f, 0.65f);
    outputLevelSlider =
        make(createWithMalloc<UISlider>(ctx, floatParameter(c, kOutputLevel)), Box2i(564, 120, 588, 229));
    styleSlider(*outputLevelSlider, 0.6f, 0, 0.25f, 0.65f);

    // The sub sliders run left to right in this order, each 24 pixels wide and spanning y 286 to
    // 361.
    static constexpr int kSubParameters[4] = {kSecondSubOctave, kSecondSubFifth, kFirstSubOctave, kFirstSubFifth};
    static constexpr int32_t kSubX[4] = {227, 287, 357, 417};
    for (int i = 0; i < 4; ++i) {
        subSliders[i] = make(createWithMalloc<UISlider>(ctx, floatParameter(c, kSubParameters[i])),
                             Box2i(kSubX[i], 286, kSubX[i] + 24, 361));
        styleSlider(*subSliders[i], 0.7f, 1, 0.2f, 0.9f);
    }

    // This cast is also unchecked, so the parameter at kPlacebo must be a BoolParameter.
    placeboSwitch = make(createWithMalloc<UIOnOffSwitch>(
                             ctx, *static_cast<vexil::client::BoolParameter*>(c.parameterAt(kPlacebo))),
                         Box2i(544, 261, 566, 291));
    placeboSwitch->diffuseOn = RGBA{240, 165, 102, 200};
    // Both states share one colour, and only the alpha differs: 200 when on, 0 when off.
    placeboSwitch->diffuseOff = RGBA{240, 165, 102, 0};

    waveformPanel = make(createWithMalloc<WaveformPanel>(ctx), Box2i(164, 99, 500, 218));

    logo = make(createWithMalloc<UILogo>(ctx, vexil::graphics::loadImageRGBA(asset(assets::logo, assets::logoSize))),
                Box2i(48, 18, 108, 63));
    // A click on the logo opens kMakerURL.
    logo->targetURL = kMakerURL;
    logo->emissiveBase = 13;

    bowGame = make(createWithMalloc<BowGame>(ctx), Box2i(38, 347, 142, 404));

    // knobPlace shrinks the 81-pixel square to 61 pixels.
    dryWetKnob = make(createWithMalloc<UIKnob>(ctx, floatParameter(c, kDryWet)), knobPlace(535, 311, 616, 392));
    dryWetKnob->knobRadius = 0.8f;
    dryWetKnob->style = 0;
    dryWetKnob->numLEDs = 7;
    dryWetKnob->LEDRadiusSide = 0.06f;
    dryWetKnob->LEDRadiusFront = 0.1f;
    dryWetKnob->LEDRingRadiusIdle = 0.95f;
    dryWetKnob->LEDRingRadiusDragged = 0.9f;
    dryWetKnob->LEDDiffuseIdle = RGBA{32, 32, 32, 8};
    dryWetKnob->LEDDiffuseDragged = RGBA{32, 32, 32, 8};
    dryWetKnob->trailRadiusMin = 0.83f;
    dryWetKnob->trailRadiusMax = 0.97f;
    dryWetKnob->litTrailDiffuse = RGBA{240, 165, 102, 90};
    dryWetKnob->unlitTrailDiffuse = RGBA{130, 90, 45, 0};

    lowCutKnob =
        make(createWithMalloc<UIKnob>(ctx, floatParameter(c, kLowCutFrequency)), knobPlace(51, 246, 132, 327));
    // This knob's body is smaller than the dry/wet knob's, and its LED ring pulls in further when
    // dragged.
    lowCutKnob->knobRadius = 0.5f;
    lowCutKnob->style = 1;
    lowCutKnob->numLEDs = 11;
    lowCutKnob->LEDRadiusSide = 0.2f;
    lowCutKnob->LEDRadiusFront = 0.2f;
    lowCutKnob->LEDRingRadiusIdle = 0.9f;
    lowCutKnob->LEDRingRadiusDragged = 0.7f;
    lowCutKnob->LEDDiffuseIdle = RGBA{128, 64, 32, 8};
    lowCutKnob->LEDDiffuseDragged = RGBA{128, 64, 32, 8};
    lowCutKnob->trailRadiusMin = 0.73f;
    lowCutKnob->trailRadiusMax = 0.87f;
    lowCutKnob->litTrailDiffuse = RGBA{240, 165, 102, 90};
    lowCutKnob->unlitTrailDiffuse = RGBA{130, 90, 45, 0};

    struct HintPlace {
        int parameter;
        Box2i place;
    };
    // Each hint is placed next to its control. The lead gain hint starts at x 104, just right of
    // its slider at 79 to 103, and each sub hint sits 5 pixels left of its slider and 30 pixels
    // above it.
    static const HintPlace kHints[8] = {
        {kLeadGain, Box2i(104, 147, 140, 169)},        {kOutputLevel, Box2i(589, 147, 625, 169)},
        {kSecondSubOctave, Box2i(222, 256, 258, 278)}, {kSecondSubFifth, Box2i(282, 256, 318, 278)},
        {kFirstSubOctave, Box2i(352, 256, 388, 278)},  {kFirstSubFifth, Box2i(412, 256, 448, 278)},
        {kDryWet, Box2i(576, 294, 616, 316)},          {kLowCutFrequency, Box2i(71, 312, 111, 334)},
    };
    for (int i = 0; i < 8; ++i) {
        paramHints[i] = make(createWithMalloc<quenby::gui::UIParamHint>(ctx, *c.parameterAt(kHints[i].parameter),
                                                                        *hintFont),
                             kHints[i].place);
        // The text size is set after creation, and every hint uses the same size with hintFont.
        paramHints[i]->textSize = 9.5f;
    }

    UILabel* title = make(createWithMalloc<UILabel>(ctx, *labelFont, kTitle), Box2i(498, 47, 617, 59));
    title->setTextColor(RGBA{160, 155, 150, 5});
    title->setTextSize(12.0f);
    title->setLetterSpacing(0.0f);
    // Not clickable, so clicks on the title do nothing.
    title->clickable = false;
}

TarvisenGUI::~TarvisenGUI() {
    // No window may report into an editor whose fonts and skins are gone.
    closeUI();
    // The guard stops a second release of the assets.
    if (assetsLoaded) {
        deleteWithFree(labelFont);
        deleteWithFree(hintFont);
        deleteWithFree(skinDiffuse);
        deleteWithFree(skinDepth);
        deleteWithFree(skinMaterial);
        // The fields are cleared together with the flag, so no pointer to a freed font or skin
        // remains.
        labelFont = hintFont = nullptr;
        skinDiffuse = skinMaterial = nullptr;
        skinDepth = nullptr;
        assetsLoaded = false;
    }
}

void TarvisenGUI::reflow(Box2i availableSpace) {
    setPosition(availableSpace);
}

void TarvisenGUI::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                         std::span<const Box2i> dirtyRects) {
    using vexil::graphics::copyPixels;
    using vexil::graphics::cropToBox;
    // The crops clip to both images, so a rectangle reaching past the skin
    // copies only what the skin has.
    for (const Box2i& r : dirtyRects) {
        // Each layer receives the same region from its matching skin, so the diffuse, depth and
        // material layers stay in register.
        copyPixels(cropToBox(*skinDiffuse, r), cropToBox(diffuseMap, r));
        copyPixels(cropToBox(*skinDepth, r), cropToBox(depthMap, r));
        copyPixels(cropToBox(*skinMaterial, r), cropToBox(materialMap, r));
    }
}

void TarvisenGUI::feedWaveform(const float* samples, int frames, float sampleRate) {
    // waveformPanel is set in buildWidgets during construction, so it is non-null whenever an
    // editor exists.
    waveformPanel->pushSamples(samples, frames, sampleRate);
}

}  // namespace tarvisen
