#include "sim/filter_link.h"

#include <algorithm>

#include "base/protocol.h"
#include "sim/filter_service.h"
#include "sim/filter_wire.h"

namespace burnbox::sim {
namespace {

using wire::Operation;
using wire::Reader;
using wire::Writer;

Writer request(Operation operation) { return std::move(Writer().u8(static_cast<uint8_t>(operation))); }

// One filter's requests on a shared link, one at a time.
class RemoteFilterChannel {
 public:
  RemoteFilterChannel(std::shared_ptr<FilterLink> link, uint32_t handle) : link_(std::move(link)), handle_(handle) {}
  ~RemoteFilterChannel() {
    // The bench forgets the filter with the session anyway.
    (void)link_->exchange(request(Operation::kClose).u32(handle_).body());
  }

  // The answer with its status read; a lost link or a malformed answer
  // reads as a device that stopped answering.
  template <typename ReadRest>
  Status call(Writer& out, ReadRest read_rest) {
    std::optional<std::vector<uint8_t>> answer = link_->exchange(out.body());
    if (!answer) return kStatusDeviceNotFunctioning;
    Reader in(*answer);
    Status status = in.status();
    read_rest(in);
    return in.ok() ? status : kStatusDeviceNotFunctioning;
  }
  Writer start(Operation operation) const { return std::move(request(operation).u32(handle_)); }

 private:
  std::shared_ptr<FilterLink> link_;
  uint32_t handle_;
};

class RemoteKsControl final : public device::KsControl {
 public:
  explicit RemoteKsControl(std::shared_ptr<RemoteFilterChannel> channel) : channel_(std::move(channel)) {}
  [[nodiscard]] Status property(const device::KsNodeRequest& r, std::span<uint8_t> data,
                                uint32_t& bytes_returned) override {
    Writer out = channel_->start(Operation::kKsProperty);
    out.guid(r.property_set).u32(r.id).u32(r.flags).u32(r.node_id).u32(static_cast<uint32_t>(data.size()));
    const bool write = r.flags == protocol::kKsPropertySetTopology;
    out.bytes(write ? std::span<const uint8_t>(data) : std::span<const uint8_t>());
    bytes_returned = 0;
    return channel_->call(out, [&](Reader& in) {
      bytes_returned = in.u32();
      std::vector<uint8_t> value = in.bytes();
      if (!write) std::copy_n(value.begin(), std::min(value.size(), data.size()), data.begin());
    });
  }

 private:
  std::shared_ptr<RemoteFilterChannel> channel_;
};

class RemoteTopology final : public device::TopologyInfo {
 public:
  explicit RemoteTopology(std::shared_ptr<RemoteFilterChannel> channel) : channel_(std::move(channel)) {}
  [[nodiscard]] Status num_nodes(uint32_t& count) override {
    Writer out = channel_->start(Operation::kNumNodes);
    return channel_->call(out, [&](Reader& in) { count = in.u32(); });
  }
  [[nodiscard]] Status node_type(uint32_t index, Guid& type) override {
    Writer out = channel_->start(Operation::kNodeType);
    out.u32(index);
    return channel_->call(out, [&](Reader& in) { type = in.guid(); });
  }
  [[nodiscard]] Status node_name(uint32_t index, std::string& name) override {
    Writer out = channel_->start(Operation::kNodeName);
    out.u32(index);
    return channel_->call(out, [&](Reader& in) { name = in.text(); });
  }

 private:
  std::shared_ptr<RemoteFilterChannel> channel_;
};

class RemoteTunnel final : public device::XuTunnel {
 public:
  explicit RemoteTunnel(std::shared_ptr<RemoteFilterChannel> channel) : channel_(std::move(channel)) {}
  [[nodiscard]] Status send(uint32_t code, std::span<const uint8_t> packet) override {
    Writer out = channel_->start(Operation::kTunnelSend);
    out.u32(code).bytes(packet);
    return channel_->call(out, [](Reader&) {});
  }
  [[nodiscard]] Status receive(uint32_t code, std::span<uint8_t> buffer) override {
    Writer out = channel_->start(Operation::kTunnelReceive);
    out.u32(code).u32(static_cast<uint32_t>(buffer.size()));
    return channel_->call(out, [&](Reader& in) {
      std::vector<uint8_t> answer = in.bytes();
      std::copy_n(answer.begin(), std::min(answer.size(), buffer.size()), buffer.begin());
    });
  }

