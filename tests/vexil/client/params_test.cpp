/*
 * Unit tests for the parameter kinds. They cover the float mappings between normalized 0..1 and
 * plain values (linear, logarithmic, gain in dB, power curve), integer and enumeration rounding,
 * display texts and parsing, NaN and out-of-range host values, and the order of listener and host
 * calls during edits. Parameters are made singly on the heap through makeHeap and owned by
 * HeapPtr, or built inside a TestClient whose Recipe creates them with createWithMalloc, with
 * tests reaching them by index. Expected numbers are worked by hand from the mappings, so a
 * changed formula shows as a mismatch.
 */
#include "vexil/client/params.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "fakes.h"

using namespace vexil::client;
using namespace vexil::client::testing;
using vexil::core::HeapPtr;
using vexil::core::makeHeap;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// size must not exceed 64, the local buffer's length. The 'X' fill makes any byte writeDisplayText
// skipped before its terminator appear in the result.
std::string displayText(const Parameter& p, size_t size = 64) {
    char buffer[64];
    std::memset(buffer, 'X', sizeof buffer);
    p.writeDisplayText(buffer, size);
    return buffer;
}

// Formats a normalized value without storing it, using the whole 64-byte buffer.
std::string textFor(const Parameter& p, double normalized) {
    char buffer[64];
    p.textForNormalized(normalized, buffer, sizeof buffer);
    return buffer;
}

// Two names, so normalized 0 selects "Low" and 1 selects "High".
constexpr std::string_view kLowHigh[] = {"Low", "High"};
// Five names give values 0..4, so each step is 0.25 normalized.
constexpr std::string_view kModes[] = {"Off", "Soft", "Hard", "Fold", "Wrap"};

// ---------------------------------------------------------------------------
// Mappings of the float kinds, both ways, against values computed by hand.

struct MappingCase {
    const char* what;
    // A factory, so each parameterized case gets its own fresh parameter.
    std::function<HeapPtr<FloatParameter>()> make;
    double normalized;
    double plain;
};

class FloatMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FloatMapping, MapsBothWays) {
    const MappingCase& c = GetParam();
    HeapPtr<FloatParameter> p = c.make();
    double plain = p->normalizedToPlain(c.normalized);
    double normalized = p->plainToNormalized(c.plain);
    // A plain value of minus infinity (gain at normalized 0) cannot take a tolerance scaled by its
    // size, so it is compared exactly.
    if (std::isinf(c.plain)) {
        EXPECT_EQ(plain, c.plain);
    } else {
        // The tolerance grows with magnitude but is never below 1e-9. For example, 20000 Hz allows
        // 2e-5.
        EXPECT_NEAR(plain, c.plain, 1e-9 * std::max(1.0, std::fabs(c.plain)));
    }
    EXPECT_NEAR(normalized, c.normalized, 1e-12);
}

