#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace burnbox::bench {

// Registers one real-time benchmark per window scenario, named
// "GROUP/SCENARIO". `measure(scenario, finished)` runs the scenario once and
// returns the window thread's longest stall in milliseconds, reported as the
// counter longest_stall_ms; a scenario that did not finish is an error.
template <typename Scenario, typename Measure>
int register_stall_benchmarks(const std::string& group, std::vector<std::pair<std::string, Scenario>> scenarios,
                              Measure measure) {
  // Stalls are the operator's: measured on the real clock unless asked.
  if (std::getenv("BURNBOX_TIME_SCALE") == nullptr) clock::set_time_scale(1.0);
  for (auto& [name, scenario] : scenarios) {
    benchmark::RegisterBenchmark((group + "/" + name).c_str(),
                                 [scenario, measure](benchmark::State& state) {
                                   for (auto _ : state) {
                                     bool finished = false;
                                     state.counters["longest_stall_ms"] = measure(scenario, finished);
                                     if (!finished) state.SkipWithError("the scenario did not finish");
                                   }
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}

}  // namespace burnbox::bench
