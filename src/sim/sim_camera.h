#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "base/status.h"
#include "sim/boot_image.h"
#include "sim/camera_config.h"
#include "sim/controller.h"
#include "sim/device_clock.h"
#include "sim/flash_memory.h"
#include "sim/flash_service.h"
#include "sim/loader.h"
#include "sim/parallel_flash.h"
#include "sim/serial_flash.h"
#include "sim/transfer_log.h"

namespace burnbox::sim {

enum class XuRequest { kGetCur, kGetLen, kSetCur };

// A change of the camera's presence on the bus: it left, or it enumerated
// as device instance `generation`.
struct BusChange {
  bool arrival = false;
  uint64_t generation = 0;
  UsbIdentity identity;  // what the instance enumerated as
};

// One simulated camera: controller, flash, firmware flash service, loader,
// and its life on the bus. Every transfer names the device instance it was
// bound to; once the camera has left the bus (a restart, a power loss, an
// unplug) that instance answers "device not functioning", and after a
// restart the camera enumerates as a new instance with what it booted.
// Thread-safe: any thread may drive it; one transfer runs at a time.
class SimCamera final : private RestartSink, private LoaderHost {
 public:
  SimCamera(const CameraConfig& config, std::unique_ptr<FlashMemory> memory);
  ~SimCamera();
  SimCamera(const SimCamera&) = delete;
  SimCamera& operator=(const SimCamera&) = delete;

  // One extension-unit request: a read of `data.size()` bytes, a length
  // query (answered in `length`) or a write of `data`.
  [[nodiscard]] Status transfer(uint64_t generation, const char* via, XuRequest request, uint8_t selector,
                                std::span<uint8_t> data, uint32_t& length);

  struct Snapshot {
    bool present = false;
    uint64_t generation = 0;
    BootState state = BootState::kBootCode;
    UsbIdentity identity;
    bool powered = true;
  };
  // The camera as it is at `now`, after any restart that was due.
  Snapshot snapshot(clock::TimePoint now);
  std::optional<clock::TimePoint> next_change();
  std::vector<BusChange> take_changes();

  CameraConfig config();
  std::vector<uint8_t> flash_contents();
  // Applies a changed description: faults and the transfer log take effect
  // at once; cleared power-loss faults bring the camera back.
  void update(const CameraConfig& config, std::vector<std::shared_ptr<TransferLog>> logs);
  void set_logs(std::vector<std::shared_ptr<TransferLog>> logs);
  void unplug();
  // Called with the protection bits whenever a status write changes them.
  void on_protection_change(std::function<void(uint8_t)> listener);
  // Called (with the camera's lock held) when a restart has been scheduled,
  // so that whoever turns the camera's changes into events can wake up.
  void on_schedule(std::function<void()> listener);

  // Spends device time on the calling thread (the process clock, scaled).
  static void spend(Micros device_time);

 private:
  void request_restart(BootTarget target, Micros delay) override;
  void cancel_restart() override;
  bool in_loader_mode() const override { return boot_.state == BootState::kLoader; }

  void boot(BootTarget target);
  void leave_bus();
  void advance(clock::TimePoint now);
  void arm_faults();
  [[nodiscard]] Status dispatch(XuRequest request, uint8_t selector, std::span<uint8_t> data, uint32_t& length);
  [[nodiscard]] Status get(uint8_t selector, std::span<uint8_t> data);
  [[nodiscard]] Status set(uint8_t selector, std::span<const uint8_t> data);
  std::optional<uint32_t> control_length(uint8_t selector) const;
  bool length_allowed(XuRequest request, uint8_t selector, size_t size) const;
  std::optional<Status> injected_fault(uint8_t selector);
  void log(const TransferRecord& record);

  std::mutex mutex_;
  CameraConfig config_;
  const ChipProfile& profile_;
  std::unique_ptr<FlashMemory> memory_;
  DeviceClock clock_;
  std::unique_ptr<SerialFlash> serial_;
  std::unique_ptr<ParallelFlash> parallel_;
  Controller controller_;
  FlashService service_;
  Loader loader_;
  std::vector<std::shared_ptr<TransferLog>> logs_;
  std::function<void(uint8_t)> protection_listener_;
  std::function<void()> schedule_listener_;
  uint8_t persisted_protection_ = 0;

  BootResult boot_;
  bool present_ = false;
  bool unplugged_ = false;
  bool powered_ = true;
  uint64_t generation_ = 0;
  uint8_t boot_bank_ = 0;
  std::optional<std::pair<clock::TimePoint, BootTarget>> leaving_;
  std::optional<std::pair<clock::TimePoint, BootTarget>> returning_;
  std::vector<BusChange> changes_;

  uint16_t register_address_ = 0;
  uint32_t register32_address_ = 0;
  uint64_t transfers_ = 0;      // since the faults were armed
  uint64_t fault_matches_ = 0;  // transfers that the failure fault counts
  uint32_t not_ready_left_ = 0;
  uint64_t programs_when_armed_ = 0;  // the flash's programs when the faults were armed
};

}  // namespace burnbox::sim
