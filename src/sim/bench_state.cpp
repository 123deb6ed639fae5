/*
 * Works out which camera functions the system would list at a given moment. live() sorts the
 * cameras, takes a snapshot of each USB camera and turns the present ones into one or two
 * functions; find() searches that fresh list by key. Results point into `cameras` and
 * `description`, so they are to be used only while the mutex is held.
 */
#include "sim/bench_state.h"

#include <algorithm>

#include "base/text.h"

namespace burnbox::sim {

std::vector<LiveFunction> BenchState::live(clock::TimePoint now) {
  std::vector<const BenchCamera*> ordered;
  for (const auto& [id, camera] : cameras) ordered.push_back(&camera);
  auto key = [this](const BenchCamera* c) {
    const HubConfig* hub = description.hub(c->config.hub);
    // An unknown hub counts as root port 0 and sorts first. Otherwise root port 1, port 4 comes
    // before root port 2, port 1.
    return std::make_pair(hub != nullptr ? hub->root_port : 0u, c->config.port);
  };
  std::sort(ordered.begin(), ordered.end(), [&](auto* a, auto* b) { return key(a) < key(b); });

  std::vector<LiveFunction> out;
  for (const BenchCamera* camera : ordered) {
    if (camera->config.virtual_camera) {
      LiveFunction f;
      f.camera = camera;
      f.snapshot.present = true;
      f.function =
          bench_function(nullptr, camera->config, virtual_camera_names(camera->config), {}, 0, "Bench Virtual Camera");
      out.push_back(f);
      continue;
    }
    const HubConfig* hub = description.hub(camera->config.hub);
    SimCamera::Snapshot snapshot = camera->sim->snapshot(now);
    // A camera that is off the bus, or whose hub is not described, yields no function.
    if (!snapshot.present || hub == nullptr) continue;
    std::string product = snapshot.identity.string_text(1);
    for (uint8_t mi : {uint8_t{0}, uint8_t{2}}) {
      if (mi == 2 && !camera->config.second_function) continue;
      LiveFunction f;
      f.camera = camera;
      f.hub = hub;
      f.snapshot = snapshot;
      f.interface_number = mi;
      std::string name = product.empty() ? "USB Video Device" : product;
      if (mi == 2) name += " (2)";
      f.function = bench_function(hub, camera->config, usb_camera_names(*hub, camera->config, snapshot.generation, mi),
                                  snapshot.identity, mi, std::move(name));
      out.push_back(f);
    }
  }
  return out;
}

std::optional<LiveFunction> BenchState::find(const std::string& key, clock::TimePoint now) {
  for (LiveFunction& f : live(now)) {
    if (f.function.key == key) return f;
  }
  return std::nullopt;
}

}  // namespace burnbox::sim
