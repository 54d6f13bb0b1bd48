#pragma once
// UIBargraph: an LED meter with one column of LEDs per channel. Each LED
// stands for a level from 1 (top row) to 0 (bottom row) and lights up as its
// channel's value rises from that level to one LED's height (1 / number of
// LEDs) above it. A value of 0 lights none, a full value every LED (the top
// LED lights at full value only). A lit LED shows about 81% of its row's
// colour with emission 160, an unlit one 50% with none.
//
// Values are mapped from [minValue, maxValue] to [0, 1] and clamped as they
// are set; a NaN (a NaN input, or an empty input range) is stored as 0.
//
// Drawing keeps to the dirty rectangles: the LED edges are blended, so
// painting them again over pixels that were not redrawn beneath would darken
// or brighten them step by step.
//
// Threads: setValues may be called from any thread (typically a processing
// thread feeding the meter); values are written and read under valueMutex,
// and the redraw request goes through setDirty, which any thread may call.
// onDraw runs on a render worker. Other operations: the window's thread.

#include <cstdint>
#include <span>

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/sync.h"
#include "vexil/gui/element.h"

namespace vexil::gui {

class UIBargraph : public UIElement {
public:
    // One colour per LED row, top row first (their number is the number of
    // LEDs in every column; a single LED stands for level 1); numChannels
    // columns, each value starting at 0; the input range that maps to empty
    // and full.
    UIBargraph(UIContext& context, std::span<const RGBA> LEDColors, int32_t numChannels, float minValue,
               float maxValue);
    // Frees the values and releases the colours.
    ~UIBargraph() override;

    // The input value shown as empty, and as full.
    float minValue;
    float maxValue;

    void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> dirtyRects) override;

    // Stores values[i] for channel i, mapped to [0, 1] and clamped. Values
    // beyond the number of channels are ignored. Any thread.
    virtual void setValues(std::span<const float> values);
    // The stored value of the channel (0 for a channel that does not exist).
    virtual float getValue(int32_t channel);

    size_t numChannels() const { return values_.size(); }
    size_t numLEDs() const { return LEDColors_.length(); }

private:
    core::AlignedBuffer<RGBA> LEDColors_;
    core::UncheckedMutex valueMutex_;  // guards values_
    std::span<float> values_;          // owned (mallocArray)
};

}  // namespace vexil::gui
