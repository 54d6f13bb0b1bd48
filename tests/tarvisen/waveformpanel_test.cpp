// The output scope: what reaches the display from the audio thread (every
// fourth sample, in order, scrolling at the audio's speed), the audio side
// never waiting, the redraw rule, the zoom by mouse, and the trace drawn into
// the diffuse layer only.
#include "tarvisen/waveformpanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "../vexil/core/concurrency_helpers.h"
#include "../vexil/gui/layertestutil.h"
#include "vexil/core/nogc.h"
#include "vexil/gui/context.h"

namespace vexil::core {
// Reaches the FIFO's lock, to hold it as the editor's read does.
struct TimedFIFOTestAccess {
    template <class T>
    static UncheckedMutex& lock(TimedFIFO<T>& f) {
        return f.lock_;
    }
};
}  // namespace vexil::core

namespace tarvisen {
struct WaveformPanelTestAccess {
    static vexil::core::TimedFIFO<float>& fifo(WaveformPanel& p) { return p.fifo_; }
};
}  // namespace tarvisen

using namespace vexil;
using tarvisen::WaveformPanel;
using vexil::graphics::Box2i;
using vexil::graphics::RGBA;
using vexil::gui::testing::Layers;

namespace {

// The panel at its place in the editor, (164, 99)-(500, 218), under a root
// covering the editor's window.
class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.reset(core::createWithMalloc<gui::UIElement>(context));
        root->setPosition(Box2i(0, 0, 666, 412));
        panel = core::createWithMalloc<WaveformPanel>(context);
        panel->setPosition(Box2i(164, 99, 500, 218));
        root->addChild(panel);
    }

    // Pushes `count` samples valued next, next + 1, ... in blocks.
    void pushRamp(int count, int block = 512) {
        std::vector<float> b(static_cast<size_t>(block));
        while (count > 0) {
            const int n = std::min(count, block);
            for (int i = 0; i < n; ++i) b[size_t(i)] = float(next++);
            panel->pushSamples(b.data(), n, 44100.0f);
            count -= n;
        }
    }
    void pushConstant(float value, int count) {
        std::vector<float> b(size_t(count), value);
        panel->pushSamples(b.data(), count, 44100.0f);
    }
    bool tickDirty(double dt) {
        root->animate(dt, 0.0);
        core::AlignedBuffer<Box2i> rects;
        context.dirtyRectList.pullAllRectangles(rects);
        return rects.length() > 0;
    }

    gui::UIContext context;
    core::HeapPtr<gui::UIElement> root;
    WaveformPanel* panel = nullptr;
    int64_t next = 1;
};

TEST_F(ScopeTest, StartsCentredAndSilent) {
    EXPECT_EQ(panel->zoom(), 0.5f);
    ASSERT_EQ(panel->displayBuffer().size(), 336u);
    for (float v : panel->displayBuffer()) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(panel->samplesRead(), 0);
}

// Without contention nothing is lost but the decimation: the display holds
// input samples 4, 8, 12, ... (counted across blocks of any size), oldest
// first.
TEST_F(ScopeTest, EveryFourthSampleReachesTheDisplayInOrder) {
    for (int block : {1, 3, 64, 100, 511}) pushRamp(block * 3, block);  // 2037 samples
    root->animate(0.0, 0.0);
    ASSERT_EQ(panel->samplesRead(), 336);
    const auto b = panel->displayBuffer();
    for (int k = 0; k < 336; ++k) ASSERT_EQ(b[size_t(k)], 4.0f * float(k + 1)) << k;
}

