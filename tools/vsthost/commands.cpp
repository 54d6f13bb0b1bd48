// describe, render, voice and compare.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host.h"
#include "plugin.h"
#include "voice.h"
#include "wav.h"

namespace vsthost {

using namespace vexil::vst;

namespace {

// Renders a 32-bit id as four characters, most significant byte first, with any byte outside
// printable ASCII shown as '?'; for example 0x41424344 gives "ABCD".
std::string fourChars(int32_t id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// Space-separated names of the listed flag bits that are set; other bits are left out, and the
// result is empty when none is set.
std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kNames[] = {{effFlagsHasEditor, "hasEditor"},
                  {effFlagsCanReplacing, "canReplacing"},
                  {effFlagsProgramChunks, "programChunks"},
                  {effFlagsIsSynth, "isSynth"},
                  {effFlagsNoSoundInStop, "noSoundInStop"},
                  {effFlagsCanDoubleReplacing, "canDoubleReplacing"}};
    std::string s;
    for (const auto& n : kNames) {
        if (flags & n.bit) s += std::string(s.empty() ? "" : " ") + n.name;
    }
    return s;
}

// Loads the plug-in named by the first positional argument.
bool openPlugin(const Options& o, PluginLibrary& library, std::unique_ptr<Instance>& instance) {
    if (o.positional.empty()) {
        std::fputs("vsthost: no plug-in given\n", stderr);
        return false;
    }
    std::string error;
    if (!library.load(o.positional[0], error)) {
        std::fprintf(stderr, "vsthost: %s\n", error.c_str());
        return false;
    }
    // The instance is created from the loaded library; callers declare the library before the
    // unique_ptr, so at scope exit the instance is destroyed first.
    instance = Instance::create(library, error);
    if (!instance) {
        std::fprintf(stderr, "vsthost: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Suffix for a string whose reply overran the length limit passed to text().
const char* overrunNote(bool overrun) { return overrun ? "  [longer than the interface allows]" : ""; }

}  // namespace

// Replacing and double replacing need both the flag and a non-null callback; accumulating needs
// only the callback. A mode outside the three cases falls through to false.
bool supportsMode(Instance& instance, ProcessMode mode) {
    AEffect* e = instance.effect();
    switch (mode) {
        case ProcessMode::replacing: return (e->flags & effFlagsCanReplacing) && e->processReplacing;
        case ProcessMode::accumulating: return e->process != nullptr;
        case ProcessMode::doubleReplacing:
            return (e->flags & effFlagsCanDoubleReplacing) && e->processDoubleReplacing;
    }
    return false;
}

// Prints what the plug-in reports about itself; returns 2 when it cannot be loaded and 0
// otherwise.
int describeCommand(const Options& o) {
    PluginLibrary library;
    std::unique_ptr<Instance> p;
    if (!openPlugin(o, library, p)) return 2;
    AEffect* e = p->effect();
    bool over = false;
    std::printf("plugin: %s\n", library.path().c_str());
    std::printf("entry point: %s\n", library.entryName());
    std::string name = p->text(effGetEffectName, 0, 32, &over);
    std::printf("name: %s%s\n", name.c_str(), overrunNote(over));
    std::string vendor = p->text(effGetVendorString, 0, 64, &over);
    std::printf("vendor: %s%s\n", vendor.c_str(), overrunNote(over));
    std::string product = p->text(effGetProductString, 0, 64, &over);
    std::printf("product: %s%s\n", product.c_str(), overrunNote(over));
    std::printf("unique id: '%s' (0x%08" PRIX32 ")\n", fourChars(e->uniqueID).c_str(),
                static_cast<uint32_t>(e->uniqueID));
    std::printf("version: %d\n", e->version);
    std::printf("vst version: %d\n", static_cast<int>(p->dispatch(effGetVstVersion)));
    VstIntPtr category = p->dispatch(effGetPlugCategory);
    // Indexed by the reported category; the guard below prints "?" for anything outside 0 to 11.
    static const char* const kCategories[] = {"unknown",       "effect",     "synth",     "analysis",
                                              "mastering",     "spacializer", "room fx",  "surround fx",
                                              "restoration",   "offline",    "shell",     "generator"};
    std::printf("category: %d (%s)\n", static_cast<int>(category),
                category >= 0 && category < 12 ? kCategories[category] : "?");
    std::printf("inputs: %d\n", e->numInputs);
    std::printf("outputs: %d\n", e->numOutputs);
    std::printf("flags: 0x%04" PRIX32 " (%s)\n", static_cast<uint32_t>(e->flags), flagNames(e->flags).c_str());
    std::printf("initial delay: %d\n", e->initialDelay);
    // Pass 0 lists the input pins and pass 1 the output pins, using the same loop body.
    for (int pass = 0; pass < 2; ++pass) {
        const int count = pass == 0 ? e->numInputs : e->numOutputs;
        for (int i = 0; i < count; ++i) {
            VstPinProperties pin{};
            VstIntPtr r = p->dispatch(pass == 0 ? effGetInputProperties : effGetOutputProperties, i, 0, &pin);
            // The pin is zero-initialised, and its last label byte is forced to zero so the label
            // always ends inside the buffer even if the plug-in fills it completely; a pin is
            // printed only when the query returns nonzero.
            pin.label[sizeof pin.label - 1] = 0;
            if (r) {
                std::printf("%s pin %d: \"%s\" flags %d%s\n", pass == 0 ? "input" : "output", i, pin.label,
                            pin.flags, (pin.flags & kVstPinIsStereo) ? " (stereo pair)" : "");
            }
        }
    }
    std::printf("programs: %d\n", e->numPrograms);
    for (int i = 0; i < e->numPrograms; ++i) {
        std::string programName = p->text(effGetProgramNameIndexed, i, 24, &over);
        std::printf("  %d: %s%s\n", i, programName.c_str(), overrunNote(over));
    }
    std::printf("current program: %d\n", static_cast<int>(p->dispatch(effGetProgram)));
    std::printf("parameters: %d\n", e->numParams);
    for (int i = 0; i < e->numParams; ++i) {
        // Each of the three strings gets its own overrun flag, so an overrun in any of them marks
        // the line.
        bool o1 = false, o2 = false, o3 = false;
        std::string paramName = p->text(effGetParamName, i, 32, &o1);
        std::string display = p->text(effGetParamDisplay, i, 8, &o2);
        std::string label = p->text(effGetParamLabel, i, 8, &o3);
        std::printf("  %d: %s = %s %s (normalized %.6f)%s%s\n", i, paramName.c_str(), display.c_str(),
                    label.c_str(), static_cast<double>(p->getParameter(i)),
                    p->dispatch(effCanBeAutomated, i) ? "" : " not automatable", overrunNote(o1 || o2 || o3));
    }
    static const char* const kCanDo[] = {"receiveVstTimeInfo", "sendVstEvents", "sendVstMidiEvent",
                                         "receiveVstEvents", "receiveVstMidiEvent", "bypass"};
    std::printf("can do:");
    for (const char* c : kCanDo) {
        // Only a reply of exactly 1 counts as support; the cast only drops const to pass the name
        // through dispatch's pointer parameter.
        if (p->dispatch(effCanDo, 0, 0, const_cast<char*>(c)) == 1) std::printf(" %s", c);
    }
    std::printf("\n");
    return 0;
}

// Returns 2 for bad arguments or setup, 1 when the output holds non-finite samples, and 0
// otherwise.
int renderCommand(const Options& o) {
    // in.empty() == !voice is true both when neither input is given (true == true) and when both
    // are (false == false), which enforces exactly one.
    if (o.out.empty() || (o.in.empty() == !o.voice)) {
        std::fputs("vsthost render: give --out and exactly one of --in and --voice\n", stderr);
        return 2;
    }
    ProcessMode mode;
    if (!parseMode(o.mode, mode)) {
        std::fprintf(stderr, "vsthost render: unknown mode %s\n", o.mode.c_str());
        return 2;
    }
    Audio input;
    if (o.voice) {
        input = makeVoice(o.rate ? o.rate : 44100, o.seconds, 2);
    } else {
        std::string error;
        if (!readWav(o.in, input, error)) {
            std::fprintf(stderr, "vsthost render: %s\n", error.c_str());
            return 2;
        }
        if (o.rate && o.rate != input.sampleRate) {
            // The samples are taken as they are, at the chosen rate.
            std::fprintf(stderr, "vsthost render: %s is at %d Hz; rendering its samples at %d Hz\n",
                         o.in.c_str(), input.sampleRate, o.rate);
            input.sampleRate = o.rate;
        }
    }

    PluginLibrary library;
    std::unique_ptr<Instance> p;
    if (!openPlugin(o, library, p)) return 2;
    if (!supportsMode(*p, mode)) {
        std::fprintf(stderr, "vsthost render: the plug-in has no %s process callback\n", modeName(mode));
        return 2;
    }
    // Configured with the input's rate and block size before the program and parameters are set.
    p->configure(input.sampleRate, o.block);
    if (o.program >= 0) {
        if (o.program >= p->numPrograms()) {
            std::fprintf(stderr, "vsthost render: program %d does not exist (%d programs)\n", o.program,
                         p->numPrograms());
            return 2;
        }
        p->dispatch(effSetProgram, 0, o.program);
    }
    // Parameters are applied in the order given on the command line, each checked against the
    // plug-in's count first.
    for (const auto& [index, value] : o.params) {
        if (index < 0 || index >= p->numParams()) {
            std::fprintf(stderr, "vsthost render: parameter %d does not exist (%d parameters)\n", index,
                         p->numParams());
            return 2;
        }
        p->setParameter(index, value);
    }

    const size_t frames = input.frames();
    const int ins = p->numInputs(), outs = p->numOutputs();
    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign(static_cast<size_t>(outs), std::vector<float>(frames, 0.0f));
    std::vector<std::vector<float>> inBlock(static_cast<size_t>(ins), std::vector<float>(static_cast<size_t>(o.block)));
    std::vector<std::vector<float>> outBlock(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(o.block)));
    // The pointer arrays are filled once; the block vectors are never resized, so their data()
    // pointers stay valid for every process call.
    std::vector<float*> inPtr(static_cast<size_t>(ins)), outPtr(static_cast<size_t>(outs));
    for (int c = 0; c < ins; ++c) inPtr[static_cast<size_t>(c)] = inBlock[static_cast<size_t>(c)].data();
    for (int c = 0; c < outs; ++c) outPtr[static_cast<size_t>(c)] = outBlock[static_cast<size_t>(c)].data();

    const size_t inChannels = input.channels.size();
    // The last block may be short: 1000 frames in blocks of 512 give calls of 512 and then 488
    // frames.
    for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(o.block)) {
        const size_t n = std::min(static_cast<size_t>(o.block), frames - pos);
        for (size_t c = 0; c < static_cast<size_t>(ins); ++c) {
            // Plug-in inputs beyond the file's channels reuse its last channel, so a mono file
            // feeds both inputs of a stereo plug-in.
            const auto& src = input.channels[std::min(c, inChannels - 1)];
            std::copy(src.begin() + static_cast<std::ptrdiff_t>(pos),
                      src.begin() + static_cast<std::ptrdiff_t>(pos + n), inBlock[c].begin());
        }
        // Outputs are zeroed before each call so accumulating mode adds onto silence rather than
        // onto the previous block's output.
        for (auto& b : outBlock) std::fill(b.begin(), b.end(), 0.0f);
        p->process(mode, inPtr.data(), outPtr.data(), static_cast<int>(n));
        for (size_t c = 0; c < static_cast<size_t>(outs); ++c) {
            std::copy(outBlock[c].begin(), outBlock[c].begin() + static_cast<std::ptrdiff_t>(n),
                      output.channels[c].begin() + static_cast<std::ptrdiff_t>(pos));
        }
    }

    // Non-finite samples are counted apart, and the peak is taken over finite samples only.
    size_t nonFinite = 0;
    float peak = 0.0f;
    for (const auto& ch : output.channels) {
        for (float v : ch) {
            if (!std::isfinite(v)) {
                ++nonFinite;
            } else {
                peak = std::max(peak, std::fabs(v));
            }
        }
    }
    std::string error;
    // With no outputs nothing is written, but the summary is still printed.
    if (outs > 0 && !writeWav(o.out, output, error)) {
        std::fprintf(stderr, "vsthost render: %s\n", error.c_str());
        return 2;
    }
    std::string programName = p->text(effGetProgramName, 0, 24);
    std::printf("rendered %zu frames at %d Hz, %d in / %d out, program %d \"%s\", mode %s, block %d -> %s "
                "(peak %.4f)\n",
                frames, input.sampleRate, ins, outs, static_cast<int>(p->dispatch(effGetProgram)),
                programName.c_str(), modeName(mode), o.block, o.out.c_str(), static_cast<double>(peak));
    // The file is written and the summary printed before non-finite output turns the exit code
    // into 1.
    if (nonFinite) {
        std::fprintf(stderr, "vsthost render: %zu output samples are not finite\n", nonFinite);
        return 1;
    }
    return 0;
}

int voiceCommand(const Options& o) {
    if (o.out.empty()) {
        std::fputs("vsthost voice: give --out\n", stderr);
        return 2;
    }
    Audio voice = makeVoice(o.rate ? o.rate : 44100, o.seconds, 2);
    std::string error;
    if (!writeWav(o.out, voice, error)) {
        std::fprintf(stderr, "vsthost voice: %s\n", error.c_str());
        return 2;
    }
    std::printf("wrote %zu frames of the synthetic voice at %d Hz to %s\n", voice.frames(), voice.sampleRate,
                o.out.c_str());
    return 0;
}

// Returns 0 when the files are identical, or when their largest difference is within the tolerance
// and no NaN mismatch was seen; returns 1 otherwise and 2 when a file cannot be read.
int compareCommand(const Options& o) {
    if (o.positional.size() != 2) {
        std::fputs("vsthost compare: give two WAV files\n", stderr);
        return 2;
    }
    Audio a, b;
    std::string error;
    // The second file is read only if the first succeeds, so error holds the message of the first
    // failure.
    if (!readWav(o.positional[0], a, error) || !readWav(o.positional[1], b, error)) {
        std::fprintf(stderr, "vsthost compare: %s\n", error.c_str());
        return 2;
    }
    if (a.sampleRate != b.sampleRate || a.channels.size() != b.channels.size() || a.frames() != b.frames()) {
        std::printf("different shape: %d Hz %zu ch %zu frames vs %d Hz %zu ch %zu frames\n", a.sampleRate,
                    a.channels.size(), a.frames(), b.sampleRate, b.channels.size(), b.frames());
        return 1;
    }
    double maxDiff = 0.0;
    uint64_t maxUlps = 0, differing = 0;
    size_t where = 0, whereChannel = 0;
    bool nanMismatch = false;
    for (size_t c = 0; c < a.channels.size(); ++c) {
        for (size_t i = 0; i < a.frames(); ++i) {
            float x = a.channels[c][i], y = b.channels[c][i];
            uint32_t ux, uy;
            std::memcpy(&ux, &x, 4);
            std::memcpy(&uy, &y, 4);
            // Samples are compared by their bits, so +0 and -0 count as differing while NaNs with
            // identical bits count as equal.
            if (ux == uy) continue;
            ++differing;
            // A differing sample with a NaN on either side is counted but kept out of the largest
            // difference.
            if (std::isnan(x) || std::isnan(y)) {
                nanMismatch = true;
                continue;
            }
            // Distance in representable floats (ulps), across zero too.
            auto ordered = [](uint32_t u) -> int64_t {
                // Maps the sign-magnitude bit pattern onto one ordered integer line with both
                // zeros at 0; the smallest positive subnormal (bits 1) and its negative give 1 and
                // -1, two ulps apart.
                return (u & 0x80000000u) ? -static_cast<int64_t>(u & 0x7FFFFFFFu) : static_cast<int64_t>(u);
            };
            uint64_t ulps = static_cast<uint64_t>(std::llabs(ordered(ux) - ordered(uy)));
            double d = std::fabs(static_cast<double>(x) - static_cast<double>(y));
            // The strict comparison keeps the first position of the largest difference, and the
            // ulps reported are that sample's, not the largest ulps distance seen.
            if (d > maxDiff) {
                maxDiff = d;
                where = i;
                whereChannel = c;
                maxUlps = ulps;
            }
        }
    }
    if (differing == 0) {
        std::printf("identical (%zu channels, %zu frames)\n", a.channels.size(), a.frames());
        return 0;
    }
    std::printf("%" PRIu64 " samples differ; max |difference| %.3g (channel %zu, frame %zu: %" PRIu64
                " ulps apart)%s\n",
                differing, maxDiff, whereChannel, where, maxUlps, nanMismatch ? "; NaN in one file only" : "");
    // With the default tolerance of 0 any numeric difference fails, but a sample pair of +0 and -0
    // differs by 0 and passes.
    return (!nanMismatch && maxDiff <= o.tolerance) ? 0 : 1;
}

}  // namespace vsthost
