// Every committed fuzz corpus file, replayed through the same property checks
// as its fuzz target, so that the normal build guards them without clang.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "definition_checks.h"
#include "finding.h"
#include "image_checks.h"
#include "rule_checks.h"
#include "settings_checks.h"
#include "support/test_env.h"

namespace burnbox::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;  // the fuzz target without "_fuzz", and its corpus folder
  Finding (*check)(Input);
};

const Target kTargets[] = {
    {"image", check_image},           {"settings", check_settings}, {"rule", check_rule},
    {"definition", check_definition}, {"bench", check_bench},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

std::vector<uint8_t> file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CorpusReplay : public ::testing::TestWithParam<Target> {
 protected:
  burnbox::testing::TestEnv env;  // the program folder the checks write in
};

TEST_P(CorpusReplay, EveryCorpusFileKeepsEveryProperty) {
  const fs::path folder = fs::path(BURNBOX_FUZZ_CORPUS) / GetParam().name;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no corpus in " << folder;
  for (const fs::path& file : files) {
    const std::vector<uint8_t> input = file_bytes(file);
    const Finding finding = GetParam().check(input);
    EXPECT_FALSE(finding.has_value()) << file << ": " << finding.value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace burnbox::fuzz