// Fed in real time (512-frame blocks at 44.1 kHz, ticks of 15 ms), the
// display scrolls with the audio: after the start it always shows 336
// samples, and its newest sample stays within a few milliseconds of the
// newest audio instead of falling behind or running dry.
TEST_F(ScopeTest, ScrollsAtTheAudiosSpeed) {
    double audioTime = 0.0, tickTime = 0.0;
    int64_t maxLag = 0;
    for (int tick = 0; tick < 400; ++tick) {
        tickTime += 0.015;
        while (audioTime < tickTime) {
            pushRamp(512);
            audioTime += 512.0 / 44100.0;
        }
        root->animate(0.015, tickTime);
        if (tick < 20) continue;
        ASSERT_EQ(panel->samplesRead(), 336) << tick;
        const int64_t newestShown = int64_t(panel->displayBuffer()[335]);
        maxLag = std::max(maxLag, (next - 1) - newestShown);
    }
    // Each drain leaves 336 kept samples; the display shows them, so the
    // newest shown lags the newest audio only by what arrived since the last
    // drain: one tick of audio (662 samples) rounded up to whole blocks,
    // plus the decimation.
    EXPECT_LE(maxLag, 662 + 512 + 3);
}

// The audio side never waits: a push while the editor holds the FIFO's lock
// returns at once and that block is lost to the display (and only that one).
TEST_F(ScopeTest, PushWhileEditorReadsNeverWaits) {
    core::testing::Watchdog watchdog("push against a held FIFO lock", 60);
    auto& lock = core::TimedFIFOTestAccess::lock(tarvisen::WaveformPanelTestAccess::fifo(*panel));
    std::atomic<int> stage{0};
    std::thread editor([&] {
        lock.lock();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        lock.unlock();
        stage = 3;
    });
    while (stage.load() != 1) std::this_thread::yield();
    pushRamp(8, 8);  // samples 1..8: lost
    stage = 2;
    while (stage.load() != 3) std::this_thread::yield();
    editor.join();
    pushRamp(8, 8);  // samples 9..16
    root->animate(0.0, 0.0);
    ASSERT_EQ(panel->samplesRead(), 2);
    EXPECT_EQ(panel->displayBuffer()[0], 12.0f);
    EXPECT_EQ(panel->displayBuffer()[1], 16.0f);
}

