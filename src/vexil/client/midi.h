#pragma once
// One MIDI message as the format adapters hand it to the client, on the
// audio thread, before the block it belongs to.

#include <cstdint>

namespace vexil::client {

struct MidiMessage {
    int32_t deltaFrames = 0;    // frame offset of the message in the next block
    uint8_t data[4] = {};       // status byte and up to three data bytes
    int8_t detune = 0;          // as the host gives it
};

}  // namespace vexil::client
