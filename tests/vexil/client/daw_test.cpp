/*
 * Tests dawFromProductString, which turns a host's product text into a DAW value. The table test
 * expects a case-sensitive search of the text for known lowercase names in a fixed order, with the
 * first name of that order found anywhere in the text winning, even inside a longer word. Text
 * with no known name, or a null pointer, gives unknown. A second test pins several enumerator
 * numbers, so reordering the enum fails it.
 */
#include "vexil/client/daw.h"

#include <gtest/gtest.h>

using vexil::client::DAW;
using vexil::client::dawFromProductString;

namespace {

// One product text and the DAW value it must map to.
struct DawCase {
    const char* product;
    DAW expected;
};

// The table order is not the search order. The mixed texts in the table show which name wins when
// two are present.
TEST(DawFromProductString, FindsTheFirstKnownNameInOrder) {
    const DawCase cases[] = {
        {"reaper", DAW::reaper},
        {"cubase", DAW::cubase},
        {"nuendo", DAW::nuendo},
        {"cakewalk", DAW::cakewalk},
        {"samplitude", DAW::samplitude},
        {"fruity", DAW::fruity},
        {"live", DAW::live},
        {"melodyne", DAW::melodyne},
        {"vstmanlib", DAW::vstmanlib},
        {"aulab", DAW::aulab},
        {"garageband", DAW::garageband},
        {"forte", DAW::forte},
        {"chainer", DAW::chainer},
        {"audition", DAW::audition},
        {"orion", DAW::orion},
        {"sawstudio", DAW::sawstudio},
        {"logic", DAW::logic},
        {"digital", DAW::digital},
        {"audiomulch", DAW::audiomulch},
        {"presonus", DAW::presonus},
        {"vst3plugintesthost", DAW::vst3plugintesthost},
        {"protools", DAW::protools},
        {"ardour", DAW::ardour},
        {"standalone", DAW::standalone},
        // Inside longer texts, and the order deciding between two names.
        {"steinberg cubase pro 12", DAW::cubase},
        {"logic on digital performer", DAW::logic},
        {"digital logic", DAW::logic},
        {"nuendo and cubase", DAW::cubase},
        {"deliverer", DAW::live},         // "live" inside a longer word
        {"reaper live", DAW::reaper},     // earlier name wins over "live"
        {"protools live", DAW::live},     // "live" is tried before "protools"
        // Case-sensitive: capitals do not match.
        {"REAPER", DAW::unknown},
        {"Cubase", DAW::unknown},
        {"Ableton Live", DAW::unknown},
        {"", DAW::unknown},
        {"unknown", DAW::unknown},
    };
    for (const DawCase& c : cases) {
        // The quoted product text in the message shows which entry failed.
        EXPECT_EQ(dawFromProductString(c.product), c.expected) << '"' << c.product << '"';
    }
}

// Pins the integer values of selected enumerators. These numbers do not follow the order in which
// names are searched.
TEST(DawFromProductString, ValuesAreStable) {
    EXPECT_EQ(static_cast<int>(DAW::unknown), 0);
    EXPECT_EQ(static_cast<int>(DAW::reaper), 1);
    EXPECT_EQ(static_cast<int>(DAW::protools), 2);
    EXPECT_EQ(static_cast<int>(DAW::fruity), 7);
    EXPECT_EQ(static_cast<int>(DAW::samplitude), 8);
    EXPECT_EQ(static_cast<int>(DAW::garageband), 22);
    EXPECT_EQ(static_cast<int>(DAW::standalone), 24);
    EXPECT_EQ(static_cast<int>(DAW::ardour), 28);
    // A null pointer gives unknown instead of reading the text.
    EXPECT_EQ(dawFromProductString(nullptr), DAW::unknown);
}

}  // namespace