// An audio thread feeds the panel as fast as it can while the window thread
// ticks and draws. Every display holds kept samples oldest first, the fourth
// inputs, with gaps only of whole blocks that met the editor reading; the
// audio thread finishes every push. Run under ThreadSanitizer.
TEST_F(ScopeTest, FeedWhileTickingAndDrawing) {
    core::testing::Watchdog watchdog("scope feed and draw", 300);
    constexpr int kBlock = 64;
    constexpr int kMaxBlocks = (1 << 24) / kBlock;  // values stay exact in float
    std::atomic<bool> stop{false};
    std::atomic<int> blocksPushed{0};
    std::thread audio([&] {
        std::vector<float> b(kBlock);
        float v = 1.0f;
        for (int i = 0; i < kMaxBlocks && !stop.load(); ++i) {
            for (float& s : b) s = v++;
            panel->pushSamples(b.data(), kBlock, 44100.0f);
            blocksPushed.store(i + 1);
            if (i % 16 == 0) std::this_thread::yield();
        }
    });
    Layers layers(666, 412);
    int reads = 0, broken = 0, misplaced = 0;
    const int maxTicks = 400 / core::testing::kSlowFactor;
    for (int tick = 0; tick < maxTicks; ++tick) {
        root->animate(0.015, 0.0);
        layers.renderWhole(*panel);
        const int32_t n = panel->samplesRead();
        if (n > 0) ++reads;
        const auto b = panel->displayBuffer();
        for (int32_t k = 0; k < n; ++k) {
            if (std::fmod(b[size_t(k)], 4.0f) != 0.0f) ++misplaced;
            if (k == 0) continue;
            const float d = b[size_t(k)] - b[size_t(k - 1)];
            if (!(d > 0 && std::fmod(d - 4.0f, float(kBlock)) == 0.0f)) ++broken;
        }
    }
    stop = true;
    audio.join();  // under the watchdog: the audio side never got stuck
    EXPECT_GT(blocksPushed.load(), 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(broken, 0);
}

// The panel redraws on its first tick and on ticks that read sound; ticks
// that read silence (magnitudes of 1e-10 or less) or nothing leave the last
// trace on the screen.
TEST_F(ScopeTest, RedrawsOnlyForSound) {
    EXPECT_TRUE(tickDirty(0.015)) << "first tick";
    EXPECT_FALSE(tickDirty(0.015)) << "a tick that reads nothing";
    struct Step {
        const char* what;
        float value;
        bool dirty;
    } steps[] = {
        {"silence", 0.0f, false},
        {"1e-10 is silence", 1e-10f, false},
        {"sound", 0.25f, true},
        {"sound again", -0.001f, true},
        {"then 1e-10 only", 1e-10f, false},
        {"just above 1e-10", 1.001e-10f, true},
    };
    for (const Step& s : steps) {
        // A long tick drains all but the newest 336 kept samples, which hold
        // the value alone; the next tick reads them.
        pushConstant(s.value, 336 * 4 * 4);
        tickDirty(10.0);
        EXPECT_EQ(tickDirty(0.0), s.dirty) << s.what;
    }
}

// Dragging up raises the zoom by 2 dy / height, clamped to [0, 1]; a
// double-click resets it, and as it is taken like any click, the drag that
// follows moves it again.
TEST_F(ScopeTest, ZoomByDrag) {
    const int32_t H = 119;
    struct Step {
        bool clickFirst;
        bool doubleClick;
        int32_t dy;
        float zoomAfter;
    } steps[] = {
        {true, false, -20, 0.5f + 40.0f / H},
        {false, false, -100, 1.0f},  // clamped
        {false, false, 119, 0.0f},   // a full height down
        {true, true, 0, 0.5f},       // double-click: back to the middle
        {false, false, 20, 0.5f - 40.0f / H},
    };
    int32_t y = 150;
    for (const Step& s : steps) {
        if (s.clickFirst) {
            root->mouseRelease(300, y, gui::MouseButton::left, gui::MouseState{});
            EXPECT_TRUE(root->mouseClick(300, y, gui::MouseButton::left, s.doubleClick, gui::MouseState{}));
            EXPECT_TRUE(panel->isDragged());
        }
        y += s.dy;
        root->mouseMove(300, y, 0, s.dy, gui::MouseState{});
        EXPECT_NEAR(panel->zoom(), s.zoomAfter, 1e-6);
    }
}

// The trace's rows: at zoom 0.5 silence lies on row 60 of the 119, -1 on row
// 1, +0.5 on row 89; at zoom 1 -0.2 reaches row 1; +1 lies on row 119, where
// the bottom fade leaves nothing. Columns past the samples read are silence.
// Measured as the row each column's glow is centred on (the most changed
// pixel of the column).
TEST_F(ScopeTest, TraceRows) {
    struct Case {
        float value;
        float zoom;
        int expectedRow;  // -1: nothing drawn
    } cases[] = {
        {0.0f, 0.5f, 60}, {-1.0f, 0.5f, 1}, {0.5f, 0.5f, 89}, {-0.2f, 1.0f, 1}, {1.0f, 0.5f, -1},
    };
    const Box2i area = panel->position();
    for (const Case& c : cases) {
        // Reach the zoom through a drag from the middle.
        panel->onMouseClick(0, 0, gui::MouseButton::left, true, gui::MouseState{});
        panel->onMouseDrag(0, 0, 0, int32_t(std::lround((0.5f - c.zoom) * 119 / 2)), gui::MouseState{});
        ASSERT_NEAR(panel->zoom(), c.zoom, 1e-6);
        pushConstant(c.value, 336 * 4 * 4);
        root->animate(10.0, 0.0);  // reads older samples, keeps the newest 336
        root->animate(0.0, 0.0);
        ASSERT_EQ(panel->samplesRead(), 336);

        Layers base(666, 412);
        Layers drawn = base;
        drawn.renderWhole(*panel);
        for (int32_t x : {100, 168, 250}) {
            int bestRow = -1, bestDiff = 0;
            for (int32_t row = 0; row < area.height(); ++row) {
                const RGBA a = drawn.diffuse.at(area.min.x + x, area.min.y + row);
                const RGBA b = base.diffuse.at(area.min.x + x, area.min.y + row);
                const int diff = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a);
                if (diff > bestDiff) bestDiff = diff, bestRow = row;
            }
            EXPECT_EQ(bestRow, c.expectedRow) << "value " << c.value << " zoom " << c.zoom << " column " << x;
        }
    }

    // A panel that has read only 100 samples draws the other columns at
    // silence.
    WaveformPanel* fresh = core::createWithMalloc<WaveformPanel>(context);
    fresh->setPosition(area);
    root->addChild(fresh);
    std::vector<float> loud(400, -0.5f);
    fresh->pushSamples(loud.data(), 400, 44100.0f);
    fresh->onAnimate(0.0, 0.0);
    ASSERT_EQ(fresh->samplesRead(), 100);
    Layers base(666, 412);
    Layers drawn = base;
    drawn.renderWhole(*fresh);
    auto centreRow = [&](int32_t x) {
        int bestRow = -1, bestDiff = 0;
        for (int32_t row = 0; row < area.height(); ++row) {
            const RGBA a = drawn.diffuse.at(area.min.x + x, area.min.y + row);
            const RGBA b = base.diffuse.at(area.min.x + x, area.min.y + row);
            const int diff = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            if (diff > bestDiff) bestDiff = diff, bestRow = row;
        }
        return bestRow;
    };
    EXPECT_EQ(centreRow(50), 30);  // -0.5: (0.25 * 118 + 0.5) = 30, row 30
    EXPECT_EQ(centreRow(150), 60);
}

