#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/capture_filter.h"
#include "device/device_port.h"
#include "sim/filter_wire.h"
#include "sim/video_feed.h"

namespace burnbox::sim {

// One peer's conversation with the bench's capture filters over the filter
// wire: each request body gets its answer body. A peer must first greet with
// the session's token; until then every request is refused with "access
// denied". A filter stays open until the peer closes it or the session ends;
// a camera that restarts or leaves meanwhile answers its open filter with
// failed requests, as the bench's own filters do.
class FilterSession {
 public:
  FilterSession(device::DevicePort& port, std::string token) : port_(port), token_(std::move(token)) {}

  std::vector<uint8_t> answer(std::span<const uint8_t> request);

  // Filters one peer may hold open at once.
  static constexpr size_t kMaxOpenFilters = 256;
  // The largest buffer a request may ask for: the largest control and then some.
  static constexpr uint32_t kMaxBuffer = 8192;

 private:
  std::vector<uint8_t> list();
  std::vector<uint8_t> open(const std::string& device_path);
  std::vector<uint8_t> node_place(const std::string& instance_id);
  std::vector<uint8_t> video_request(wire::Operation operation, uint32_t handle, wire::Reader& in);
  std::vector<uint8_t> hub_request(wire::Operation operation, wire::Reader& in);
  std::shared_ptr<device::CaptureFilter> filter(uint32_t handle) const;

  device::DevicePort& port_;
  std::string token_;
  bool greeted_ = false;
  std::map<uint32_t, std::shared_ptr<device::CaptureFilter>> filters_;
  std::map<uint32_t, std::string> paths_;                  // of the open filters
  std::map<uint32_t, std::unique_ptr<VideoFeed>> videos_;  // of the filters that asked for their stream
  uint32_t next_handle_ = 1;
};

}  // namespace burnbox::sim
