/*
 * Maps a host's product text to a DAW value by scanning a fixed table of lower-case substrings in
 * order and returning the first one found anywhere in the text.
 */
#include "vexil/client/daw.h"

#include <cstring>

namespace vexil::client {

namespace {

struct KnownHost {
    const char* substring;
    DAW daw;
};

// The order matters: earlier names win ("logic" before "digital", "cubase"
// before "nuendo"), and "live" matches inside longer words.
constexpr KnownHost kKnownHosts[] = {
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
};

}  // namespace

DAW dawFromProductString(const char* productString) {
    if (!productString) return DAW::unknown;
    for (const KnownHost& host : kKnownHosts) {
        // strstr matches anywhere in the text, so "delivered" contains "live" and gives DAW::live;
        // "Live" with a capital letter matches nothing in the table.
        if (std::strstr(productString, host.substring)) return host.daw;
    }
    return DAW::unknown;
}

}  // namespace vexil::client
