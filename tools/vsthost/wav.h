#pragma once
// WAV files: reading 16-, 24- and 32-bit integer and 32- and 64-bit float
// PCM (plain or extensible format), writing 32-bit float. Samples are held
// as float, channel by channel.

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

struct Audio {
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;  // every channel has frames() samples

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False with a message in `error` for anything that is not a WAV file we read.
bool readWav(const std::string& path, Audio& audio, std::string& error);
// 32-bit float WAV. False with a message when the file cannot be written.
bool writeWav(const std::string& path, const Audio& audio, std::string& error);

}  // namespace vsthost
