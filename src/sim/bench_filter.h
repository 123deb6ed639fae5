#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/capture_filter.h"
#include "device/ks_control.h"
#include "device/topology_info.h"
#include "device/xu_tunnel.h"
#include "sim/camera_config.h"
#include "sim/sim_camera.h"

namespace burnbox::sim {

// What a bound capture filter of the bench offers, fixed at bind time: the
// camera's device instance, which function (interface 0 or 2), and how its
// extension unit is reached.
struct FilterShape {
  std::shared_ptr<SimCamera> camera;  // null for a camera without an extension unit of ours
  uint64_t generation = 0;
  uint8_t interface_number = 0;
  bool virtual_camera = false;
  Transport transport = Transport::kKs;
  XuKind xu = XuKind::kPrimary;
};

// Topology nodes of a video function: camera terminal, processing unit, a
// unit of another vendor, the camera's own extension unit (interface 0 of a
// real camera only) and the output terminal.
inline constexpr uint32_t kXuNode = 3;

std::shared_ptr<device::CaptureFilter> make_bench_filter(const FilterShape& shape);

}  // namespace burnbox::sim
