/*
 * Runs a simulator verb inside the test process by placing the bench path after the verb and
 * collecting both output streams in strings.
 */
#include "support/bench_verb.h"

#include <sstream>

#include "app/burnbox-sim/sim_cli.h"

namespace burnbox::testing {

int run_bench_verb(const std::filesystem::path& bench, std::vector<std::string> args, std::string* output) {
  // `args` must already hold the verb: {verb, x} becomes {verb, bench, x}, while an empty vector
  // has no position begin() + 1.
  args.insert(args.begin() + 1, bench.string());
  std::ostringstream out, err;
  const int code = app::run_sim_cli(args, out, err);
  if (output != nullptr) *output = out.str() + err.str();
  return code;
}

}  // namespace burnbox::testing
