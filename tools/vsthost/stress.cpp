// stress: puts a plug-in through what demanding hosts and validators do.
//
// Scenarios, each reported on its own line:
//   lifecycle   many instances open at once, and many open/close cycles
//   sweep       sample rates 22050..192000 x block sizes 1..4096, every
//               program, all three process modes, two instances fed the same
//               input must give bit-identical output
//   automation  parameters set and read from another thread and programs
//               switched from the main thread while the audio thread runs
//   speakers    speaker arrangements, power and block-size changes between
//               blocks
//   hostile     denormal, NaN and infinite input; NaN, infinite and
//               out-of-range parameter values; out-of-range indices and null
//               pointers in the dispatcher; sample rates of 0, below 0, NaN
//               and infinity
//   queue       bursts of configuration changes while not processing, and
//               MIDI lists of hundreds of events on the audio thread
// Every block's output must be finite (after a block of NaN or infinite
// input: from the next block on) and free of denormals, and the plug-in must
// not allocate on the audio thread (Linux). A call that never returns is
// caught by a watchdog.

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "allochook.h"
#include "host.h"
#include "plugin.h"
#include "voice.h"

namespace vsthost {

using namespace vexil::vst;

namespace {

// Used as hostile input samples, parameter values and sample rates.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Channel buffers in the shape a host hands them over: exactly as many
// pointers as the plug-in has channels.
struct Buffers {
    // Allocated once at construction and never resized, so the pointer arrays stay valid and a
    // block never allocates on the host side.
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;

    Buffers(int ins, int outs, int frames) {
        in.assign(static_cast<size_t>(ins), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        out.assign(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(frames), 0.0f));
        for (auto& b : in) inPtr.push_back(b.data());
        for (auto& b : out) outPtr.push_back(b.data());
    }
    // Input from `source` (by channel, wrapping) starting at `pos`.
    void fill(const Audio& source, size_t pos, int frames) {
        // Positions wrap modulo the source length. With a 48000-frame source, pos 47990 and 20
        // frames read frames 47990 to 47999, then 0 to 9.
        const size_t total = source.frames();
        for (size_t c = 0; c < in.size(); ++c) {
            // Inputs beyond the source's channels repeat its last channel: a 2-channel voice
            // feeding 6 inputs gives inputs 2 to 5 the second channel.
            const auto& src = source.channels[std::min(c, source.channels.size() - 1)];
            for (int i = 0; i < frames; ++i) in[c][static_cast<size_t>(i)] = src[(pos + static_cast<size_t>(i)) % total];
        }
    }
    // Touches only the first `frames` samples of each input.
    void fillInputs(float v, int frames) {
        for (auto& b : in) std::fill(b.begin(), b.begin() + frames, v);
    }
    void clearOutputs(float v = 0.0f) {
        // Fills the whole buffer, not just the next block, so accumulating output starts from a
        // known value wherever the plug-in adds.
        for (auto& b : out) std::fill(b.begin(), b.end(), v);
    }
};

struct OutputScan {
    size_t nonFinite = 0;
    size_t denormal = 0;
};

// Looks only at the first `frames` samples. A NaN or infinity counts as non-finite, never also as
// denormal, and zero is not subnormal.
OutputScan scan(const Buffers& b, int frames) {
    OutputScan s;
    for (const auto& ch : b.out) {
        for (int i = 0; i < frames; ++i) {
            float v = ch[static_cast<size_t>(i)];
            if (!std::isfinite(v)) ++s.nonFinite;
            else if (std::fpclassify(v) == FP_SUBNORMAL) ++s.denormal;
        }
    }
    return s;
}

// Runs six scenarios in turn on the main thread while a watchdog thread watches progress_. stage_,
// progress_, done_ and failures_ are atomic because the watchdog and the scenarios' extra threads
// read or change them.
class Stress {
public:
    Stress(PluginLibrary& library, const Options& options) : library_(library), o_(options) {}

