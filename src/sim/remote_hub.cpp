/*
 * Presents the bench's USB hubs as local device::Hub objects by turning each question into one
 * exchange over the link. open_remote_root_hubs() asks for the number of roots and makes a hub for
 * each; open_attached_hub() goes deeper by extending the port path. A hub holds only its place in
 * the tree, its instance id and a share of the link, which therefore lives as long as any hub
 * using it. start() writes the prefix common to the hub requests and call() checks their answers.
 */
#include "sim/remote_hub.h"

#include <algorithm>
#include <string>

#include "sim/filter_wire.h"

namespace burnbox::sim {
namespace {

using wire::Operation;
using wire::Reader;
using wire::Writer;

// More root hubs than a machine has host controllers is no bench's answer.
constexpr uint32_t kMaxRootHubs = 64;

// A hub by its root's index and the ports that lead to it from there.
class RemoteHub final : public device::Hub {
 public:
  RemoteHub(std::shared_ptr<FilterLink> link, uint32_t root, std::vector<uint8_t> ports, std::string instance_id)
      : link_(std::move(link)), root_(root), ports_(std::move(ports)), instance_id_(std::move(instance_id)) {}

  std::string instance_id() const override { return instance_id_; }

  [[nodiscard]] Status port_count(uint32_t& count) override {
    Writer out = start(Operation::kHubPortCount);
    return call(out, [&](Reader& in) { count = in.u32(); });
  }

  [[nodiscard]] Status connection(uint32_t port, device::PortConnection& out) override {
    out = {};
    Writer request = start(Operation::kHubConnection);
    request.u32(port);
    // The answer is gathered in a local so that a reply failing partway leaves `out` at its
    // defaults.
    device::PortConnection answer;
    const Status status = call(request, [&](Reader& in) {
      answer.connected = in.u8() != 0;
      answer.is_hub = in.u8() != 0;
      const std::vector<uint8_t> descriptor = in.bytes();
      // A longer descriptor is cut to the array and a shorter one leaves the remaining bytes at
      // their defaults.
      std::copy_n(descriptor.begin(), std::min(descriptor.size(), answer.device_descriptor.size()),
                  answer.device_descriptor.begin());
    });
    if (status == kOk) out = answer;
    return status;
  }

  std::unique_ptr<device::Hub> open_attached_hub(uint32_t port) override {
    Writer request = start(Operation::kHubAttached);
    request.u32(port);
    bool attached = false;
    std::string id;
    const Status status = call(request, [&](Reader& in) {
      attached = in.u8() != 0;
      id = in.text();
    });
    // Ports travel as single bytes in the path, so a number above 0xFF could not name the child
    // hub.
    if (status != kOk || !attached || port > 0xFF) return nullptr;
    std::vector<uint8_t> ports = ports_;
    // The child's path is this hub's path plus the port: port 3 of the hub at {2} becomes {2, 3}
    // under the same root.
    ports.push_back(static_cast<uint8_t>(port));
    return std::make_unique<RemoteHub>(link_, root_, std::move(ports), std::move(id));
  }

  [[nodiscard]] Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                      std::vector<uint8_t>& out) override {
    out.clear();
    Writer request = start(Operation::kHubDescriptor);
    request.u32(port).u32(value).u32(index).u32(length);
    std::vector<uint8_t> data;
    const Status status = call(request, [&](Reader& in) { data = in.bytes(); });
    // Callers never get more than they asked for, even if the bench sends a longer value.
    if (data.size() > length) data.resize(length);
    out = std::move(data);
    return status;
  }

 private:
  Writer start(Operation operation) const {
    Writer out;
    out.u8(static_cast<uint8_t>(operation)).u32(root_).bytes(ports_);
    return out;
  }
  // The answer's status with the rest read; a lost link or a malformed
  // answer reads as a hub that stopped answering.
  template <typename ReadRest>
  Status call(const Writer& out, ReadRest read_rest) {
    std::optional<std::vector<uint8_t>> answer = link_->exchange(out.body());
    if (!answer) return kStatusDeviceNotFunctioning;
    Reader in(*answer);
    const Status status = in.status();
    // A failure is passed on without looking at what follows it, so read_rest runs only after kOk.
    if (status != kOk) return in.ok() ? status : kStatusDeviceNotFunctioning;
    read_rest(in);
    // The body must be used up exactly: both missing and left-over bytes turn kOk into a failure.
    // This is known only after read_rest has stored its values, so callers go by the status.
    return in.at_end() ? kOk : kStatusDeviceNotFunctioning;
  }

  std::shared_ptr<FilterLink> link_;
  uint32_t root_;
  std::vector<uint8_t> ports_;
  std::string instance_id_;
};

}  // namespace

Status open_remote_root_hubs(const std::shared_ptr<FilterLink>& link, std::vector<std::unique_ptr<device::Hub>>& out) {
  out.clear();
  std::optional<std::vector<uint8_t>> answer =
      link->exchange(Writer().u8(static_cast<uint8_t>(Operation::kRootHubCount)).body());
  if (!answer) return kStatusDeviceNotFunctioning;
  Reader in(*answer);
  const Status status = in.status();
  const uint32_t count = in.u32();
  // The limit is checked before the loop so that a nonsensical count cannot create hubs without
  // end.
  if (!in.at_end() || count > kMaxRootHubs) return kStatusDeviceNotFunctioning;
  // An empty port path names the root itself; roots carry no instance id.
  for (uint32_t root = 0; root < count; ++root)
    out.push_back(std::make_unique<RemoteHub>(link, root, std::vector<uint8_t>{}, ""));
  return status;
}

}  // namespace burnbox::sim
