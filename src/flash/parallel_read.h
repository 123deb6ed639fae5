#pragma once

#include <cstdint>
#include <span>

namespace burnbox::flash {

class XuLink;

// Reads of a parallel flash through the loader.

// `length` bytes from address 0 in blocks of the length of selector 23 (the
// address goes to selector 22); true when read.
bool read_parallel(XuLink& link, std::span<uint8_t> out, uint32_t length);

// 128 KiB into `out` in 64-byte windows of selector 22; true when read.
constexpr uint32_t kParallelDumpSize = 128 * 1024;
bool dump_parallel(XuLink& link, std::span<uint8_t> out);

}  // namespace burnbox::flash
