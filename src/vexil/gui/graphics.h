#pragma once
// GUIGraphics: the base class of a plug-in's editor. It is the root element
// of the widget tree and the IGraphics that the client framework sees (open
// the editor in a parent window, close it, report its size), and it owns
// everything the editor needs: the UI context, the compositor (a
// PBRCompositor), the listener of the native window, the window while open,
// a thread pool, the three render targets as mipmaps (diffuse and material
// RGBA, depth L16) and the window's framebuffer.
//
// The frame cycle. After every timer tick, every mouse move and every click,
// release or key that an element handled, the window asks for the redraw
// requests (recomputeDirtyAreas): the context's dirty rectangles are pulled,
// kept disjoint across gatherings, and each is grown by the update margin
// (lighting reads neighbouring pixels) into an update area. The window then
// invalidates their bounding box and paints at once (redraw): the dirty
// elements are rendered into the three maps in batches of up to 32 elements
// whose positions do not overlap, the smaller mipmap levels are regenerated
// under the dirty rectangles (the diffuse and the depth map at once), and the
// compositor lights the update areas in 64 x 32 tiles into the framebuffer,
// which the window blits. Each of these three phases is a job on the thread
// pool; the pool's completion wait separates them, so no lock is needed.
//
// A product derives its editor from it, overriding reflow and onDraw.
//
// Threads: everything runs on the window's thread except the pool's tasks
// (element rendering, mipmaps, tiles), which run with the plug-in's float
// modes whichever thread runs them, so a frame's pixels never depend on the
// scheduling. Dirty requests may come from any thread through the context's
// locked list.
//
// Lifetime: created once by the client and destroyed with it; openUI and
// closeUI come in pairs, each opening making a new window. The pool's
// workers live from construction to destruction.

#include <cstdint>

#include "vexil/client/graphics.h"
#include "vexil/core/alignedbuffer.h"
#include "vexil/core/thread.h"
#include "vexil/graphics/mipmap.h"
#include "vexil/gui/compositor.h"
#include "vexil/gui/context.h"
#include "vexil/gui/element.h"
#include "vexil/window/window.h"

namespace vexil::gui {

using graphics::Mipmap;

namespace detail {
// Makes the editor's UIContext before the element part is constructed and
// destroys it after the element part (and so every widget) is gone: a
// widget's destructor, or a dirty request arriving from another thread while
// the widgets go, still finds the context.
class UIContextOwner {
protected:
    UIContextOwner();
    ~UIContextOwner();
    UIContextOwner(const UIContextOwner&) = delete;
    UIContextOwner& operator=(const UIContextOwner&) = delete;

public:
    // Created by the constructor and owned; the element tree's context.
    UIContext* uiContext = nullptr;
};
}  // namespace detail

class GUIGraphics : public detail::UIContextOwner, public UIElement, public client::IGraphics {
public:
    // An editor of width x height pixels (the size the host is told and the
    // window is made with). Starts the thread pool's workers.
    GUIGraphics(int32_t width, int32_t height);
    // Closes the window if open, stops the workers, then releases the maps,
    // the framebuffer and the lists; the widgets go with the element part.
    ~GUIGraphics() override;

    // --- IGraphics --------------------------------------------------------------
    // Makes the window (createWindow), lays the tree out in (0, 0, width,
    // height) and marks the whole editor dirty; returns the native handle.
    // Null when the backend gives no window or the window could not be made.
    // An open window is closed first. The DAW is not used.
    void* openUI(void* parentWindow, void* controlInfo, client::DAW daw,
                 client::WindowBackend backend) override;
    // Destroys the window, if open; the editor stays as it is.
    void closeUI() override;
    void getGUISize(int* width, int* height) override;