HeapPtr<FloatParameter> linear() { return makeHeap<LinearFloatParameter>(0, "Pan", "", -12.0f, 12.0f, 0.0f); }
HeapPtr<FloatParameter> logFreq() { return makeHeap<LogFloatParameter>(0, "Freq", "Hz", 20.0, 20000.0, 1000.0); }
HeapPtr<FloatParameter> gain6() { return makeHeap<GainParameter>(0, "Gain", 6.0, 0.0, 2.0); }
HeapPtr<FloatParameter> gain0() { return makeHeap<GainParameter>(0, "Gain", 0.0, 0.0, 2.0); }
HeapPtr<FloatParameter> pow2() { return makeHeap<PowFloatParameter>(0, "Time", "s", 0.0, 10.0, 1.0, 2.0); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, FloatMapping,
    ::testing::Values(MappingCase{"linear min", linear, 0.0, -12.0}, MappingCase{"linear quarter", linear, 0.25, -6.0},
                      MappingCase{"linear middle", linear, 0.5, 0.0}, MappingCase{"linear max", linear, 1.0, 12.0},
                      MappingCase{"log min", logFreq, 0.0, 20.0},
                      MappingCase{"log geometric middle", logFreq, 0.5, std::sqrt(20.0 * 20000.0)},
                      MappingCase{"log third", logFreq, 1.0 / 3.0, 200.0},
                      MappingCase{"log max", logFreq, 1.0, 20000.0},
                      MappingCase{"gain max", gain6, 1.0, 6.0},
                      // half the normalized value is a quarter of the linear gain
                      MappingCase{"gain half", gain6, 0.5, 6.0 + 20.0 * std::log10(0.25)},
                      MappingCase{"gain zero is minus infinity", gain6, 0.0, -kInf},
                      MappingCase{"gain unity at max 0", gain0, 1.0, 0.0},
                      MappingCase{"gain -6.0206 dB at max 0", gain0, std::sqrt(0.5), 20.0 * std::log10(0.5)},
                      MappingCase{"pow min", pow2, 0.0, 0.0}, MappingCase{"pow half", pow2, 0.5, 2.5},
                      MappingCase{"pow max", pow2, 1.0, 10.0}),
    [](const ::testing::TestParamInfo<MappingCase>& info) {
        // Case names become test names, which take only letters, digits and underscores. "log
        // geometric middle" becomes "log_geometric_middle".
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Clamping works both ways. Plain values beyond either end give 0 or 1, and a normalized value
// above 1 gives the maximum.
TEST(FloatMapping, PlainValuesOutsideTheRangeClampToTheEnds) {
    EXPECT_EQ(linear()->plainToNormalized(-100.0), 0.0);
    EXPECT_EQ(linear()->plainToNormalized(100.0), 1.0);
    EXPECT_EQ(linear()->normalizedToPlain(2.0), 12.0);
    EXPECT_EQ(logFreq()->plainToNormalized(10.0), 0.0);
    EXPECT_EQ(logFreq()->plainToNormalized(1e6), 1.0);
    EXPECT_EQ(gain6()->plainToNormalized(-kInf), 0.0);
    EXPECT_EQ(gain6()->plainToNormalized(40.0), 1.0);
    EXPECT_EQ(pow2()->plainToNormalized(-1.0), 0.0);
    EXPECT_EQ(pow2()->normalizedToPlain(1.5), 10.0);
}

// Checks 101 evenly spaced normalized values per kind, first through the pure mapping, then
// through a stored value.
TEST(FloatMapping, RoundTripsEveryKind) {
    std::function<HeapPtr<FloatParameter>()> makers[] = {linear, logFreq, gain6, gain0, pow2};
    for (auto& make : makers) {
        HeapPtr<FloatParameter> p = make();
        for (int i = 0; i <= 100; ++i) {
            double n = i / 100.0;
            EXPECT_NEAR(p->plainToNormalized(p->normalizedToPlain(n)), n, 1e-12) << p->name() << " n=" << n;
            // And through the stored value, as the host sees it.
            p->setNormalizedFromHost(n);
            EXPECT_NEAR(p->normalizedForHost(), n, 1e-12) << p->name() << " n=" << n;
        }
    }
}

TEST(FloatParameter, DefaultsMapLikeValues) {
    // The product's gain defaults: 0 dB under a +6 dB maximum reads 0.70795.
    EXPECT_NEAR(makeHeap<GainParameter>(0, "Lead", 6.0, 0.0)->defaultNormalizedValue(), 0.70795, 1e-5);
    // A default of minus infinity dB maps to normalized 0. 0 dB under a 0 dB maximum with a −6 dB
    // default matches the +6/0 case, because only the difference of 6 dB counts: 10^(−6/40) ≈
    // 0.70795.
    EXPECT_EQ(makeHeap<GainParameter>(0, "Sub", 0.0, -kInf)->defaultNormalizedValue(), 0.0);
    EXPECT_NEAR(makeHeap<GainParameter>(0, "Sub", 0, -6)->defaultNormalizedValue(), 0.70795, 1e-5);
    // log(120/30) / log(500/30) = 1.386 / 2.813 ≈ 0.49275.
    EXPECT_NEAR(makeHeap<LogFloatParameter>(0, "Cut", "Hz", 30.0, 500.0, 120.0)->defaultNormalizedValue(), 0.49275,
                1e-5);
    auto g = makeHeap<GainParameter>(3, "Lead", 6.0, 0.0);
    EXPECT_EQ(g->label(), "dB");
    // The shape is 2 when it is not given: normalized squared is the linear gain relative to the
    // maximum.
    EXPECT_EQ(g->shape(), 2.0);
    EXPECT_EQ(g->minValue(), -kInf);
    EXPECT_EQ(g->value(), 0.0);
    EXPECT_EQ(g->valueAtomic(), 0.0);
}

// ---------------------------------------------------------------------------
// Integer and enumeration rounding.

struct RoundingCase {
    int min, max;
    double normalized;
    int expected;
};

// The value is min + n × (max − min) + 0.5, truncated toward zero. For 0..4: n = 0.3 gives 1.7, so
// 1, and n = 0.125 gives 1.0, so 1. For −3..3: n = 0.1 gives −1.9, so −1.
TEST(IntegerParameter, RoundsHalfUpAndNegativeValuesTowardZero) {
    const RoundingCase cases[] = {
        {0, 4, 0.3, 1},    {0, 4, 0.375, 2},  {0, 4, 1.0, 4},   {0, 4, 0.0, 0},  {0, 4, 0.124, 0},
        {0, 4, 0.125, 1},  {-3, 3, 0.3, 0},   {-3, 3, 0.1, -1}, {-3, 3, 0.5, 0}, {-3, 3, 1.0, 3},
        // -3 + 0.5 truncates to -2: the minimum of a negative range is not
        // reached from normalized 0. Intended.
        {-3, 3, 0.0, -2},
    };
    for (const RoundingCase& c : cases) {
        // Each case starts at its minimum, so the value checked comes from setNormalizedValue.
        IntegerParameter p(0, "Steps", "", c.min, c.max, c.min);
        p.setNormalizedValue(c.normalized);
        EXPECT_EQ(p.value(), c.expected) << c.min << ".." << c.max << " n=" << c.normalized;
        // The text for the same normalized value must name the same integer.
        EXPECT_EQ(textFor(p, c.normalized), std::to_string(c.expected));
    }
}

// Normalized values outside 0..1, infinities and NaN all clamp to an end, with NaN giving the
// minimum.
TEST(IntegerParameter, TextForOutOfRangeNormalizedValuesClampsWithoutOverflow) {
    IntegerParameter p(0, "Steps", "", 0, 4, 0);
    EXPECT_EQ(textFor(p, 1.2), "4");
    EXPECT_EQ(textFor(p, -1.0), "0");
    EXPECT_EQ(textFor(p, 1e300), "4");
    EXPECT_EQ(textFor(p, -kInf), "0");
    EXPECT_EQ(textFor(p, kNaN), "0");
    // The span from INT_MIN to INT_MAX, 4294967295, does not fit in an int. The expected texts
    // hold only if the mapping never overflows.
    IntegerParameter wide(0, "Wide", "", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
    EXPECT_EQ(textFor(wide, 1.0), std::to_string(std::numeric_limits<int>::max()));
    // The same truncation as in the rounding test: INT_MIN + 0.5 goes toward zero, to INT_MIN + 1.
    EXPECT_EQ(textFor(wide, 0.0), std::to_string(std::numeric_limits<int>::min() + 1));
    wide.setNormalizedValue(1.0);
    EXPECT_EQ(wide.normalizedValue(), 1.0);
}

TEST(IntegerParameter, EveryNonNegativeValueRoundTrips) {
    IntegerParameter p(0, "Steps", "", 0, 7, 3);
    for (int v = 0; v <= 7; ++v) {
        // For 0..7 the normalized value is v / 7. For example, v = 3 gives 0.428571….
        p.setFromEditor(v);
        double n = p.normalizedValue();
        EXPECT_DOUBLE_EQ(n, v / 7.0);
        // Resetting to 0 first proves the value checked next comes from the host set.
        p.setNormalizedValue(0.0);
        p.setNormalizedFromHost(n);
        EXPECT_EQ(p.value(), v);
        EXPECT_EQ(p.valueAtomic(), v);
    }
    // numValues is max − min + 1 = 8.
    EXPECT_EQ(p.numValues(), 8);
    EXPECT_EQ(p.defaultValue(), 3);
    EXPECT_DOUBLE_EQ(p.defaultNormalizedValue(), 3.0 / 7.0);
}

TEST(IntegerParameter, EditorValuesClampToTheRange) {
    IntegerParameter p(0, "Steps", "", 2, 6, 4);
    // Plain editor values are clamped to 2..6.
    p.setFromEditor(100);
    EXPECT_EQ(p.value(), 6);
    p.setFromEditor(-100);
    EXPECT_EQ(p.value(), 2);
}

TEST(EnumParameter, NamesItsValues) {
    EnumParameter p(0, "Mode", kModes, 2);
    EXPECT_EQ(p.minValue(), 0);
    EXPECT_EQ(p.maxValue(), 4);
    EXPECT_EQ(displayText(p), "Hard");
    EXPECT_EQ(textFor(p, 0.0), "Off");
    // 0.75 × 4 = 3 gives "Fold" further down.
    EXPECT_EQ(textFor(p, 0.3), "Soft");  // 1.2 -> 1
    EXPECT_EQ(textFor(p, 1.0), "Wrap");
    p.setNormalizedFromHost(0.75);
    EXPECT_EQ(displayText(p), "Fold");
    EXPECT_EQ(p.label(), "");
}

// The text is cut to size − 1 characters and terminated. A size of 0 writes nothing at all, so the
// buffer keeps "abc".
TEST(EnumParameter, ValueTextIsCutAndTerminatedOnlyWhenThereIsRoom) {
    EnumParameter p(0, "Mode", kModes, 2);
    EXPECT_EQ(displayText(p, 3), "Ha");
    EXPECT_EQ(displayText(p, 1), "");
    char untouched[4] = {'a', 'b', 'c', '\0'};
    p.writeDisplayText(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(EnumParameter, KeepsItsOwnCopyOfTheNameArray) {
    HeapPtr<EnumParameter> p;
    {
        // Rewriting an element after construction must not change the parameter's names, so the
        // parameter holds its own array of views.
        std::string_view temporary[] = {"A", "B", "C"};
        p = makeHeap<EnumParameter>(0, "Pick", temporary, 1);
        temporary[1] = "clobbered";
    }
    EXPECT_EQ(displayText(*p), "B");
}

// ---------------------------------------------------------------------------
// Display texts.

TEST(DisplayText, FormatsEveryKind) {
    auto lin = makeHeap<LinearFloatParameter>(0, "Pan", "", -12.0f, 12.0f, 0.0f);
    // Two decimals for linear values. n = 0.75 gives −12 + 0.75 × 24 = 6.00.
    EXPECT_EQ(displayText(*lin), "0.00");
    EXPECT_EQ(textFor(*lin, 0.5), "0.00");
    EXPECT_EQ(textFor(*lin, 0.75), "6.00");
    EXPECT_EQ(textFor(*lin, 0.0), "-12.00");

    auto gain = makeHeap<GainParameter>(0, "Gain", 6.0, 0.0);
    EXPECT_EQ(displayText(*gain), "0.0");
    gain->setNormalizedFromHost(0.0);
    // The C library's minus infinity, the same on every target.
    EXPECT_EQ(displayText(*gain), "-inf");
    EXPECT_EQ(textFor(*gain, 0.0), "-inf");
    // One decimal for the display, two for textForNormalized.
    gain->setFromEditor(-6.02);
    EXPECT_EQ(displayText(*gain), "-6.0");
    EXPECT_EQ(textFor(*gain, gain->normalizedValue()), "-6.02");

    auto log = makeHeap<LogFloatParameter>(0, "Freq", "Hz", 20.0, 20000.0, 1000.0);
    EXPECT_EQ(displayText(*log), "1000.00");
    // 20 × 1000^0.5 = 632.455…, shown as "632.46".
    EXPECT_EQ(textFor(*log, 0.5), "632.46");

    BoolParameter b(0, "On", true);
    EXPECT_EQ(displayText(b), "yes");
    // Bool switches at 0.5: 0.4999 still reads "no".
    EXPECT_EQ(textFor(b, 0.4999), "no");
    EXPECT_EQ(textFor(b, 0.5), "yes");

    IntegerParameter i(0, "Steps", "", -3, 3, -1);
    EXPECT_EQ(displayText(i), "-1");

    // "%2.2f" pads to two characters at least.
    auto small = makeHeap<LinearFloatParameter>(0, "Amount", "", 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(displayText(*small), "0.50");
}

TEST(DisplayText, IsCutToTheCallersBuffer) {
    // The VST display buffer holds 8 bytes: at most 7 characters.
    auto big = makeHeap<LinearFloatParameter>(0, "Big", "", 0.0f, 100000.0f, 12345.678f);
    EXPECT_EQ(displayText(*big), "12345.68");
    EXPECT_EQ(displayText(*big, 8), "12345.6");
    EXPECT_EQ(displayText(*big, 1), "");
    // −40.5 dB shows as "-40.5", which a size of 4 cuts to "-40".
    auto gain = makeHeap<GainParameter>(0, "Gain", 6.0, -40.5);
    EXPECT_EQ(displayText(*gain, 4), "-40");
}

// ---------------------------------------------------------------------------
// Parsing.

struct ParseCase {
    const char* what;
    std::function<HeapPtr<Parameter>()> make;
    std::string text;
    bool ok;
    double normalized;
};

class Parsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, ReadsTexts) {
    const ParseCase& c = GetParam();
    HeapPtr<Parameter> p = c.make();
    // Starts at 123 so that a refusal has to overwrite it with NaN.
    double n = 123.0;
    EXPECT_EQ(p->normalizedFromText(c.text, n), c.ok) << '"' << c.text << '"';
    if (c.ok) {
        EXPECT_NEAR(n, c.normalized, 1e-6);
    } else {
        EXPECT_TRUE(std::isnan(n)) << "a refused text leaves NaN";
    }
}

HeapPtr<Parameter> aBool() { return makeHeap<BoolParameter>(0, "On", false); }
HeapPtr<Parameter> anInt() { return makeHeap<IntegerParameter>(0, "Steps", "", 0, 4, 0); }
HeapPtr<Parameter> anEnum() { return makeHeap<EnumParameter>(0, "Level", kLowHigh, 0); }
HeapPtr<Parameter> aLinear() { return makeHeap<LinearFloatParameter>(0, "Pan", "", -12.0f, 12.0f, 0.0f); }
HeapPtr<Parameter> aLog() { return makeHeap<LogFloatParameter>(0, "Freq", "Hz", 20.0, 20000.0, 1000.0); }
HeapPtr<Parameter> aGain() { return makeHeap<GainParameter>(0, "Gain", 6.0, 0.0); }

// Left-pads tail with spaces to exactly length characters. length must be at least tail.size().
std::string padded(size_t length, const std::string& tail) { return std::string(length - tail.size(), ' ') + tail; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, Parsing,
    ::testing::Values(
        ParseCase{"bool yes", aBool, "yes", true, 1.0}, ParseCase{"bool no", aBool, "no", true, 0.0},
        ParseCase{"bool is exact", aBool, "Yes", false, 0}, ParseCase{"bool no prefix", aBool, "yes ", false, 0},
        ParseCase{"int", anInt, "3", true, 0.75}, ParseCase{"int blanks and sign", anInt, "  +2", true, 0.5},
        ParseCase{"int trailing text", anInt, "1 step", true, 0.25},
        ParseCase{"int clamps", anInt, "9", true, 1.0}, ParseCase{"int negative clamps", anInt, "-9", true, 0.0},
        ParseCase{"int huge saturates", anInt, "99999999999999999999999", true, 1.0},
        ParseCase{"int not a number", anInt, "abc", false, 0}, ParseCase{"int empty", anInt, "", false, 0},
        ParseCase{"int 63 characters", anInt, padded(63, "2"), true, 0.5},
        ParseCase{"int 64 characters", anInt, padded(64, "2"), false, 0},
        ParseCase{"enum exact", anEnum, "High", true, 1.0}, ParseCase{"enum first", anEnum, "Low", true, 0.0},
        ParseCase{"enum case", anEnum, "high", false, 0}, ParseCase{"enum prefix", anEnum, "Hig", false, 0},
        ParseCase{"enum number", anEnum, "1", false, 0},
        ParseCase{"linear", aLinear, "6", true, 0.75}, ParseCase{"linear decimals", aLinear, "-3.0 dB", true, 0.375},
        ParseCase{"linear clamps", aLinear, "100", true, 1.0},
        ParseCase{"linear 63 characters", aLinear, padded(63, "0.0"), true, 0.5},
        ParseCase{"linear 64 characters", aLinear, padded(64, "0.0"), false, 0},
        ParseCase{"linear garbage", aLinear, "loud", false, 0},
        ParseCase{"linear nan is no value", aLinear, "nan", false, 0},
        ParseCase{"log", aLog, "200", true, 1.0 / 3.0},
        ParseCase{"log below range", aLog, "5", true, 0.0},
        ParseCase{"log negative is no value", aLog, "-5", false, 0},
        ParseCase{"gain max", aGain, "6", true, 1.0},
        ParseCase{"gain minus infinity", aGain, "-inf", true, 0.0},
        ParseCase{"gain exponent", aGain, "6e0", true, 1.0},
        ParseCase{"float overflow saturates", aGain, "1e999", true, 1.0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(Parsing, ReadsOnlyTheGivenLengthOfTheText) {
    // The view holds no terminator of its own: "12" out of "123".
    auto p = makeHeap<IntegerParameter>(0, "Steps", "", 0, 100, 0);
    // Only the first two characters are passed, giving 12 / 100 = 0.12.
    const char storage[] = "123";
    double n;
    ASSERT_TRUE(p->normalizedFromText(std::string_view(storage, 2), n));
    EXPECT_DOUBLE_EQ(n, 0.12);
}

TEST(Parsing, TheDisplayTextOfEveryFloatKindParsesBack) {
    std::function<HeapPtr<Parameter>()> makers[] = {aLinear, aLog, aGain};
    for (auto& make : makers) {
        HeapPtr<Parameter> p = make();
        for (double n : {0.0, 0.1, 0.5, 0.9, 1.0}) {
            char text[64];
            p->textForNormalized(n, text, sizeof text);
            double back;
            ASSERT_TRUE(p->normalizedFromText(text, back)) << text;
            // A display text keeps two decimals, so reading it back may miss by a little. A
            // tolerance of 2e-3 covers that across linear, log and gain.
            EXPECT_NEAR(back, n, 2e-3) << p->name() << " " << text;
        }
    }
}

// ---------------------------------------------------------------------------
// Untrusted host values: NaN is ignored, the rest clamped, for every kind.

struct HostValueCase {
    const char* what;
    std::function<HeapPtr<Parameter>()> make;
};

class HostValues : public ::testing::TestWithParam<HostValueCase> {};

// Counts value notifications only, to show which sets notified.
class CountingListener : public IParameterListener {
public:
    int changes = 0;
    void parameterValueChanged(Parameter*) override { ++changes; }
    void parameterGestureBegan(Parameter*) override {}
    void parameterGestureEnded(Parameter*) override {}
};

TEST_P(HostValues, NaNIsIgnoredAndTheRestClamped) {
    HeapPtr<Parameter> p = GetParam().make();
    CountingListener listener;
    p->addListener(&listener);

    // One real change is made first, so the count of 1 below proves the NaN set told nobody.
    p->setNormalizedFromHost(0.5);
    double before = p->normalizedValue();
    p->setNormalizedFromHost(kNaN);
    EXPECT_EQ(p->normalizedValue(), before);
    EXPECT_EQ(listener.changes, 1) << "an ignored value tells nobody";
    // The notifying host path and the bare setNormalizedValue path both ignore NaN.
    p->setNormalizedValue(kNaN);
    EXPECT_EQ(p->normalizedValue(), before);

    p->setNormalizedFromHost(7.5);
    EXPECT_EQ(p->normalizedValue(), 1.0);
    p->setNormalizedFromHost(kInf);
    EXPECT_EQ(p->normalizedValue(), 1.0);
    p->setNormalizedFromHost(-0.25);
    EXPECT_EQ(p->normalizedValue(), 0.0);
    p->setNormalizedFromHost(-kInf);
    EXPECT_EQ(p->normalizedValue(), 0.0);

    // Only the float kinds expose plain values with maxValue and minValue to check the
    // audio-thread copy against.
    if (auto* f = dynamic_cast<FloatParameter*>(p.get())) {
        // The plain value the audio thread reads stays within the range.
        f->setNormalizedFromHost(1.5);
        // A relative tolerance allows for mapping round-off at the ends. For gain the minimum is
        // minus infinity, so the lower bound is minus infinity.
        EXPECT_LE(f->valueAtomic(), f->maxValue() + 1e-9 * std::fabs(f->maxValue()));
        EXPECT_FALSE(std::isnan(f->valueAtomic()));
        f->setNormalizedFromHost(-1.5);
        EXPECT_GE(f->valueAtomic(), f->minValue() - 1e-9 * std::fabs(f->minValue()));
        EXPECT_FALSE(std::isnan(f->valueAtomic()));
        // NaN from the editor side is no value either.
        f->setFromEditor(kNaN);
        f->setNormalizedFromEditor(kNaN);
        EXPECT_FALSE(std::isnan(f->valueAtomic()));
    }
    p->removeListener(&listener);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, HostValues,
    ::testing::Values(HostValueCase{"bool", aBool}, HostValueCase{"integer", anInt}, HostValueCase{"enum", anEnum},
                      HostValueCase{"linear", aLinear}, HostValueCase{"log", aLog}, HostValueCase{"gain", aGain},
                      HostValueCase{"pow", [] { return HeapPtr<Parameter>(pow2().release()); }}),
    [](const ::testing::TestParamInfo<HostValueCase>& info) { return std::string(info.param.what); });

TEST(HostValues, BoolSwitchesAtOneHalf) {
    BoolParameter b(0, "On", false);
    // Exactly 0.5 already counts as on.
    b.setNormalizedFromHost(0.5);
    EXPECT_TRUE(b.value());
    b.setNormalizedFromHost(0.4999);
    EXPECT_FALSE(b.value());
    EXPECT_EQ(b.defaultNormalizedValue(), 0.0);
}

// ---------------------------------------------------------------------------
// Listeners and gestures.

struct ListenerFixture : ::testing::Test {
    EventLog log;
    RecordingListener a{log, "a"}, b{log, "b"}, c{log, "c"};
    // Index 5 is what each listener's log line carries.
    LinearFloatParameter p{5, "Mix", "%", 0.0f, 100.0f, 50.0f};
};

TEST_F(ListenerFixture, RemovingMovesTheLastListenerIntoThePlace) {
    p.addListener(&a);
    p.addListener(&b);
    p.addListener(&c);
    p.notifyListeners();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"a changed 5", "b changed 5", "c changed 5"}));
    p.removeListener(&a);
    p.notifyListeners();
    // Removing a listener puts the last one in its place: [a, b, c] becomes [c, b].
    EXPECT_EQ(log.take(), (std::vector<std::string>{"c changed 5", "b changed 5"}));
    RecordingListener never(log, "never");
    // Removing a listener that was never added leaves the list unchanged.
    p.removeListener(&never);
    p.notifyListeners();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"c changed 5", "b changed 5"}));
    p.removeListener(&c);
    p.removeListener(&b);
    p.notifyListeners();
    EXPECT_TRUE(log.take().empty());
}

TEST_F(ListenerFixture, AListenerAddedTwiceIsToldTwice) {
    p.addListener(&a);
    // Entries are not deduplicated. Each removeListener takes out one entry, so a second removal
    // is needed.
    p.addListener(&a);
    p.setNormalizedFromHost(0.1);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"a changed 5", "a changed 5"}));
    p.removeListener(&a);
    p.setNormalizedFromHost(0.2);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"a changed 5"}));
    p.removeListener(&a);
}

