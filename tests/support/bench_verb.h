#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace burnbox::testing {

// Runs burnbox-sim's verb args[0] on `bench` with the rest of `args`, in
// this process; its exit status. `output` receives what it printed, its
// errors after its normal output.
int run_bench_verb(const std::filesystem::path& bench, std::vector<std::string> args, std::string* output = nullptr);

}  // namespace burnbox::testing
