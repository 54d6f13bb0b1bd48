#pragma once
// UIElement: the node of the editor's widget tree and the base of every
// widget and of the editor root.
//
// An element has a rectangle in window coordinates (`position`, half-open),
// owns its children, and offers virtual operations that widgets override:
// reflow, the mouse notifications, two key events, animation and drawing.
// The non-virtual operations walk the tree: they route clicks, moves and
// wheel turns by position and z order, begin and end drags through the
// shared UIContext, offer keys depth first, animate every element, collect
// the visible elements for painting and clip each element's drawing to its
// rectangle and the dirty areas.
//
// Drawing is deferred: an element asks for a redraw with setDirty, and the
// render pipeline later calls render for it, which calls onDraw with three
// maps cropped to the element: diffuse colour (RGBA, alpha = emission),
// depth (L16, a height field, larger is nearer the viewer) and material
// (RGBA: roughness, metalness, specular, physical blend).
//
// Threads: dispatch, animation and every change of the tree run on the
// window's thread. render and onDraw run on render workers, several elements
// at once whose positions never overlap; onDraw must not change the tree and
// writes only inside the maps it is given. setDirty may come from any thread.
//
// Ownership: elements are made with createWithMalloc. A parent owns its
// children and destroys them (deleteWithFree, in children order) when it is
// destroyed; only the root is destroyed by its owner.

#include <cstdint>
#include <span>

#include "vexil/core/alignedbuffer.h"
#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/image.h"
#include "vexil/window/window.h"

namespace vexil::gui {

using graphics::Box2i;
using graphics::ImageView;
using graphics::L16;
using graphics::RGBA;
using window::Key;
using window::MouseButton;
using window::MouseState;

class UIContext;

class UIElement {
public:
    // Not owned; shared by every element of one editor.
    explicit UIElement(UIContext& context);
    // Destroys every child (children order), then releases the lists.
    virtual ~UIElement();

    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // --- overridable operations (defaults do nothing unless said) ---------

    // Sets position to the box, then reflows every child with the same box.
    virtual void reflow(Box2i availableSpace);
    // Coordinates are local (window minus position's min corner). True takes
    // the click: the element then becomes the dragged and focused element.
    virtual bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate);
    virtual bool onMouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY, MouseState mstate);
    // dx, dy: the mouse's movement since the previous move event.
    virtual void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate);
    virtual void onBeginDrag();
    // Sent to the dragged element on every move, inside it or not (local
    // coordinates may then be negative or beyond its size).
    virtual void onMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate);
    virtual void onStopDrag();
    virtual void onMouseEnter();
    virtual void onMouseExit();
    virtual bool onKeyDown(Key key);
    virtual bool onKeyUp(Key key);
    // onAnimate, then animate of every child in children order. dt: seconds
    // since the previous tick; time: seconds since the window was created.
    virtual void animate(double dt, double time);
    // Draws the element into maps cropped to its clipped rectangle; the dirty
    // rectangles are in the same local coordinates and lie inside the maps.
    // Only pixels inside them are used afterwards. The default fills them
    // with a grey 8 x 8 checkerboard, depth 15000, material (128, 25, 128, 255).
    virtual void onDraw(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                        std::span<const Box2i> dirtyRects);
    virtual void onAnimate(double dt, double time);

    // --- tree ---------------------------------------------------------------

    // Makes `element` (which has no parent yet) the last child; takes ownership.
    void addChild(UIElement* element);
    UIElement* parent() const { return parent_; }
    std::span<UIElement* const> children() const { return children_.elements(); }

    Box2i position() const { return position_; }
    // Moves the element; requests no redraw and does not move the children.
    Box2i setPosition(Box2i p) {
        position_ = p;
        return p;
    }
    int32_t zOrder() const { return zOrder_; }
    void setZOrder(int32_t z) { zOrder_ = z; }
    UIContext& context() const { return *context_; }
    bool isDragged() const;
    bool isMouseOver() const { return mouseOver_; }

    // Asks for a redraw of the whole position (an empty position asks for
    // nothing). Any thread.
    void setDirty();

    // --- walkers, called on the root in window coordinates ------------------

    // Clips to the diffuse map and to the areas (window coordinates), then
    // calls onDraw when anything is left. The depth and material maps must be
    // the diffuse map's size.
    void render(ImageView<RGBA> diffuseMap, ImageView<L16> depthMap, ImageView<RGBA> materialMap,
                std::span<const Box2i> areas);
    // Appends this element and its visible descendants, pre-order; an
    // invisible element is skipped with its whole subtree.
    void getDrawList(core::AlignedBuffer<UIElement*>& list);
    // Children with zOrder >= this one's (highest first), then this element
    // when the point is inside it, then the lower children; the first taker
    // wins. Visibility is not consulted.
    bool mouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick, MouseState mstate);
    // Ends the current drag, if any; no element is told of the release itself.
    void mouseRelease(int32_t x, int32_t y, MouseButton button, MouseState mstate);
    bool mouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY, MouseState mstate);
    // Every element hears every move (drag, enter, move, exit); hovering is
    // not exclusive.
    void mouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate);
    // This element first, then each child's walk; the first taker wins.
    bool keyDown(Key key);
    bool keyUp(Key key);

    // -1 when a's zOrder is greater, 1 when smaller, 0 when equal.
    static int32_t compareZOrderDescending(UIElement* const& a, UIElement* const& b);

    // False leaves the element and its subtree out of the draw list; it is
    // still offered input and animated.
    bool visible = true;

private:
    UIElement* parent_ = nullptr;
    Box2i position_;
    core::AlignedBuffer<UIElement*> children_;
    int32_t zOrder_ = 0;
    UIContext* context_;
    bool mouseOver_ = false;
    core::AlignedBuffer<Box2i> localDirtyRects_;    // scratch of render
    core::AlignedBuffer<UIElement*> sortedChildren_;  // scratch of mouseClick
};

}  // namespace vexil::gui
