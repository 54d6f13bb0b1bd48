#pragma once
// UIContext: the state that all elements of one editor share: the element
// that has the keyboard focus, the element being dragged, the skybox that
// metallic surfaces reflect, and the list of rectangles waiting to be
// redrawn. Every UIElement holds a reference to it;
// the editor root creates and owns it.
//
// DirtyRectList is where threads meet: any thread may ask for a redraw (a
// host parameter change reaches a widget on the audio thread) while the
// window's thread pulls the requests before painting. The list is locked and
// keeps its rectangles pairwise disjoint as they arrive, so that no pixel is
// rendered twice.

#include "vexil/core/alignedbuffer.h"
#include "vexil/core/sync.h"
#include "vexil/graphics/box.h"
#include "vexil/graphics/color.h"
#include "vexil/graphics/drawex.h"
#include "vexil/graphics/mipmap.h"

namespace vexil::gui {

using graphics::Box2i;

class UIElement;

// Pending redraw requests in window coordinates. Invariant: no two
// rectangles overlap, none is empty, and together they cover exactly the
// union of the rectangles added since the last pull. Neither copyable nor
// movable (it holds a mutex).
class DirtyRectList {
public:
    // Adds r keeping the list disjoint: a rectangle already covered is not
    // added, rectangles inside r are dropped, and the parts of partly covered
    // ones outside r are kept. An empty r is ignored without locking. Any
    // thread.
    void addRect(Box2i r);

    // Under the lock, appends every rectangle to `output` (which is not
    // emptied first) and empties the list. The window's thread.
    void pullAllRectangles(core::AlignedBuffer<Box2i>& output);

private:
    core::AlignedBuffer<Box2i> rects_;
    core::UncheckedMutex lock_;  // guards rects_; nothing else is locked under it
};

// Focus, drag and the skybox belong to the window's thread; render workers
// read the skybox while compositing, when nothing replaces it.
class UIContext {
public:
    // The skybox starts as a black 1024 x 1024 mipmap of 11 levels, so that
    // metallic surfaces composited before setSkybox reflect nothing.
    UIContext();
    // Destroys the skybox, then the list.
    virtual ~UIContext();
    UIContext(const UIContext&) = delete;
    UIContext& operator=(const UIContext&) = delete;

    // Takes ownership of `image` (made with createWithMalloc) and makes it
    // level 0 of a new skybox mipmap (up to 13 levels, rebuilt with the box
    // filter, the tent from level 3); the previous skybox is destroyed. A
    // 1024 x 640 image gives 10 levels. A null or empty image is destroyed
    // and the current skybox kept.
    virtual void setSkybox(graphics::OwnedImage<graphics::RGBA>* image);

    void setFocused(UIElement* element) { focused = element; }
    // Ends the current drag (onStopDrag of the dragged element), then makes
    // `element` the dragged one and calls its onBeginDrag; the element that
    // is already dragged gets both calls.
    void beginDragging(UIElement* element);
    // onStopDrag of the dragged element, if any, and then none is dragged.
    void stopDragging();

    // Offered keys first; changes only when an element takes a click. Not owned.
    UIElement* focused = nullptr;
    // The element being dragged, null when none. Not owned.
    UIElement* dragged = nullptr;
    // The environment reflected by metal; owned, never null.
    graphics::Mipmap<graphics::RGBA>* skybox = nullptr;
    DirtyRectList dirtyRectList;
};

}  // namespace vexil::gui