TEST_F(ListenerFixture, GesturesWithoutListenersOrHostAreHarmless) {
    // No host command has been set here, and no listener is registered.
    p.beginGesture();
    p.setFromEditor(20.0);
    p.endGesture();
    EXPECT_EQ(p.value(), 20.0);
    EXPECT_TRUE(log.take().empty());
}

// The edit sequence against a recording host: begin (host, then listeners),
// set, automate with the read-back value, notify, end. Host sets are not
// echoed back to the host.
struct EditSequence : ::testing::Test {
    EventLog log;
    RecordingHost host{log};
    RecordingListener listener{log, "widget"};
    // Declared last, so the client and its parameters are destroyed before the host and listener
    // they point to.
    HeapPtr<TestClient> client;

    void SetUp() override {
        Recipe r;
        r.parameters = [] {
            return std::vector<Parameter*>{
                vexil::core::createWithMalloc<GainParameter>(0, "Gain", 6.0, 0.0),
                vexil::core::createWithMalloc<IntegerParameter>(1, "Steps", "", 0, 4, 0),
                vexil::core::createWithMalloc<BoolParameter>(2, "On", false),
                vexil::core::createWithMalloc<LogFloatParameter>(3, "Freq", "Hz", 20.0, 20000.0, 1000.0),
                vexil::core::createWithMalloc<EnumParameter>(4, "Level", kLowHigh, 0),
            };
        };
        client = createClient<TestClient>(r);
        // From here on, editor-side edits are reported to this host.
        client->setHostCommand(&host);
        for (Parameter* p : client->parameters()) p->addListener(&listener);
    }
    void TearDown() override {
        // Parameters hold raw listener pointers, so the listener is detached before the fixture's
        // members are destroyed.
        for (Parameter* p : client->parameters()) p->removeListener(&listener);
    }
    template <class T>
    T& param(int i) {
        // Unchecked downcast: the caller must name the kind that SetUp built at index i.
        return *static_cast<T*>(client->parameterAt(i));
    }
};

