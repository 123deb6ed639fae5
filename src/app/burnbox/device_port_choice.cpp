/*
 * Picks the source of cameras in a fixed order: the bench folder, then the emulated bus, then the
 * machine's own devices. Only the last branch switches the clock to real time, so that call has to
 * stay below the two earlier returns.
 */
#include "device_port_choice.h"

#include "base/clock.h"
#include "device/linux/linux_device_port.h"
#include "emulated_bus_port.h"
#include "sim/bench_port.h"

namespace burnbox::app {

std::unique_ptr<device::DevicePort> choose_device_port(const std::optional<std::filesystem::path>& bench,
                                                       std::string& error) {
  error.clear();
  if (bench) return sim::open_bench(*bench, error);
  if (on_emulated_bus()) return emulated_bus_port(std::make_unique<device::linux_backend::LinuxDevicePort>());
  // Real cameras need the real waits of their firmware.
  clock::use_real_time();
  return std::make_unique<device::linux_backend::LinuxDevicePort>();
}

}  // namespace burnbox::app
