#include "app/burnbox/device_port_choice.h"

#include <cstdlib>

#include "device/windows/windows_device_port.h"
#include "sim/bench_port.h"
#include "sim/windows/remote_device_topology.h"

namespace burnbox::app {
namespace {

// Where the machine has no USB tree for its cameras (the emulated cameras
// under wine), the bench that serves them places them; else the system's
// configuration manager does.
std::unique_ptr<device::windows_backend::DeviceTopology> machine_topology(std::string& error) {
  const char* address = std::getenv("BURNBOX_KS_ADDRESS");
  const char* token = std::getenv("BURNBOX_KS_TOKEN");
  if (address == nullptr || *address == '\0') return std::make_unique<device::windows_backend::ConfigManagerTopology>();
  return sim::windows_emulation::RemoteDeviceTopology::connect(address, token == nullptr ? "" : token, error);
}

}  // namespace

std::unique_ptr<device::DevicePort> choose_device_port(const std::optional<std::filesystem::path>& bench,
                                                       std::string& error) {
  error.clear();
  if (bench) return sim::open_bench(*bench, error);
  std::unique_ptr<device::windows_backend::DeviceTopology> topology = machine_topology(error);
  if (!topology) return nullptr;
  return std::make_unique<device::windows_backend::WindowsDevicePort>(
      std::move(topology), std::make_unique<device::windows_backend::SystemHubDriverIo>());
}

}  // namespace burnbox::app
