// The editor root: gathering of redraw requests, the render pipeline
// (batches, mipmaps, tiles), event forwarding from the window, the frame
// cycle through a headless window, opening and closing, and a golden frame.

#include "vexil/gui/graphics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "boxtestutil.h"
#include "compositorscene.h"
#include "editortestutil.h"
#include "vexil/core/fpcontrol.h"
#include "vexil/gui/boxlist.h"

using namespace vexil;
using namespace editortest;
using gui::boundingBox;
using gui::WindowPixelFormat;
using window::HeadlessWindow;
using window::Key;
using window::MouseButton;
using window::MouseState;
using Log = std::vector<std::string>;

namespace {

// An element that logs what reaches it and counts, per pixel of the editor,
// how often it was drawn.
class Probe : public UIElement {
public:
    Probe(UIContext& c, std::string name, Log* log = nullptr)
        : UIElement(c), name_(std::move(name)), log_(log) {}
    ~Probe() override {
        if (dirtyOnDestroy) setDirty();
    }

    bool takesClick = false;
    bool takesKey = false;
    bool dirtyOnMove = false;
    bool dirtyOnKey = false;
    bool dirtyOnAnimate = false;
    bool dirtyOnDestroy = false;
    std::vector<Box2i> drawn;  // dirty rectangles of every onDraw, window coordinates
    int32_t draws = 0;
    std::function<void()> onClick;

