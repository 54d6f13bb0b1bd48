#pragma once
// The commands of vsthost, one function each; see main.cpp for the usage.

#include <string>
#include <vector>

namespace vsthost {

struct Options {
    std::vector<std::string> positional;
    std::string in, out, mode = "replacing";
    int program = -1;
    std::vector<std::pair<int, float>> params;
    int rate = 0;
    int block = 512;
    double seconds = 2.0;
    double tolerance = 0.0;
    bool voice = false;
    bool quick = false;
    bool verbose = false;
    bool expectNoAllocations = true;
    int watchdogSeconds = 120;
};

class Instance;
enum class ProcessMode;
// Whether the plug-in offers the process callback of that mode.
bool supportsMode(Instance& instance, ProcessMode mode);

int describeCommand(const Options& options);
int renderCommand(const Options& options);
int voiceCommand(const Options& options);
int compareCommand(const Options& options);
int stressCommand(const Options& options);

}  // namespace vsthost