    // --- the frame cycle ----------------------------------------------------------
    // Pixels by which each dirty rectangle grows into an update area.
    virtual void setUpdateMargin(int32_t margin);
    // Renders, regenerates the mipmaps and composites into the framebuffer.
    // Nothing happens before the first onResized (there is nothing to draw
    // into).
    virtual void redraw(WindowPixelFormat format);
    // Gathers the context's dirty rectangles into dirtyRects (disjoint) and
    // rebuilds updateAreas from them.
    virtual void recomputeDirtyAreas();
    // r grown by the margin on every side and clamped to (0, 0, w, h).
    virtual Box2i dirtyRectToUpdateArea(Box2i dirtyRect, int32_t width, int32_t height);
    // Sizes the maps (6, 5 and 1 levels for 666 x 412) and the framebuffer
    // for a window of width x height and lays the tree out again; returns the
    // framebuffer. Maps and framebuffer that change size start cleared.
    virtual ImageView<RGBA> onResized(int32_t width, int32_t height);
    virtual void renderElements();
    virtual void compositeElements(WindowPixelFormat format, ImageView<RGBA> framebuffer);
    virtual void regenerateMipmaps();

    // What the window reports, forwarded into the tree.
    class WindowListener final : public window::IWindowListener {
    public:
        explicit WindowListener(GUIGraphics& g) : graphics(&g) {}

        bool onMouseClick(int32_t x, int32_t y, MouseButton button, bool isDoubleClick,
                          MouseState mstate) override;
        // Always true: the window repaints after every release.
        bool onMouseRelease(int32_t x, int32_t y, MouseButton button, MouseState mstate) override;
        bool onMouseWheel(int32_t x, int32_t y, int32_t wheelDeltaX, int32_t wheelDeltaY,
                          MouseState mstate) override;
        void onMouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy, MouseState mstate) override;
        void recomputeDirtyAreas() override;
        // The focused element first; when it refuses, the whole tree from the
        // root (which offers the key to the focused element once more).
        bool onKeyDown(Key key) override;
        bool onKeyUp(Key key) override;
        Box2i getDirtyRectangle() override;
        ImageView<RGBA> onResized(int32_t width, int32_t height) override;
        void onDraw(WindowPixelFormat format) override;
        void onMouseCaptureCancelled() override;
        void onAnimate(double dt, double time) override;

        GUIGraphics* graphics;  // not owned
    };

    // Ordering of the draw list: a's zOrder minus b's (lowest first).
    static int32_t compareZOrderAscending(UIElement* const& a, UIElement* const& b);

    // --- state (the product editor sets the compositor's lights) -----------------
    ICompositor* compositor = nullptr;         // a PBRCompositor; owned
    WindowListener* windowListener = nullptr;  // owned
    window::IWindow* window = nullptr;         // while open; owned
    core::ThreadPool* threadPool = nullptr;    // one worker per processor; owned
    int32_t width = 0;
    int32_t height = 0;
    Mipmap<RGBA>* diffuseMap = nullptr;              // levels 0-5; above 0: emission-premultiplied
    Mipmap<L16>* depthMap = nullptr;                 // levels 0-4
    Mipmap<RGBA>* materialMap = nullptr;             // level 0
    core::AlignedBuffer<Box2i> dirtyRects;           // gathered, not yet drawn; disjoint
    core::AlignedBuffer<Box2i> scratchRects;         // of recomputeDirtyAreas
    core::AlignedBuffer<Box2i> mipmapDirtyRects[2];  // per mipmap task, carried down the levels
    core::AlignedBuffer<Box2i> updateAreas;          // dirtyRects grown by the margin
    core::AlignedBuffer<Box2i> disjointUpdateAreas;  // for compositing
    core::AlignedBuffer<Box2i> tiles;                // of one composite
    core::AlignedBuffer<UIElement*> drawList;        // of one render, sorted
    core::AlignedBuffer<UIElement*> drawListScratch;
    int32_t updateMargin = 20;
    RGBA* framebuffer = nullptr;  // width x height, rows back to back, 16-aligned; owned

private:
    ImageView<RGBA> framebufferView() const;
};

}  // namespace vexil::gui