    int run() {
        // Started before the first scenario, so a hang anywhere, create included, is caught.
        std::thread watchdog([this] { watch(); });
        struct Scenario {
            const char* name;
            void (Stress::*run)();
        };
        const Scenario scenarios[] = {
            {"lifecycle", &Stress::lifecycle}, {"sweep", &Stress::sweep},   {"automation", &Stress::automation},
            {"speakers", &Stress::speakers},   {"hostile", &Stress::hostile}, {"queue", &Stress::queue},
        };
        for (const Scenario& s : scenarios) {
            // Read by fail and by the watchdog to name the scenario in their messages.
            stage_ = s.name;
            const int before = failures_;
            const auto start = std::chrono::steady_clock::now();
            (this->*s.run)();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A scenario reads as FAILED when failures_ rose during it, including failures counted
            // by its other threads.
            std::printf("%-10s %s (%.1f s)\n", s.name, failures_ == before ? "ok" : "FAILED", seconds);
            std::fflush(stdout);
        }
        // Lets the watchdog loop end within about 200 ms, so the join returns.
        done_ = true;
        watchdog.join();
        std::printf("blocks processed: %" PRIu64 ", instances created: %d\n", blocks_, instancesCreated_);
        // Totals are printed only where allocationWatchAvailable reports a watch; otherwise a note
        // replaces them.
        if (allocationWatchAvailable()) {
            std::printf("allocations on the audio thread: %" PRIu64 " (plus %" PRIu64
                        " in first blocks after a configuration change)\n",
                        audioAllocations_, warmupAllocations_);
        } else {
            std::printf("allocations on the audio thread: not watched on this platform\n");
        }
        const HostCounters& c = hostCounters();
        std::printf("host callbacks: getTime %" PRIu64 ", automate %" PRIu64 ", begin/end edit %" PRIu64
                    "/%" PRIu64 ", other %" PRIu64 "\n",
                    c.getTime.load(), c.automate.load(), c.beginEdit.load(), c.endEdit.load(), c.other.load());
        // Status 1 for failed checks; a usage or load error returns 2 from stressCommand instead.
        if (failures_) {
            std::printf("stress: FAILED (%d failures)\n", failures_.load());
            return 1;
        }
        std::printf("stress: passed\n");
        return 0;
    }

private:
    // Messages are cut to 511 characters. Only the first 50 are printed, but every failure is
    // counted, so the final total and the exit status cover all of them.
    void fail(const char* format, ...) {
        va_list args;
        va_start(args, format);
        char message[512];
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        if (failures_ < 50) std::printf("  FAIL [%s] %s\n", stage_.load(), message);
        ++failures_;
    }

    // Stops the process when no step makes progress for the watchdog time:
    // a call into the plug-in that never returns (a host hang) fails the run.
    void watch() {
        // Polls every 200 ms. The timeout counts from the last change of progress_, so a scenario
        // that keeps ticking never trips it, however long it runs, while one call that does not
        // return trips it after the --watchdog time plus up to one poll.
        uint64_t last = progress_.load();
        auto lastChange = std::chrono::steady_clock::now();
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            uint64_t now = progress_.load();
            if (now != last) {
                last = now;
                lastChange = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(o_.watchdogSeconds)) {
                std::printf("  FAIL [%s] no progress for %d s: a call into the plug-in did not return\n",
                            stage_.load(), o_.watchdogSeconds);
                std::printf("stress: FAILED (hang)\n");
                std::fflush(stdout);
                // _Exit ends the process without destructors or joins, since the stuck call cannot
                // be interrupted; status 3 tells a hang apart from failed checks (1).
                std::_Exit(3);
            }
        }
    }

    void tick() { progress_.fetch_add(1); }

    // A failed creation is a failure, and callers return on null; a success counts the instance
    // and ticks the watchdog.
    std::unique_ptr<Instance> create() {
        std::string error;
        auto p = Instance::create(library_, error);
        if (!p) {
            fail("%s", error.c_str());
            return nullptr;
        }
        ++instancesCreated_;
        tick();
        return p;
    }

    // Collects the instance's allocation counts (call before destroying it).
    void collect(const Instance& p) {
        audioAllocations_ += p.audioAllocations();
        warmupAllocations_ += p.warmupAllocations();
        // Only steady-state allocations fail the run. Warmup allocations are totalled but allowed,
        // and --allow-allocations turns the check off.
        if (o_.expectNoAllocations && p.audioAllocations() > 0) {
            fail("%" PRIu64 " heap allocations on the audio thread while processing", p.audioAllocations());
        }
    }

