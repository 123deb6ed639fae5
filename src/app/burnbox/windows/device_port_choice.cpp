#include "app/burnbox/device_port_choice.h"

#include "sim/bench_port.h"

namespace burnbox::app {

// This build drives the virtual bench; the Windows camera backend is not
// built yet.
std::unique_ptr<device::DevicePort> choose_device_port(const std::optional<std::filesystem::path>& bench,
                                                       std::string& error) {
  error.clear();
  if (bench) return sim::open_bench(*bench, error);
  return nullptr;
}

}  // namespace burnbox::app
