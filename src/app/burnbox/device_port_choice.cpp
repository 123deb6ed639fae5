#include "device_port_choice.h"

#include "base/clock.h"

namespace burnbox::app {

std::unique_ptr<device::DevicePort> choose_device_port(const std::optional<std::filesystem::path>& bench,
                                                       std::string& error) {
  error.clear();
  if (bench) {
    error = "no virtual bench support in this build: cannot open " + bench->string();
    return nullptr;
  }
  return nullptr;
}

}  // namespace burnbox::app
