/*
 * Implements the element tree's behaviour: the default handlers take nothing, and the walkers
 * recurse through children_ to reflow, animate, collect the draw list and dispatch input. A click
 * is offered by z order, and the element that takes it becomes the context's dragged and focused
 * element; moves reach every element. render clips the element's position to the maps and to the
 * dirty areas, moves them into local coordinates and hands cropped maps to onDraw. Each element
 * keeps its own scratch lists for render and mouseClick, so recursion into children never
 * overwrites a caller's list.
 */
#include "vexil/gui/element.h"

#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/context.h"

namespace vexil::gui {

namespace {
// Window minus corner, wrapping in 32 bits instead of overflowing.
int32_t local(int32_t window, int32_t corner) {
    // Unsigned subtraction wraps modulo 2^32: local(10, 4) is 6, and local(2147483647, -1) gives
    // -2147483648 rather than signed overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(window) - static_cast<uint32_t>(corner));
}
}  // namespace

UIElement::UIElement(UIContext& context) : context_(&context) {}

UIElement::~UIElement() {
    // Children are owned, so each is freed here; a child's destructor frees its own subtree first.
    for (UIElement* child : children_) core::deleteWithFree(child);
}

void UIElement::reflow(Box2i availableSpace) {
    // The base gives every child the whole box; widgets that lay out children override this.
    position_ = availableSpace;
    for (UIElement* child : children_) child->reflow(availableSpace);
}

// False lets the walkers offer the event to the next element; the void defaults simply ignore the
// notification.
bool UIElement::onMouseClick(int32_t, int32_t, MouseButton, bool, MouseState) { return false; }
bool UIElement::onMouseWheel(int32_t, int32_t, int32_t, int32_t, MouseState) { return false; }
void UIElement::onMouseMove(int32_t, int32_t, int32_t, int32_t, MouseState) {}
void UIElement::onBeginDrag() {}
void UIElement::onMouseDrag(int32_t, int32_t, int32_t, int32_t, MouseState) {}
void UIElement::onStopDrag() {}
void UIElement::onMouseEnter() {}
void UIElement::onMouseExit() {}
bool UIElement::onKeyDown(Key) { return false; }
bool UIElement::onKeyUp(Key) { return false; }
void UIElement::onAnimate(double, double) {}

// Parent before children, so a parent's onAnimate can change what its children see in the same
// tick.
void UIElement::animate(double dt, double time) {
    onAnimate(dt, time);
    for (UIElement* child : children_) child->animate(dt, time);
}

void UIElement::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                       std::span<const Box2i> dirtyRects) {
    // Alpha 0 in the diffuse colours means no emission.
    const RGBA light{150, 150, 150, 0};
    const RGBA dark{100, 100, 100, 0};
    const L16 depth{15000};
    const RGBA material{128, 25, 128, 255};
    for (const Box2i& r : dirtyRects) {
        for (int32_t y = r.min.y; y < r.max.y; ++y) {
            // Rows are fetched once per line and indexed by x; the contract keeps dirty rectangles
            // inside the maps.
            RGBA* diffuse = diffuseMap.scanline(y).data();
            L16* height = depthMap.scanline(y).data();
            RGBA* mat = materialMap.scanline(y).data();
            for (int32_t x = r.min.x; x < r.max.x; ++x) {
                // Bit 3 of x ^ y flips every 8 pixels on each axis: (0..7, 0..7) is light, (8, 0)
                // dark, (8, 8) light again; x and y are local, so the pattern starts at the
                // clipped corner.
                diffuse[x] = ((x ^ y) & 8) == 0 ? light : dark;
                height[x] = depth;
                mat[x] = material;
            }
        }
    }
}

void UIElement::addChild(UIElement* element) {
    // Children order is the order of addChild, which sets wheel, key and draw-list order.
    element->parent_ = this;
    children_.pushBack(element);
}

bool UIElement::isDragged() const { return context_->dragged == this; }

// Reads position_ without a lock; an empty position is dropped by addRect.
void UIElement::setDirty() { context_->dirtyRectList.addRect(position_); }

