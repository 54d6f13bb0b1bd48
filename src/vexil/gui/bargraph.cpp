/*
 * Draws the LED meter declared in bargraph.h. The constructor copies the row colours and allocates
 * one float per channel. setValues maps, clamps and stores incoming values under valueMutex_, then
 * asks for a redraw. onDraw reads each channel back through getValue, which takes the same lock,
 * and paints every LED as three antialiased rectangles (depth, diffuse, material) into each dirty
 * rectangle.
 */
#include "vexil/gui/bargraph.h"

#include <algorithm>
#include <cmath>

#include "vexil/core/math.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/widgetsupport.h"

namespace vexil::gui {

UIBargraph::UIBargraph(UIContext& context, std::span<const RGBA> LEDColors, int32_t numChannels, float minValue,
                       float maxValue)
    : UIElement(context), minValue(minValue), maxValue(maxValue) {
    LEDColors_.pushBackAll(LEDColors);
    // A negative channel count becomes 0 before the conversion to size_t, which would otherwise
    // give a huge count.
    values_ = core::mallocArray<float>(numChannels > 0 ? static_cast<size_t>(numChannels) : 0);
}

UIBargraph::~UIBargraph() { core::freeArray(values_); }

void UIBargraph::setValues(std::span<const float> values) {
    {
        core::ScopedLock lock(valueMutex_);
        // Extra input values are ignored; channels beyond the input keep their previous value.
        const size_t count = std::min(values.size(), values_.size());
        for (size_t i = 0; i < count; ++i) {
            const float mapped = core::mapRange(values[i], minValue, maxValue, 0.0f, 1.0f);
            // Example: with minValue -60 and maxValue 0, an input of -15 maps to 0.75 and -80 to
            // about -0.33, clamped to 0. A NaN mapping (NaN input, or minValue equal to maxValue)
            // is stored as 0.
            values_[i] = std::isnan(mapped) ? 0.0f : std::clamp(mapped, 0.0f, 1.0f);
        }
    }
    // Called after the lock's scope ends, so valueMutex_ is not held while the redraw is
    // requested.
    setDirty();
}

float UIBargraph::getValue(int32_t channel) {
    core::ScopedLock lock(valueMutex_);
    if (channel < 0 || static_cast<size_t>(channel) >= values_.size()) return 0.0f;
    return values_[static_cast<size_t>(channel)];
}

void UIBargraph::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                        std::span<const Box2i> dirtyRects) {
    const int32_t channels = static_cast<int32_t>(values_.size());
    const int32_t n = static_cast<int32_t>(LEDColors_.length());
    if (channels <= 0) return;
    // With no LED rows nothing is painted; returning here also keeps ledPitch and fadeWidth from
    // dividing by zero.
    if (n <= 0) {
        for (int32_t c = 0; c < channels; ++c) getValue(c);
        return;
    }

    const float w = static_cast<float>(position().width());
    const float h = static_cast<float>(position().height());
    // The border is 6% of the width on all four sides. Example: 100 x 200 pixels, 2 channels and
    // 10 LEDs give border 6, columnPitch 44, ledPitch 18.8 and fadeWidth 0.1.
    const float border = 0.06f * w;
    const float columnPitch = ((w - border) - border) / static_cast<float>(channels);
    const float ledPitch = ((h - border) - border) / static_cast<float>(n);
    const float fadeWidth = 1.0f / static_cast<float>(n);
    const L16 ledDepth{16000};
    const RGBA ledMaterial{0, 128, 255, 255};

    for (int32_t c = 0; c < channels; ++c) {
        const float v = getValue(c);
        // Each column fills the middle 70% of its pitch; in the example, column 0 spans x 12.6 to
        // 43.4.
        const float x0 = (static_cast<float>(c) + 0.15f) * columnPitch + border;
        const float x1 = x0 + 0.7f * columnPitch;
        for (int32_t j = 0; j < n; ++j) {
            const float y0 = (static_cast<float>(j) + 0.1f) * ledPitch + border;
            const float y1 = y0 + 0.8f * ledPitch;
            // The top LED stands for 1, the bottom one for 0 (a lone LED for 1).
            const float level = n > 1 ? 1.0f - static_cast<float>(j) / static_cast<float>(n - 1) : 1.0f;
            // An LED lights up as the value rises over one LED's height above
            // its level; for the top LED (level 1) that is beyond the range,
            // so a full value lights every LED at once.
            const float lit = v >= 1.0f ? 1.0f : 1.0f - core::smoothStep(v - fadeWidth, v, level);
            // Emission byte, rounded: a fully lit LED gives 160, an unlit one 0.
            const uint32_t e = static_cast<uint32_t>(detail::truncClamped(lit * 160.0f + 0.5f, 0, 160));
            const RGBA base = LEDColors_[static_cast<size_t>(j)];
            // Each channel is scaled by (e + 255) / 510 with rounding: e = 160 keeps about 81% (a
            // red of 200 becomes 163), e = 0 keeps 50%; the alpha carries the emission.
            const RGBA colour{static_cast<uint8_t>((base.r * (e + 255) + 255) / 510),
                              static_cast<uint8_t>((base.g * (e + 255) + 255) / 510),
                              static_cast<uint8_t>((base.b * (e + 255) + 255) / 510), static_cast<uint8_t>(e)};
            // Each dirty rectangle gets its own sub-image, so the LED's window coordinates are
            // shifted by the rectangle's corner.
            for (const Box2i& rect : dirtyRects) {
                const float ox = static_cast<float>(rect.min.x);
                const float oy = static_cast<float>(rect.min.y);
                graphics::fillRectAntialiased(graphics::subImage(depthMap, rect), x0 - ox, y0 - oy, x1 - ox,
                                              y1 - oy, ledDepth, 1.0f);
                graphics::fillRectAntialiased(graphics::subImage(diffuseMap, rect), x0 - ox, y0 - oy, x1 - ox,
                                              y1 - oy, colour, 1.0f);
                graphics::fillRectAntialiased(graphics::subImage(materialMap, rect), x0 - ox, y0 - oy, x1 - ox,
                                              y1 - oy, ledMaterial, 1.0f);
            }
        }
    }
}

}  // namespace vexil::gui
