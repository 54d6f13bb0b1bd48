#pragma once
// The built-in test input: a synthetic sung voice, stereo (the right channel
// is a quieter, slightly delayed copy, so that a plug-in sees both a mid and
// a side signal).

#include "wav.h"

namespace vsthost {

Audio makeVoice(int sampleRate, double seconds, int channels);

}  // namespace vsthost
