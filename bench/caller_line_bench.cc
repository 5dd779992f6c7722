// How long 1000 bytes take on the caller's line, against the 5.000 s that
// the 5 ms pacing asks for. Run by hand: build/bench/caller_line_bench.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/caller_line.h"
#include "platform/clock.h"

namespace zelm {
namespace {

constexpr int kBytes = 1000;
constexpr double kPacedSeconds = kBytes * kCallerBytePauseMicros / 1e6;

void SendThousandBytes(benchmark::State& state, const std::string& target) {
  const std::string text(kBytes, 'x');
  double worst = 0;
  for (auto _ : state) {
    SystemClock clock;
    // As the program writes: from the line's own thread, until Finish.
    CallerLineOptions options;
    options.background = true;
    CallerLine line(OpenCallerSink(target), clock, options);
    auto start = std::chrono::steady_clock::now();
    line.Send(text);
    line.Finish();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    if (elapsed.count() > worst) worst = elapsed.count();
  }
  state.counters["paced_s"] = kPacedSeconds;
  state.counters["worst_drift_ms"] = (worst - kPacedSeconds) * 1000;
}

void ToFile(benchmark::State& state) {
  char directory[] = "/tmp/zelm-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string file = std::string(directory) + "/caller.txt";
  SendThousandBytes(state, file);
  unlink(file.c_str());
  rmdir(directory);
}

void ToDevNull(benchmark::State& state) { SendThousandBytes(state, "/dev/null"); }

BENCHMARK(ToFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ToDevNull)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zelm

BENCHMARK_MAIN();
