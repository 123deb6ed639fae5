#include "sim/filter_service.h"

#include "base/protocol.h"
#include "base/text.h"
#include "device/windows_device_view.h"
#include "sim/filter_wire.h"

namespace burnbox::sim {
namespace {

using wire::Operation;
using wire::Reader;
using wire::Writer;

constexpr std::chrono::milliseconds kFramePatience{50};

std::vector<uint8_t> status_only(Status status) { return Writer().status(status).body(); }

bool same_token(const std::string& given, const std::string& expected) {
  // Compared in full whatever the first difference, so that the answer's
  // timing tells nothing of the token.
  unsigned difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < given.size() && i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0 && !expected.empty();
}

std::vector<uint8_t> ks_property(device::CaptureFilter& filter, Reader& in) {
  device::KsNodeRequest request;
  request.property_set = in.guid();
  request.id = in.u32();
  request.flags = in.u32();
  request.node_id = in.u32();
  uint32_t buffer_size = in.u32();
  std::vector<uint8_t> value = in.bytes();
  if (!in.at_end() || buffer_size > FilterSession::kMaxBuffer || value.size() > buffer_size) {
    return status_only(kStatusInvalidArgument);
  }
  std::shared_ptr<device::KsControl> ks = filter.ks_control();
  if (!ks) return status_only(E_POINTER_STATUS);
  value.resize(buffer_size);
  uint32_t returned = 0;
  Status status = ks->property(request, value, returned);
  // A write's buffer goes one way only.
  if (request.flags == protocol::kKsPropertySetTopology) value.clear();
  return Writer().status(status).u32(returned).bytes(value).body();
}

std::vector<uint8_t> topology_request(Operation operation, device::CaptureFilter& filter, Reader& in) {
  uint32_t index = operation == Operation::kNumNodes ? 0 : in.u32();
  if (!in.at_end()) return status_only(kStatusInvalidArgument);
  std::shared_ptr<device::TopologyInfo> topology = filter.topology();
  if (!topology) return status_only(E_POINTER_STATUS);
  if (operation == Operation::kNumNodes) {
    uint32_t count = 0;
    Status status = topology->num_nodes(count);
    return Writer().status(status).u32(count).body();
  }
  if (operation == Operation::kNodeType) {
    Guid type;
    Status status = topology->node_type(index, type);
    return Writer().status(status).guid(type).body();
  }
  std::string name;
  Status status = topology->node_name(index, name);
  return Writer().status(status).text(name).body();
}

std::vector<uint8_t> tunnel_request(Operation operation, device::CaptureFilter& filter, Reader& in) {
  uint32_t code = in.u32();
  std::vector<uint8_t> packet;
  uint32_t buffer_size = 0;
  if (operation == Operation::kTunnelSend) {
    packet = in.bytes();
  } else {
    buffer_size = in.u32();
  }
  if (!in.at_end() || buffer_size > FilterSession::kMaxBuffer) return status_only(kStatusInvalidArgument);
  std::shared_ptr<device::XuTunnel> tunnel = filter.tunnel();
  if (!tunnel) return status_only(E_POINTER_STATUS);
  if (operation == Operation::kTunnelSend) return status_only(tunnel->send(code, packet));
  std::vector<uint8_t> buffer(buffer_size, 0);
  Status status = tunnel->receive(code, buffer);
  return Writer().status(status).bytes(buffer).body();
}

// ERROR_DEVICE_NOT_CONNECTED: a hub of the request is no longer in the tree.
constexpr Status kStatusDeviceNotConnected = hresult(0x8007048F);
// Deeper than any USB tree (seven tiers).
constexpr size_t kMaxHubDepth = 16;

// The hub that `ports` lead to from root hub `root`, as the tree is now;
// null when there is no such hub.
std::unique_ptr<device::Hub> hub_at(device::DevicePort& port, uint32_t root, const std::vector<uint8_t>& ports) {
  std::vector<std::unique_ptr<device::Hub>> roots;
  // An error that ends the tree's walk leaves the roots opened before it.
  (void)port.open_root_hubs(roots);
  if (root >= roots.size()) return nullptr;
  std::unique_ptr<device::Hub> hub = std::move(roots[root]);
  for (size_t i = 0; hub && i < ports.size(); ++i) hub = hub->open_attached_hub(ports[i]);
  return hub;
}

std::vector<uint8_t> root_hub_count(device::DevicePort& port) {
  std::vector<std::unique_ptr<device::Hub>> roots;
  const Status status = port.open_root_hubs(roots);
  return Writer().status(status).u32(static_cast<uint32_t>(roots.size())).body();
}

void put_record(Writer& out, device::SetupClass setup_class, const device::DeviceRecord& record) {
  out.u8(setup_class == device::SetupClass::kImage ? 0 : 1).text(record.instance_id);
  out.u8(record.address ? 1 : 0).u32(record.address.value_or(0)).text(record.location);
  out.u32(static_cast<uint32_t>(record.hardware_ids.size()));
  for (const std::string& id : record.hardware_ids) out.text(id);
  out.text(record.friendly_name);
}

}  // namespace

std::vector<uint8_t> FilterSession::answer(std::span<const uint8_t> request) {
  Reader in(request);
  auto operation = static_cast<Operation>(in.u8());
  if (!in.ok()) return status_only(kStatusInvalidArgument);
  if (operation == Operation::kHello) {
    std::string token = in.text();
    greeted_ = in.at_end() && same_token(token, token_);
    return status_only(greeted_ ? kOk : kStatusAccessDenied);
  }
  if (!greeted_) return status_only(kStatusAccessDenied);
  switch (operation) {
    case Operation::kList:
      return in.at_end() ? list() : status_only(kStatusInvalidArgument);
    case Operation::kOpen: {
      std::string path = in.text();
      return in.at_end() ? open(path) : status_only(kStatusInvalidArgument);
    }
    case Operation::kNodePlace: {
      std::string id = in.text();
      return in.at_end() ? node_place(id) : status_only(kStatusInvalidArgument);
    }
    case Operation::kRootHubCount:
      return in.at_end() ? root_hub_count(port_) : status_only(kStatusInvalidArgument);
    case Operation::kHubPortCount:
    case Operation::kHubConnection:
    case Operation::kHubAttached:
    case Operation::kHubDescriptor:
      return hub_request(operation, in);
    case Operation::kClose: {
      uint32_t handle = in.u32();
      if (!in.at_end()) return status_only(kStatusInvalidArgument);
      videos_.erase(handle);
      paths_.erase(handle);
      return status_only(filters_.erase(handle) == 1 ? kOk : kStatusInvalidArgument);
    }
    default:
      break;
  }
  const uint32_t handle = in.u32();
  std::shared_ptr<device::CaptureFilter> target = filter(handle);
  if (!target) return status_only(kStatusInvalidArgument);
  switch (operation) {
    case Operation::kVideoFormats:
    case Operation::kVideoStart:
    case Operation::kVideoFrame:
    case Operation::kVideoStop:
      return video_request(operation, handle, in);
    case Operation::kKsProperty:
      return ks_property(*target, in);
    case Operation::kNumNodes:
    case Operation::kNodeType:
    case Operation::kNodeName:
      return topology_request(operation, *target, in);
    case Operation::kTunnelSend:
    case Operation::kTunnelReceive:
      return tunnel_request(operation, *target, in);
    default:
      return status_only(kStatusInvalidArgument);
  }
}

std::vector<uint8_t> FilterSession::list() {
  std::vector<device::VideoInputDevice> inputs;
  // An empty bench is an empty list, not a failure of the request.
  (void)device::enumerate_video_inputs(port_, inputs);
  Writer out;
  out.status(kOk).u32(static_cast<uint32_t>(inputs.size()));
  for (const device::VideoInputDevice& input : inputs) out.text(input.device_path).text(input.friendly_name);
  std::vector<std::pair<device::SetupClass, device::DeviceRecord>> records;
  for (device::SetupClass setup_class : {device::SetupClass::kImage, device::SetupClass::kCamera}) {
    std::vector<device::DeviceRecord> present;
    if (device::present_devices(port_, setup_class, present) != kOk) continue;
    for (device::DeviceRecord& record : present) records.emplace_back(setup_class, std::move(record));
  }
  out.u32(static_cast<uint32_t>(records.size()));
  for (const auto& [setup_class, record] : records) put_record(out, setup_class, record);
  return out.body();
}

std::vector<uint8_t> FilterSession::open(const std::string& device_path) {
  if (filters_.size() >= kMaxOpenFilters) return status_only(kStatusInsufficientBuffer);
  std::shared_ptr<device::CaptureFilter> bound =
      device::bind_capture_filter(port_, {.device_path = device_path, .friendly_name = ""});
  if (!bound) return status_only(kStatusFileNotFound);
  uint8_t offers = 0;
  if (bound->ks_control()) offers |= wire::kOffersKsControl;
  if (bound->topology()) offers |= wire::kOffersTopology;
  if (bound->tunnel()) offers |= wire::kOffersTunnel;
  uint32_t handle = next_handle_++;
  filters_[handle] = std::move(bound);
  paths_[handle] = device_path;
  return Writer().status(kOk).u32(handle).u8(offers).body();
}

// A node's place in the bench's device tree, for a peer whose system has no
// USB tree to ask (a program under wine): its parent, and its address, the
// port it sits on (for a function, the address the bench gives it).
std::vector<uint8_t> FilterSession::node_place(const std::string& instance_id) {
  std::optional<std::string> parent = device::parent_instance_id(port_, instance_id);
  std::optional<uint32_t> address;
  std::vector<device::UsbVideoFunction> functions;
  if (port_.list_video_functions(functions) != kOk) functions.clear();
  for (const device::UsbVideoFunction& f : functions) {
    if (iequals(instance_id, device::windows_instance_id(f))) address = f.address;
    if (f.ports.empty()) continue;
    if (iequals(instance_id, device::windows_usb_device_id(f))) address = f.ports.back();
    for (size_t i = 0; i + 1 < f.ports.size() && i < f.hubs.size(); ++i) {
      if (iequals(instance_id, f.hubs[i])) address = f.ports[f.ports.size() - 2 - i];
    }
    if (address) break;
  }
  const uint8_t flags = (parent ? wire::kPlaceHasParent : 0) | (address ? wire::kPlaceHasAddress : 0);
  return Writer().status(kOk).u8(flags).text(parent.value_or("")).u32(address.value_or(0)).body();
}

// The preview stream of an open filter's camera. A frame is waited for a
// little on the bench's side, so that a peer does not ask again and again.
std::vector<uint8_t> FilterSession::video_request(Operation operation, uint32_t handle, Reader& in) {
  device::VideoFormat format;
  uint32_t wanted = 0;
  if (operation == Operation::kVideoStart) {
    format.fourcc = in.u32();
    format.width = in.u32();
    format.height = in.u32();
  } else if (operation == Operation::kVideoFrame) {
    wanted = in.u32();
  }
  if (!in.at_end()) return status_only(kStatusInvalidArgument);
  std::unique_ptr<VideoFeed>& feed = videos_[handle];
  if (!feed) feed = std::make_unique<VideoFeed>(port_, paths_[handle]);
  switch (operation) {
    case Operation::kVideoFormats: {
      std::vector<device::VideoFormat> formats;
      Status status = feed->formats(formats);
      Writer out;
      out.status(status).u32(static_cast<uint32_t>(formats.size()));
      for (const device::VideoFormat& f : formats) out.u32(f.fourcc).u32(f.width).u32(f.height);
      return out.body();
    }
    case Operation::kVideoStart:
      return status_only(feed->start(format));
    case Operation::kVideoFrame: {
      device::VideoFrame frame;
      Status status = feed->next_frame(wanted, kFramePatience, frame);
      if (status != kOk) return status_only(status);
      if (frame.data.size() + 64 > wire::kMaxAnswerBody) return status_only(kStatusInsufficientBuffer);
      Writer out;
      out.status(kOk).u32(frame.format.fourcc).u32(frame.format.width).u32(frame.format.height);
      out.u32(static_cast<uint32_t>(frame.sequence)).bytes(frame.data);
      return out.body();
    }
    default:
      return status_only(feed->stop());
  }
}

// What the hub driver of a system with the bench's tree would answer of a
// hub's port, for a peer whose system has no USB tree (a program under
// wine). Every request asks the tree as it is at that moment.
std::vector<uint8_t> FilterSession::hub_request(Operation operation, Reader& in) {
  const uint32_t root = in.u32();
  const std::vector<uint8_t> ports = in.bytes();
  const uint32_t port = operation == Operation::kHubPortCount ? 0 : in.u32();
  uint32_t value = 0, index = 0, length = 0;
  if (operation == Operation::kHubDescriptor) {
    value = in.u32();
    index = in.u32();
    length = in.u32();
  }
  if (!in.at_end() || ports.size() > kMaxHubDepth || value > 0xFFFF || index > 0xFFFF || length > kMaxBuffer) {
    return status_only(kStatusInvalidArgument);
  }
  std::unique_ptr<device::Hub> hub = hub_at(port_, root, ports);
  if (!hub) return status_only(kStatusDeviceNotConnected);
  switch (operation) {
    case Operation::kHubPortCount: {
      uint32_t count = 0;
      const Status status = hub->port_count(count);
      return Writer().status(status).u32(count).body();
    }
    case Operation::kHubConnection: {
      device::PortConnection connection;
      const Status status = hub->connection(port, connection);
      return Writer()
          .status(status)
          .u8(connection.connected ? 1 : 0)
          .u8(connection.is_hub ? 1 : 0)
          .bytes(connection.device_descriptor)
          .body();
    }
    case Operation::kHubAttached: {
      std::unique_ptr<device::Hub> attached = hub->open_attached_hub(port);
      return Writer().status(kOk).u8(attached ? 1 : 0).text(attached ? attached->instance_id() : "").body();
    }
    default: {
      std::vector<uint8_t> data;
      const Status status = hub->get_descriptor(port, static_cast<uint16_t>(value), static_cast<uint16_t>(index),
                                                static_cast<uint16_t>(length), data);
      if (data.size() > length) data.resize(length);
      return Writer().status(status).bytes(data).body();
    }
  }
}

std::shared_ptr<device::CaptureFilter> FilterSession::filter(uint32_t handle) const {
  auto found = filters_.find(handle);
  return found == filters_.end() ? nullptr : found->second;
}

}  // namespace burnbox::sim
