// The panel and the bar graph: value mapping, which LEDs light, drawing kept
// to the dirty rectangles, and values set from another thread while drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "vexil/gui/bargraph.h"
#include "vexil/gui/panel.h"
#include "widgettestutil.h"

using namespace widgettest;
using vexil::gui::UIBargraph;
using vexil::gui::UIPanel;

namespace {

TEST(Panel, FillsOnlyItsDirtyRectangles) {
    Rig rig;
    // The arguments are the depth, the diffuse colour and the material written into each filled
    // pixel.
    UIPanel& panel = rig.add<UIPanel>(Box2i(10, 10, 50, 40), uint16_t(12345), RGBA{1, 2, 3, 4}, RGBA{5, 6, 7, 8});
    Maps m(60, 50);
    const Box2i a(0, 0, 20, 20), b(30, 35, 60, 50);
    // Clipped to the panel (10..50 x 10..40), area a becomes (10, 10, 20, 20) and area b becomes
    // (30, 35, 50, 40).
    m.render(panel, {a, b});
    for (Box2i filled : {Box2i(10, 10, 20, 20), Box2i(30, 35, 50, 40)}) {
        for (int32_t y = filled.min.y; y < filled.max.y; ++y)
            for (int32_t x = filled.min.x; x < filled.max.x; ++x) {
                EXPECT_EQ(m.diffuseAt(x, y), (RGBA{1, 2, 3, 4}));
                EXPECT_EQ(m.depthAt(x, y), 12345);
                EXPECT_EQ(m.materialAt(x, y), (RGBA{5, 6, 7, 8}));
            }
    }
    // Everything else keeps its pixels: outside one filled part, only the
    // other one has changed.
    EXPECT_EQ(m.changedOutside(Box2i(10, 10, 20, 20)), 20 * 5 * 3);
    // The factor 3 shows that changedOutside counts each changed layer. The other part is 10 x 10
    // pixels with all three layers changed.
    EXPECT_EQ(m.changedOutside(Box2i(30, 35, 50, 40)), 10 * 10 * 3);
}

// Every colour has alpha 0, so the emissions the tests see (0 or 160) come from the meter itself.
const RGBA kColours[5] = {{255, 0, 0, 0}, {255, 128, 0, 0}, {200, 200, 0, 0}, {0, 255, 0, 0}, {0, 200, 100, 0}};

// Two channels of five LEDs in a 50 x 100 meter at (10, 10), for -60 to 0.
// LED centres: columns x 24 and 46, rows y 22, 41, 60, 79, 98 (top first).
class BargraphTest : public ::testing::Test {
protected:
    Rig rig;
    // The meter has 2 channels and maps −60..0 onto 0..1. The five colours give five LEDs.
    UIBargraph& meter = rig.add<UIBargraph>(Box2i(10, 10, 60, 110), std::span<const RGBA>(kColours), 2, -60.0f, 0.0f);
    static constexpr int32_t columnX[2] = {24, 46};
    static constexpr int32_t rowY[5] = {22, 41, 60, 79, 98};

