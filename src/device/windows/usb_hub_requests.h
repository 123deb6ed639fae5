#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "device/windows/hub_driver_io.h"

namespace burnbox::device::windows_backend {

// The names of the root hubs of host controllers 0 to 9, in that order. A
// controller that does not open is skipped; one that opens but fails the
// driver-key request is not a host controller and ends the search with its
// status, the names found before it kept.
[[nodiscard]] Status root_hub_names(HubDriverIo& io, std::vector<std::string>& out);

// What the hub driver reports of one downstream port.
struct HubPortReport {
  bool connected = false;
  bool is_hub = false;
  std::array<uint8_t, 18> device_descriptor{};
};

// An open hub and the hub driver's requests on its ports (numbered from 1).
class HubRequests {
 public:
  // The hub of that name (as a controller or a parent hub gives it); null
  // when it does not open.
  static std::unique_ptr<HubRequests> open(HubDriverIo& io, const std::string& name);
  ~HubRequests();
  HubRequests(const HubRequests&) = delete;
  HubRequests& operator=(const HubRequests&) = delete;

  [[nodiscard]] Status port_count(uint32_t& ports);
  [[nodiscard]] Status connection(uint32_t port, HubPortReport& out);
  [[nodiscard]] Status attached_hub_name(uint32_t port, std::string& name);
  // GET_DESCRIPTOR (0x80, 6) to the device on the port; at most 2048 bytes.
  [[nodiscard]] Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                      std::vector<uint8_t>& out);

  static constexpr uint16_t kMaxDescriptorBytes = 2048;

 private:
  HubRequests(HubDriverIo& io, HubDriverIo::Handle handle) : io_(io), handle_(handle) {}
  [[nodiscard]] Status request(DWORD code, std::span<const uint8_t> in, std::span<uint8_t> out, DWORD& returned);

  HubDriverIo& io_;
  HubDriverIo::Handle handle_;
};

}  // namespace burnbox::device::windows_backend
