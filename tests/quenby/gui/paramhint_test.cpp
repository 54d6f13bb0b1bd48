// The parameter hint: it fades in while the parameter is edited (between
// its gesture's begin and end), holds and fades out after, and shows nothing
// for value changes outside a gesture; its text, its drawing into the three
// layers, and listener calls from another thread.
#include "quenby/gui/paramhint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "../../vexil/core/concurrency_helpers.h"
#include "widgettestutil.h"

using namespace vexil;
using namespace vexil::client;
using quenby::gui::UIParamHint;
using vexil::graphics::Box2i;
using vexil::graphics::L16;
using vexil::graphics::RGBA;
using vexil::gui::testing::Layers;

namespace {

constexpr double kTick = 0.015;  // the editor's timer

// A float parameter with a chosen label and, when `longValue` is set, a
// display text far longer than any buffer it is written into.
class WordyParameter : public LinearFloatParameter {
public:
    WordyParameter(int index, std::string_view label, bool longValue)
        : LinearFloatParameter(index, "Wordy", label, 0.0f, 100.0f, 50.0f), longValue_(longValue) {}
    void writeValueText(char* buffer, size_t size) const override {
        if (!longValue_) return LinearFloatParameter::writeValueText(buffer, size);
        std::string text(300, 'v');
        std::snprintf(buffer, size, "%s", text.c_str());
    }

private:
    bool longValue_;
};

const std::string kLongLabel(300, 'L');

class ParamHintTest : public quenby::gui::testing::WidgetBench {
protected:
    void SetUp() override {
        WidgetBench::SetUp();
        makeClient([] {
            return std::vector<Parameter*>{
                core::createWithMalloc<GainParameter>(0, "Lead Gain", 6.0, -6.0),
                core::createWithMalloc<LinearFloatParameter>(1, "Mix", "%", 0.0f, 100.0f, 50.0f),
                core::createWithMalloc<BoolParameter>(2, "Placebo", true),
                core::createWithMalloc<WordyParameter>(3, std::string_view(kLongLabel), true),
            };
        });
        hint = addWidget<UIParamHint>(Box2i(104, 147, 140, 169), param<Parameter>(0), *font);
        hint->textSize = 9.5f;
    }

    // n ticks of the editor's timer; returns how many asked for a redraw.
    int tick(int n = 1, double dt = kTick) {
        int dirty = 0;
        for (int i = 0; i < n; ++i) {
            root->animate(dt, 0.0);
            if (!takeDirty().empty()) ++dirty;
        }
        return dirty;
    }

    UIParamHint* hint = nullptr;
};

// The value's display text, a space and the unit label.
TEST_F(ParamHintTest, TextIsValueSpaceLabel) {
    struct Case {
        int index;
        std::string expected;
    } cases[] = {
        {0, "-6.0 dB"},   // gain: one decimal, label dB
        {1, "50.00 %"},   // linear: two decimals
        {2, "yes "},      // empty label: the text ends with the space
    };
    for (const Case& c : cases) {
        auto* h = addWidget<UIParamHint>(Box2i(0, 0, 40, 20), param<Parameter>(c.index), *font);
        EXPECT_EQ(std::string(h->formatValueText()), c.expected) << "parameter " << c.index;
    }
}

// A value text cut at 127 characters followed by a label that does not fit
// in the rest of the 256-character buffer: the label is cut at the buffer's
// end instead of being written past it (ASan watches the heap block).
TEST_F(ParamHintTest, OverlongLabelIsCutAtTheBufferEnd) {
    auto* h = addWidget<UIParamHint>(Box2i(0, 0, 40, 20), param<Parameter>(3), *font);
    const std::string text(h->formatValueText());
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text.substr(0, 127), std::string(127, 'v'));
    EXPECT_EQ(text[127], ' ');
    EXPECT_EQ(text.substr(128), std::string(128, 'L'));
}

// The whole cycle, measured in ticks: fully shown 0.15 s after the gesture
// starts, shown while editing, held 0.85 s after the last editing tick, gone
// 0.3 s later.
TEST_F(ParamHintTest, FadesInDuringGestureHoldsThenFadesOut) {
    auto& gain = param<GainParameter>(0);
    EXPECT_EQ(hint->opacity(), 0.0f);
    EXPECT_EQ(tick(5), 0);  // nothing happens before any edit

    gain.beginGesture();
    std::vector<float> rising;
    for (int i = 0; i < 12; ++i) {
        tick();
        rising.push_back(hint->opacity());
    }
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(rising[size_t(i)], (i + 1) * kTick / 0.15, 1e-6) << "tick " << i;
    EXPECT_EQ(rising[10], 1.0f);
    EXPECT_EQ(hint->text(), "-6.0 dB");

    // A long edit keeps it shown, the text following the value.
    for (int i = 0; i < 200; ++i) {
        gain.setFromEditor(-12.0 + i * 0.01);
        tick();
        ASSERT_EQ(hint->opacity(), 1.0f);
    }
    EXPECT_EQ(hint->text(), "-10.0 dB");
    gain.endGesture();

    // Held for 0.85 s after the last tick that saw the gesture, then falling
    // by 0.05 per tick.
    int heldTicks = 0;
    while (hint->opacity() == 1.0f && heldTicks < 1000) {
        tick();
        ++heldTicks;
    }
    EXPECT_NEAR(heldTicks * kTick, 0.85, 1.5 * kTick);
    int fadingTicks = 1;
    while (hint->opacity() > 0.0f && fadingTicks < 1000) {
        tick();
        ++fadingTicks;
    }
    EXPECT_NEAR(fadingTicks * kTick, 0.3, 1.5 * kTick);
    EXPECT_EQ(tick(20), 0);  // hidden and quiet
}

