#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/usb_hub.h"
#include "device/windows/hub_driver_io.h"

namespace burnbox::sim::windows_emulation {

// The USB host controllers and hub drivers of a machine whose buses are the
// hubs that `open_roots` gives (the bench's tree over the filter wire, for
// the emulated cameras under wine, which has no USB tree): a controller
// "\\.\HCDn" per root hub, each hub opened by the name its controller or
// parent hub gives it, and the drivers' requests answered with the drivers'
// structures from what the hub answers when asked. A hub's failure becomes
// the driver's error (the low word of a system status, else
// ERROR_GEN_FAILURE). Callable from any thread.
class EmulatedHubDriverIo final : public device::windows_backend::HubDriverIo {
 public:
  using RootHubOpener = std::function<Status(std::vector<std::unique_ptr<device::Hub>>&)>;
  explicit EmulatedHubDriverIo(RootHubOpener open_roots) : open_roots_(std::move(open_roots)) {}

  Handle open(const std::wstring& name) override;
  void close(Handle handle) override;
  bool control(Handle handle, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned,
               DWORD& error) override;

 private:
  // Where a hub sits: its root hub's index and the ports down to it.
  struct Place {
    size_t root = 0;
    std::vector<uint8_t> ports;
  };
  struct Target {
    std::optional<size_t> controller;  // else a hub
    Place place;
    std::unique_ptr<device::Hub> hub;
  };

  std::unique_ptr<device::Hub> open_hub(const Place& place);
  Handle keep(Target target);
  bool controller_request(size_t controller, DWORD code, std::span<uint8_t> out, DWORD& returned, DWORD& error);
  bool hub_request(Target& target, DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned,
                   DWORD& error);
  bool attached_hub_name(Target& target, uint32_t port, std::span<uint8_t> out, DWORD& returned, DWORD& error);
  std::string remember(const std::string& name, Place place);

  RootHubOpener open_roots_;
  std::mutex mutex_;
  std::map<Handle, std::shared_ptr<Target>> open_;
  std::map<std::string, Place> names_;  // the hubs' names handed out, upper case
  Handle next_ = kNoHandle;
};

}  // namespace burnbox::sim::windows_emulation
