/*
 * Answers USB hub queries from the shared bench state. One class plays two roles: without a hub
 * name it is the root hub, whose ports carry hubs, and with a name it is one of the bench's hubs,
 * whose ports carry cameras. A walk starts at make_bench_root_hub, steps down through
 * open_attached_hub and reads camera descriptors from the named hub. Public methods take the
 * state's mutex before touching it, the private lookups rely on that, and hubs and cameras are
 * looked up afresh on each call, so answers follow a reloaded description.
 */
#include "sim/bench_hub.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "sim/bench_filter.h"
#include "sim/usb_identity.h"

namespace burnbox::sim {
namespace {

std::array<uint8_t, 18> hub_device_descriptor() {
  std::array<uint8_t, 18> d{0x12, 0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 0x40};
  put_le16(&d[8], kBenchHubVid);
  put_le16(&d[10], kBenchHubPid);
  put_le16(&d[12], 0x0100);
  d[17] = 1;
  return d;
}

class BenchHub final : public device::Hub {
 public:
  BenchHub(std::shared_ptr<BenchState> state, std::optional<std::string> hub)
      : state_(std::move(state)), hub_(std::move(hub)) {}

  std::string instance_id() const override {
    if (!hub_) return "";
    std::lock_guard lock(state_->mutex);
    const HubConfig* h = state_->description.hub(*hub_);
    return h != nullptr ? hub_instance_id(*h) : "";
  }

  [[nodiscard]] Status port_count(uint32_t& ports) override {
    std::lock_guard lock(state_->mutex);
    if (!hub_) {
      // The root has at least four ports and grows to the highest one in use: hubs on root ports 2
      // and 6 give 6.
      ports = 4;
      for (const HubConfig& h : state_->description.hubs) ports = std::max(ports, h.root_port);
      return kOk;
    }
    const HubConfig* h = state_->description.hub(*hub_);
    // The named hub may have left the description since this object was made.
    if (h == nullptr) return kStatusDeviceNotFunctioning;
    ports = h->ports;
    return kOk;
  }

  [[nodiscard]] Status connection(uint32_t port, device::PortConnection& out) override {
    // Reset first, so that an empty port comes back as not connected together with kOk.
    out = device::PortConnection{};
    std::lock_guard lock(state_->mutex);
    if (!hub_) {
      if (hub_on_root_port(port) != nullptr) {
        out.connected = true;
        out.is_hub = true;
        out.device_descriptor = hub_device_descriptor();
      }
      return kOk;
    }
    if (auto f = camera_on(port)) {
      out.connected = true;
      out.device_descriptor = device_descriptor(f->snapshot.identity);
    }
    return kOk;
  }

  std::unique_ptr<device::Hub> open_attached_hub(uint32_t port) override {
    std::lock_guard lock(state_->mutex);
    const HubConfig* h = hub_ ? nullptr : hub_on_root_port(port);
    if (h == nullptr) return nullptr;
    // The new hub keeps the name, not `h`, because a reload replaces the description that `h`
    // points into.
    return std::make_unique<BenchHub>(state_, h->name);
  }

  [[nodiscard]] Status get_descriptor(uint32_t port, uint16_t value, uint16_t index, uint16_t length,
                                      std::vector<uint8_t>& out) override {
    (void)index;  // the camera answers its strings in whatever language is asked
    out.clear();
    std::lock_guard lock(state_->mutex);
    std::optional<LiveFunction> f = hub_ ? camera_on(port) : std::nullopt;
    if (!f) return kStatusDeviceNotFunctioning;
    const UsbIdentity& id = f->snapshot.identity;
    // The high byte of `value` is the descriptor type and the low byte its index: 0x0302 asks for
    // string 2.
    switch (value >> 8) {
      case 1: {
        auto d = device_descriptor(id);
        out.assign(d.begin(), d.end());
        break;
      }
      case 2: {
        const CameraConfig& c = f->camera->config;
        const Guid& guid = c.xu == XuKind::kPrimary     ? protocol::kXuPrimaryGuid
                           : c.xu == XuKind::kAlternate ? protocol::kXuAlternateGuid
                                                        : foreign_xu_guid();
        out = configuration_descriptor(guid, c.second_function);
        break;
      }
      case 3: {
        auto s = string_descriptor(id, static_cast<uint8_t>(value & 0xFF));
        if (!s) return E_FAIL_STATUS;  // the device stalls an unknown string
        out = *s;
        break;
      }
      default:
        return E_FAIL_STATUS;
    }
    // As on a real bus, a short request gets the start of the descriptor and still succeeds.
    if (out.size() > length) out.resize(length);
    return kOk;
  }

 private:
  const HubConfig* hub_on_root_port(uint32_t port) const {
    for (const HubConfig& h : state_->description.hubs) {
      if (h.root_port == port) return &h;
    }
    return nullptr;
  }
  // Call with the mutex held and `hub_` set, since the name is dereferenced. A camera with a
  // second function is live twice, so matching interface 0 picks it once; virtual cameras have no
  // hub and are passed over.
  std::optional<LiveFunction> camera_on(uint32_t port) const {
    for (LiveFunction& f : state_->live(clock::now())) {
      if (f.hub != nullptr && f.hub->name == *hub_ && f.camera->config.port == port && f.interface_number == 0) {
        return f;
      }
    }
    return std::nullopt;
  }

  std::shared_ptr<BenchState> state_;
  std::optional<std::string> hub_;
};

}  // namespace

std::unique_ptr<device::Hub> make_bench_root_hub(std::shared_ptr<BenchState> state) {
  return std::make_unique<BenchHub>(std::move(state), std::nullopt);
}

}  // namespace burnbox::sim