    // The modes keep a fixed order (replacing, accumulating, double). Scenarios pick from the list
    // by index, so an empty list fails once and makes them return early.
    std::vector<ProcessMode> modes(Instance& p) {
        std::vector<ProcessMode> m;
        for (ProcessMode x : {ProcessMode::replacing, ProcessMode::accumulating, ProcessMode::doubleReplacing}) {
            if (supportsMode(p, x)) m.push_back(x);
        }
        if (m.empty()) fail("the plug-in offers no process callback");
        return m;
    }

    // Each block counts toward blocks_ and ticks the watchdog.
    void process(Instance& p, ProcessMode mode, Buffers& b, int frames) {
        p.process(mode, b.inPtr.data(), b.outPtr.data(), frames);
        ++blocks_;
        tick();
    }

    // One block with the output checks; `finite` false skips the finiteness
    // check (the block right after NaN or infinite input).
    void checkedBlock(Instance& p, ProcessMode mode, Buffers& b, int frames, bool finite, const char* what) {
        process(p, mode, b, frames);
        OutputScan s = scan(b, frames);
        if (finite && s.nonFinite) fail("%s: %zu output samples not finite", what, s.nonFinite);
        // The denormal check applies even when `finite` is false.
        if (s.denormal) fail("%s: %zu denormal output samples", what, s.denormal);
    }

    // -- scenarios -----------------------------------------------------------

    void lifecycle() {
        // Up to 32 instances open at once (8 with --quick), then 64 (16) create, process and close
        // cycles.
        const int together = o_.quick ? 8 : 32;
        const int cycles = o_.quick ? 16 : 64;
        std::vector<std::unique_ptr<Instance>> many;
        for (int i = 0; i < together; ++i) {
            auto p = create();
            if (!p) return;
            for (const auto& q : many) {
                // Two instances given the same AEffect would share resvd1, so the later create
                // would overwrite the earlier link.
                if (q->effect() == p->effect()) fail("two instances share one record");
            }
            p->configure(44100, 512);
            many.push_back(std::move(p));
        }
        // Counts are collected before clear destroys the instances.
        for (auto& p : many) collect(*p);
        many.clear();
        for (int i = 0; i < cycles; ++i) {
            auto p = create();
            if (!p) return;
            // Alternates 44100 and 48000 Hz and steps the block size through 64, 128, 256 and 512:
            // cycle 5 gives 48000 Hz and 64 << 1 = 128.
            p->configure(i % 2 ? 48000 : 44100, 64 << (i % 4));
            Buffers b(p->numInputs(), p->numOutputs(), 64);
            std::vector<ProcessMode> m = modes(*p);
            if (m.empty()) return;
            b.fillInputs(0.1f, 64);
            // The mode rotates with the cycle (with three modes, cycle 4 uses m[1]). The 64 frames
            // never exceed the block size set.
            checkedBlock(*p, m[static_cast<size_t>(i) % m.size()], b, 64, true, "first block");
            collect(*p);
        }
    }

