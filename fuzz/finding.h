#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The property checks of the parsers of outside input. Each check takes one
// input as the fuzzer makes it, runs the parser and its inverse or its
// neighbours on it, and says what went wrong: the libFuzzer targets abort on
// it, the corpus replay test fails with it.
namespace burnbox::fuzz {

// The first property an input broke, in words; nullopt when all held.
using Finding = std::optional<std::string>;

using Input = std::span<const uint8_t>;

// For a libFuzzer entry point: prints the finding and aborts, so that the
// fuzzer keeps the input as a crash.
int report(const Finding& finding);

}  // namespace burnbox::fuzz
