/*
 * Builds a simulated capture filter from a FilterShape. BenchCaptureFilter decides which of
 * property control, topology and tunnel exist, and its getters return null for one that was left
 * out. Property control and tunnel both end in the camera's transfer call, passing the shape's
 * generation and their own tag, so requests by either way reach the same camera.
 */
#include "sim/bench_filter.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/protocol.h"

namespace burnbox::sim {
namespace {

const Guid kCameraTerminal = Guid::from_string("{DFF229E1-F70F-11D0-B917-00A0C9223196}");
const Guid kProcessingUnit = Guid::from_string("{DFF229E2-F70F-11D0-B917-00A0C9223196}");
const Guid kOutputTerminal = Guid::from_string("{DFF229E3-F70F-11D0-B917-00A0C9223196}");

// Owns nothing: type points at a constant GUID and name at a string literal, both of which outlive
// the nodes.
struct Node {
  const Guid* type;
  const char* name;
};

// The position in the list is the node's index. Interface 0 of a real camera has five nodes,
// another interface four and a virtual camera two.
std::vector<Node> nodes_of(const FilterShape& shape) {
  if (shape.virtual_camera) return {{&kCameraTerminal, "Camera Terminal"}, {&kOutputTerminal, "Output Terminal"}};
  std::vector<Node> nodes{{&kCameraTerminal, "Camera Terminal"},
                          {&kProcessingUnit, "Processing Unit"},
                          {&protocol::kNodeTypeDevSpecific, "Extension Unit"}};
  // The second extension unit takes index 3 and moves the output terminal from 3 to 4.
  if (shape.interface_number == 0) nodes.push_back({&protocol::kNodeTypeDevSpecific, "Extension Unit"});
  nodes.push_back({&kOutputTerminal, "Output Terminal"});
  return nodes;
}

// The null test also protects the callers, as property uses shape_.camera without another check.
bool reaches_our_unit(const FilterShape& shape) {
  return shape.camera != nullptr && !shape.virtual_camera && shape.interface_number == 0 &&
         shape.transport != Transport::kTunnel;
}

class BenchTopology final : public device::TopologyInfo {
 public:
  explicit BenchTopology(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
  [[nodiscard]] Status num_nodes(uint32_t& count) override {
    count = static_cast<uint32_t>(nodes_.size());
    return kOk;
  }
  [[nodiscard]] Status node_type(uint32_t index, Guid& type) override {
    // The first bad index equals the node count; type is then left untouched.
    if (index >= nodes_.size()) return kStatusInvalidArgument;
    type = *nodes_[index].type;
    return kOk;
  }
  [[nodiscard]] Status node_name(uint32_t index, std::string& name) override {
    if (index >= nodes_.size()) return kStatusInvalidArgument;
    name = nodes_[index].name;
    return kOk;
  }

 private:
  std::vector<Node> nodes_;
};

// Kernel-streaming property requests on topology nodes. Only the camera's own
// unit knows the property set of its GUID; every other node, and that unit
// asked with another set, answers "set not found". A size query (no buffer)
// is answered with "more data" and the control's length.
class BenchKsControl final : public device::KsControl {
 public:
  explicit BenchKsControl(FilterShape shape) : shape_(std::move(shape)) {}

  [[nodiscard]] Status property(const device::KsNodeRequest& request, std::span<uint8_t> data,
                                uint32_t& bytes_returned) override {
    if (!reaches_our_unit(shape_) || request.node_id != kXuNode || shape_.xu == XuKind::kNone) {
      return kStatusSetNotFound;
    }
    // kNone was turned away above, so every kind but kAlternate uses the primary GUID.
    const Guid& own = shape_.xu == XuKind::kAlternate ? protocol::kXuAlternateGuid : protocol::kXuPrimaryGuid;
    if (request.property_set != own) return kStatusSetNotFound;
    // Selectors are 8 bits wide; without this test id 256 would be cut to selector 0.
    if (request.id > 255) return E_FAIL_STATUS;
    uint8_t selector = static_cast<uint8_t>(request.id);
    uint32_t length = 0;
    // Must come before the plain read, which has the same flags and differs only in having a
    // buffer.
    if (request.flags == protocol::kKsPropertyGetTopology && data.empty()) {
      Status s = shape_.camera->transfer(shape_.generation, "ks", XuRequest::kGetLen, selector, data, length);
      if (s != kOk) return s;
      bytes_returned = length;
      return kStatusMoreData;
    }
    if (request.flags == protocol::kKsPropertyGetTopology) {
      Status s = shape_.camera->transfer(shape_.generation, "ks", XuRequest::kGetCur, selector, data, length);
      // Reports the size of the caller's buffer, not the length from transfer, and only on
      // success.
      if (s == kOk) bytes_returned = static_cast<uint32_t>(data.size());
      return s;
    }
    if (request.flags == protocol::kKsPropertySetTopology) {
      return shape_.camera->transfer(shape_.generation, "ks", XuRequest::kSetCur, selector, data, length);
    }
    return kStatusInvalidArgument;
  }