    bool onMouseClick(int32_t, int32_t, MouseButton, bool, MouseState) override {
        add("click");
        if (onClick) onClick();
        return takesClick;
    }
    void onMouseMove(int32_t, int32_t, int32_t, int32_t, MouseState) override {
        if (dirtyOnMove) setDirty();
    }
    void onStopDrag() override { add("stop"); }
    bool onKeyDown(Key) override {
        add("key");
        if (dirtyOnKey) setDirty();
        return takesKey;
    }
    bool onKeyUp(Key) override {
        add("keyup");
        return takesKey;
    }
    void onAnimate(double, double) override {
        if (dirtyOnAnimate) setDirty();
    }
    void onDraw(ImageView<RGBA> d, ImageView<L16> z, ImageView<RGBA> m,
                std::span<const Box2i> rects) override {
        ++draws;
        add("draw");
        const Box2i p = position();
        for (const Box2i& r : rects)
            drawn.push_back(r.translate(graphics::Vec2i(std::max(p.min.x, 0), std::max(p.min.y, 0))));
        UIElement::onDraw(d, z, m, rects);
    }

private:
    // Disjoint probes draw at once on the pool's workers into one log.
    void add(const char* what) {
        static core::UncheckedMutex logLock;
        core::ScopedLock hold(logLock);
        if (log_) log_->push_back(name_ + "." + what);
    }
    std::string name_;
    Log* log_;
};

// A bare editor (default root drawing) with probes placed by hand.
class Editor : public GUIGraphics {
public:
    Editor(int32_t w, int32_t h) : GUIGraphics(w, h) {}
    Probe* add(const std::string& name, Box2i box, Log* log = nullptr, UIElement* parent = nullptr) {
        auto* p = core::createWithMalloc<Probe>(*uiContext, name, log);
        p->setPosition(box);
        boxes_.push_back({p, box});
        (parent ? parent : this)->addChild(p);
        return p;
    }
    void reflow(Box2i available) override {
        setPosition(available);
        for (auto& [e, b] : boxes_) e->setPosition(b);
    }

private:
    std::vector<std::pair<UIElement*, Box2i>> boxes_;
};

TEST(GUIGraphics, DirtyRectanglesGrowByTheMarginInsideTheEditor) {
    Editor g(666, 412);
    struct Case {
        int32_t margin;
        Box2i dirty;
        Box2i expected;
    };
    const Case cases[] = {
        {20, Box2i(100, 100, 110, 110), Box2i(80, 80, 130, 130)},
        {20, Box2i(0, 0, 5, 5), Box2i(0, 0, 25, 25)},
        {20, Box2i(660, 400, 666, 412), Box2i(640, 380, 666, 412)},
        {19, Box2i(100, 100, 110, 110), Box2i(81, 81, 129, 129)},
        {20, Box2i(-50, -50, -30, -40), Box2i(0, 0, 0, 0)},  // wholly outside: empty
        {20, Box2i(700, 500, 800, 600), Box2i(666, 412, 666, 412)},
        {20, Box2i(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Box2i(0, 0, 666, 412)},  // no wrap-around
    };
    for (const Case& c : cases) {
        g.setUpdateMargin(c.margin);
        EXPECT_EQ(g.dirtyRectToUpdateArea(c.dirty, 666, 412), c.expected);
    }
    int w = 0, h = 0;
    g.getGUISize(&w, &h);
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 412);
}

// An editor of 200 x 120 opened in a headless window whose first paint has
// happened (the maps exist) and nothing is pending.
class Opened : public ::testing::Test {
protected:
    Opened() : editor(core::makeHeap<Editor>(200, 120)) {}
    void open() {
        window = openHeadless(*editor);
        ASSERT_NE(window, nullptr);
        window->waitEventAndDispatch();  // first paint
        window->waitEventAndDispatch();  // first tick: the whole editor
        ASSERT_EQ(window->paintCount(), 2);
        log.clear();
    }
    HeadlessWindows windows;
    core::HeapPtr<Editor> editor;
    HeadlessWindow* window = nullptr;
    Log log;
};

TEST_F(Opened, TwoGatheringsBeforeOnePaintDrawTheUnionOnce) {
    Probe* a = editor->add("a", Box2i(10, 10, 60, 50));
    Probe* b = editor->add("b", Box2i(40, 30, 100, 90));
    open();
    a->draws = b->draws = 0;
    a->drawn.clear();
    b->drawn.clear();

    a->setDirty();
    editor->recomputeDirtyAreas();
    b->setDirty();
    editor->recomputeDirtyAreas();
    EXPECT_EQ(editor->updateAreas.length(), editor->dirtyRects.length());
    editor->redraw(WindowPixelFormat::BGRA8);

    EXPECT_EQ(editor->dirtyRects.length(), 0u);  // drawn: emptied
    // Each element was asked to draw every pixel of its area exactly once
    // (the overlap of the two requests too), and nothing else.
    boxtest::Coverage drawnA(128), drawnB(128);
    drawnA.addAll(a->drawn);
    drawnB.addAll(b->drawn);
    boxtest::Coverage areaA(128), areaB(128);
    areaA.add(Box2i(10, 10, 60, 50));
    areaB.add(Box2i(40, 30, 100, 90));
    EXPECT_EQ(drawnA.count, areaA.count);
    EXPECT_EQ(drawnB.count, areaB.count);
}

TEST_F(Opened, PaintWithNothingPendingRendersNothingAndRepeatsTheComposite) {
    Probe* a = editor->add("a", Box2i(10, 10, 60, 50));
    open();
    a->setDirty();
    window->timerTick();  // gathers and paints a
    const uint64_t before = hashPixels(window->framebuffer());
    const Box2i areas = boundingBox(editor->updateAreas.elements());
    RecordingPool* pool = recordJobs(*editor);
    a->draws = 0;
    editor->redraw(WindowPixelFormat::BGRA8);  // no gathering in between
    EXPECT_EQ(a->draws, 0);
    EXPECT_EQ(boundingBox(editor->updateAreas.elements()), areas);
    EXPECT_EQ(hashPixels(window->framebuffer()), before);
    // Render batches, the two mipmap tasks, and the tiles of the old areas.
    ASSERT_GE(pool->jobs.size(), 3u);
    EXPECT_EQ(pool->jobs[pool->jobs.size() - 2], 2);
    EXPECT_GT(pool->jobs.back(), 0);
}

TEST_F(Opened, DisjointElementsRenderInBatchesOf32) {
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t x = (i % 10) * 20, y = (i / 10) * 30;
        editor->add(std::to_string(i), Box2i(x, y, x + 20, y + 30));
    }
    open();
    RecordingPool* pool = recordJobs(*editor);
    editor->setDirty();
    window->timerTick();
    // The root covers everything (a batch of its own), then 32 and 8;
    // then the two mipmaps; then 4 x 4 tiles of 64 x 32 (200 x 120).
    EXPECT_EQ(pool->jobs, (std::vector<int32_t>{1, 32, 8, 2, 16}));
}