// Host automation and program changes outside a gesture are consumed and
// shown nowhere: no fade, no text, not even a redraw. So is an editor-side set
// without a gesture (a double-click restoring the default).
TEST_F(ParamHintTest, ChangesOutsideAGestureShowNothing) {
    auto& gain = param<GainParameter>(0);
    for (int i = 0; i < 100; ++i) {
        gain.setNormalizedFromHost(i / 100.0);
        EXPECT_EQ(tick(), 0);
    }
    gain.setFromEditor(gain.defaultValue());
    EXPECT_EQ(tick(10), 0);
    EXPECT_EQ(hint->opacity(), 0.0f);
    EXPECT_TRUE(hint->text().empty());

    // The flag was consumed: a later gesture shows the value current then.
    gain.setNormalizedFromHost(1.0);
    tick();
    gain.beginGesture();
    tick();
    EXPECT_EQ(hint->text(), "6.0 dB");
    gain.endGesture();
}

// A gesture without any value change (a click that does not move the
// control) still shows the current value.
TEST_F(ParamHintTest, GestureWithoutChangeShowsCurrentValue) {
    auto& gain = param<GainParameter>(0);
    gain.beginGesture();
    EXPECT_EQ(tick(), 1);
    gain.endGesture();
    EXPECT_EQ(hint->text(), "-6.0 dB");
    EXPECT_GT(hint->opacity(), 0.0f);
}

// A new gesture during the hold or the fade-out turns the hint back toward
// shown without first hiding it.
TEST_F(ParamHintTest, NewGestureDuringFadeOutTurnsBack) {
    auto& gain = param<GainParameter>(0);
    gain.beginGesture();
    tick(20);
    gain.endGesture();
    tick(int(std::lround(0.85 / kTick)) + 3);  // into the fade-out
    const float fading = hint->opacity();
    ASSERT_GT(fading, 0.0f);
    ASSERT_LT(fading, 1.0f);
    gain.beginGesture();
    tick();
    EXPECT_GT(hint->opacity(), fading);
    gain.endGesture();
}

