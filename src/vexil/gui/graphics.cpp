/*
 * Runs the editor root: the element that owns the window, the thread pool, the compositor, three
 * mipmapped maps and the framebuffer, and turns window callbacks into work on the tree. A frame
 * goes through recomputeDirtyAreas, which pulls the context's dirty rectangles and widens them
 * into update areas, then redraw, which renders visible elements into level 0 of the maps in z
 * order in parallel batches of non-overlapping elements, rebuilds the diffuse and depth mip levels
 * and composites the update areas tile by tile into the framebuffer. redraw does nothing until
 * onResized has sized the maps and allocated the framebuffer. WindowListener forwards window
 * events to the tree, keys first to the focused element.
 */
#include "vexil/gui/graphics.h"

#include <algorithm>
#include <cstring>

#include "vexil/core/fpcontrol.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/boxlist.h"

namespace vexil::gui {

namespace {

constexpr size_t kFramebufferAlignment = 16;
// Most elements rendered in one parallel batch.
constexpr int32_t kMaxBatch = 32;
// Tile size for compositing; each tile is one pool task.
constexpr int32_t kTileWidth = 64;
constexpr int32_t kTileHeight = 32;
// Passed as resize's first argument; the material map gets 0 and so keeps only its base level,
// which regenerateMipmaps never rebuilds.
constexpr int32_t kDiffuseMaxLevel = 5;
constexpr int32_t kDepthMaxLevel = 4;

template <class C>
void clearLevels(Mipmap<C>& map) {
    for (int32_t i = 0; i < map.numLevels(); ++i) {
        std::span<C> pixels = map.level(i).allPixels();
        if (!pixels.empty()) std::memset(static_cast<void*>(pixels.data()), 0, pixels.size_bytes());
    }
}

}  // namespace

// GUIGraphics hands *uiContext to its UIElement part, so the context must exist before that part
// is built.
detail::UIContextOwner::UIContextOwner() : uiContext(core::createWithMalloc<UIContext>()) {}

detail::UIContextOwner::~UIContextOwner() {
    core::deleteWithFree(uiContext);
}

// The maps start unsized; width and height are kept for openUI, and nothing is drawable until
// onResized.
GUIGraphics::GUIGraphics(int32_t w, int32_t h) : UIElement(*uiContext) {
    compositor = core::createWithMalloc<PBRCompositor>();
    windowListener = core::createWithMalloc<WindowListener>(*this);
    threadPool = core::createWithMalloc<core::ThreadPool>();
    diffuseMap = core::createWithMalloc<Mipmap<RGBA>>();
    depthMap = core::createWithMalloc<Mipmap<L16>>();
    materialMap = core::createWithMalloc<Mipmap<RGBA>>();
    width = w;
    height = h;
}

GUIGraphics::~GUIGraphics() {
    // closeUI destroys the window before the listener it reports to is freed below.
    closeUI();
    core::deleteWithFree(threadPool);  // joins the workers, idle between paints
    threadPool = nullptr;
    core::deleteWithFree(compositor);
    core::deleteWithFree(diffuseMap);
    core::deleteWithFree(materialMap);
    core::deleteWithFree(depthMap);
    core::deleteWithFree(windowListener);
    core::freeAligned(framebuffer, kFramebufferAlignment);
    framebuffer = nullptr;
    // The lists release themselves; then the element part destroys the
    // widgets and the context owner the context.
}

void* GUIGraphics::openUI(void* parentWindow, void* controlInfo, client::DAW, client::WindowBackend backend) {
    // A host that opens again without closing gets one window, not two.
    closeUI();
    // The listener, not this object, receives the window's events.
    window = window::createWindow(parentWindow, controlInfo, windowListener, backend, width, height);
    if (!window) return nullptr;
    void* handle = window->systemHandle();
    if (!handle) {
        // The native window could not be made: no editor is open.
        core::deleteWithFree(window);
        window = nullptr;
        return nullptr;
    }
    // The root takes the whole window, and the first paint covers all of it.
    reflow(Box2i(0, 0, width, height));
    setDirty();
    return handle;
}

void GUIGraphics::closeUI() {
    if (!window) return;
    // Cleared first: the window reports its lost capture while it goes.
    window::IWindow* w = window;
    window = nullptr;
    core::deleteWithFree(w);
}

void GUIGraphics::getGUISize(int* w, int* h) {
    // Either pointer may be null; only the others are written.
    if (w) *w = width;
    if (h) *h = height;
}

void GUIGraphics::setUpdateMargin(int32_t margin) {
    // Takes effect at the next recomputeDirtyAreas.
    updateMargin = margin;
}

void GUIGraphics::recomputeDirtyAreas() {
    updateAreas.clear();
    // pullAllRectangles appends, so rectangles left by a redraw that returned early are merged
    // with the new ones.
    uiContext->dirtyRectList.pullAllRectangles(dirtyRects);
    scratchRects.clear();
    removeOverlappingAreas(dirtyRects, scratchRects);
    dirtyRects.clear();
    dirtyRects.pushBackAll(scratchRects.elements());
    // Margins make neighbouring update areas overlap, hence the disjoint pass in redraw.
    for (const Box2i& r : dirtyRects) updateAreas.pushBack(dirtyRectToUpdateArea(r, width, height));
}

Box2i GUIGraphics::dirtyRectToUpdateArea(Box2i r, int32_t w, int32_t h) {
    // In 64 bits: a rectangle near the ends of the int range must not wrap.
    // Each result lies between 0 and the limit, so it fits an int32.
    const int64_t m = updateMargin;
    auto low = [](int64_t v, int32_t limit) {
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, 0), limit));
    };
    auto high = [](int64_t v, int32_t limit) {
        return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(v, limit), 0));
    };
    // Example: margin 2, window 100 x 100, r (0,10)-(99,40) gives (0,8)-(100,42): min x clamps at
    // 0 and max x at the width.
    return Box2i(low(int64_t(r.min.x) - m, w), low(int64_t(r.min.y) - m, h), high(int64_t(r.max.x) + m, w),
                 high(int64_t(r.max.y) + m, h));
}

