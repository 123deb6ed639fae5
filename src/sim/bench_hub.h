#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/usb_hub.h"
#include "sim/bench_state.h"

namespace burnbox::sim {

// The bench's USB tree: one host controller whose root hub has the bench's
// hubs on its ports, the cameras on theirs. Every answer reflects the bus at
// the moment it is asked.
std::unique_ptr<device::HostController> make_bench_host_controller();
// The root hub (no name) or a bench hub by its name.
std::unique_ptr<device::Hub> make_bench_hub(std::shared_ptr<BenchState> state, std::optional<std::string> hub);

}  // namespace burnbox::sim