TEST_F(EditSequence, GestureAutomatesTheReadBackValue) {
    auto& gain = param<GainParameter>(0);
    gain.beginGesture();
    // 20 dB is clamped to +6, so the host gets 1, read back from the stored value rather than
    // taken from the request.
    gain.setFromEditor(20.0);  // clamped to the +6 dB maximum: normalized 1
    gain.setNormalizedFromEditor(0.5);
    gain.endGesture();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"host begin 0", "widget began 0", "host automate 0 1",
                                                    "widget changed 0", "host automate 0 0.5", "widget changed 0",
                                                    "host end 0", "widget ended 0"}));
}

TEST_F(EditSequence, EveryKindAutomatesWhatItStored) {
    param<IntegerParameter>(1).setFromEditor(9);
    param<BoolParameter>(2).setFromEditor(true);
    param<LogFloatParameter>(3).setFromEditor(200.0);
    param<EnumParameter>(4).setFromEditor(1);
    // Integer 9 is clamped to 4, giving 1. 200 Hz gives 1/3, which the host's "%.6g" prints as
    // 0.333333. Enum 1 of two names gives 1.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"host automate 1 1", "widget changed 1", "host automate 2 1",
                                                    "widget changed 2", "host automate 3 0.333333",
                                                    "widget changed 3", "host automate 4 1", "widget changed 4"}));
}

