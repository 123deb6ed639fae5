/*
 * Fills a temporary camera list by counting, then stores each entry's hub id and port number.
 */
#include "support/remembered_ports.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "platform/port_memory_store.h"

namespace burnbox::testing {

bool remember_ports_in_order(device::DevicePort& port) {
  camera::CameraList list(port);
  uint32_t count = 0;
  // The cameras callers open are checked where they open.
  (void)camera::count_cameras(list, count);
  std::vector<platform::RememberedPort> ports;
  for (const auto& entry : list.entries()) ports.push_back({entry.identity.hub_id, entry.identity.port});
  // Only the port number is compared, so cameras with equal port numbers on different hubs have no
  // fixed order between them.
  std::sort(ports.begin(), ports.end(), [](auto& a, auto& b) { return a.port_number < b.port_number; });
  return platform::PortMemoryStore().save(ports);
}

}  // namespace burnbox::testing
