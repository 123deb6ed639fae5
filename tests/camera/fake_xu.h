#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/guid.h"
#include "base/protocol.h"
#include "base/status.h"
#include "device/capture_filter.h"
#include "device/ks_control.h"
#include "device/topology_info.h"
#include "device/xu_tunnel.h"

// Small in-memory stand-ins for one camera's extension unit and the
// interfaces that reach it, so that the channel's exact status handling can
// be checked transfer by transfer.
namespace burnbox::camera::testing {

enum class Op { Read, Size, Write };

struct Transfer {
  Op op;
  uint8_t selector;
  std::vector<uint8_t> data;  // bytes written, or the byte count asked for a read
};

// The controller behind the extension unit: sizes per selector, the 8-bit
// and 32-bit register files, and faults on demand.
struct FakeXu {
  std::map<uint8_t, uint32_t> sizes = {{2, 2}, {3, 1}, {10, 1024}, {15, 1024}};
  std::map<uint16_t, uint8_t> registers;
  std::map<uint32_t, std::array<uint8_t, 4>> registers32;
  std::map<uint8_t, std::vector<uint8_t>> values;  // other selectors' current values
  std::map<uint8_t, Status> failing;               // selector -> status of every transfer on it
  std::map<uint16_t, Status> failing_registers;    // 8-bit register -> status of its data read
  int not_ready_answers = 0;                       // size queries answered "not ready" first
  std::vector<Transfer> log;

  uint16_t address = 0;
  uint32_t address32 = 0;

  Status size(uint8_t selector, uint32_t& out);
  Status read(uint8_t selector, std::span<uint8_t> out);
  Status write(uint8_t selector, std::span<const uint8_t> in);
};

// Kernel-streaming access to the unit, which sits at node `xu_node` and
// answers only the property set `guid`.
class FakeKsControl : public device::KsControl {
 public:
  FakeKsControl(std::shared_ptr<FakeXu> xu, uint32_t xu_node, Guid guid = protocol::kXuPrimaryGuid)
      : xu_(std::move(xu)), xu_node_(xu_node), guid_(guid) {}
  Status property(const device::KsNodeRequest& request, std::span<uint8_t> data, uint32_t& bytes_returned) override;

  std::vector<device::KsNodeRequest> requests;
  // Answer to a size query instead of "more data" (a driver that says success).
  std::optional<Status> size_answer;

 private:
  std::shared_ptr<FakeXu> xu_;
  uint32_t xu_node_;
  Guid guid_;
};

struct FakeNode {
  Guid type = protocol::kNodeTypeDevSpecific;
  std::string name = "Extension Unit";
  bool type_fails = false;
};

class FakeTopology : public device::TopologyInfo {
 public:
  explicit FakeTopology(std::vector<FakeNode> list) : nodes(std::move(list)) {}
  Status num_nodes(uint32_t& count) override;
  Status node_type(uint32_t index, Guid& type) override;
  Status node_name(uint32_t index, std::string& name) override;

  std::vector<FakeNode> nodes;
  Status count_status = kOk;
};

// A topology of a camera function: a processing unit and the extension unit
// at node 2 (and a second, foreign extension unit at node 1).
std::vector<FakeNode> camera_nodes();

// The maker driver's tunnel into the same unit.
class FakeTunnel : public device::XuTunnel {
 public:
  explicit FakeTunnel(std::shared_ptr<FakeXu> xu) : xu_(std::move(xu)) {}
  Status send(uint32_t code, std::span<const uint8_t> packet) override;
  Status receive(uint32_t code, std::span<uint8_t> buffer) override;

  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::vector<uint8_t>> received_packets;  // what receive() was handed
  std::vector<uint32_t> codes;
  // The whole reply buffer of the next receive, when set (to check copying).
  std::optional<std::vector<uint8_t>> reply_override;

 private:
  std::shared_ptr<FakeXu> xu_;
  std::vector<uint8_t> reply_;
  Status reply_status_ = kOk;
};

class FakeFilter : public device::CaptureFilter {
 public:
  std::shared_ptr<device::KsControl> ks_control() override { return ks; }
  std::shared_ptr<device::TopologyInfo> topology() override { return topo; }
  std::shared_ptr<device::XuTunnel> tunnel() override { return tun; }

  std::shared_ptr<device::KsControl> ks;
  std::shared_ptr<device::TopologyInfo> topo;
  std::shared_ptr<device::XuTunnel> tun;
};

// Filters of the three kinds of camera: class driver with topology, maker
// driver with topology and tunnel, maker driver with the tunnel only.
std::shared_ptr<FakeFilter> ks_filter(std::shared_ptr<FakeXu> xu, Guid guid = protocol::kXuPrimaryGuid);
std::shared_ptr<FakeFilter> ks_tunnel_filter(std::shared_ptr<FakeXu> xu);
inline std::shared_ptr<FakeFilter> class_driver_filter(std::shared_ptr<FakeXu> xu) { return ks_filter(std::move(xu)); }
std::shared_ptr<FakeFilter> tunnel_only_filter(std::shared_ptr<FakeXu> xu);

}  // namespace burnbox::camera::testing