    void sweep() {
        std::vector<int> rates = {22050, 44100, 48000, 88200, 96000, 176400, 192000};
        std::vector<int> blocks = {1, 7, 64, 100, 441, 512, 513, 1000, 2048, 4096};
        if (o_.quick) {
            rates = {22050, 48000, 192000};
            blocks = {1, 333, 513, 4096};
        }
        // Two instances run the same configurations and input side by side for the bit-identity
        // check.
        auto a = create(), b = create();
        if (!a || !b) return;
        std::vector<ProcessMode> m = modes(*a);
        if (m.empty()) return;
        const int programs = a->numPrograms();
        int config = 0;
        for (int rate : rates) {
            const Audio voice = makeVoice(rate, 1.0, 2);
            for (int block : blocks) {
                // config runs on across rates and blocks, so modes and programs rotate over all
                // combinations: with 3 modes and 5 programs, config 7 uses m[1] and program 2.
                // Program -1 means there are no programs, and effSetProgram is skipped.
                const ProcessMode mode = m[static_cast<size_t>(config) % m.size()];
                const int program = programs > 0 ? config % programs : -1;
                ++config;
                for (Instance* p : {a.get(), b.get()}) {
                    // The program is set after configure, identically on both instances, so both
                    // start each configuration in the same state.
                    p->configure(rate, block);
                    if (program >= 0) p->dispatch(effSetProgram, 0, program);
                }
                // At least four blocks, and at least a tenth of a second (a fortieth with
                // --quick): at 48000 Hz, block 1 gives 4800 one-frame blocks, while block 4096
                // gives 16384 frames.
                const int total = std::max(4 * block, o_.quick ? rate / 40 : rate / 10);
                Buffers ba(a->numInputs(), a->numOutputs(), block), bb(b->numInputs(), b->numOutputs(), block);
                char what[96];
                std::snprintf(what, sizeof what, "%d Hz, block %d, %s, program %d", rate, block, modeName(mode),
                              program);
                size_t differing = 0;
                for (int pos = 0; pos < total; pos += block) {
                    // The last block can be short: a total of 4800 with block 441 ends with pos
                    // 4410 and n = 390.
                    const int n = std::min(block, total - pos);
                    ba.fill(voice, static_cast<size_t>(pos), n);
                    bb.fill(voice, static_cast<size_t>(pos), n);
                    // Accumulating output lands on what the host put there.
                    ba.clearOutputs(0.125f);
                    bb.clearOutputs(0.125f);
                    checkedBlock(*a, mode, ba, n, true, what);
                    checkedBlock(*b, mode, bb, n, true, what);
                    for (size_t c = 0; c < ba.out.size(); ++c) {
                        // Compares bits, so -0.0 against 0.0 counts as a difference, and so do
                        // NaNs with different bit patterns.
                        if (std::memcmp(ba.out[c].data(), bb.out[c].data(), static_cast<size_t>(n) * sizeof(float)))
                            ++differing;
                    }
                }
                if (differing) fail("%s: two instances fed the same input differ in %zu channel blocks", what, differing);
            }
        }
        collect(*a);
        collect(*b);
    }

