#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Images for the benchmarks: each carries the ids its camera boots with, in
// the layout its family's controller reads.
namespace burnbox::bench {

// An 0x89 0x16 header image with its device descriptor.
std::vector<uint8_t> header_image(size_t size, uint16_t pid);
// Family 'n' and two-stage images keep their ids in a configuration block.
std::vector<uint8_t> config_image(size_t size, uint16_t pid, bool stage);
// Family 'l' images start with the loader's boot block.
std::vector<uint8_t> boot_block_image(size_t size, uint16_t pid);

}  // namespace burnbox::bench
