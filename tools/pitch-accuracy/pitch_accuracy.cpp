// pitch-accuracy: prints how well the rough pitch tracker follows synthetic
// voices of known pitch (steady, gliding, with vibrato, with and without
// noise, 80-400 Hz): the share of voiced frames after the first 50 ms whose
// tracked pitch lies within 3% of the true pitch, and the share of octave
// errors.
//
// Exits with 1 when a case falls below its floor.
//
//   pitch-accuracy [--sample-rate HZ] [--block FRAMES]

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pitch_accuracy.h"

using namespace tarvisen::accuracy;

namespace {
int usage(const char* message) {
    std::fprintf(stderr, "pitch-accuracy: %s\nusage: pitch-accuracy [--sample-rate HZ] [--block FRAMES]\n",
                 message);
    return 2;
}

bool parseNumber(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    double sampleRate = 44100.0, block = 512.0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sample-rate") && i + 1 < argc) {
            if (!parseNumber(argv[++i], 8000.0, 384000.0, sampleRate))
                return usage("the sample rate must be a number from 8000 to 384000");
        } else if (!std::strcmp(argv[i], "--block") && i + 1 < argc) {
            if (!parseNumber(argv[++i], 1.0, 8192.0, block) || block != double(int(block)))
                return usage("the block size must be a whole number from 1 to 8192");
        } else {
            return usage("unknown argument");
        }
    }

    std::printf("Pitch accuracy at %.0f Hz, blocks of %d frames: share of voiced frames after 50 ms\n",
                sampleRate, int(block));
    std::printf("within 3%% of the true pitch (octave errors apart)\n\n");
    std::printf("%-36s %9s %9s %9s\n", "case", "within 3%", "octave", "floor");
    Score clean, noisy;
    int below = 0;
    for (const VoiceCase& c : standardCases()) {
        const Score s = measureCase(c, float(sampleRate), int(block));
        const bool low = s.share() < c.minimumShare;
        below += low;
        std::printf("%-36s %8.1f%% %8.1f%% %8.0f%%%s\n", c.name, 100.0 * s.share(), 100.0 * s.octaveShare(),
                    100.0 * c.minimumShare, low ? "  BELOW" : "");
        (isNoisy(c) ? noisy : clean) += s;
    }
    Score all = clean;
    all += noisy;
    std::printf("\n%-36s %8.1f%% %8.1f%%\n", "all clean cases", 100.0 * clean.share(), 100.0 * clean.octaveShare());
    std::printf("%-36s %8.1f%% %8.1f%%\n", "all noisy cases", 100.0 * noisy.share(), 100.0 * noisy.octaveShare());
    std::printf("%-36s %8.1f%% %8.1f%% %8.0f%%\n", "all cases", 100.0 * all.share(), 100.0 * all.octaveShare(),
                100.0 * kMinimumOverallShare);
    if (below || all.share() < kMinimumOverallShare) {
        std::printf("\nFAILED: %d case(s) below their floor\n", below);
        return 1;
    }
    return 0;
}
