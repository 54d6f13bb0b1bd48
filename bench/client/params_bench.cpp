// What the host's audio thread pays per parameter call: a host set (lock,
// store, lock-free notification of the listeners), a host read, and the
// lock-free plain-value read the DSP makes once per block.

#include <benchmark/benchmark.h>

#include <vector>

#include "vexil/client/params.h"

using namespace vexil::client;

namespace {

class DirtyFlag : public IParameterListener {
public:
    bool dirty = false;
    void parameterValueChanged(Parameter*) override { dirty = true; }
    void parameterGestureBegan(Parameter*) override {}
    void parameterGestureEnded(Parameter*) override {}
};

void BM_HostSet(benchmark::State& state) {
    GainParameter p(0, "Gain", 6.0, 0.0);
    std::vector<DirtyFlag> listeners(static_cast<size_t>(state.range(0)));
    for (DirtyFlag& l : listeners) p.addListener(&l);
    double n = 0.0;
    for (auto _ : state) {
        p.setNormalizedFromHost(n);
        n = n < 1.0 ? n + 0.001 : 0.0;
    }
    for (DirtyFlag& l : listeners) p.removeListener(&l);
}
BENCHMARK(BM_HostSet)->Arg(0)->Arg(2)->Arg(8);

void BM_HostRead(benchmark::State& state) {
    GainParameter p(0, "Gain", 6.0, 0.0);
    for (auto _ : state) benchmark::DoNotOptimize(p.normalizedForHost());
}
BENCHMARK(BM_HostRead);

void BM_ValueAtomic(benchmark::State& state) {
    LinearFloatParameter p(0, "Mix", "%", 0.0f, 100.0f, 50.0f);
    for (auto _ : state) benchmark::DoNotOptimize(p.valueAtomic());
}
BENCHMARK(BM_ValueAtomic);

}  // namespace