void UIElement::render(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                       std::span<const Box2i> areas) {
    const Box2i valid = position_.intersection(Box2i(0, 0, diffuseMap.width, diffuseMap.height));
    // An unordered position clips to nothing as well.
    if (valid.empty() || !valid.isOrdered()) return;

    localDirtyRects_.clear();
    // Worked example: valid (100,50)-(200,90) and an area (150,0)-(400,60) intersect in
    // (150,50)-(200,60), which becomes (50,0)-(100,10) locally.
    const graphics::Vec2i origin(-valid.min.x, -valid.min.y);
    for (const Box2i& area : areas) {
        const Box2i i = area.intersection(valid);
        if (!i.empty() && i.isOrdered()) localDirtyRects_.pushBack(i.translate(origin));
    }
    if (localDirtyRects_.length() == 0) return;

    // Cropping to valid puts onDraw's (0,0) at valid.min, which differs from position's min when
    // the element hangs past the map's top or left edge.
    onDraw(graphics::subImage(diffuseMap, valid), graphics::subImage(depthMap, valid),
           graphics::subImage(materialMap, valid), localDirtyRects_.elements());
}

void UIElement::getDrawList(core::AlignedBuffer<UIElement*>& list) {
    // A hidden element is not added, and neither is any descendant, even a visible one.
    if (!visible) return;
    list.pushBack(this);
    for (UIElement* child : children_) child->getDrawList(list);
}

int32_t UIElement::compareZOrderDescending(UIElement* const& a, UIElement* const& b) {
    if (a->zOrder_ > b->zOrder_) return -1;
    if (a->zOrder_ < b->zOrder_) return 1;
    return 0;
}

bool UIElement::mouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate) {
    // Rebuilt on every click, since children and their z orders may change between clicks.
    sortedChildren_.clear();
    sortedChildren_.pushBackAll(children_.elements());
    core::quickSort(sortedChildren_.elements(), compareZOrderDescending);

    for (UIElement* child : sortedChildren_) {
        // Children at or above this element's z come first, highest first.
        if (child->zOrder_ < zOrder_) continue;
        if (child->mouseClick(x, y, button, isDoubleClick, mstate)) return true;
    }
    // Half-open test: a point on position's max edge is outside.
    if (position_.contains(graphics::Vec2i(x, y)) &&
        onMouseClick(local(x, position_.min.x), local(y, position_.min.y), button, isDoubleClick, mstate)) {
        // beginDragging ends any previous drag before this one starts.
        context_->beginDragging(this);
        context_->setFocused(this);
        return true;
    }
    // Lower children only get the click when this element declines it or the point is outside it.
    for (UIElement* child : sortedChildren_) {
        if (child->zOrder_ >= zOrder_) continue;
        if (child->mouseClick(x, y, button, isDoubleClick, mstate)) return true;
    }
    return false;
}

// Ends the drag whatever button was released.
void UIElement::mouseRelease(int32_t, int32_t, MouseButton, MouseState) { context_->stopDragging(); }

bool UIElement::mouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY, MouseState mstate) {
    // Wheel ignores z order: children in children order, then this element.
    for (UIElement* child : children_) {
        if (child->mouseWheel(x, y, wheelDeltaX, wheelDeltaY, mstate)) return true;
    }
    if (position_.contains(graphics::Vec2i(x, y))) {
        return onMouseWheel(local(x, position_.min.x), local(y, position_.min.y), wheelDeltaX, wheelDeltaY, mstate);
    }
    return false;
}

void UIElement::mouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) {
    // Sent before the children's walk and even outside the element, so a drag keeps tracking the
    // pointer.
    if (isDragged()) onMouseDrag(local(x, position_.min.x), local(y, position_.min.y), dx, dy, mstate);
    for (UIElement* child : children_) child->mouseMove(x, y, dx, dy, mstate);
    if (position_.contains(graphics::Vec2i(x, y))) {
        // onMouseEnter precedes the first onMouseMove inside; mouseOver_ remembers the state for
        // the exit.
        if (!mouseOver_) onMouseEnter();
        onMouseMove(local(x, position_.min.x), local(y, position_.min.y), dx, dy, mstate);
        mouseOver_ = true;
    } else {
        if (mouseOver_) onMouseExit();
        mouseOver_ = false;
    }
}

bool UIElement::keyDown(Key key) {
    // Pre-order: this element, then each child's whole subtree.
    if (onKeyDown(key)) return true;
    for (UIElement* child : children_) {
        if (child->keyDown(key)) return true;
    }
    return false;
}

bool UIElement::keyUp(Key key) {
    if (onKeyUp(key)) return true;
    for (UIElement* child : children_) {
        if (child->keyUp(key)) return true;
    }
    return false;
}

}  // namespace vexil::gui