TEST_F(EditSequence, HostSetsAreNotEchoed) {
    // A set through the client and a direct host set both notify listeners without calling
    // automateParameter.
    client->setParameterNormalized(0, 0.25f);
    param<BoolParameter>(2).setNormalizedFromHost(1.0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"widget changed 0", "widget changed 2"}));
    EXPECT_DOUBLE_EQ(param<GainParameter>(0).normalizedForHost(), 0.25);
}

TEST_F(EditSequence, GestureWithoutListenersStillReachesTheHost) {
    Parameter& p = *client->parameterAt(1);
    // Gesture calls go to the host even with no listener registered.
    p.removeListener(&listener);
    p.beginGesture();
    p.endGesture();
    p.addListener(&listener);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"host begin 1", "host end 1"}));
}

// A listener that edits from inside a notification runs a nested edit
// sequence on the same thread; the recursive value mutex lets it complete.
class EchoingListener : public IParameterListener {
public:
    int depth = 0;
    void parameterValueChanged(Parameter* p) override {
        // Only the outermost call edits. The nested edit's own notification raises depth to 2 and
        // stops there.
        if (depth++ == 0) static_cast<FloatParameter*>(p)->setNormalizedFromEditor(0.0);
    }
    void parameterGestureBegan(Parameter*) override {}
    void parameterGestureEnded(Parameter*) override {}
};

TEST_F(EditSequence, NestedEditsOnOneThreadDoNotBlock) {
    EchoingListener echo;
    Parameter& p = *client->parameterAt(3);
    p.addListener(&echo);
    param<LogFloatParameter>(3).setNormalizedFromEditor(1.0);
    p.removeListener(&echo);
    EXPECT_EQ(echo.depth, 2);
    // The nested edit ran last, so the log parameter ends at its minimum of 20 Hz.
    EXPECT_EQ(param<LogFloatParameter>(3).value(), 20.0);
}

}  // namespace