ImageView<RGBA> GUIGraphics::framebufferView() const {
    // Tightly packed rows of width pixels; the pointer is null before the first allocation.
    return ImageView<RGBA>{width, height, static_cast<size_t>(width) * sizeof(RGBA), framebuffer};
}

ImageView<RGBA> GUIGraphics::onResized(int32_t w, int32_t h) {
    // A negative size becomes 0, which later gives empty maps.
    w = std::max(w, 0);
    h = std::max(h, 0);
    width = w;
    height = h;
    // Relayout happens on every resize, even when the size is unchanged.
    reflow(Box2i(0, 0, w, h));
    // A nonzero size with no framebuffer, as after an allocation that gave null, reallocates even
    // when the maps already match.
    if (diffuseMap->width() != w || diffuseMap->height() != h || (w && h && !framebuffer)) {
        diffuseMap->resize(kDiffuseMaxLevel, w, h);
        depthMap->resize(kDepthMaxLevel, w, h);
        materialMap->resize(0, w, h);
        clearLevels(*diffuseMap);
        clearLevels(*depthMap);
        clearLevels(*materialMap);
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(RGBA);
        framebuffer = static_cast<RGBA*>(core::reallocAligned(framebuffer, bytes, kFramebufferAlignment));
        // The framebuffer is zeroed only when the allocation succeeded.
        if (framebuffer) std::memset(static_cast<void*>(framebuffer), 0, bytes);
    }
    return framebufferView();
}

void GUIGraphics::redraw(WindowPixelFormat format) {
    // Before the first onResized there are no maps to draw into.
    if (!framebuffer || diffuseMap->numLevels() == 0 || diffuseMap->width() != width ||
        diffuseMap->height() != height) {
        return;
    }
    // Order matters: level 0 is drawn first, then the upper levels are rebuilt from it, and only
    // then does the compositor read them.
    renderElements();
    disjointUpdateAreas.clear();
    removeOverlappingAreas(updateAreas, disjointUpdateAreas);
    regenerateMipmaps();
    compositeElements(format, framebufferView());
    // Cleared only after a full frame; an early return keeps them.
    dirtyRects.clear();
}

int32_t GUIGraphics::compareZOrderAscending(UIElement* const& a, UIElement* const& b) {
    // Compared, not subtracted: a difference of two int32 may overflow.
    if (a->zOrder() < b->zOrder()) return -1;
    if (a->zOrder() > b->zOrder()) return 1;
    return 0;
}

void GUIGraphics::renderElements() {
    drawList.clear();
    getDrawList(drawList);
    drawListScratch.resize(drawList.length());
    // Ascending z: later elements overwrite earlier ones where they overlap.
    core::mergeSort(drawList.elements(), drawListScratch.elements(), compareZOrderAscending);

    const ImageView<RGBA> diffuse = graphics::toImageView(diffuseMap->level(0));
    const ImageView<L16> depth = graphics::toImageView(depthMap->level(0));
    const ImageView<RGBA> material = graphics::toImageView(materialMap->level(0));
    const std::span<const Box2i> areas = dirtyRects.elements();
    UIElement* const* list = drawList.ptr();
    const int32_t n = static_cast<int32_t>(drawList.length());

    int32_t start = 0;
    while (start < n) {
        // The longest run (at most 32) of elements whose positions do not
        // overlap each other: they write disjoint pixels and may run at once.
        int32_t count = 1;
        while (start + count < n && count < kMaxBatch) {
            const Box2i candidate = list[start + count]->position();
            bool overlaps = false;
            // Each candidate is tested against every element already in the batch; an overlap ends
            // the batch, so overlapping elements render in separate batches in z order.
            for (int32_t k = start; k < start + count && !overlaps; ++k) {
                overlaps = list[k]->position().intersects(candidate);
            }
            if (overlaps) break;
            ++count;
        }
        UIElement* const* batch = list + start;
        threadPool->runTasks(count, [&](int32_t i) {
            // Each task sets its own floating-point mode for the duration of its work.
            core::FloatModeGuard guard;
            batch[i]->render(diffuse, depth, material, areas);
        });
        start += count;
    }
}

