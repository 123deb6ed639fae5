#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// The SHA-256 an image is known by in the burn history: lower-case hex.
namespace burnbox::history {

std::string sha256_hex(std::span<const uint8_t> bytes);
// The hash of a file's content; empty when it cannot be read.
std::string file_sha256(const std::filesystem::path& file);

}  // namespace burnbox::history
