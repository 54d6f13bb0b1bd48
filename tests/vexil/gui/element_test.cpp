/*
 * Exercises the element tree through Probe, which appends one line per notification to a log
 * shared by every probe of a test, so each expectation is the exact order in which the tree
 * dispatched events. TreeTest builds a 100 x 100 root probe and hangs further probes under it with
 * a position and z-order, and take() drains the log between steps. The tests pin down dispatch
 * order for clicks, moves, wheel turns, keys and animation, how a taken click sets the context's
 * dragged and focused element, the draw list, reflow, dirty requests and teardown order. The last
 * tests render into small filled maps and check what render crops and hands to onDraw, and what
 * the default drawing writes.
 */
#include "vexil/gui/element.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/gui/context.h"

using namespace vexil;
using namespace vexil::gui;

namespace {

using Log = std::vector<std::string>;

// An element that writes every notification it gets into a shared log, and
// takes clicks, wheel turns and keys when told to.
class Probe : public UIElement {
public:
    // When destroyed is given, each destructor bumps it, so a test can count the teardowns of a
    // whole tree.
    Probe(UIContext& c, const char* name, Log& log, int* destroyed = nullptr)
        : UIElement(c), name_(name), log_(log), destroyed_(destroyed) {}
    // Logs as the last act of the probe's own destructor body; the base part runs after it, which
    // fixes the order the teardown test checks.
    ~Probe() override {
        if (destroyed_) ++*destroyed_;
        log_.push_back(name_ + ".destroyed");
    }

    // The three take flags are the handlers' return values: true ends dispatch at this probe,
    // false lets the tree offer the event to the next element.
    bool takesClick = false;
    bool takesWheel = false;
    bool takesKey = false;
    // Counts onDraw calls, so render tests can tell an element that was skipped from one that was
    // drawn.
    int drawCalls = 0;
    Box2i drawnView;  // size of the diffuse view of the last onDraw
    // The rectangles of the last onDraw as given, relative to the cropped view and not to the
    // element's own corner.
    std::vector<Box2i> drawnRects;