void GUIGraphics::regenerateMipmaps() {
    // Each chain gets its own copy because updateNextLevel replaces every rectangle with the area
    // it changed at the next level, following the change down the levels.
    for (core::AlignedBuffer<Box2i>& list : mipmapDirtyRects) {
        list.clear();
        list.pushBackAll(dirtyRects.elements());
    }
    // Two tasks: task 0 rebuilds the diffuse chain, task 1 the depth chain, in parallel.
    threadPool->runTasks(2, [&](int32_t task) {
        core::FloatModeGuard guard;
        if (task == 0) {
            for (int32_t level = 1; level < diffuseMap->numLevels(); ++level) {
                const graphics::MipmapFilter filter =
                    level == 1 ? graphics::MipmapFilter::boxPremultiplied : graphics::MipmapFilter::tent;
                for (Box2i& r : mipmapDirtyRects[0]) r = diffuseMap->updateNextLevel(filter, r, level);
            }
        } else {
            for (int32_t level = 1; level < depthMap->numLevels(); ++level) {
                const graphics::MipmapFilter filter =
                    level <= 2 ? graphics::MipmapFilter::box : graphics::MipmapFilter::tent;
                for (Box2i& r : mipmapDirtyRects[1]) r = depthMap->updateNextLevel(filter, r, level);
            }
        }
    });
}

void GUIGraphics::compositeElements(WindowPixelFormat format, ImageView<RGBA> fb) {
    tiles.clear();
    // The disjoint update areas are cut into 64 x 32 tiles, each composited independently.
    tileAreas(disjointUpdateAreas.elements(), kTileWidth, kTileHeight, tiles);
    const Box2i* tileList = tiles.ptr();
    // Workers read the skybox while compositing; nothing replaces it during a frame.
    const Mipmap<RGBA>& skybox = *uiContext->skybox;
    threadPool->runTasks(static_cast<int32_t>(tiles.length()), [&](int32_t i) {
        core::FloatModeGuard guard;
        compositor->compositeTile(fb, format, tileList[i], *diffuseMap, *materialMap, *depthMap, skybox);
    });
}

// --- WindowListener -------------------------------------------------------------

bool GUIGraphics::WindowListener::onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick,
                                               MouseState mstate) {
    return graphics->mouseClick(x, y, button, isDoubleClick, mstate);
}

bool GUIGraphics::WindowListener::onMouseRelease(int32_t x, int32_t y, MouseButton button,
                                                 MouseState mstate) {
    graphics->mouseRelease(x, y, button, mstate);
    // A release is always reported as handled.
    return true;
}

bool GUIGraphics::WindowListener::onMouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                                               MouseState mstate) {
    return graphics->mouseWheel(x, y, wheelDeltaX, wheelDeltaY, mstate);
}

void GUIGraphics::WindowListener::onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy,
                                              MouseState mstate) {
    graphics->mouseMove(x, y, dx, dy, mstate);
}

void GUIGraphics::WindowListener::recomputeDirtyAreas() {
    graphics->recomputeDirtyAreas();
}

bool GUIGraphics::WindowListener::onKeyDown(Key key) {
    UIElement* focused = graphics->uiContext->focused;
    // The focused element alone is asked first, without its children; if it declines, the root
    // walk may offer it the key again.
    if (focused && focused->onKeyDown(key)) return true;
    return graphics->keyDown(key);
}

bool GUIGraphics::WindowListener::onKeyUp(Key key) {
    UIElement* focused = graphics->uiContext->focused;
    if (focused && focused->onKeyUp(key)) return true;
    return graphics->keyUp(key);
}

Box2i GUIGraphics::WindowListener::getDirtyRectangle() {
    // The window is told one rectangle enclosing all update areas.
    return boundingBox(graphics->updateAreas.elements());
}

ImageView<RGBA> GUIGraphics::WindowListener::onResized(int32_t w, int32_t h) {
    return graphics->onResized(w, h);
}

void GUIGraphics::WindowListener::onDraw(WindowPixelFormat format) {
    graphics->redraw(format);
}

void GUIGraphics::WindowListener::onMouseCaptureCancelled() {
    // A lost capture ends the drag, since no release will arrive.
    graphics->uiContext->stopDragging();
}

void GUIGraphics::WindowListener::onAnimate(double dt, double time) {
    // Animation starts at the root and reaches every element, visible or not.
    graphics->animate(dt, time);
}

}  // namespace vexil::gui