 private:
  std::shared_ptr<RemoteFilterChannel> channel_;
};

class RemoteCaptureFilter final : public device::CaptureFilter {
 public:
  RemoteCaptureFilter(const std::shared_ptr<RemoteFilterChannel>& channel, uint8_t offers) {
    if (offers & wire::kOffersKsControl) ks_ = std::make_shared<RemoteKsControl>(channel);
    if (offers & wire::kOffersTopology) topology_ = std::make_shared<RemoteTopology>(channel);
    if (offers & wire::kOffersTunnel) tunnel_ = std::make_shared<RemoteTunnel>(channel);
  }
  std::shared_ptr<device::KsControl> ks_control() override { return ks_; }
  std::shared_ptr<device::TopologyInfo> topology() override { return topology_; }
  std::shared_ptr<device::XuTunnel> tunnel() override { return tunnel_; }

 private:
  std::shared_ptr<device::KsControl> ks_;
  std::shared_ptr<device::TopologyInfo> topology_;
  std::shared_ptr<device::XuTunnel> tunnel_;
};

device::DeviceRecord read_record(Reader& in, device::SetupClass& setup_class) {
  setup_class = in.u8() == 0 ? device::SetupClass::kImage : device::SetupClass::kCamera;
  device::DeviceRecord record;
  record.instance_id = in.text();
  const bool has_address = in.u8() != 0;
  uint32_t address = in.u32();
  if (has_address) record.address = address;
  record.location = in.text();
  uint32_t ids = in.u32();
  for (uint32_t i = 0; i < ids && in.ok(); ++i) record.hardware_ids.push_back(in.text());
  record.friendly_name = in.text();
  return record;
}

}  // namespace

LocalFilterLink::LocalFilterLink(device::DevicePort& port, const std::string& token)
    : session_(std::make_unique<FilterSession>(port, token)) {}

LocalFilterLink::~LocalFilterLink() = default;

std::optional<std::vector<uint8_t>> LocalFilterLink::exchange(const std::vector<uint8_t>& request_body) {
  std::lock_guard lock(mutex_);
  return session_->answer(request_body);
}

Status greet(FilterLink& link, const std::string& token) {
  std::optional<std::vector<uint8_t>> answer = link.exchange(request(Operation::kHello).text(token).body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  return in.ok() ? status : kStatusDeviceNotFunctioning;
}

Status list_bench(FilterLink& link, BenchListing& out) {
  out = {};
  std::optional<std::vector<uint8_t>> answer = link.exchange(request(Operation::kList).body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  if (status != kOk) return in.ok() ? status : kStatusDeviceNotFunctioning;
  uint32_t inputs = in.u32();
  for (uint32_t i = 0; i < inputs && in.ok(); ++i) {
    device::VideoInputDevice input;
    input.device_path = in.text();
    input.friendly_name = in.text();
    out.inputs.push_back(std::move(input));
  }
  uint32_t records = in.u32();
  for (uint32_t i = 0; i < records && in.ok(); ++i) {
    device::SetupClass setup_class{};
    device::DeviceRecord record = read_record(in, setup_class);
    out.records.emplace_back(setup_class, std::move(record));
  }
  if (!in.at_end()) {
    out = {};
    return kStatusDeviceNotFunctioning;
  }
  return kOk;
}

Status node_place(FilterLink& link, const std::string& instance_id, NodePlace& out) {
  out = {};
  std::optional<std::vector<uint8_t>> answer = link.exchange(request(Operation::kNodePlace).text(instance_id).body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  Status status = in.status();
  if (status != kOk) return in.ok() ? status : kStatusDeviceNotFunctioning;
  uint8_t flags = in.u8();
  std::string parent = in.text();
  uint32_t address = in.u32();
  if (!in.at_end()) return kStatusDeviceNotFunctioning;
  if (flags & wire::kPlaceHasParent) out.parent = std::move(parent);
  if (flags & wire::kPlaceHasAddress) out.address = address;
  return kOk;
}

std::shared_ptr<device::CaptureFilter> open_remote_filter(std::shared_ptr<FilterLink> link,
                                                          const std::string& device_path) {
  std::optional<std::vector<uint8_t>> answer = link->exchange(request(Operation::kOpen).text(device_path).body());
  if (!answer) return nullptr;
  Reader in(*answer);
  Status status = in.status();
  uint32_t handle = in.u32();
  uint8_t offers = in.u8();
  if (status != kOk || !in.at_end()) return nullptr;
  return std::make_shared<RemoteCaptureFilter>(std::make_shared<RemoteFilterChannel>(std::move(link), handle), offers);
}

}  // namespace burnbox::sim
