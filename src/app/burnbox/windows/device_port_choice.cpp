#include "app/burnbox/device_port_choice.h"

#include <cstdlib>

#include "device/windows/windows_device_port.h"
#include "sim/bench_port.h"
#include "sim/remote_hub.h"
#include "sim/windows/bench_connection.h"
#include "sim/windows/emulated_hub_driver.h"
#include "sim/windows/remote_device_topology.h"

namespace burnbox::app {
namespace {

// Where the machine has no USB tree for its cameras (the emulated cameras
// under wine), the bench that serves them places them and answers for its
// hubs; else the system's configuration manager and hub drivers do.
std::unique_ptr<device::DevicePort> machine_port(std::string& error) {
  const char* address = std::getenv("BURNBOX_KS_ADDRESS");
  const char* token = std::getenv("BURNBOX_KS_TOKEN");
  if (address == nullptr || *address == '\0') {
    return std::make_unique<device::windows_backend::WindowsDevicePort>(
        std::make_unique<device::windows_backend::ConfigManagerTopology>(),
        std::make_unique<device::windows_backend::SystemHubDriverIo>());
  }
  std::shared_ptr<sim::FilterLink> link =
      sim::windows_emulation::connect_to_bench(address, token == nullptr ? "" : token, error);
  if (!link) return nullptr;
  return std::make_unique<device::windows_backend::WindowsDevicePort>(
      std::make_unique<sim::windows_emulation::RemoteDeviceTopology>(link),
      std::make_unique<sim::windows_emulation::EmulatedHubDriverIo>(
          [link](std::vector<std::unique_ptr<device::Hub>>& roots) {
            return sim::open_remote_root_hubs(link, roots);
          }));
}

}  // namespace

std::unique_ptr<device::DevicePort> choose_device_port(const std::optional<std::filesystem::path>& bench,
                                                       std::string& error) {
  error.clear();
  if (bench) return sim::open_bench(*bench, error);
  return machine_port(error);
}

}  // namespace burnbox::app
