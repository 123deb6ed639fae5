#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "device/capture_filter.h"
#include "device/device_port.h"
#include "device/device_record.h"
#include "device/video_input_device.h"

namespace burnbox::sim {

class FilterSession;

// A connection to a bench that answers capture-filter requests (a
// FilterSession, in this process or behind a socket): one request body out,
// its answer body back. nullopt when the connection is lost. Callable from
// any thread; requests take turns.
class FilterLink {
 public:
  virtual ~FilterLink() = default;
  virtual std::optional<std::vector<uint8_t>> exchange(const std::vector<uint8_t>& request) = 0;
};

// A link to a session of this process, for the emulated filters of a
// process that holds the bench itself.
class LocalFilterLink final : public FilterLink {
 public:
  LocalFilterLink(device::DevicePort& port, const std::string& token);
  ~LocalFilterLink() override;
  std::optional<std::vector<uint8_t>> exchange(const std::vector<uint8_t>& request) override;

 private:
  std::mutex mutex_;
  std::unique_ptr<FilterSession> session_;
};

// What the bench shows now: its video inputs, and its device records with
// their setup class.
struct BenchListing {
  std::vector<device::VideoInputDevice> inputs;
  std::vector<std::pair<device::SetupClass, device::DeviceRecord>> records;
};

// Greets the bench with the token; kOk, kStatusAccessDenied for a wrong one,
// kStatusDeviceNotFunctioning when the link is lost.
[[nodiscard]] Status greet(FilterLink& link, const std::string& token);
[[nodiscard]] Status list_bench(FilterLink& link, BenchListing& out);

// Where a device node of the bench sits: its parent's instance id and its
// address, each absent when the bench has none for it.
struct NodePlace {
  std::optional<std::string> parent;
  std::optional<uint32_t> address;
};
[[nodiscard]] Status node_place(FilterLink& link, const std::string& instance_id, NodePlace& out);

// The capture filter of the bench's device at `device_path`, carried over
// `link` (shared by every interface of the filter; as every filter opened on it).
// Null when the bench has no such device now. A lost link fails every later
// request with kStatusDeviceNotFunctioning, as a camera that left does.
std::shared_ptr<device::CaptureFilter> open_remote_filter(std::shared_ptr<FilterLink> link,
                                                          const std::string& device_path);

}  // namespace burnbox::sim
