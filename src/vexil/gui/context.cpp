#include "vexil/gui/context.h"

#include <cstring>

#include "vexil/core/nogc.h"
#include "vexil/gui/boxlist.h"
#include "vexil/gui/element.h"

namespace vexil::gui {

void DirtyRectList::addRect(Box2i r) {
    if (r.empty()) return;
    core::ScopedLock hold(lock_);
    size_t i = 0;
    while (i < rects_.length()) {
        const Box2i old = rects_[i];
        if (old.containsBox(r)) return;
        if (r.containsBox(old)) {
            rects_.swapRemove(i);  // the last rectangle moves to i: look at i again
            continue;
        }
        const Box2i overlap = old.intersection(r);
        if (!overlap.empty()) {
            // Keep the parts of old outside r. They go to the end of the list
            // and never meet r, so they are kept as they are.
            rects_.swapRemove(i);
            for (const Box2i& piece : boxSubtraction(old, overlap)) {
                if (!piece.empty()) rects_.pushBack(piece);
            }
            continue;
        }
        ++i;
    }
    rects_.pushBack(r);
}

void DirtyRectList::pullAllRectangles(core::AlignedBuffer<Box2i>& output) {
    core::ScopedLock hold(lock_);
    output.pushBackAll(rects_.elements());
    rects_.clear();
}

UIContext::UIContext() {
    skybox = core::createWithMalloc<graphics::Mipmap<graphics::RGBA>>(10, 1024, 1024);
    // Defined pixels until a skybox is set: black, transparent.
    for (graphics::OwnedImage<graphics::RGBA>* level : skybox->levels) {
        const std::span<graphics::RGBA> pixels = level->allPixels();
        std::memset(pixels.data(), 0, pixels.size_bytes());
    }
}

UIContext::~UIContext() { core::deleteWithFree(skybox); }

void UIContext::setSkybox(graphics::OwnedImage<graphics::RGBA>* image) {
    if (!image || image->width <= 0 || image->height <= 0) {
        core::deleteWithFree(image);
        return;
    }
    auto* next = core::createWithMalloc<graphics::Mipmap<graphics::RGBA>>(12, image->width, image->height);
    core::deleteWithFree(next->levels[0]);
    next->levels[0] = image;
    next->rebuildAllLevels(graphics::MipmapFilter::box);
    core::deleteWithFree(skybox);
    skybox = next;
}

void UIContext::beginDragging(UIElement* element) {
    stopDragging();
    dragged = element;
    element->onBeginDrag();
}

void UIContext::stopDragging() {
    if (dragged) {
        dragged->onStopDrag();
        dragged = nullptr;
    }
}

}  // namespace vexil::gui
