#pragma once

#include <cstdint>
#include <span>

// This project's own stand-ins for two files of the camera maker, which only
// the virtual bench understands (made at build time by
// data/assets/make_builtin_assets.cpp).
namespace burnbox::flash {

// The 8 KiB flash loader image (a header image of type 0x26).
std::span<const uint8_t> builtin_loader_image();
// The 0x2000-byte boot block of family 'l' controllers; its version words at
// 0x1FFC and 0x1FFE read 0x2017 and 0x0816.
std::span<const uint8_t> builtin_boot_block();

}  // namespace burnbox::flash
