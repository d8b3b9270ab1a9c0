// The bare stamp hash loop, natively, with Google Benchmark: time per byte and cycles per
// byte (time-stamp counter ticks). The serial multiply bounds it near 4 cycles per byte.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <string>

#include "sources/source_stamp.h"

static void BareHashLoop(benchmark::State& state) {
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        const std::uint64_t t0 = __rdtsc();
        vm::SourceHasher h;
        h.feed(std::string_view(bytes));
        benchmark::DoNotOptimize(h.value());
        ticks += __rdtsc() - t0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["cycles/byte"] = static_cast<double>(ticks) / (static_cast<double>(state.iterations()) * state.range(0));
}
BENCHMARK(BareHashLoop)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
