/*
 * Simulates one camera's extension unit in memory behind two routes that share it.
 * Kernel-streaming requests and tunnel packets are both decoded into a selector and a size, read
 * or write call on the same FakeXu, so a value written over one route can be read over the other.
 * Register access takes two transfers: a write to an address selector latches the address, and
 * later transfers on the matching data selector use it. The unit logs a transfer before it applies
 * faults, so tests also see the attempts that failed.
 */
#include "fake_xu.h"

#include <algorithm>

#include "base/byte_order.h"

namespace burnbox::camera::testing {

namespace {
constexpr Status kNotFound = hresult(0x80070490);
}

// The not-ready countdown comes before the fault map and does not depend on the selector: with
// not_ready_answers = 5, five queries answer kStatusNotReady and the sixth reaches `failing` and
// `sizes`. `out` is set only on success.
Status FakeXu::size(uint8_t selector, uint32_t& out) {
  log.push_back({Op::Size, selector, {}});
  if (not_ready_answers > 0) {
    --not_ready_answers;
    return kStatusNotReady;
  }
  if (auto f = failing.find(selector); f != failing.end()) return f->second;
  auto s = sizes.find(selector);
  if (s == sizes.end()) return kNotFound;
  out = s->second;
  return kOk;
}

Status FakeXu::read(uint8_t selector, std::span<uint8_t> out) {
  log.push_back({Op::Read, selector, std::vector<uint8_t>(out.size())});
  if (auto f = failing.find(selector); f != failing.end()) return f->second;
  if (selector == protocol::XU_REGISTER_DATA && !out.empty()) {
    if (auto f = failing_registers.find(address); f != failing_registers.end()) return f->second;
    // Indexing the map creates a missing register as 0, so a register the test did not set reads
    // as 0 instead of failing.
    out[0] = registers[address];
  } else if (selector == protocol::XU_REGISTER32_DATA && out.size() == 4) {
    auto value = registers32[address32];
    std::copy(value.begin(), value.end(), out.begin());
  } else {
    const std::vector<uint8_t>& value = values[selector];
    // A stored value is cut or zero-padded to the length asked for: AA BB CC read into two bytes
    // gives AA BB, into four bytes AA BB CC 00.
    for (size_t i = 0; i < out.size(); ++i) out[i] = i < value.size() ? value[i] : 0;
  }
  return kOk;
}

Status FakeXu::write(uint8_t selector, std::span<const uint8_t> in) {
  log.push_back({Op::Write, selector, std::vector<uint8_t>(in.begin(), in.end())});
  if (auto f = failing.find(selector); f != failing.end()) return f->second;
  // The length is part of the match. An address write of another size is stored in `values` like
  // an ordinary selector and leaves the latched address alone.
  if (selector == protocol::XU_REGISTER_ADDRESS && in.size() == 2) {
    address = get_le16(in.data());
  } else if (selector == protocol::XU_REGISTER_DATA && in.size() == 1) {
    registers[address] = in[0];
  } else if (selector == protocol::XU_REGISTER32_ADDRESS && in.size() == 4) {
    address32 = get_le32(in.data());
  } else {
    values[selector].assign(in.begin(), in.end());
  }
  return kOk;
}

Status FakeKsControl::property(const device::KsNodeRequest& request, std::span<uint8_t> data,
                               uint32_t& bytes_returned) {
  requests.push_back(request);
  // The node is checked before the property set, so only the unit's own node can answer
  // kStatusSetNotFound. The node search relies on that difference to decide where the alternate
  // GUID is worth trying.
  if (request.node_id != xu_node_) return kNotFound;
  if (request.property_set != guid_) return kStatusSetNotFound;
  const auto selector = static_cast<uint8_t>(request.id);
  if (request.flags == protocol::kKsPropertySetTopology) return xu_->write(selector, data);
  // An empty buffer marks a size query. Its normal answer is kStatusMoreData with the size in
  // bytes_returned; a forced size_answer returns before bytes_returned is set.
  if (data.empty()) {
    uint32_t size = 0;
    Status status = xu_->size(selector, size);
    if (status != kOk) return status;
    if (size_answer) return *size_answer;
    bytes_returned = size;
    return kStatusMoreData;
  }
  Status status = xu_->read(selector, data);
  if (status == kOk) bytes_returned = static_cast<uint32_t>(data.size());
  return status;
}

Status FakeTopology::num_nodes(uint32_t& count) {
  if (count_status != kOk) return count_status;
  count = static_cast<uint32_t>(nodes.size());
  return kOk;
}

Status FakeTopology::node_type(uint32_t index, Guid& type) {
  if (index >= nodes.size() || nodes[index].type_fails) return E_FAIL_STATUS;
  type = nodes[index].type;
  return kOk;
}

Status FakeTopology::node_name(uint32_t index, std::string& name) {
  if (index >= nodes.size()) return E_FAIL_STATUS;
  name = nodes[index].name;
  return kOk;
}

std::vector<FakeNode> camera_nodes() {
  const Guid processing = Guid::from_string("{DFF229E5-F70F-11D0-B917-00A0C9223196}");
  return {FakeNode{processing, "Processing Unit"}, FakeNode{protocol::kNodeTypeDevSpecific, "Other Unit"},
          FakeNode{protocol::kNodeTypeDevSpecific, "Extension Unit"}};
}

Status FakeTunnel::send(uint32_t code, std::span<const uint8_t> packet) {
  codes.push_back(code);
  sent.emplace_back(packet.begin(), packet.end());
  // The packet must hold at least the four command bytes. Bytes 02 00 81 16 read as 0x16810002:
  // selector 22, request 0x81, count 2.
  const uint32_t command = get_le32(packet.data());
  const auto selector = static_cast<uint8_t>(command >> 24);
  const auto request = static_cast<uint8_t>(command >> 16);
  const auto count = static_cast<uint16_t>(command);
  reply_.assign(count, 0);
  // A failed write is reported by send() itself, while the status of a read or length query waits
  // in reply_status_ for receive().
  if (request == protocol::kRequestSetCur) return xu_->write(selector, packet.subspan(4));
  if (request == protocol::kRequestGetLen) {
    uint32_t size = 0;
    reply_status_ = xu_->size(selector, size);
    reply_.resize(2);
    put_le16(reply_.data(), static_cast<uint16_t>(size));
  } else {
    reply_status_ = xu_->read(selector, reply_);
  }
  return kOk;
}

Status FakeTunnel::receive(uint32_t code, std::span<uint8_t> buffer) {
  codes.push_back(code);
  // The buffer is saved before the reply overwrites it, so a test can check what the caller handed
  // in.
  received_packets.emplace_back(buffer.begin(), buffer.end());
  const std::vector<uint8_t>& reply = reply_override ? *reply_override : reply_;
  std::copy_n(reply.begin(), std::min(reply.size(), buffer.size()), buffer.begin());
  return reply_status_;
}

std::shared_ptr<FakeFilter> ks_filter(std::shared_ptr<FakeXu> xu, Guid guid) {
  auto filter = std::make_shared<FakeFilter>();
  // Node 2 has to be the index of the last entry of camera_nodes(), or a search through the
  // topology would not reach the fake.
  filter->ks = std::make_shared<FakeKsControl>(xu, 2, guid);
  filter->topo = std::make_shared<FakeTopology>(camera_nodes());
  return filter;
}

std::shared_ptr<FakeFilter> ks_tunnel_filter(std::shared_ptr<FakeXu> xu) {
  auto filter = ks_filter(xu);
  filter->tun = std::make_shared<FakeTunnel>(xu);
  return filter;
}

std::shared_ptr<FakeFilter> tunnel_only_filter(std::shared_ptr<FakeXu> xu) {
  auto filter = std::make_shared<FakeFilter>();
  filter->ks = std::make_shared<FakeKsControl>(xu, 2);
  filter->tun = std::make_shared<FakeTunnel>(xu);
  return filter;
}

}  // namespace burnbox::camera::testing
