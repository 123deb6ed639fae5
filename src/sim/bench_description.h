#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/camera_config.h"

// The human-readable description of a bench: its hubs and the cameras on
// their ports, one setting per line in sections:
//
//   next-id = 2
//
//   [hub hub1]
//   root-port = 1
//   ports = 8
//
//   [camera hub1 3]
//   id = 1
//   chip = 0xA8
//   flash-type = 137
//   flash-file = hub1-port3.bin
//
// Lines starting with '#' are comments. Every error names the file and line.
namespace burnbox::sim {

struct HubConfig {
  std::string name;
  uint32_t root_port = 1;
  uint32_t ports = 8;
  int description_line = 0;
};

struct BenchDescription {
  uint32_t next_id = 1;
  std::vector<HubConfig> hubs;
  std::vector<CameraConfig> cameras;

  const HubConfig* hub(std::string_view name) const;
  const CameraConfig* camera_at(std::string_view hub, uint32_t port) const;
  CameraConfig* camera_at(std::string_view hub, uint32_t port);
};

// Parses and checks a description; `file` names it in error messages.
std::optional<BenchDescription> parse_bench_description(std::string_view text, const std::string& file,
                                                        std::string& error);
std::string format_bench_description(const BenchDescription& bench);

// Values as the description and burnbox-sim take them.
std::optional<uint64_t> parse_number(std::string_view text);         // decimal or 0x hex
std::optional<uint32_t> parse_size(std::string_view text);           // also 64K, 1M
std::optional<FlashId> parse_flash_id(std::string_view text);        // "C22011"
std::optional<RegisterValue> parse_register(std::string_view text);  // "0x20D0=0x10"

// A control length that differs from the usual: "15=4096" (selector up to
// 255, length up to 4096, 0 removing the control).
struct ControlSize {
  uint8_t selector = 0;
  uint16_t length = 0;
};
std::optional<ControlSize> parse_control_size(std::string_view text);

}  // namespace burnbox::sim