    void automation() {
        auto p = create();
        if (!p) return;
        std::vector<ProcessMode> m = modes(*p);
        if (m.empty()) return;
        const int block = 256, rate = 48000;
        p->configure(rate, block);
        const Audio voice = makeVoice(rate, 1.0, 2);
        const int programs = p->numPrograms(), params = p->numParams();
        // Half a second of blocks per program: at 48000 Hz and 256 frames, rate / 2 / block is 93
        // after integer division, so 10 programs give 3720 blocks, or 930 with --quick.
        const int totalBlocks = (o_.quick ? 1 : 4) * std::max(programs, 1) * (rate / 2 / block);
        // Shared by the main, audio and automator threads, so atomic; the threads are joined
        // before the lambdas' references go out of scope.
        std::atomic<bool> audioDone{false};
        std::atomic<int> audioFailures{0};
        std::atomic<uint64_t> automated{0};

        std::atomic<int> switches{0};
        std::atomic<int> blocksDone{0};
        std::thread audio([&] {
            Buffers b(p->numInputs(), p->numOutputs(), block);
            // Runs until every program has been switched to a few times while
            // blocks were being processed.
            for (int k = 0; k < totalBlocks || switches < 3 * programs; ++k) {
                b.fill(voice, static_cast<size_t>(k) * block, block);
                b.clearOutputs();
                // The mode changes every 64 blocks: blocks 0 to 63 use m[0], and 64 to 127 use
                // m[1].
                p->process(m[static_cast<size_t>(k / 64) % m.size()], b.inPtr.data(), b.outPtr.data(), block);
                OutputScan s = scan(b, block);
                // Every block is checked, even right after NaN parameter values. Bad blocks are
                // counted here and reported as one failure after the join.
                if (s.nonFinite || s.denormal) ++audioFailures;
                ++blocksDone;
                tick();
                // Paced a little, as a real audio thread is, so that the other
                // threads' calls land between and during blocks.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            audioDone = true;
        });
        std::thread automator([&] {
            std::mt19937 rng(12345);
            const float odd[] = {kNaN, kInf, -kInf, -1.0f, 2.0f, 1e30f, -0.0f};
            while (!audioDone) {
                for (int k = 0; k < 64; ++k) {
                    // Indices span two out-of-range values on each side: with 10 parameters, rng()
                    // % 14 - 2 gives -2 to 11.
                    const int index = static_cast<int>(rng() % static_cast<uint32_t>(params + 4)) - 2;
                    float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
                    // One value in eight on average is swapped for a hostile one.
                    if (rng() % 8 == 0) value = odd[rng() % (sizeof odd / sizeof odd[0])];
                    p->setParameter(index, value);
                    const float read = p->getParameter(index);
                    // Only in-range indices must read back inside 0 to 1; the negated comparison
                    // also catches NaN.
                    if (index >= 0 && index < params && !(read >= 0.0f && read <= 1.0f)) {
                        std::printf("  FAIL [automation] getParameter(%d) gave %g after setting %g\n", index,
                                    static_cast<double>(read), static_cast<double>(value));
                        ++audioFailures;
                    }
                    ++automated;
                }
                std::this_thread::yield();
            }
        });
        // The main thread switches programs and reads texts, as a host's
        // user interface does while the audio runs.
        while (!audioDone) {
            if (programs > 0) {
                // The audio thread runs until 3 * programs switches. switches % programs cycles,
                // so with 10 programs each program is chosen at least three times.
                p->dispatch(effSetProgram, 0, switches % programs);
                ++switches;
            }
            // Texts are read only for concurrency with the other threads; their contents and
            // overruns go unchecked.
            for (int i = 0; i < params; ++i) (void)p->text(effGetParamDisplay, i, 8);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        audio.join();
        automator.join();
        // blocks_ is a plain counter, so it is updated only after both threads have joined.
        blocks_ += static_cast<uint64_t>(blocksDone.load());
        if (audioFailures) fail("%d blocks with non-finite or denormal output or bad parameter reads", audioFailures.load());
        std::printf("  %d program switches and %" PRIu64 " parameter writes during %d blocks\n", switches.load(),
                    automated.load(), blocksDone.load());
        collect(*p);
    }

    void speakers() {
        auto p = create();
        if (!p) return;
        std::vector<ProcessMode> m = modes(*p);
        if (m.empty()) return;
        const int rate = 48000;
        int block = 512;
        p->configure(rate, block);
        const Audio voice = makeVoice(rate, 1.0, 2);
        // Sized once for 4096 frames, the largest block size chosen below, so later block-size
        // changes need no reallocation.
        Buffers b(p->numInputs(), p->numOutputs(), 4096);
        // Reused for every arrangement call, with only numChannels changed between steps.
        std::unique_ptr<VstSpeakerArrangement> in(new VstSpeakerArrangement{}), out(new VstSpeakerArrangement{});
        // Includes zero and negative channel counts along with ordinary ones.
        const int pairs[][2] = {{1, 1}, {2, 2}, {1, 2}, {2, 1}, {6, 6}, {0, 0}, {8, 1}, {-1, -5}};
        std::mt19937 rng(7);
        size_t pos = 0;
        for (int step = 0; step < (o_.quick ? 60 : 240); ++step) {
            // Step % 6 picks the change: 0 power-cycles; 1 and 2 set a random arrangement; 3 sends
            // null arrangements; 4 picks a new block size; 5 changes nothing, so its blocks run on
            // the previous setup.
            const int action = step % 6;
            if (action == 0) {
                p->suspend();
                p->resume();
            } else if (action == 1 || action == 2) {
                const auto& pr = pairs[rng() % (sizeof pairs / sizeof pairs[0])];
                in->numChannels = pr[0];
                out->numChannels = pr[1];
                p->suspend();
                p->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in.get()), out.get());
                p->resume();
            } else if (action == 3) {
                p->suspend();
                p->dispatch(effSetSpeakerArrangement, 0, 0, nullptr);
                p->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in.get()), nullptr);
                p->resume();
            } else if (action == 4) {
                // 1 to 4096 frames; configure keeps the host's reported block size in step.
                block = 1 + static_cast<int>(rng() % 4096);
                p->configure(rate, block);
            }
            for (int k = 0; k < 3; ++k) {
                // Each block is 1 to block frames long, so blocks shorter than the configured size
                // are covered too.
                const int n = 1 + static_cast<int>(rng() % static_cast<uint32_t>(block));
                b.fill(voice, pos, n);
                pos += static_cast<size_t>(n);
                b.clearOutputs();
                checkedBlock(*p, m[static_cast<size_t>(step) % m.size()], b, n, true, "after a change");
            }
        }
        collect(*p);
    }

    void hostile() {
        auto p = create();
        if (!p) return;
        std::vector<ProcessMode> m = modes(*p);
        if (m.empty()) return;
        const int rate = 48000, block = 512;
        p->configure(rate, block);
        const Audio voice = makeVoice(rate, 1.0, 2);
        Buffers b(p->numInputs(), p->numOutputs(), block);
        size_t pos = 0;
        auto normal = [&](ProcessMode mode, const char* what) {
            b.fill(voice, pos, block);
            pos += block;
            b.clearOutputs();
            checkedBlock(*p, mode, b, block, true, what);
        };

        // Below the smallest normal float, so it is stored as a subnormal.
        const float denormal = 1e-40f;
        for (ProcessMode mode : m) {
            // Denormal input, and in the accumulating mode denormals already
            // in the host's output.
            b.fillInputs(denormal, block);
            for (size_t c = 0; c < b.in.size(); ++c) {
                // Even frames get negative subnormals of one to seven times the base: frame 4 gets
                // -5e-40.
                for (int i = 0; i < block; i += 2) b.in[c][static_cast<size_t>(i)] = -denormal * (1 + i % 7);
            }
            // In accumulating mode, the host's outputs already hold the subnormal 1e-39.
            b.clearOutputs(mode == ProcessMode::accumulating ? 1e-39f : 0.0f);
            process(*p, mode, b, block);
            // Accumulating output is not scanned for this block, because it already starts out
            // subnormal.
            if (mode != ProcessMode::accumulating) {
                OutputScan s = scan(b, block);
                if (s.nonFinite || s.denormal) fail("denormal input (%s): %zu non-finite, %zu denormal outputs", modeName(mode), s.nonFinite, s.denormal);
            }
            // The following normal block must be clean in every mode, finiteness included.
            normal(mode, "after denormal input");
            for (float bad : {kNaN, kInf, -kInf}) {
                b.fill(voice, pos, block);
                // Frame 100 of each input channel; the block is 512 frames, so the index is in
                // range.
                for (size_t c = 0; c < b.in.size(); ++c) b.in[c][100] = bad;
                b.clearOutputs();
                process(*p, mode, b, block);  // this block's output may be lost
                char what[64];
                std::snprintf(what, sizeof what, "blocks after a %g input sample (%s)", static_cast<double>(bad),
                              modeName(mode));
                // Three normal blocks after each bad sample, all required to be finite.
                for (int k = 0; k < 3; ++k) normal(mode, what);
            }
        }

        // Parameter values a host should never send, on every parameter.
        const float odd[] = {kNaN, kInf, -kInf, -1.0f, 2.0f, 1e30f, -1e30f};
        // Seven hostile values per parameter, each read back and required to lie within 0 to 1,
        // followed by one normal block per parameter.
        for (int i = 0; i < p->numParams(); ++i) {
            for (float v : odd) {
                p->setParameter(i, v);
                const float read = p->getParameter(i);
                // The negated comparison also fails a NaN read.
                if (!(read >= 0.0f && read <= 1.0f)) {
                    fail("parameter %d set to %g reads back %g", i, static_cast<double>(v), static_cast<double>(read));
                }
            }
            normal(m[0], "after odd parameter values");
        }
        // Indices just outside the range and at both int extremes must read 0, give empty texts
        // and report as not automatable.
        for (int index : {-1, p->numParams(), INT_MIN, INT_MAX}) {
            p->setParameter(index, 0.5f);
            const float read = p->getParameter(index);
            if (read != 0.0f) fail("getParameter(%d) outside the range gave %g, not 0", index, static_cast<double>(read));
            for (int32_t op : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                std::string t = p->text(op, index, 8);
                if (!t.empty()) fail("text opcode %d with parameter index %d gave \"%s\"", op, index, t.c_str());
            }
            if (p->dispatch(effCanBeAutomated, index) != 0) fail("effCanBeAutomated(%d) is not 0", index);
        }
        // Results go unchecked except for parameter 0, which must still read within range
        // afterwards.
        for (const char* text : {"nan", "inf", "-5", "", "abc", "1e400", "0.25"}) {
            for (int index : {0, -1, p->numParams()}) {
                p->dispatch(effString2Parameter, index, 0, const_cast<char*>(text));
            }
        }
        if (p->numParams() > 0 && !(p->getParameter(0) >= 0.0f && p->getParameter(0) <= 1.0f)) {
            fail("effString2Parameter left parameter 0 out of range");
        }
        // Saved so the invalid program numbers below can be shown to leave it unchanged.
        const VstIntPtr program = p->dispatch(effGetProgram);
        for (VstIntPtr bad : {VstIntPtr{-1}, VstIntPtr{p->numPrograms()}, VstIntPtr{INT_MAX}, VstIntPtr{INT_MIN}}) {
            p->dispatch(effSetProgram, 0, bad);
            // Any non-empty name for an invalid index fails; the 24-byte limit only sizes the
            // overrun test, whose result is ignored.
            if (p->text(effGetProgramNameIndexed, static_cast<int32_t>(bad), 24).size()) {
                fail("effGetProgramNameIndexed(%" PRIdPTR ") wrote a name", static_cast<intptr_t>(bad));
            }
        }
        if (p->dispatch(effGetProgram) != program) fail("an invalid program index changed the program");
        // Null pointers where texts and records belong, opcodes outside the
        // interface, and a negative block size.
        for (int32_t op : {effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay,
                           effGetParamName, effEditGetRect, effProcessEvents, effString2Parameter,
                           effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties,
                           effSetSpeakerArrangement, effGetEffectName, effGetVendorString, effGetProductString,
                           effCanDo}) {
            // Passes as long as each call returns; the answers go unchecked.
            p->dispatch(op, 0, 0, nullptr, 0.0f);
        }
        for (int32_t op : {64, 100, 1000, -1, INT_MIN, INT_MAX}) {
            // Each of these opcodes must answer 0.
            if (p->dispatch(op, 1, 1, nullptr, 1.0f) != 0) fail("unknown opcode %d answered", op);
        }
        // The block size goes to -1 and back to 512 while powered off.
        p->suspend();
        p->dispatch(effSetBlockSize, 0, -1);
        p->dispatch(effSetBlockSize, 0, block);
        p->resume();
        for (int k = 0; k < 3; ++k) normal(m[0], "after hostile dispatcher calls");
        // Sample rates that are no positive number, each between blocks.
        for (float bad : {0.0f, -44100.0f, kNaN, kInf}) {
            p->suspend();
            // Sent directly rather than through configure, so sampleRate_ stays 48000, and
            // audioMasterGetSampleRate keeps reporting it.
            p->dispatch(effSetSampleRate, 0, 0, nullptr, bad);
            p->resume();
            char what[64];
            std::snprintf(what, sizeof what, "after sample rate %g", static_cast<double>(bad));
            for (int k = 0; k < 3; ++k) normal(m[0], what);
        }
        collect(*p);
    }

    void queue() {
        auto p = create();
        if (!p) return;
        std::vector<ProcessMode> m = modes(*p);
        if (m.empty()) return;
        const int block = 256;
        p->configure(44100, block);
        Buffers b(p->numInputs(), p->numOutputs(), block);
        const Audio voice = makeVoice(48000, 1.0, 2);

        // Far more configuration changes than any queue holds, while the host
        // does not process.
        p->suspend();
        VstSpeakerArrangement arrangement{};
        arrangement.numChannels = 2;
        // 2000 rounds (600 with --quick) of four calls each, with a tick per round so the long
        // burst counts as progress.
        for (int i = 0; i < (o_.quick ? 600 : 2000); ++i) {
            p->dispatch(effSetSampleRate, 0, 0, nullptr, i % 2 ? 44100.0f : 96000.0f);
            p->dispatch(effSetBlockSize, 0, block);
            p->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&arrangement), &arrangement);
            // Sent directly, so resumed_ stays false and the resume below still powers on and
            // starts processing.
            p->dispatch(effMainsChanged, 0, 0);
            tick();
        }
        // Sent directly, so the host keeps reporting the 44100 from configure.
        p->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        p->resume();
        for (int k = 0; k < 4; ++k) {
            b.fill(voice, static_cast<size_t>(k) * block, block);
            b.clearOutputs();
            checkedBlock(*p, m[0], b, block, true, "after a burst of resets");
        }

        // MIDI lists of hundreds of events, given on the audio thread right
        // before each block (as many hosts do), and one enormous list.
        std::vector<VstMidiEvent> events(5000);
        // Events and pointers live in vectors that outlive the audio thread, so the list stays
        // valid during every block.
        std::vector<VstEvent*> pointers(events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            VstMidiEvent& e = events[i];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            // deltaFrames stays inside a 256-frame block: event 300 gets 44.
            e.deltaFrames = static_cast<int32_t>(i % block);
            e.midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
            // The second byte cycles over 48 values starting at 36.
            e.midiData[1] = static_cast<char>(36 + i % 48);
            e.midiData[2] = 100;
            pointers[i] = reinterpret_cast<VstEvent*>(&e);
        }
        // VstEvents holds its pointers inline after the count.
        std::vector<unsigned char> listStorage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
        // Storage holds the header plus 5000 pointers, so numEvents up to 5000 fits.
        VstEvents* list = reinterpret_cast<VstEvents*>(listStorage.data());
        std::memcpy(list->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
        std::thread audio([&] {
            // Covers the whole thread, so callbacks made during effProcessEvents also see the
            // audio thread.
            AudioThreadScope scope;
            for (int k = 0; k < (o_.quick ? 8 : 40); ++k) {
                // Round 5 sends all 5000 events; the others send 300.
                list->numEvents = k == 5 ? 5000 : 300;
                // Watched separately because Instance::process watches only the process callbacks,
                // not the dispatcher.
                const uint64_t before = threadWatchedAllocations();
                {
                    ScopedAllocationWatch watch;
                    p->dispatch(effProcessEvents, 0, 0, list);
                }
                if (threadWatchedAllocations() != before && o_.expectNoAllocations) {
                    // Printed and counted directly, so it is not subject to fail's 50-message cap.
                    std::printf("  FAIL [queue] effProcessEvents allocated on the audio thread\n");
                    ++failures_;
                }
                tick();
                b.fill(voice, static_cast<size_t>(k) * block, block);
                b.clearOutputs();
                checkedBlock(*p, m[static_cast<size_t>(k) % m.size()], b, block, true, "with MIDI on the audio thread");
            }
        });
        // Joined at once, so the main thread's counters are never changed by two threads together.
        audio.join();
        // MIDI pushed while the host is not processing, then a reset.
        p->suspend();
        // 600 events sent while powered off, then a sample-rate change before power returns.
        list->numEvents = 600;
        p->dispatch(effProcessEvents, 0, 0, list);
        p->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        p->resume();
        b.fill(voice, 0, block);
        b.clearOutputs();
        checkedBlock(*p, m[0], b, block, true, "after MIDI while suspended");
        collect(*p);
    }

    PluginLibrary& library_;
    const Options& o_;
    std::atomic<const char*> stage_{"start"};
    std::atomic<uint64_t> progress_{0};
    std::atomic<bool> done_{false};
    std::atomic<int> failures_{0};
    // Plain fields: the main thread and the queue scenario's audio thread update them, the latter
    // only while the main thread waits in join.
    uint64_t blocks_ = 0;
    int instancesCreated_ = 0;
    uint64_t audioAllocations_ = 0;
    uint64_t warmupAllocations_ = 0;
};

}  // namespace

// Only the first positional argument is used; a missing or unloadable plug-in returns 2, as usage
// errors do in main.
int stressCommand(const Options& o) {
    if (o.positional.empty()) {
        std::fputs("vsthost stress: no plug-in given\n", stderr);
        return 2;
    }
    PluginLibrary library;
    std::string error;
    if (!library.load(o.positional[0], error)) {
        std::fprintf(stderr, "vsthost: %s\n", error.c_str());
        return 2;
    }
    std::printf("stress: %s%s\n", o.positional[0].c_str(), o.quick ? " (quick)" : "");
    return Stress(library, o).run();
}

}  // namespace vsthost
