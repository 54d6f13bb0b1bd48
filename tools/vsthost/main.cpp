// vsthost: a small command-line VST 2.4 host.
//
//   vsthost describe PLUGIN
//   vsthost render PLUGIN (--in IN.wav | --voice) --out OUT.wav [--program N]
//           [--param INDEX=VALUE]... [--rate HZ] [--block FRAMES] [--seconds S]
//           [--mode replacing|accumulating|double]
//   vsthost voice --out OUT.wav [--rate HZ] [--seconds S]
//   vsthost stress PLUGIN [--quick] [--allow-allocations] [--watchdog SECONDS]
//   vsthost compare A.wav B.wav [--tolerance T]
//
// --rate with --in renders the file's samples at that rate (no resampling).
// Add --verbose to print every host callback a plug-in makes. Exit status 0
// on success, 1 when a check fails, 2 on a usage or input error.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"
#include "platform.h"
#include "plugin.h"

namespace {

void usage() {
    std::fputs(
        "usage:\n"
        "  vsthost describe PLUGIN\n"
        "  vsthost render PLUGIN (--in IN.wav | --voice) --out OUT.wav [--program N]\n"
        "          [--param INDEX=VALUE]... [--rate HZ] [--block FRAMES] [--seconds S]\n"
        "          [--mode replacing|accumulating|double]\n"
        "  vsthost voice --out OUT.wav [--rate HZ] [--seconds S]\n"
        "  vsthost stress PLUGIN [--quick] [--allow-allocations] [--watchdog SECONDS]\n"
        "  vsthost compare A.wav B.wav [--tolerance T]\n"
        "options valid everywhere: --verbose (print the plug-in's host callbacks)\n",
        stderr);
}

bool parseInt(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseDouble(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *text && !*end;
}

}  // namespace

int main(int argc, char** argv) {
    using vsthost::Options;
    vsthost::initPlatform();
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string command = argv[1];
    Options o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char*& v) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vsthost: %s needs a value\n", a.c_str());
                return false;
            }
            v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        bool ok = true;
        if (a == "--in") {
            ok = value(v) && (o.in = v, true);
        } else if (a == "--out") {
            ok = value(v) && (o.out = v, true);
        } else if (a == "--mode") {
            ok = value(v) && (o.mode = v, true);
        } else if (a == "--program") {
            ok = value(v) && parseInt(v, o.program);
        } else if (a == "--rate") {
            ok = value(v) && parseInt(v, o.rate) && o.rate > 0;
        } else if (a == "--block") {
            ok = value(v) && parseInt(v, o.block) && o.block > 0;
        } else if (a == "--seconds") {
            ok = value(v) && parseDouble(v, o.seconds) && o.seconds > 0 && o.seconds < 3600;
        } else if (a == "--tolerance") {
            ok = value(v) && parseDouble(v, o.tolerance) && o.tolerance >= 0;
        } else if (a == "--watchdog") {
            ok = value(v) && parseInt(v, o.watchdogSeconds) && o.watchdogSeconds > 0;
        } else if (a == "--param") {
            ok = value(v);
            if (ok) {
                const char* eq = std::strchr(v, '=');
                int index = 0;
                double x = 0;
                ok = eq && parseInt(std::string(v, eq).c_str(), index) && parseDouble(eq + 1, x);
                if (ok) o.params.emplace_back(index, static_cast<float>(x));
            }
        } else if (a == "--voice") {
            o.voice = true;
        } else if (a == "--quick") {
            o.quick = true;
        } else if (a == "--allow-allocations") {
            o.expectNoAllocations = false;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "vsthost: unknown option %s\n", a.c_str());
            ok = false;
        } else {
            o.positional.push_back(a);
        }
        if (!ok) {
            if (v) std::fprintf(stderr, "vsthost: bad value for %s: %s\n", a.c_str(), v);
            usage();
            return 2;
        }
    }
    vsthost::setHostVerbose(o.verbose);

    if (command == "describe") return vsthost::describeCommand(o);
    if (command == "render") return vsthost::renderCommand(o);
    if (command == "voice") return vsthost::voiceCommand(o);
    if (command == "compare") return vsthost::compareCommand(o);
    if (command == "stress") return vsthost::stressCommand(o);
    std::fprintf(stderr, "vsthost: unknown command %s\n", command.c_str());
    usage();
    return 2;
}
