/*
 * Checks how a bench description's sizes are read, first through parse_size alone and then through
 * the whole parser, where a refused size must surface as an error with file and line.
 */
#include "sim/bench_description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace burnbox::sim {
namespace {

using ::testing::HasSubstr;

TEST(BenchSize, TakesUnitsAndRefusesWhatDoesNotFitIn32Bits) {
  struct Case {
    const char* text;
    std::optional<uint32_t> size;
  };
  // The limit is 2^32 - 1. The wrapping K case is 2^54 + 4, which times 1024 is 2^64 + 4096 and
  // would pass for 4096 in 64-bit arithmetic.
  const Case cases[] = {
      {"4096", 4096},
      {"64K", 64 * 1024},
      {"64k", 64 * 1024},
      {"1M", 1024 * 1024},
      {"0x1000", 4096},
      {"4194303K", 4194303u * 1024u},
      {"4194304K", std::nullopt},  // exactly 4 GiB
      {"4096M", std::nullopt},
      // Products that wrap around 2^64 to a small, valid-looking size.
      {"18014398509481988K", std::nullopt},
      {"17592186044420M", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"12KB", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_size(c.text), c.size) << c.text;
}

TEST(BenchDescriptionText, FlashSizeThatWrapsIsRefusedNamingTheLine) {
  const std::string text =
      "next-id = 2\n"
      "[hub hub1]\n"
      "[camera hub1 1]\n"
      "id = 1\n"
      "flash-id = C87713\n"
      "flash-size = 18014398509481988K\n"
      "flash-file = hub1-port1.bin\n";
  std::string error;
  EXPECT_FALSE(parse_bench_description(text, "bench.txt", error).has_value());
  EXPECT_THAT(error, HasSubstr("bench.txt:6: bad value '18014398509481988K' for flash-size"));
}

}  // namespace
}  // namespace burnbox::sim