TEST_F(Opened, OverlappingElementsRenderOneByOneInZOrderThenTreeOrder) {
    Probe* top = editor->add("top", Box2i(0, 0, 50, 50), &log);
    Probe* parent = editor->add("parent", Box2i(10, 10, 60, 60), &log);
    editor->add("child1", Box2i(20, 20, 70, 70), &log, parent);
    editor->add("child2", Box2i(30, 30, 80, 80), &log, parent);
    Probe* low = editor->add("low", Box2i(40, 40, 90, 90), &log);
    top->setZOrder(2);
    low->setZOrder(-1);
    open();
    RecordingPool* pool = recordJobs(*editor);
    editor->setDirty();
    window->timerTick();
    EXPECT_EQ(log, (Log{"low.draw", "parent.draw", "child1.draw", "child2.draw", "top.draw"}));
    EXPECT_EQ(std::vector<int32_t>(pool->jobs.begin(), pool->jobs.begin() + 6),
              (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
}

TEST_F(Opened, KeysGoToTheFocusedElementFirstThenTheWholeTree) {
    Probe* a = editor->add("a", Box2i(0, 0, 50, 50), &log);
    Probe* b = editor->add("b", Box2i(50, 0, 100, 50), &log);
    open();
    editor->uiContext->setFocused(b);
    EXPECT_FALSE(window->keyDown(Key::space));
    EXPECT_EQ(log, (Log{"b.key", "a.key", "b.key"}));  // b is asked again in the walk
    log.clear();
    b->takesKey = true;
    EXPECT_TRUE(window->keyUp(Key::enter));
    EXPECT_EQ(log, (Log{"b.keyup"}));
    log.clear();
    editor->uiContext->setFocused(nullptr);
    a->takesKey = true;
    EXPECT_TRUE(window->keyDown(Key::digit3));
    EXPECT_EQ(log, (Log{"a.key"}));
}

TEST_F(Opened, RedrawRequestsAreGatheredAfterTicksMovesAndHandledEvents) {
    Probe* e = editor->add("e", Box2i(20, 20, 40, 40));
    open();
    int32_t paints = window->paintCount();
    auto painted = [&] {
        const bool p = window->paintCount() > paints;
        paints = window->paintCount();
        return p;
    };

    e->dirtyOnAnimate = true;
    window->timerTick();
    EXPECT_TRUE(painted()) << "tick";
    e->dirtyOnAnimate = false;

    e->dirtyOnMove = true;
    window->mouseMove(25, 25);
    EXPECT_TRUE(painted()) << "move";
    e->dirtyOnMove = false;

    // A click nobody takes gathers nothing: a request made meanwhile waits
    // for the next gathering point.
    e->setDirty();
    window->mouseMove(30, 30);
    EXPECT_TRUE(painted()) << "move gathers any pending request";
    e->setDirty();
    EXPECT_FALSE(window->mouseDown(MouseButton::left));
    EXPECT_FALSE(painted()) << "refused click";
    window->keyDown(Key::space);  // refused key
    EXPECT_FALSE(painted()) << "refused key";
    EXPECT_TRUE(window->mouseUp(MouseButton::left));  // a release is always handled
    EXPECT_TRUE(painted()) << "release";

    e->takesClick = true;
    e->setDirty();
    EXPECT_TRUE(window->mouseDown(MouseButton::left));
    EXPECT_TRUE(painted()) << "taken click";
    e->takesKey = true;
    e->dirtyOnKey = true;
    EXPECT_TRUE(window->keyDown(Key::upArrow));
    EXPECT_TRUE(painted()) << "taken key";
    window->mouseWheel(0, 120);
    EXPECT_FALSE(painted()) << "wheel";
}

TEST_F(Opened, LosingTheCaptureEndsTheDrag) {
    Probe* e = editor->add("e", Box2i(0, 0, 50, 50), &log);
    e->takesClick = true;
    open();
    window->mouseMove(10, 10);
    window->mouseDown(MouseButton::left);
    EXPECT_TRUE(e->isDragged());
    window->loseCapture();
    EXPECT_FALSE(e->isDragged());
    EXPECT_EQ(log, (Log{"e.click", "e.stop"}));
    // Closing the editor during a drag ends it too.
    window->mouseDown(MouseButton::left);
    EXPECT_TRUE(e->isDragged());
    editor->closeUI();
    EXPECT_FALSE(e->isDragged());
}

TEST(GUIGraphicsLifetime, OpenCloseOpenAgainGivesTheSameFrame) {
    HeadlessWindows windows;
    auto editor = core::makeHeap<SceneEditor>(200, 120);
    HeadlessWindow* first = openHeadless(*editor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(editor->window, first);
    const uint64_t frame = renderGoldenFrame(*editor, *first);
    editor->closeUI();
    EXPECT_EQ(editor->window, nullptr);
    editor->closeUI();  // twice: nothing

    HeadlessWindow* second = openHeadless(*editor);
    ASSERT_NE(second, nullptr);
    // The reopened window shows the last frame at its first paint, and the
    // first tick repaints everything the same.
    second->waitEventAndDispatch();
    EXPECT_EQ(hashPixels(second->screen()), frame);
    second->waitEventAndDispatch();
    EXPECT_EQ(hashPixels(second->framebuffer()), frame);
    EXPECT_EQ(hashPixels(second->screen()), frame);

    // Opening again without closing replaces the window.
    const int32_t made = HeadlessWindows::made();
    HeadlessWindow* third = openHeadless(*editor);
    EXPECT_EQ(HeadlessWindows::made(), made + 1);
    EXPECT_EQ(editor->window, third);
}

TEST(GUIGraphicsLifetime, NoWindowGivesNoEditor) {
    HeadlessWindows windows;
    Editor editor(50, 50);
    EXPECT_EQ(editor.openUI(nullptr, nullptr, client::DAW::unknown, static_cast<client::WindowBackend>(2)),
              nullptr);
    EXPECT_EQ(editor.window, nullptr);
    // A window whose native side could not be made (closed at once here).
    window::WindowFactory previous = window::setWindowFactory(
        [](void*, window::IWindowListener* l, int32_t w, int32_t h) -> window::IWindow* {
            auto* win = core::createWithMalloc<HeadlessWindow>(l, w, h, HeadlessWindow::Clock::manual);
            win->close();
            return win;
        });
    EXPECT_EQ(editor.openUI(nullptr, nullptr, client::DAW::unknown, client::WindowBackend::platformDefault),
              nullptr);
    EXPECT_EQ(editor.window, nullptr);
    window::setWindowFactory(previous);
}

TEST(GUIGraphicsLifetime, RedrawBeforeTheFirstResizeAndZeroSizeEditorsDrawNothing) {
    HeadlessWindows windows;
    Editor early(40, 40);
    Probe* p = early.add("p", Box2i(0, 0, 10, 10));
    p->setDirty();
    early.recomputeDirtyAreas();
    early.redraw(WindowPixelFormat::BGRA8);  // no maps yet
    EXPECT_EQ(p->draws, 0);

    Editor empty(0, 0);
    Probe* q = empty.add("q", Box2i(0, 0, 10, 10));
    HeadlessWindow* w = openHeadless(empty);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 3; ++i) w->waitEventAndDispatch();
    q->setDirty();
    w->mouseMove(1, 1);
    EXPECT_EQ(q->draws, 0);
    EXPECT_EQ(empty.onResized(0, 0).pixels, nullptr);
    empty.redraw(WindowPixelFormat::BGRA8);
    EXPECT_EQ(q->draws, 0);
}

TEST(GUIGraphicsLifetime, AnElementMayCloseTheEditorFromItsClick) {
    HeadlessWindows windows;
    Editor editor(80, 60);
    Probe* p = editor.add("p", Box2i(0, 0, 80, 60));
    p->takesClick = true;
    p->onClick = [&] { editor.closeUI(); };
    HeadlessWindow* w = openHeadless(editor);
    w->waitEventAndDispatch();
    w->mouseMove(5, 5);
    w->mouseDown(MouseButton::left);  // the window is destroyed inside this call
    EXPECT_EQ(editor.window, nullptr);
}

// The widgets go after the editor's own teardown, and one that asks for a
// redraw from its destructor (here a widget and its child) still finds the
// context: AddressSanitizer reports any use of it after it was freed.
TEST(GUIGraphicsLifetime, DestroyedWithItsWindowOpenDuringADrag) {
    HeadlessWindows windows;
    Log log;
    auto* editor = core::createWithMalloc<Editor>(80, 60);
    Probe* p = editor->add("p", Box2i(0, 0, 80, 60), &log);
    p->takesClick = true;
    p->dirtyOnDestroy = true;
    editor->add("child", Box2i(10, 10, 20, 20), nullptr, p)->dirtyOnDestroy = true;
    HeadlessWindow* w = openHeadless(*editor);
    w->waitEventAndDispatch();
    w->waitEventAndDispatch();
    log.clear();
    w->mouseDown(MouseButton::left);
    core::deleteWithFree(static_cast<client::IGraphics*>(editor));
    EXPECT_EQ(log, (Log{"p.click", "p.stop"}));
}

TEST(GUIGraphicsGolden, FullFrameOfASmallScene) {
    // The same bytes on every platform: integer drawing, the compositor's own
    // powers and exponentials, and every task under the plug-in's float modes.
    HeadlessWindows windows;
    auto editor = core::makeHeap<SceneEditor>(200, 120);
    editor->uiContext->setSkybox(makeSkybox());
    HeadlessWindow* w = openHeadless(*editor);
    const uint64_t frame = renderGoldenFrame(*editor, *w);
    EXPECT_EQ(hashPixels(w->screen()), frame);
    EXPECT_EQ(frame, kGoldenFrameHash) << std::hex << frame;

    // The same frame again from a partial repaint of every element.
    for (UIElement* c : editor->children()) c->setDirty();
    w->timerTick();
    EXPECT_EQ(hashPixels(w->framebuffer()), frame);
}

// Every level of the diffuse and depth maps after a partial repaint of one
// changed plate equals that of an editor that drew the changed scene whole:
// the rectangles carried down the levels cover everything the change reaches.
TEST(GUIGraphicsGolden, PartialRepaintRegeneratesTheMipmapsLikeAFullOne) {
    HeadlessWindows windows;
    auto hashLevels = [](const GUIGraphics& g) {
        std::vector<uint64_t> h;
        for (int32_t i = 0; i < g.diffuseMap->numLevels(); ++i)
            h.push_back(hashPixels(graphics::toImageView(g.diffuseMap->level(i))));
        for (int32_t i = 0; i < g.depthMap->numLevels(); ++i)
            h.push_back(hashPixels(graphics::toImageView(g.depthMap->level(i))));
        return h;
    };
    // Plate 2 (100, 10)-(190, 70) changes, then plate 3 (odd corners), each
    // alone and partly repainted; the reference draws the final scene at once.
    auto partial = core::makeHeap<SceneEditor>(200, 120);
    HeadlessWindow* w = openHeadless(*partial);
    renderGoldenFrame(*partial, *w);
    for (size_t plate : {size_t(1), size_t(2)}) {
        partial->plates_[plate]->setSeed(uint32_t(40 + plate));
        partial->plates_[plate]->setDirty();
        w->timerTick();
    }
    auto whole = core::makeHeap<SceneEditor>(200, 120);
    whole->plates_[1]->setSeed(41);
    whole->plates_[2]->setSeed(42);
    HeadlessWindow* w2 = openHeadless(*whole);
    renderGoldenFrame(*whole, *w2);

    ASSERT_EQ(partial->diffuseMap->numLevels(), 6);
    ASSERT_EQ(partial->depthMap->numLevels(), 5);
    EXPECT_EQ(hashLevels(*partial), hashLevels(*whole));
}

// Elements that check, while they draw, that no element overlapping them is
// drawing at the same time.
class OverlapWatch {
public:
    void enter(Box2i p) {
        core::ScopedLock hold(lock_);
        for (const Box2i& q : active_) {
            if (q.intersects(p)) ++violations;
        }
        active_.push_back(p);
        if (int32_t(active_.size()) > maxActive) maxActive = int32_t(active_.size());
    }
    void leave(Box2i p) {
        core::ScopedLock hold(lock_);
        for (size_t i = 0; i < active_.size(); ++i) {
            if (active_[i] == p) {
                active_.erase(active_.begin() + ptrdiff_t(i));
                break;
            }
        }
    }
    int32_t violations = 0;
    int32_t maxActive = 0;

private:
    core::UncheckedMutex lock_;
    std::vector<Box2i> active_;
};

class Watched : public UIElement {
public:
    Watched(UIContext& c, OverlapWatch& w) : UIElement(c), watch_(w) {}
    void onDraw(ImageView<RGBA> d, ImageView<L16> z, ImageView<RGBA> m,
                std::span<const Box2i> rects) override {
        watch_.enter(position());
        UIElement::onDraw(d, z, m, rects);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until) {
        }
        watch_.leave(position());
    }

private:
    OverlapWatch& watch_;
};

TEST(GUIGraphicsConcurrency, OverlappingElementsNeverDrawAtOnce) {
    HeadlessWindows windows;
    OverlapWatch watch;
    Editor editor(320, 200);
    scene::Rng rng(7);
    for (int32_t i = 0; i < 120; ++i) {
        auto* e = core::createWithMalloc<Watched>(*editor.uiContext, watch);
        const int32_t x = rng.range(0, 300), y = rng.range(0, 180);
        e->setPosition(Box2i(x, y, x + rng.range(4, 40), y + rng.range(4, 40)));
        e->setZOrder(rng.range(0, 2));
        editor.addChild(e);
    }
    HeadlessWindow* w = openHeadless(editor);
    w->waitEventAndDispatch();
    // Dirty requests also come from another thread while frames are painted.
    std::atomic<bool> stop{false};
    std::thread marker([&] {
        while (!stop.load()) {
            for (UIElement* c : editor.children()) c->setDirty();
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 8; ++frame) {
        editor.setDirty();
        w->waitEventAndDispatch();
    }
    stop.store(true);
    marker.join();
    EXPECT_EQ(watch.violations, 0);
    if (editor.threadPool->threadCount() > 1) {
        EXPECT_GT(watch.maxActive, 1);
    }
}

}  // namespace
