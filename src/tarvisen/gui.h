#pragma once
// TarvisenGUI: the product's editor, a 666 x 412 GUIGraphics.
//
// Construction sets the compositor's lights and colour curves, decodes the
// embedded fonts and skin images, and builds the widgets at fixed places: six
// sliders, two knobs, the placebo switch, eight parameter hints, the output
// scope, the light-toggle puzzle, the maker's logo and the title label. The
// widgets are children of the editor (owned by the element tree); the fields
// below only refer to them. When drawn, the editor copies its skin into the
// three layers under every dirty rectangle; the widgets then draw over it.
//
// Threads: made and destroyed on the host's thread that asked for the editor;
// everything runs on the window's thread, but for onDraw (a render worker
// while the window thread waits; it only reads the skins) and feedWaveform
// (the audio thread, while it holds the editor through the client's
// non-blocking acquire).

#include <cstdint>
#include <span>

#include "vexil/graphics/drawex.h"
#include "vexil/graphics/font.h"
#include "vexil/gui/graphics.h"

namespace quenby::gui {
class UIParamHint;
}

namespace vexil::gui {
class UIKnob;
class UILabel;
class UILogo;
class UIOnOffSwitch;
class UISlider;
}  // namespace vexil::gui

namespace tarvisen {

class BowGame;
class TarvisenClient;
class WaveformPanel;

// One depth-skin sample from a pixel of the 8-bit grey depth image: the sum
// of the three channels scaled to 16 bits, (r + g + b) * 257 / 3 in integers
// (a grey g gives g * 257; 0 to 65535).
inline uint16_t depthFromRGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((uint32_t(r) + g + b) * 257u / 3u);
}

// The depth skin of an RGBA image: an L16 image of its size, each pixel
// depthFromRGB of the source's colour (alpha ignored). Made with
// createWithMalloc; the caller owns it.
vexil::graphics::OwnedImage<vexil::graphics::L16>* makeDepthSkin(
    const vexil::graphics::OwnedImage<vexil::graphics::RGBA>& source);

class TarvisenGUI : public vexil::gui::GUIGraphics {
public:
    static constexpr int32_t kWidth = 666;
    static constexpr int32_t kHeight = 412;
    static constexpr int32_t kUpdateMargin = 19;
    // Opened by a click on the logo.
    static constexpr std::string_view kMakerURL = "https://quenby-didavi.example/";
    static constexpr std::string_view kTitle = "CORVELINE V1";

    explicit TarvisenGUI(TarvisenClient& client);
    // Closes the window if it is open, releases the fonts and skins, then the
    // base destroys the widgets, the context, the pool and the buffers.
    ~TarvisenGUI() override;

    // Keeps the box as the editor's position; the widgets keep their fixed
    // places whatever the box.
    void reflow(vexil::graphics::Box2i availableSpace) override;
    // Copies the skins into the three layers under every dirty rectangle.
    void onDraw(vexil::graphics::ImageView<vexil::graphics::RGBA> diffuseMap,
                vexil::graphics::ImageView<vexil::graphics::L16> depthMap,
                vexil::graphics::ImageView<vexil::graphics::RGBA> materialMap,
                std::span<const vexil::graphics::Box2i> dirtyRects) override;

    // Audio thread, never waits, allocates nothing: hands one processed block
    // to the output scope (a block that meets the scope's reader is dropped).
    virtual void feedWaveform(const float* samples, int frames, float sampleRate);

    // --- fields (the widgets are owned by the element tree) ----------------------
    TarvisenClient* client;  // not owned
    WaveformPanel* waveformPanel = nullptr;
    vexil::gui::UISlider* leadGainSlider = nullptr;     // parameter 0
    vexil::gui::UISlider* outputLevelSlider = nullptr;  // parameter 7
    vexil::gui::UISlider* subSliders[4] = {};           // parameters 1, 2, 3, 4
    quenby::gui::UIParamHint* paramHints[8] = {};       // parameters 0, 7, 1, 2, 3, 4, 5, 6
    vexil::gui::UIKnob* dryWetKnob = nullptr;           // parameter 5
    vexil::gui::UIKnob* lowCutKnob = nullptr;           // parameter 6
    vexil::gui::UILogo* logo = nullptr;
    BowGame* bowGame = nullptr;
    vexil::gui::UIOnOffSwitch* placeboSwitch = nullptr;  // parameter 8
    vexil::graphics::Font* labelFont = nullptr;          // owned
    vexil::graphics::Font* hintFont = nullptr;           // owned
    vexil::graphics::OwnedImage<vexil::graphics::RGBA>* skinDiffuse = nullptr;   // alpha = emission; owned
    vexil::graphics::OwnedImage<vexil::graphics::RGBA>* skinMaterial = nullptr;  // owned
    vexil::graphics::OwnedImage<vexil::graphics::L16>* skinDepth = nullptr;      // owned
    bool assetsLoaded = false;  // the fonts and skins exist and must be released

private:
    void buildWidgets();
};

}  // namespace tarvisen
