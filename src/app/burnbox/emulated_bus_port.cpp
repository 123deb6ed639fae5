/*
 * Recognises a process running on a bench's emulated USB bus and wraps the Linux port for it. The
 * wrapper owns that port and forwards listing, opening and listener calls unchanged; its own
 * answer is that no real hardware is in use. Wrapping does not check the environment, so callers
 * ask on_emulated_bus() first.
 */
#include "emulated_bus_port.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "sim/usb/emulated_bus_marker.h"

namespace burnbox::app {
namespace {

class EmulatedBusPort final : public device::DevicePort {
 public:
  // `inner` must not be null: the forwarding methods dereference it unchecked.
  explicit EmulatedBusPort(std::unique_ptr<device::DevicePort> inner) : inner_(std::move(inner)) {}

  [[nodiscard]] Status list_video_functions(std::vector<device::UsbVideoFunction>& out) override {
    return inner_->list_video_functions(out);
  }
  std::shared_ptr<device::CaptureFilter> open_controls(const device::UsbVideoFunction& function) override {
    return inner_->open_controls(function);
  }
  std::unique_ptr<device::VideoSource> open_preview(const device::UsbVideoFunction& function) override {
    return inner_->open_preview(function);
  }
  [[nodiscard]] Status open_root_hubs(std::vector<std::unique_ptr<device::Hub>>& out) override {
    return inner_->open_root_hubs(out);
  }
  void set_event_listener(device::DeviceEventListener listener) override {
    inner_->set_event_listener(std::move(listener));
  }
  bool uses_real_hardware() const override { return false; }

 private:
  std::unique_ptr<device::DevicePort> inner_;
};

}  // namespace

bool on_emulated_bus() {
  const char* preload = std::getenv("LD_PRELOAD");
  const char* testbed = std::getenv("UMOCKDEV_DIR");
  // An empty testbed path would make the marker path relative, so it would be looked up in the
  // working directory.
  if (preload == nullptr || testbed == nullptr || *testbed == '\0') return false;
  // A substring search, because LD_PRELOAD can list several libraries with their paths.
  if (std::string_view(preload).find("libumockdev-preload") == std::string_view::npos) return false;
  std::error_code error;
  // With `error` passed, a missing or unreadable testbed yields false instead of an exception.
  return std::filesystem::is_regular_file(std::filesystem::path(testbed) / sim::usb::kEmulatedBusMarker, error);
}

std::unique_ptr<device::DevicePort> emulated_bus_port(std::unique_ptr<device::DevicePort> linux_port) {
  return std::make_unique<EmulatedBusPort>(std::move(linux_port));
}

}  // namespace burnbox::app