// The trace goes into the diffuse layer only, inside the panel; the layers
// are identical on every platform (golden checksums of a two-tone signal at
// two zooms).
TEST_F(ScopeTest, DrawsIntoDiffuseOnlyInsideItsArea) {
    std::vector<float> signal(336 * 4);
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = double(i) / 44100.0;
        signal[i] = float(0.6 * std::sin(2 * 3.141592653589793 * 220.0 * t) +
                          0.3 * std::sin(2 * 3.141592653589793 * 1330.0 * t));
    }
    panel->pushSamples(signal.data(), int32_t(signal.size()), 44100.0f);
    root->animate(0.0, 0.0);
    const Box2i area = panel->position();
    Layers base(666, 412);

    Layers middle = base;
    middle.renderWhole(*panel);
    EXPECT_EQ(middle.changedOutside(base, area), 0);
    EXPECT_EQ(middle.depth.pixels, base.depth.pixels);
    EXPECT_EQ(middle.material.pixels, base.material.pixels);
    EXPECT_GT(middle.changedInside(base, area), 2000);

    panel->onMouseDrag(0, 0, 0, -20, gui::MouseState{});  // zoom up
    Layers zoomed = base;
    zoomed.renderWhole(*panel);
    EXPECT_EQ(zoomed.changedOutside(base, area), 0);

    EXPECT_EQ(middle.checksum(), 0xc5365b8e06dcafe9ull) << std::hex << middle.checksum();
    EXPECT_EQ(zoomed.checksum(), 0x5976ae47bbbc3debull) << std::hex << zoomed.checksum();
}

// A NaN in the output draws as silence instead of an undefined row.
TEST_F(ScopeTest, NaNSamplesDrawAsSilence) {
    pushConstant(NAN, 336 * 4);
    root->animate(0.0, 0.0);
    Layers base(666, 412);
    Layers nanDrawn = base;
    nanDrawn.renderWhole(*panel);

    WaveformPanel* quiet = core::createWithMalloc<WaveformPanel>(context);
    quiet->setPosition(panel->position());
    root->addChild(quiet);
    std::vector<float> zeros(336 * 4, 0.0f);
    quiet->pushSamples(zeros.data(), int32_t(zeros.size()), 44100.0f);
    quiet->onAnimate(0.0, 0.0);
    Layers quietDrawn = base;
    quietDrawn.renderWhole(*quiet);
    // The first segment starts from b[0] (NaN: not drawn); the rest matches.
    int differing = 0;
    for (size_t i = 0; i < base.diffuse.pixels.size(); ++i) {
        if (!(nanDrawn.diffuse.pixels[i] == quietDrawn.diffuse.pixels[i])) ++differing;
    }
    EXPECT_LE(differing, 4);
}

}  // namespace
