// editorshot: renders the product editor without a display and writes the
// frame as a PPM image.
//
//   editorshot OUT.ppm [--program N] [--scope] [--ticks N]
//
// The editor is opened in a headless window on a manual clock, painted, and
// ticked N times (default 1, every tick 15 ms). --program loads a factory
// program first; --scope feeds the output scope with the built-in voice
// processed by the plug-in before the ticks. Prints the frame's hash.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editorframe.h"
#include "tarvisen/gui.h"
#include "tarvisen/tarvisen.h"
#include "vexil/client/client.h"
#include "vexil/client/preset.h"
#include "vexil/dsp/synthvoice.h"

using namespace tarvisen;

namespace {

int usage() {
    std::fputs("usage: editorshot OUT.ppm [--program N] [--scope] [--ticks N]\n", stderr);
    return 2;
}

bool parseInt(const char* text, int minValue, int maxValue, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text || v < minValue || v > maxValue) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    int program = -1, ticks = 1;
    bool scope = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--program") == 0 && i + 1 < argc) {
            if (!parseInt(argv[++i], 0, 6, program)) {
                std::fprintf(stderr, "editorshot: --program takes 0 to 6, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--ticks") == 0 && i + 1 < argc) {
            if (!parseInt(argv[++i], 1, 100000, ticks)) {
                std::fprintf(stderr, "editorshot: --ticks takes 1 to 100000, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(a, "--scope") == 0) {
            scope = true;
        } else if (a[0] == '-' || !out.empty()) {
            return usage();
        } else {
            out = a;
        }
    }
    if (out.empty()) return usage();

    auto client = vexil::client::createClient<TarvisenClient>();
    if (program >= 0) client->presetBank()->switchToPreset(program);
    editorframe::HeadlessWindows windows;
    auto* window = static_cast<vexil::window::HeadlessWindow*>(
        client->openEditor(nullptr, nullptr, vexil::client::WindowBackend::platformDefault));
    if (!window) {
        std::fputs("editorshot: the editor did not open\n", stderr);
        return 1;
    }
    window->waitEventAndDispatch();  // first paint
    if (scope) {
        // A second of the synthetic voice through the plug-in; the scope
        // keeps what the ticks below read.
        const double rate = 44100.0;
        client->reset(rate, 512, 1, 1);
        vexil::dsp::SyntheticVoice voice;
        vexil::dsp::SyntheticVoiceSettings settings;
        settings.sampleRate = static_cast<float>(rate);
        settings.startHz = 220.0f;
        settings.endHz = 140.0f;
        settings.glideSeconds = 1.0f;
        settings.vibratoHz = 5.0f;
        settings.vibratoCents = 30.0f;
        settings.level = 0.25f;
        voice.initialize(settings);
        std::vector<float> in(512), outBlock(512);
        const float* inputs[] = {in.data()};
        float* outputs[] = {outBlock.data()};
        for (int b = 0; b < 86; ++b) {
            voice.generate(in.data(), nullptr, 512);
            client->processAudio(inputs, outputs, 512, {});
        }
    }
    for (int t = 0; t < ticks; ++t) {
        window->waitEventAndDispatch();  // tick
        while (!window->updateRegion().empty()) window->waitEventAndDispatch();
    }
    const auto frame = window->framebuffer();
    const uint64_t hash = editorframe::hashPixels(frame);
    if (!editorframe::writePpm(frame, out)) {
        std::fprintf(stderr, "editorshot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d, hash 0x%016llx\n", out.c_str(), frame.width, frame.height,
                static_cast<unsigned long long>(hash));
    client->closeEditor();
    return 0;
}
