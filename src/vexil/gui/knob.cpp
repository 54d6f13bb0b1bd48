#include "vexil/gui/knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vexil/core/math.h"
#include "vexil/graphics/drawex.h"

namespace vexil::gui {

namespace {

constexpr double kPi = std::numbers::pi;

// The knob's convention (0 up, clockwise) turned into the ring sector's
// (0 along +x, clockwise): plus 3 pi / 2, added in double.
float toSectorAngle(float knobAngle) { return static_cast<float>(static_cast<double>(knobAngle) + 1.5 * kPi); }

// Single-precision sine and cosine, taken as the double results rounded
// once: the same bits from every C library the plug-in is built with.
float sinF(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float cosF(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

struct KnobGeometry {
    float halfSide;
    graphics::Vec2f centre;
    float r;  // body radius
};

// The largest square centred in a w x h rectangle, in local coordinates.
Box2i squareArea(int32_t w, int32_t h) {
    if (w > h) {
        const int32_t d = static_cast<int32_t>((int64_t(w) - h) / 2);
        return Box2i(d, 0, d + h, h);
    }
    const int32_t d = static_cast<int32_t>((int64_t(h) - w) / 2);
    return Box2i(0, d, w, d + w);
}

KnobGeometry geometryOf(Box2i position, float knobRadius) {
    const Box2i square = squareArea(position.width(), position.height());
    KnobGeometry g;
    g.halfSide = static_cast<float>(square.width()) * 0.5f;
    g.centre = graphics::Vec2f(static_cast<float>(int64_t(square.min.x) + square.max.x - 1) * 0.5f,
                               static_cast<float>(int64_t(square.min.y) + square.max.y - 1) * 0.5f);
    g.r = knobRadius * g.halfSide;
    return g;
}

// An inner radius of a body disc kept within [0, r]: on a knob smaller than
// the bevel or the dish, a negative inner radius would square into a large
// positive one and fill a square block instead of a disc.
float innerWithin(float inner, float r) { return std::clamp(inner, 0.0f, std::max(r, 0.0f)); }

bool insideCircle(int32_t x, int32_t y, const KnobGeometry& g) {
    const float dx = static_cast<float>(x) - g.centre.x;
    const float dy = static_cast<float>(y) - g.centre.y;
    return std::sqrt(dx * dx + dy * dy) < g.halfSide;
}

}  // namespace

UIKnob::UIKnob(UIContext& context, client::FloatParameter& parameter)
    : UIElement(context), parameter_(&parameter) {
    sensitivity_ = 0.25f;
    parameter_->addListener(this);
    animation_ = 0.0f;
    resetDragLimits();
}

UIKnob::~UIKnob() { parameter_->removeListener(this); }

void UIKnob::resetDragLimits() { limits_.reset(); }

void UIKnob::parameterValueChanged(client::Parameter*) { setDirty(); }
void UIKnob::parameterGestureBegan(client::Parameter*) {}
void UIKnob::parameterGestureEnded(client::Parameter*) {}

bool UIKnob::onMouseClick(int32_t x, int32_t y, MouseButton, bool isDoubleClick, MouseState) {
    if (!insideCircle(x, y, geometryOf(position(), knobRadius))) return false;
    // The default is set before the drag (and its gesture) begins.
    if (isDoubleClick) parameter_->setFromEditor(parameter_->defaultValue());
    return true;
}

void UIKnob::onMouseMove(int32_t x, int32_t y, int32_t, int32_t, MouseState) {
    hovered_ = insideCircle(x, y, geometryOf(position(), knobRadius));
    setDirty();
}

void UIKnob::onMouseExit() {
    hovered_ = false;
    setDirty();
}

void UIKnob::onBeginDrag() {
    parameter_->beginGesture();
    setDirty();
}

void UIKnob::onMouseDrag(int32_t, int32_t y, int32_t, int32_t dy, MouseState mstate) {
    detail::applyVerticalDrag(*parameter_, limits_, y, dy, position().height(), mstate, sensitivity_);
}

void UIKnob::onStopDrag() {
    parameter_->endGesture();
    resetDragLimits();
    setDirty();
}

void UIKnob::onAnimate(double dt, double) {
    const float target = isDragged() ? 1.0f : 0.0f;
    if (detail::stepAnimation(animation_, target, static_cast<double>(animationRate), dt)) setDirty();
}

void UIKnob::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                    std::span<const Box2i> dirtyRects) {
    using graphics::fillRingSector;
    using graphics::fillSoftDisc;
    using graphics::fillSoftDiscPow;
    using graphics::subImage;

    const float v = static_cast<float>(parameter_->normalizedValue());
    const bool dragged = isDragged();
    const KnobGeometry g = geometryOf(position(), knobRadius);
    const float r = g.r;
    const graphics::Vec2f arcsCentre(g.centre.x + trailOffset.x * r, g.centre.y + trailOffset.y * r);
    const float arcMin = toSectorAngle(minAngle);
    const float arcMax = toSectorAngle(maxAngle);
    const float thetaV = core::lerp(arcMin, arcMax, v);
    const float thetaB = toSectorAngle(trailBaseAngle);
    const float trailInner = trailRadiusMin * g.halfSide;
    const float trailOuter = trailRadiusMax * g.halfSide;

    RGBA valueColour = (thetaB > thetaV && hasAlternateTrail) ? litTrailDiffuseAlt : litTrailDiffuse;
    if (dragged) valueColour.a = static_cast<uint8_t>(std::min(2 * int32_t(valueColour.a), 255));

    // The body sinks while dragged (styles 1 to 3).
    const L16 sunkDepth{detail::truncToU16(core::lerp(65535.0f, 45000.0f, animation_) + 0.5f)};
    const RGBA bodyColour{knobDiffuse.r, knobDiffuse.g, knobDiffuse.b,
                          static_cast<uint8_t>(hovered_ && !dragged ? 30 : 0)};

    const float ringRadius = core::lerp(LEDRingRadiusIdle, LEDRingRadiusDragged, animation_);
    const RGBA ledColour{detail::truncToU8(core::lerp(float(LEDDiffuseIdle.r), float(LEDDiffuseDragged.r), animation_)),
                         detail::truncToU8(core::lerp(float(LEDDiffuseIdle.g), float(LEDDiffuseDragged.g), animation_)),
                         detail::truncToU8(core::lerp(float(LEDDiffuseIdle.b), float(LEDDiffuseDragged.b), animation_)),
                         detail::truncToU8(core::lerp(float(LEDDiffuseIdle.a), float(LEDDiffuseDragged.a), animation_))};
    const RGBA ledMaterial{128, 128, 255, 255};

    for (const Box2i& rect : dirtyRects) {
        const ImageView<RGBA> diffuse = subImage(diffuseMap, rect);
        const ImageView<L16> depth = subImage(depthMap, rect);
        const ImageView<RGBA> material = subImage(materialMap, rect);
        const float ox = static_cast<float>(rect.min.x);
        const float oy = static_cast<float>(rect.min.y);
        const float cx = g.centre.x - ox;
        const float cy = g.centre.y - oy;
        const float ax = arcsCentre.x - ox;
        const float ay = arcsCentre.y - oy;

        // 1. The whole range, then 2. the part between the base and the value.
        fillRingSector(diffuse, ax, ay, trailInner, trailOuter, arcMin, arcMax, unlitTrailDiffuse);
        fillRingSector(diffuse, ax, ay, trailInner, trailOuter, std::min(thetaV, thetaB), std::max(thetaV, thetaB),
                       valueColour);

        // 3. Body depth.
        switch (style) {
            case 0:  // a raised rim around a dished centre; does not sink
                fillSoftDisc(depth, cx, cy, innerWithin(3.0f * r / 5.0f, r), r, L16{65535}, 1.0f);
                fillSoftDisc(depth, cx, cy, 0.0f, 3.0f * r / 5.0f, L16{38400}, 1.0f);
                break;
            case 1:  // a flat top with a 5-pixel bevel
                fillSoftDisc(depth, cx, cy, innerWithin(r - 5.0f, r), r, sunkDepth, 1.0f);
                break;
            case 2:  // a dome
                fillSoftDisc(depth, cx, cy, 0.0f, r, sunkDepth, 1.0f);
                break;
            case 3:
                fillSoftDiscPow(depth, cx, cy, innerWithin(2.0f, r), r, sunkDepth, 1.0f);
                break;
            default:
                break;
        }

        // 4. Body colour (its alpha is the hover emission), 5. body material.
        fillSoftDisc(diffuse, cx, cy, innerWithin(r - 1.0f, r), r, bodyColour, 1.0f);
        fillSoftDisc(material, cx, cy, innerWithin(r - 5.0f, r), r, knobMaterial, 1.0f);

        // 6. The LEDs: the first at the value's angle, the others spread
        // evenly around the full circle, shrinking toward the back.
        for (int32_t i = 0; i < numLEDs; ++i) {
            const float offset = static_cast<float>(2.0 * i * kPi / numLEDs);
            const float theta = (thetaV + static_cast<float>(kPi / 2)) + offset;
            const float lx = cx + sinF(theta) * r * ringRadius;
            const float ly = cy - cosF(theta) * r * ringRadius;
            const float t = static_cast<float>(2.0 * std::fabs(static_cast<double>(offset) - kPi) / kPi - 1.0);
            const float size = std::max(core::lerp(LEDRadiusSide, LEDRadiusFront, t), 0.0f) * r;
            fillSoftDisc(depth, lx, ly, 0.0f, size, L16{LEDDepth}, 1.0f);
            fillSoftDisc(diffuse, lx, ly, 0.0f, size, ledColour, 1.0f);
            fillSoftDisc(material, lx, ly, 0.714f * size, size, ledMaterial, 1.0f);
        }
    }
}

}  // namespace vexil::gui
