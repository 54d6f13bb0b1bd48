#pragma once
// The host program a plug-in runs in, identified from the product text the
// host reports. Editors receive it when they open; nothing in the framework
// changes its behaviour by it.

#include <cstdint>

namespace vexil::client {

// Values 6, 10, 11 and 19 are unnamed and never produced by the search.
enum class DAW : int32_t {
    unknown = 0,
    reaper = 1,
    protools = 2,
    cubase = 3,
    nuendo = 4,
    cakewalk = 5,
    fruity = 7,
    samplitude = 8,
    live = 9,
    melodyne = 12,
    vstmanlib = 13,
    aulab = 14,
    forte = 15,
    chainer = 16,
    audition = 17,
    orion = 18,
    sawstudio = 20,
    logic = 21,
    garageband = 22,
    digital = 23,
    standalone = 24,
    audiomulch = 25,
    presonus = 26,
    vst3plugintesthost = 27,
    ardour = 28,
};

// Searches the zero-terminated product text, byte for byte and case-sensitive
// (hosts report their names in the case they choose; only the lower-case
// forms are known), for a fixed list of names in a fixed order; the first
// one found decides. Nothing found, or a null text, gives DAW::unknown.
DAW dawFromProductString(const char* productString);

}  // namespace vexil::client
