#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "sim/bench_description.h"
#include "sim/sim_camera.h"
#include "sim/windows_names.h"

namespace burnbox::sim {

struct BenchCamera {
  CameraConfig config;
  std::shared_ptr<SimCamera> sim;  // null for a virtual camera
};

// One camera function as the system sees it right now.
struct LiveFunction {
  const BenchCamera* camera = nullptr;
  const HubConfig* hub = nullptr;  // null for a virtual camera
  SimCamera::Snapshot snapshot;
  uint8_t interface_number = 0;
  device::UsbVideoFunction function;
};

// What the bench's port, hubs and watcher share. `mutex` guards everything
// here; it is taken before any camera's own lock, never after.
struct BenchState {
  std::filesystem::path dir;
  std::mutex mutex;
  BenchDescription description;
  std::map<uint32_t, BenchCamera> cameras;

  // Functions of the cameras present at `now`, in the order the system lists
  // them (by hub, then port). Call with `mutex` held.
  std::vector<LiveFunction> live(clock::TimePoint now);
  // The live function with this key; nullopt when it is not present.
  std::optional<LiveFunction> find(const std::string& key, clock::TimePoint now);
};

}  // namespace burnbox::sim
