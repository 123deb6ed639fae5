#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The boot block that family 'l' controllers run before their application:
// 0x2000 bytes whose last two big-endian words are its version.
namespace burnbox::single {

inline constexpr size_t kBootBlockSize = 0x2000;
inline constexpr size_t kBootVersionHigh = 0x1FFC;
inline constexpr size_t kBootVersionLow = 0x1FFE;
inline constexpr uint16_t kBuiltinBootVersionHigh = 0x2017;
inline constexpr uint16_t kBuiltinBootVersionLow = 0x0816;

// This project's own boot block: a device descriptor of the maker's reference
// loader and the version words. Only the virtual bench runs it.
std::vector<uint8_t> builtin_boot_block();

// The boot block a job may write: the file the settings name ([SETTING]
// "BootBlock"), else the built-in one when the cameras are simulated. With
// real cameras and no file, or a file that is not a boot block, nullopt with
// `error` saying why.
std::optional<std::vector<uint8_t>> boot_block_for(const std::string& file, bool real_hardware, std::string& error);

}  // namespace burnbox::single