    Maps draw(std::vector<Box2i> areas = {}) {
        Maps m(70, 120);
        m.render(meter, areas);
        return m;
    }
    // The emission (diffuse alpha) at the centre of each LED of a channel, top first.
    std::vector<int> emissions(const Maps& m, int channel) {
        std::vector<int> out;
        for (int32_t y : rowY) out.push_back(m.diffuseAt(columnX[channel], y).a);
        return out;
    }
};

TEST_F(BargraphTest, ValuesAreMappedAndClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[] = {-30.0f, 6.0f};
    // Values are mapped linearly and clamped: −30 stores 0.5, and 6 lies above the maximum, so it
    // stores 1.
    meter.setValues(in);
    EXPECT_EQ(meter.getValue(0), 0.5f);
    EXPECT_EQ(meter.getValue(1), 1.0f);
    const float more[] = {-100.0f, nan, 5.0f, 7.0f};  // beyond the two channels: ignored
    // Values beyond the channel count are dropped. −100 clamps to 0.
    meter.setValues(more);
    EXPECT_EQ(meter.getValue(0), 0.0f);
    EXPECT_EQ(meter.getValue(1), 0.0f) << "NaN is stored as 0";
    EXPECT_EQ(meter.getValue(2), 0.0f) << "no such channel";
    EXPECT_EQ(meter.getValue(-1), 0.0f);
    EXPECT_EQ(meter.numChannels(), 2u);
    EXPECT_EQ(meter.numLEDs(), 5u);
}

TEST_F(BargraphTest, AnEmptyInputRangeStoresNoNaN) {
    // With min equal to max, −6 must store 0 and 0 must store 1, and drawing afterwards must still
    // work.
    meter.minValue = meter.maxValue = -6.0f;
    const float in[] = {-6.0f, 0.0f};
    meter.setValues(in);
    EXPECT_EQ(meter.getValue(0), 0.0f);
    EXPECT_EQ(meter.getValue(1), 1.0f);
    (void)draw();
}

TEST_F(BargraphTest, SettingValuesAsksForARedraw) {
    rig.pullDirty();
    const float in[] = {-10.0f};
    meter.setValues(in);
    EXPECT_EQ(rig.pullDirty(), std::vector<Box2i>{meter.position()});
}

TEST_F(BargraphTest, LEDsLightUpToTheValue) {
    const float in[] = {-60.0f, 0.0f};  // empty and full
    meter.setValues(in);
    Maps m = draw();
    EXPECT_EQ(emissions(m, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    // Full: every LED emits 160. Empty: all emit 0. Unlit red 255 is drawn as 128, lit red as 208.
    // Depth is 16000 and the material is fixed.
    EXPECT_EQ(emissions(m, 1), (std::vector<int>{160, 160, 160, 160, 160}));
    // Unlit: half the colour; lit: about 81%.
    EXPECT_EQ(m.diffuseAt(24, 22), (RGBA{128, 0, 0, 0}));
    EXPECT_EQ(m.diffuseAt(46, 22), (RGBA{208, 0, 0, 160}));
    EXPECT_EQ(m.depthAt(24, 22), 16000);
    EXPECT_EQ(m.materialAt(24, 22), (RGBA{0, 128, 255, 255}));

    const float half[] = {-30.0f, -36.0f};  // 0.5 and 0.4
    meter.setValues(half);
    m = draw();
    // A value of 0.5 lights the bottom two LEDs fully. A value of 0.4 lights the bottom LED and
    // only partly lights the one above it.
    EXPECT_EQ(emissions(m, 0), (std::vector<int>{0, 0, 0, 160, 160}));
    const std::vector<int> fading = emissions(m, 1);
    EXPECT_EQ(fading[0] + fading[1] + fading[2], 0);
    EXPECT_GT(fading[3], 0) << "level 0.25 fades in as the value passes it";
    EXPECT_LT(fading[3], 160);
    EXPECT_EQ(fading[4], 160);
}

TEST_F(BargraphTest, ASingleLEDLightsAtFullValueOnly) {
    const RGBA one[] = {{255, 255, 255, 0}};
    UIBargraph& single = rig.add<UIBargraph>(Box2i(0, 0, 20, 20), std::span<const RGBA>(one), 1, 0.0f, 1.0f);
    // With a single LED, 0 and 0.9 leave it dark; only 1.0 lights it.
    for (auto [value, emission] : {std::pair{0.0f, 0}, {0.9f, 0}, {1.0f, 160}}) {
        const float in[] = {value};
        single.setValues(in);
        Maps m(20, 20);
        m.render(single);
        EXPECT_EQ(m.diffuseAt(10, 10).a, emission) << value;
    }
}

class CountingBargraph : public UIBargraph {
public:
    using UIBargraph::UIBargraph;
    int reads = 0;
    // The override counts calls, which shows that rendering reads channels through the virtual
    // getValue.
    float getValue(int32_t channel) override {
        ++reads;
        return UIBargraph::getValue(channel);
    }
};

TEST(Bargraph, WithoutLEDColoursItDrawsNothingButReadsEveryChannel) {
    Rig rig;
    CountingBargraph& meter = rig.add<CountingBargraph>(Box2i(0, 0, 30, 30), std::span<const RGBA>(), 3, 0.0f, 1.0f);
    Maps m(30, 30);
    m.render(meter);
    EXPECT_EQ(meter.reads, 3);
    // An empty area counts every pixel of the map, so a result of 0 means nothing was drawn at
    // all.
    EXPECT_EQ(m.changedOutside(Box2i(0, 0, 0, 0)), 0);
}

TEST_F(BargraphTest, DrawingKeepsToTheDirtyRectangles) {
    const float in[] = {-20.0f, -45.0f};
    meter.setValues(in);
    const Maps full = draw();
    EXPECT_EQ(full.changedOutside(meter.position()), 0);
    // The parts are the overlapping top-left, an interior part, and the bottom-right beyond the
    // map. Each partial draw must match the full draw inside its intersection.
    for (Box2i part : {Box2i(0, 0, 30, 50), Box2i(17, 33, 41, 87), Box2i(45, 90, 70, 120)}) {
        const Maps partial = draw({part});
        const Box2i inside = part.intersection(meter.position());
        EXPECT_EQ(maxDifference(full, partial, inside), 0);
        EXPECT_EQ(partial.changedOutside(inside), 0);
    }
    // Drawn twice over the same pixels (a partial repaint that did not
    // redraw beneath): the blended LED edges are not compounded outside the
    // rectangle.
    Maps twice = draw();
    // Renders over pixels that are already drawn. Columns right of x 35 must still equal the
    // single full draw.
    twice.render(meter, {Box2i(0, 0, 35, 60)});
    EXPECT_EQ(maxDifference(full, twice, Box2i(35, 0, 70, 120)), 0);
}

TEST_F(BargraphTest, ValuesMaySetFromAnotherThreadWhileDrawing) {
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        float v = -60.0f;
        while (!stop.load()) {
            // The second channel mirrors the first: as v ramps from −60 to 0, −60 − v runs from 0
            // to −60.
            const float in[] = {v, -60.0f - v};
            meter.setValues(in);
            // v rises by 1 up to 0, then wraps back to −60.
            v = v >= 0.0f ? -60.0f : v + 1.0f;
        }
    });
    Maps m(70, 120);
    for (int i = 0; i < 50; ++i) {
        m.render(meter);
        // Drains the redraw requests that the feeder keeps adding.
        rig.pullDirty();
    }
    stop.store(true);
    feeder.join();
    // The test has no assertion: it only shows that rendering and setValues can run together to
    // completion.
    SUCCEED();
}

}  // namespace