    // The logged coordinates are the ones the element receives, so the log shows how the tree
    // turned window points into local ones.
    bool onMouseClick(int32_t x, int32_t y, MouseButton, bool, MouseState) override {
        add("click", x, y);
        return takesClick;
    }
    bool onMouseWheel(int32_t x, int32_t y, int32_t, int32_t, MouseState) override {
        add("wheel", x, y);
        return takesWheel;
    }
    void onMouseMove(int32_t x, int32_t y, int32_t, int32_t, MouseState) override { add("move", x, y); }
    void onMouseDrag(int32_t x, int32_t y, int32_t, int32_t, MouseState) override { add("drag", x, y); }
    void onBeginDrag() override { log_.push_back(name_ + ".begin"); }
    void onStopDrag() override { log_.push_back(name_ + ".stop"); }
    void onMouseEnter() override { log_.push_back(name_ + ".enter"); }
    void onMouseExit() override { log_.push_back(name_ + ".exit"); }
    bool onKeyDown(Key) override {
        log_.push_back(name_ + ".keydown");
        return takesKey;
    }
    bool onKeyUp(Key) override {
        log_.push_back(name_ + ".keyup");
        return takesKey;
    }
    void onAnimate(double, double) override { log_.push_back(name_ + ".animate"); }
    void onDraw(ImageView<RGBA> diffuse, ImageView<L16>, ImageView<RGBA>, std::span<const Box2i> rects) override {
        ++drawCalls;
        drawnView = Box2i(0, 0, diffuse.width, diffuse.height);
        drawnRects.assign(rects.begin(), rects.end());
    }

private:
    // Formats entries as name.what(x,y); a probe at (10,10) clicked at window (12,12) logs
    // a.click(2,2).
    void add(const char* what, int32_t x, int32_t y) {
        log_.push_back(name_ + "." + what + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    std::string name_;
    // A reference: every probe of a test writes into the same log, which must outlive them.
    Log& log_;
    int* destroyed_;
};

// A root covering (0, 0, 100, 100) and a helper to hang probes under a parent.
class TreeTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so context and log exist before root is made from
    // them here.
    TreeTest() : root(core::createWithMalloc<Probe>(context, "root", log)) {
        root->setPosition(Box2i(0, 0, 100, 100));
    }
    // Deleting the root also destroys every probe added under it, so tests never free children
    // themselves.
    ~TreeTest() override { core::deleteWithFree(root); }

    // z defaults to 0, the same value an element has when it never sets one.
    Probe* add(UIElement* parent, const char* name, Box2i position, int32_t z = 0) {
        Probe* p = core::createWithMalloc<Probe>(context, name, log);
        p->setPosition(position);
        p->setZOrder(z);
        parent->addChild(p);
        return p;
    }

    // Swapping leaves the log empty, so the next expectation sees only what the following step
    // logged.
    Log take() {
        Log l;
        l.swap(log);
        return l;
    }

    UIContext context;
    Log log;
    Probe* root;
};

// No button held, passed as the MouseState of every event below.
const MouseState kNoButtons{};

TEST_F(TreeTest, ClickOrderHigherChildrenThenSelfThenLower) {
    // Children added in an order unrelated to z; all cover the point.
    add(root, "low", Box2i(0, 0, 50, 50), -1);
    add(root, "high", Box2i(0, 0, 50, 50), 2);
    add(root, "same", Box2i(0, 0, 50, 50), 0);
    Probe* top = add(root, "top", Box2i(0, 0, 50, 50), 5);
    add(top, "nested", Box2i(0, 0, 20, 20), 7);

    // False because no probe takes the click, so every covering element is offered it: nested (z
    // 7) inside top (z 5) comes before top itself, then high (2) and same (0), then the root, and
    // low (-1) last, so a child at z 0 still precedes the root.
    EXPECT_FALSE(root->mouseClick(10, 10, MouseButton::left, false, kNoButtons));
    EXPECT_EQ(take(), (Log{"nested.click(10,10)", "top.click(10,10)", "high.click(10,10)", "same.click(10,10)",
                           "root.click(10,10)", "low.click(10,10)"}));
    EXPECT_EQ(context.dragged, nullptr);  // a click that nobody takes changes neither
    EXPECT_EQ(context.focused, nullptr);
}

TEST_F(TreeTest, FirstTakerEndsTheClickAndBecomesDraggedAndFocused) {
    struct Case {
        const char* taker;
        Log expected;
    };
    // Each taker ends the walk right after its own click: high gets (5,5) because the children sit
    // at (10,10), the root gets the window point, and low, below the root, is reached only when
    // both refuse.
    const Case cases[] = {
        {"high", {"high.click(5,5)", "high.begin"}},
        {"root", {"high.click(5,5)", "root.click(15,15)", "root.begin"}},
        {"low", {"high.click(5,5)", "root.click(15,15)", "low.click(5,5)", "low.begin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taker);
        // A fresh context and log per case, so dragged and focused start empty each time.
        UIContext ctx;
        Log log;
        Probe* r = core::createWithMalloc<Probe>(ctx, "root", log);
        r->setPosition(Box2i(0, 0, 100, 100));
        Probe* children[2] = {core::createWithMalloc<Probe>(ctx, "low", log),
                              core::createWithMalloc<Probe>(ctx, "high", log)};
        children[0]->setZOrder(-1);
        children[1]->setZOrder(1);
        for (Probe* p : children) {
            p->setPosition(Box2i(10, 10, 50, 50));
            r->addChild(p);
        }
        Probe* taker = std::string(c.taker) == "root" ? r : (std::string(c.taker) == "low" ? children[0] : children[1]);
        taker->takesClick = true;
        EXPECT_TRUE(r->mouseClick(15, 15, MouseButton::right, false, kNoButtons));
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ctx.dragged, taker);
        EXPECT_EQ(ctx.focused, taker);
        EXPECT_TRUE(taker->isDragged());
        log.clear();
        // Deleting r frees both children as well.
        core::deleteWithFree(r);
    }
}

TEST_F(TreeTest, ChildOutsideParentAndInvisibleChildAreStillOffered) {
    Probe* outside = add(root, "outside", Box2i(200, 200, 220, 220));
    outside->visible = false;
    outside->takesClick = true;
    // The child is offered the click although it is invisible and lies outside its parent's box;
    // (205,210) less its corner (200,200) gives the local (5,10).
    EXPECT_TRUE(root->mouseClick(205, 210, MouseButton::left, false, kNoButtons));
    EXPECT_EQ(take(), (Log{"outside.click(5,10)", "outside.begin"}));
    EXPECT_EQ(context.focused, outside);
}

TEST_F(TreeTest, DragFollowsTheMouseEverywhereUntilRelease) {
    Probe* a = add(root, "a", Box2i(10, 10, 20, 20));
    Probe* b = add(root, "b", Box2i(50, 50, 60, 60));
    a->takesClick = true;
    b->takesClick = true;

    root->mouseClick(12, 12, MouseButton::left, false, kNoButtons);
    take();
    // Outside a: a still gets the drag, in its local coordinates.
    root->mouseMove(5, 30, -7, 18, kNoButtons);
    Log moved = take();
    ASSERT_FALSE(moved.empty());
    // The dragged element is served first, at (5,30) less its corner (10,10), so local coordinates
    // can be negative.
    EXPECT_EQ(moved[0], "a.drag(-5,20)");

    // Another element takes a click: the first drag ends before the next begins.
    root->mouseClick(55, 55, MouseButton::left, false, kNoButtons);
    // b is asked first, and only once b takes the click does a's drag stop; b's drag begins after
    // that.
    EXPECT_EQ(take(), (Log{"b.click(5,5)", "a.stop", "b.begin"}));
    EXPECT_EQ(context.dragged, b);
    EXPECT_EQ(context.focused, b);

    root->mouseRelease(0, 0, MouseButton::left, kNoButtons);
    EXPECT_EQ(take(), (Log{"b.stop"}));
    EXPECT_EQ(context.dragged, nullptr);
    EXPECT_EQ(context.focused, b);  // focus stays

    root->mouseRelease(0, 0, MouseButton::left, kNoButtons);  // no drag in progress
    EXPECT_TRUE(take().empty());

    // beginDragging can be called on the context directly, without any click.
    context.beginDragging(a);
    context.beginDragging(a);  // the dragged element again: stop, then begin
    EXPECT_EQ(take(), (Log{"a.begin", "a.stop", "a.begin"}));
}

TEST_F(TreeTest, HoverEnterMoveExit) {
    add(root, "a", Box2i(10, 10, 20, 20));
    root->mouseMove(5, 5, 0, 0, kNoButtons);
    // The first move into the root logs its enter before its move.
    EXPECT_EQ(take(), (Log{"root.enter", "root.move(5,5)"}));
    root->mouseMove(12, 13, 7, 8, kNoButtons);
    // Children are told before their parent, in local coordinates: (12,13) less (10,10) gives
    // (2,3).
    EXPECT_EQ(take(), (Log{"a.enter", "a.move(2,3)", "root.move(12,13)"}));
    root->mouseMove(14, 13, 2, 0, kNoButtons);
    EXPECT_EQ(take(), (Log{"a.move(4,3)", "root.move(14,13)"}));
    root->mouseMove(25, 13, 11, 0, kNoButtons);
    EXPECT_EQ(take(), (Log{"a.exit", "root.move(25,13)"}));
    root->mouseMove(26, 13, 1, 0, kNoButtons);
    EXPECT_EQ(take(), (Log{"root.move(26,13)"}));  // exit only once
    root->mouseMove(150, 13, 1, 0, kNoButtons);
    // Outside the root only the exit is logged; no element, the root included, gets the move.
    EXPECT_EQ(take(), (Log{"root.exit"}));
}

TEST_F(TreeTest, OverlappingElementsAllHover) {
    Probe* a = add(root, "a", Box2i(10, 10, 30, 30), 1);
    Probe* b = add(root, "b", Box2i(20, 20, 40, 40), 0);
    root->mouseMove(25, 25, 0, 0, kNoButtons);
    // Hover is not limited to the topmost element: every element under the point, overlapping
    // siblings and their parent alike, is marked.
    EXPECT_TRUE(a->isMouseOver());
    EXPECT_TRUE(b->isMouseOver());
    EXPECT_TRUE(root->isMouseOver());
}

TEST_F(TreeTest, WheelGoesToChildrenInTreeOrderThenSelf) {
    Probe* first = add(root, "first", Box2i(0, 0, 50, 50), -3);
    Probe* second = add(root, "second", Box2i(0, 0, 50, 50), 3);
    EXPECT_FALSE(root->mouseWheel(10, 10, 0, 120, kNoButtons));
    // Unlike clicks, the wheel ignores z: first (z -3) is asked before second (z 3) because it was
    // added first, and the root comes last.
    EXPECT_EQ(take(), (Log{"first.wheel(10,10)", "second.wheel(10,10)", "root.wheel(10,10)"}));
    second->takesWheel = true;
    EXPECT_TRUE(root->mouseWheel(10, 10, 0, 120, kNoButtons));
    // Once second takes the turn, the root is not asked.
    EXPECT_EQ(take(), (Log{"first.wheel(10,10)", "second.wheel(10,10)"}));
    first->takesWheel = true;
    EXPECT_FALSE(root->mouseWheel(70, 70, 0, 120, kNoButtons));  // outside the children
    // At (70,70) neither child covers the point, so first is not offered the turn even though it
    // would take it.
    EXPECT_EQ(take(), (Log{"root.wheel(70,70)"}));
    EXPECT_EQ(context.dragged, nullptr);  // a wheel turn never starts a drag
}

TEST_F(TreeTest, KeysSelfFirstThenDepthFirst) {
    Probe* a = add(root, "a", Box2i(0, 0, 1, 1));
    add(a, "a1", Box2i(0, 0, 1, 1));
    Probe* b = add(root, "b", Box2i(0, 0, 1, 1));
    b->visible = false;
    EXPECT_FALSE(root->keyDown(Key::space));
    // The root asks itself before its children, then walks pre-order (a, a1, then b); b is
    // invisible yet is still offered the key.
    EXPECT_EQ(take(), (Log{"root.keydown", "a.keydown", "a1.keydown", "b.keydown"}));
    b->takesKey = true;
    EXPECT_TRUE(root->keyUp(Key::digit7));
    EXPECT_EQ(take(), (Log{"root.keyup", "a.keyup", "a1.keyup", "b.keyup"}));
    a->takesKey = true;
    EXPECT_TRUE(root->keyDown(Key::enter));
    // a takes the key, so a1 and b are never asked.
    EXPECT_EQ(take(), (Log{"root.keydown", "a.keydown"}));
}

TEST_F(TreeTest, AnimateVisitsEveryElementPreOrder) {
    Probe* a = add(root, "a", Box2i());
    add(a, "a1", Box2i());
    Probe* b = add(root, "b", Box2i());
    b->visible = false;  // still animated
    root->animate(0.015, 1.0);
    // The same pre-order walk as for keys.
    EXPECT_EQ(take(), (Log{"root.animate", "a.animate", "a1.animate", "b.animate"}));
}

TEST_F(TreeTest, DrawListSkipsInvisibleSubtrees) {
    Probe* a = add(root, "a", Box2i());
    Probe* a1 = add(a, "a1", Box2i());
    Probe* b = add(root, "b", Box2i());
    add(b, "b1", Box2i());
    Probe* c = add(root, "c", Box2i());
    b->visible = false;
    core::AlignedBuffer<UIElement*> list;
    list.pushBack(nullptr);  // appended to, not replaced
    // The walk starts at the root itself; b is invisible, so neither it nor its child b1 is
    // listed, leaving the marker plus root, a, a1 and c.
    root->getDrawList(list);
    ASSERT_EQ(list.length(), 5u);
    EXPECT_EQ(list[1], root);
    EXPECT_EQ(list[2], a);
    EXPECT_EQ(list[3], a1);
    EXPECT_EQ(list[4], c);
}

TEST_F(TreeTest, ReflowAndDirty) {
    Probe* a = add(root, "a", Box2i(1, 1, 2, 2));
    Probe* a1 = add(a, "a1", Box2i(3, 3, 4, 4));
    // The default reflow gives each child the whole available box and recurses, so the grandchild
    // gets it too, while the tree links stay as they were.
    root->reflow(Box2i(5, 6, 70, 80));
    EXPECT_EQ(a->position(), Box2i(5, 6, 70, 80));
    EXPECT_EQ(a1->position(), Box2i(5, 6, 70, 80));
    EXPECT_EQ(a1->parent(), a);
    EXPECT_EQ(root->children().size(), 1u);

    a1->setPosition(Box2i(10, 10, 20, 20));
    a1->setDirty();
    Probe* nothing = add(root, "nothing", Box2i(4, 4, 4, 9));
    nothing->setDirty();  // empty position: ignored
    core::AlignedBuffer<Box2i> pulled;
    // a1's request carries its position after the later move, not the box reflow gave it, in
    // window coordinates.
    context.dirtyRectList.pullAllRectangles(pulled);
    ASSERT_EQ(pulled.length(), 1u);
    EXPECT_EQ(pulled[0], Box2i(10, 10, 20, 20));
}

TEST_F(TreeTest, DestroyingAParentDestroysItsChildrenInOrder) {
    int destroyed = 0;
    UIContext ctx;
    Log l;
    Probe* parent = core::createWithMalloc<Probe>(ctx, "p", l, &destroyed);
    Probe* c1 = core::createWithMalloc<Probe>(ctx, "c1", l, &destroyed);
    c1->addChild(core::createWithMalloc<Probe>(ctx, "c1a", l, &destroyed));
    parent->addChild(c1);
    parent->addChild(core::createWithMalloc<Probe>(ctx, "c2", l, &destroyed));
    core::deleteWithFree(parent);
    // All four probes are freed, the grandchild included.
    EXPECT_EQ(destroyed, 4);
    // The parent's own destructor body runs first, then its base part
    // destroys the children in order.
    EXPECT_EQ(l, (Log{"p.destroyed", "c1.destroyed", "c1a.destroyed", "c2.destroyed"}));
}

TEST(UIElementDefaults, TakeNothingAndCompareZ) {
    UIContext ctx;
    UIElement e(ctx);
    e.setPosition(Box2i(0, 0, 10, 10));
    // A plain element takes no event, so each call returns false.
    EXPECT_FALSE(e.mouseClick(1, 1, MouseButton::left, false, kNoButtons));
    EXPECT_FALSE(e.mouseWheel(1, 1, 0, 1, kNoButtons));
    EXPECT_FALSE(e.keyDown(Key::escape));
    EXPECT_FALSE(e.keyUp(Key::unsupported));
    EXPECT_TRUE(e.visible);
    EXPECT_EQ(e.zOrder(), 0);
    EXPECT_EQ(&e.context(), &ctx);

    UIElement f(ctx);
    f.setZOrder(3);
    UIElement* pe = &e;
    UIElement* pf = &f;
    // Higher z sorts first: f (3) before e (0) gives -1, the reverse gives 1, and equal z gives 0.
    EXPECT_EQ(UIElement::compareZOrderDescending(pf, pe), -1);
    EXPECT_EQ(UIElement::compareZOrderDescending(pe, pf), 1);
    EXPECT_EQ(UIElement::compareZOrderDescending(pe, pe), 0);
}

// --- render: clipping and cropping -------------------------------------------

struct Maps {
    // 40 x 30 maps filled with marker values, so any pixel the element did not write still shows
    // them.
    static constexpr int32_t W = 40, H = 30;
    graphics::OwnedImage<RGBA> diffuse{W, H};
    graphics::OwnedImage<L16> depth{W, H};
    graphics::OwnedImage<RGBA> material{W, H};
    Maps() {
        graphics::fillView(graphics::toImageView(diffuse), RGBA{1, 2, 3, 4});
        graphics::fillView(graphics::toImageView(depth), L16{7});
        graphics::fillView(graphics::toImageView(material), RGBA{5, 6, 7, 8});
    }
    // areas are window rectangles; render crops the maps to the element and hands onDraw its share
    // of them.
    void render(UIElement& e, std::vector<Box2i> areas) {
        e.render(graphics::toImageView(diffuse), graphics::toImageView(depth), graphics::toImageView(material),
                 areas);
    }
};

TEST(UIElementRender, ClipsToTheMapAndTheAreas) {
    struct Case {
        const char* name;
        Box2i position;
        std::vector<Box2i> areas;
        int calls;
        Box2i view;                 // the cropped maps' size
        std::vector<Box2i> rects;   // local dirty rectangles
    };
    // The view is the element's box cut to the map: at (-10,0,10,10) it keeps x 0 to 10, and local
    // rectangles count from that cut corner, so (8,8,50,50) becomes (8,8,10,10). In the ordered
    // case the areas meet the box at (15,15,20,20) and (10,10,12,11), i.e. local (5,5,10,10) and
    // (0,0,2,1), kept in area order.
    const Case cases[] = {
        {"inside", {5, 5, 15, 10}, {{0, 0, 40, 30}}, 1, {0, 0, 10, 5}, {{0, 0, 10, 5}}},
        {"wholly outside", {50, 5, 60, 10}, {{0, 0, 40, 30}}, 0, {}, {}},
        {"meets no area", {5, 5, 15, 10}, {{20, 20, 30, 30}, {0, 0, 5, 5}}, 0, {}, {}},
        {"left edge", {-10, 0, 10, 10}, {{0, 0, 3, 3}, {8, 8, 50, 50}}, 1, {0, 0, 10, 10},
         {{0, 0, 3, 3}, {8, 8, 10, 10}}},
        {"areas in order, empty ones skipped", {10, 10, 20, 20}, {{15, 15, 30, 30}, {0, 0, 12, 11}},
         1, {0, 0, 10, 10}, {{5, 5, 10, 10}, {0, 0, 2, 1}}},
        {"bottom right corner", {35, 25, 45, 35}, {{0, 0, 40, 30}}, 1, {0, 0, 5, 5}, {{0, 0, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIContext ctx;
        Log log;
        Probe p(ctx, "p", log);
        p.setPosition(c.position);
        Maps maps;
        maps.render(p, c.areas);
        EXPECT_EQ(p.drawCalls, c.calls);
        // View and rectangles are checked only when onDraw ran.
        if (c.calls) {
            EXPECT_EQ(p.drawnView, c.view);
            EXPECT_EQ(p.drawnRects, c.rects);
        }
    }
}

TEST(UIElementRender, DefaultDrawingFillsOnlyTheDirtyRectangles) {
    UIContext ctx;
    UIElement e(ctx);
    e.setPosition(Box2i(-10, 4, 30, 30));  // reaches beyond the left edge
    Maps maps;
    // The element's visible part is (0,4)-(30,30); the first area covers its left twenty columns,
    // the second its rows 4 to 9 from column 25 to 29.
    maps.render(e, {Box2i(0, 4, 20, 30), Box2i(25, 0, 40, 10)});

    auto diffuseAt = [&](int x, int y) { return maps.diffuse.scanline(y)[size_t(x)]; };
    // The default pattern is a checkerboard of 8-pixel squares: light where bit 3 of local x ^ y
    // is clear, dark where it is set.
    const RGBA light{150, 150, 150, 0}, dark{100, 100, 100, 0};
    // Local (0, 0) is the window's (0, 4): the light square starts there.
    EXPECT_EQ(diffuseAt(0, 4), light);
    EXPECT_EQ(diffuseAt(8, 4), dark);    // local (8, 0)
    EXPECT_EQ(diffuseAt(8, 12), light);  // local (8, 8)
    // Window (19,29) is local (19,25).
    EXPECT_EQ(diffuseAt(19, 29), (((19 ^ 25) & 8) == 0 ? light : dark));
    // Depth and material get fixed values over the same rectangles as the diffuse pattern.
    EXPECT_EQ(maps.depth.scanline(10)[5].l, 15000);
    EXPECT_EQ(maps.material.scanline(10)[5], (RGBA{128, 25, 128, 255}));
    // Outside the dirty rectangles (and outside the element) nothing changed.
    EXPECT_EQ(diffuseAt(20, 10), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(diffuseAt(0, 3), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(diffuseAt(32, 8), (RGBA{1, 2, 3, 4}));  // in an area but outside the element
    // Row 10 lies outside the second area, which ends at y 10, so depth at column 25 keeps the
    // marker.
    EXPECT_EQ(maps.depth.scanline(10)[25].l, 7);
    EXPECT_EQ(diffuseAt(27, 5), dark);  // local (27, 1): bit 3 of 27 ^ 1 is set
}

}  // namespace
