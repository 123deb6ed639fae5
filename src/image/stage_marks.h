#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace burnbox::image {

// Two-stage layouts: a loader in the low flash, an info block at 0x7000 that
// says where the application stage lives, and the stage above it.
constexpr uint32_t kInfoBlockAddress = 0x7000;
constexpr size_t kInfoBlockSize = 204;

// Offsets inside the info block.
constexpr size_t kInfoLoaderVid = 0x28;
constexpr size_t kInfoLoaderPid = 0x2A;
constexpr size_t kInfoLoaderBcd = 0x2C;
constexpr size_t kInfoStageSelector = 0x41;
constexpr size_t kInfoStage1Record = 0x64;
constexpr size_t kInfoStage1Data = 0x6C;
constexpr size_t kInfoStage2Record = 0xA4;
constexpr size_t kInfoStage2Data = 0xAC;
constexpr size_t kInfoStageDataSize = 32;
// Inside a stage record: the big-endian flash address, and the valid byte.
constexpr size_t kRecordAddress = 2;
constexpr size_t kRecordValid = 7;

// What a flash or an image holds: 'S' a plain image, 'T' a loader with one
// stage, 'U' a loader whose stage selector is set (or an image that carries a
// stage of its own).
using StageMark = char;

// The info block a camera without one (register 0x20D9 bit 7 set, blank info
// area) is taken to have; its loader descriptor carries `maker_vid`.
std::array<uint8_t, kInfoBlockSize> default_info_block(uint16_t maker_vid);

// The camera's mark from the info block read at 0x7000 (which is replaced by
// the default block when the variant bit is set and the area is blank).
StageMark camera_stage_mark(std::span<uint8_t> info_block, bool variant_bit, uint16_t maker_vid);

// The image's mark.
StageMark image_stage_mark(std::span<const uint8_t> image);

}  // namespace burnbox::image