 private:
  FilterShape shape_;
};

// The maker driver's tunnel: a send carries a command word and the payload;
// the answer of a read or a size query waits for the next receive.
class BenchTunnel final : public device::XuTunnel {
 public:
  explicit BenchTunnel(FilterShape shape) : shape_(std::move(shape)) {}

  [[nodiscard]] Status send(uint32_t code, std::span<const uint8_t> packet) override {
    if (code != protocol::kTunnelCode || packet.size() < 4) return kStatusInvalidArgument;
    // The word is little-endian with the selector in the top byte, the request below it and the
    // count in the low 16 bits: bytes 04 00 rr 0F mean selector 0x0F, request rr and count 4.
    uint32_t word = get_le32(packet.data());
    uint8_t selector = static_cast<uint8_t>(word >> 24);
    uint8_t request = static_cast<uint8_t>(word >> 16);
    size_t count = word & 0xFFFF;
    uint32_t length = 0;
    // Held during the transfer too, so a receive on another thread waits for the finished answer.
    std::lock_guard lock(mutex_);
    answer_.clear();
    switch (request) {
      case protocol::kRequestGetCur:
        // The count field could ask for up to 65535 bytes; the refusal is also kept for the next
        // receive.
        if (count > 4096) return answered_ = kStatusInvalidArgument;
        // The buffer gets its full size first because transfer fills it in place.
        answer_.assign(count, 0);
        answered_ = shape_.camera->transfer(shape_.generation, "tunnel", XuRequest::kGetCur, selector, answer_, length);
        return answered_;
      case protocol::kRequestGetLen: {
        std::vector<uint8_t> none;
        answered_ = shape_.camera->transfer(shape_.generation, "tunnel", XuRequest::kGetLen, selector, none, length);
        // The length goes back as two bytes, low byte first: 4096 becomes 00 10.
        answer_ = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
        return answered_;
      }
      case protocol::kRequestSetCur: {
        // The count comes from the packet itself, so it is compared with the bytes present before
        // the payload is copied.
        if (packet.size() < 4 + count) return kStatusInvalidArgument;
        std::vector<uint8_t> payload(packet.begin() + 4, packet.begin() + 4 + static_cast<long>(count));
        // A write leaves no answer, so a receive after it returns this failure and copies nothing.
        answered_ = E_FAIL_STATUS;
        return shape_.camera->transfer(shape_.generation, "tunnel", XuRequest::kSetCur, selector, payload, length);
      }
      default:
        return kStatusInvalidArgument;
    }
  }

  [[nodiscard]] Status receive(uint32_t code, std::span<uint8_t> buffer) override {
    if (code != protocol::kTunnelCode) return kStatusInvalidArgument;
    std::lock_guard lock(mutex_);
    // Copies what fits and leaves the rest of the buffer alone. The answer is not used up, so a
    // second receive gets the same bytes.
    std::copy_n(answer_.begin(), std::min(answer_.size(), buffer.size()), buffer.begin());
    return answered_;
  }

 private:
  FilterShape shape_;
  std::mutex mutex_;
  std::vector<uint8_t> answer_;
  // A receive before the first send fails with this value.
  Status answered_ = E_FAIL_STATUS;
};

class BenchCaptureFilter final : public device::CaptureFilter {
 public:
  explicit BenchCaptureFilter(const FilterShape& shape) {
    ks_ = std::make_shared<BenchKsControl>(shape);
    // On interface 0 of a real camera with the kTunnel transport there is no topology to walk; the
    // property control still exists but answers "set not found".
    bool tunnel_only = shape.transport == Transport::kTunnel && shape.interface_number == 0 && !shape.virtual_camera;
    if (!tunnel_only) topology_ = std::make_shared<BenchTopology>(nodes_of(shape));
    // BenchTunnel uses the camera without a null check, so it is made only when there is one. The
    // kKs transport has no tunnel.
    bool has_tunnel = shape.camera != nullptr && shape.interface_number == 0 && !shape.virtual_camera &&
                      shape.transport != Transport::kKs;
    if (has_tunnel) tunnel_ = std::make_shared<BenchTunnel>(shape);
  }
  std::shared_ptr<device::KsControl> ks_control() override { return ks_; }
  std::shared_ptr<device::TopologyInfo> topology() override { return topology_; }
  std::shared_ptr<device::XuTunnel> tunnel() override { return tunnel_; }

 private:
  std::shared_ptr<device::KsControl> ks_;
  std::shared_ptr<device::TopologyInfo> topology_;
  std::shared_ptr<device::XuTunnel> tunnel_;
};

}  // namespace

// The controls keep their own copies of shape, so the caller's object may go away after the call.
std::shared_ptr<device::CaptureFilter> make_bench_filter(const FilterShape& shape) {
  return std::make_shared<BenchCaptureFilter>(shape);
}

}  // namespace burnbox::sim