// Drawing at the stated opacities: a hidden hint only sets the surround
// material over its whole area; at 0.25 the slot covers the bottom half and
// the dim screen shows there; nothing is ever drawn outside the hint's
// rectangle; the layers are identical on every platform.
TEST_F(ParamHintTest, DrawsTheSlotScreenAndTextInsideItsArea) {
    auto& gain = param<GainParameter>(0);
    const Box2i area = hint->position();
    const int32_t W = area.width(), H = area.height();

    // Hidden.
    Layers base(180, 200);
    Layers hidden = base;
    hidden.renderWhole(*hint);
    EXPECT_EQ(hidden.changedOutside(base, area), 0);
    for (int32_t y = area.min.y; y < area.max.y; ++y) {
        for (int32_t x = area.min.x; x < area.max.x; ++x) {
            ASSERT_EQ(hidden.material.at(x, y), hint->surroundMaterial);
            ASSERT_EQ(hidden.diffuse.at(x, y), base.diffuse.at(x, y));
            ASSERT_EQ(hidden.depth.at(x, y), base.depth.at(x, y));
        }
    }

    // Opacity 0.25 (c = 0): slot over rows H/2..H, the dim screen inside it
    // between 10 % and 90 % of the width, the text uncovered from below.
    gain.beginGesture();
    tick(1, 0.0375);
    ASSERT_EQ(hint->opacity(), 0.25f);
    Layers quarter = base;
    quarter.renderWhole(*hint);
    EXPECT_EQ(quarter.changedOutside(base, area), 0);
    const int32_t mid = area.min.y + H / 2;
    for (int32_t x = area.min.x; x < area.max.x; ++x) {
        EXPECT_EQ(quarter.diffuse.at(x, mid - 1), base.diffuse.at(x, mid - 1)) << x;
        EXPECT_EQ(quarter.material.at(x, mid - 1), hint->surroundMaterial) << x;
        EXPECT_EQ(quarter.depth.at(x, area.max.y - 1).l, 0) << x;  // the slot's depth below the screen
    }
    EXPECT_EQ(quarter.diffuse.at(area.min.x, area.max.y - 1), hint->backDiffuse);  // slot, left of the screen
    EXPECT_EQ(quarter.material.at(area.min.x + W / 2, mid + 1), hint->screenMaterial);
    // (At c = 0 the text colour equals the dim screen colour: the text only
    // shows as the screen lights.)

    // Fully shown: the lit screen over the whole area.
    tick(10);
    ASSERT_EQ(hint->opacity(), 1.0f);
    Layers full = base;
    full.renderWhole(*hint);
    EXPECT_EQ(full.changedOutside(base, area), 0);
    EXPECT_EQ(full.depth.at(area.min.x, area.min.y).l, hint->screenDepthLit);
    EXPECT_EQ(full.diffuse.at(area.min.x, area.min.y), hint->screenDiffuseLit);
    int textPixels = 0;  // dark text on the lit screen
    for (int32_t y = area.min.y; y < area.max.y; ++y) {
        for (int32_t x = area.min.x; x < area.max.x; ++x) {
            if (full.diffuse.at(x, y).r < 150) ++textPixels;
        }
    }
    EXPECT_GT(textPixels, 20);
    gain.endGesture();

    // Golden checksums: equal on Linux and both Windows builds.
    EXPECT_EQ(hidden.checksum(), 0x725e627b73b9d80aull) << std::hex << hidden.checksum();
    EXPECT_EQ(quarter.checksum(), 0x329d56dfcb227c5eull) << std::hex << quarter.checksum();
    EXPECT_EQ(full.checksum(), 0x5308d22cc9f21c91ull) << std::hex << full.checksum();
}

// The last steps of a fade: the slot is only a few pixels high and the
// screen's part inside it shrinks to nothing once the slot no longer reaches
// above the screen's bottom edge (opacity 0.05 and below). From there on no
// pixel may depend on the screen's colours: drawn with other screen colours,
// material and depth, the layers stay the same. Just above, they do not (the
// sliver of screen is drawn), so the comparison can tell.
TEST_F(ParamHintTest, FadeDrawsNoScreenOnceTheSlotIsBelowIt) {
    auto& gain = param<GainParameter>(0);
    const struct Case {
        float opacity;
        bool screenShows;
    } cases[] = {{0.01f, false}, {0.03f, false}, {0.05f, false}, {0.07f, true}, {0.09f, true}};
    const Layers base(180, 200);
    for (const Case& c : cases) {
        auto* h = addWidget<UIParamHint>(hint->position(), gain, *font);
        h->textSize = 9.5f;
        h->fadeInTime = 1.0;  // one tick of dt = opacity reaches it exactly
        gain.beginGesture();
        h->onAnimate(double(c.opacity), 0.0);
        gain.endGesture();
        ASSERT_EQ(h->opacity(), c.opacity);

        Layers drawn = base;
        drawn.renderWhole(*h);
        EXPECT_EQ(drawn.changedOutside(base, h->position()), 0) << c.opacity;
        h->screenMaterial = RGBA{200, 10, 30, 255};
        h->screenDiffuseDim = RGBA{250, 0, 250, 200};
        h->textColorDim = RGBA{0, 250, 0, 100};
        h->screenDepthDim = 40000;
        Layers recoloured = base;
        recoloured.renderWhole(*h);
        EXPECT_EQ(recoloured.checksum() != drawn.checksum(), c.screenShows) << "opacity " << c.opacity;
    }
}

// Listener calls from a host thread (automation) race the window thread's
// ticks and draws, which run gestures of their own: the hint only ever reacts
// to the gestures, and nothing races (run under ThreadSanitizer).
TEST_F(ParamHintTest, HostThreadAutomationRacesTicksAndDraws) {
    core::testing::Watchdog watchdog("hint listener race", 120);
    auto& gain = param<GainParameter>(0);
    std::atomic<bool> stop{false};
    std::thread hostThread([&] {
        int i = 0;
        while (!stop.load()) gain.setNormalizedFromHost((i++ % 100) / 100.0);
    });
    Layers layers(180, 200);
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        const bool editing = (round / 10) % 2 == 1;
        if (editing && round % 10 == 0) gain.beginGesture();
        root->animate(kTick, 0.0);
        layers.renderWhole(*hint);
        if (editing && round % 10 == 9) gain.endGesture();
        if (round < 10) {
            EXPECT_EQ(hint->opacity(), 0.0f) << "shown before any gesture";
        }
    }
    stop = true;
    hostThread.join();
    EXPECT_GT(hint->opacity(), 0.0f);  // the gestures did show it
}

}  // namespace
