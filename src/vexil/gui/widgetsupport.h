#pragma once
// Small pieces shared by the standard widgets (knob, slider, switch, label,
// logo, panel, bar graph): the exponential approach of their animations,
// float-to-integer conversions that are defined for every input, and the
// vertical drag of the knob and the slider with its sticky limits.
//
// Everything here runs on the window's thread (or on a render worker for the
// conversions) and keeps no state of its own.

#include <cmath>
#include <cstdint>
#include <limits>

#include "vexil/client/params.h"
#include "vexil/core/math.h"
#include "vexil/window/window.h"

namespace vexil::gui::detail {

// Moves `animation` toward `target` by lerp(animation, target,
// 1 - exp(-rate * dt)), weight and lerp in double. A step of 0.001 or less
// is not taken (the value rests within 0.001 of its target). True when the
// value changed: the caller then asks for a redraw. A NaN result (a NaN dt
// or rate) is never stored.
inline bool stepAnimation(float& animation, float target, double rate, double dt) {
    const double weight = 1.0 - std::exp(-rate * dt);
    const float a = core::lerp(animation, target, weight);
    if (std::fabs(static_cast<double>(a) - static_cast<double>(animation)) > 0.001) {
        animation = a;
        return true;
    }
    return false;
}

// trunc(v) clamped to [lo, hi]; NaN gives lo. The float-to-integer
// conversion is only made once the value is known to fit.
inline int64_t truncClamped(double v, int64_t lo, int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (!(v < static_cast<double>(hi))) return hi;
    return static_cast<int64_t>(v);
}

// A colour component or an 8-bit emission: trunc(v) within [0, 255].
inline uint8_t truncToU8(double v) { return static_cast<uint8_t>(truncClamped(v, 0, 255)); }

// A depth: trunc(v) within [0, 65535].
inline uint16_t truncToU16(double v) { return static_cast<uint16_t>(truncClamped(v, 0, 65535)); }

// trunc(v + 0.5): rounding half up for the non-negative sizes of the
// drawing, kept inside the 32-bit range (NaN gives 0).
inline int32_t roundHalfUp(float v) {
    const double r = static_cast<double>(v + 0.5f);
    if (std::isnan(r)) return 0;
    return static_cast<int32_t>(
        truncClamped(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The mouse heights at which a drag pushed the value to a bound: further
// movement beyond them is ignored until the mouse comes back. Cleared
// (infinities) at construction, when the drag ends, and whenever the value
// leaves the bound.
struct DragLimits {
    float mouseYAtMin = std::numeric_limits<float>::infinity();
    float mouseYAtMax = -std::numeric_limits<float>::infinity();

    void reset() {
        mouseYAtMin = std::numeric_limits<float>::infinity();
        mouseYAtMax = -std::numeric_limits<float>::infinity();
    }
};

// The vertical drag of the knob and the slider: dragging up (dy < 0) raises
// the normalized value by dy / height x factor x sensitivity (product in
// single precision, factor 0.1 with ctrl or shift held), clamped to [0, 1],
// with sticky limits at the bounds. Sends the value to the parameter through
// its editor-side setter only when it changed.
//
// An element of zero (or negative) height has no drag scale: its events are
// ignored instead of pushing the value to a bound through an infinite step.
inline void applyVerticalDrag(client::FloatParameter& parameter, DragLimits& limits, int32_t y, int32_t dy,
                              int32_t height, window::MouseState mstate, float sensitivity) {
    if (height <= 0) return;
    const double v = parameter.normalizedValue();
    const float yf = static_cast<float>(y);
    if (yf > limits.mouseYAtMin || yf < limits.mouseYAtMax) return;

    const float factor = (mstate.ctrlPressed || mstate.shiftPressed) ? 0.1f : 1.0f;
    const float step = static_cast<float>(dy) / static_cast<float>(height) * factor * sensitivity;
    const double n = v - static_cast<double>(step);

    if (v > 0.0 && n <= 0.0) limits.mouseYAtMin = yf;
    if (v < 1.0 && n >= 1.0) limits.mouseYAtMax = yf;

    double c = n;
    if (c < 0.0) c = 0.0;
    if (c > 1.0) c = 1.0;
    if (c > 0.0) limits.mouseYAtMin = std::numeric_limits<float>::infinity();
    if (c < 1.0) limits.mouseYAtMax = -std::numeric_limits<float>::infinity();

    if (c != v) parameter.setNormalizedFromEditor(c);
}

}  // namespace vexil::gui::detail
