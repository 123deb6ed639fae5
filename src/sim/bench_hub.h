#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/usb_hub.h"
#include "sim/bench_state.h"

namespace burnbox::sim {

// The bench's USB tree: one root hub with the bench's hubs on its ports, the
// cameras on theirs. Every answer reflects the bus at the moment it is asked.
std::unique_ptr<device::Hub> make_bench_root_hub(std::shared_ptr<BenchState> state);

}  // namespace burnbox::sim
