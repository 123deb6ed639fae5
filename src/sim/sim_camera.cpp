/*
 * Answers extension-unit requests for one simulated camera and moves it on and off the bus as time
 * passes. No timer runs here: a restart is noted with its due time, and the next transfer or
 * snapshot carries it out first. A request then passes the instance check, the injected faults and
 * the length rules before it reaches the registers, the loader or the flash service. One mutex
 * guards this state, and after construction the private helpers count on their caller holding it.
 */
#include "sim/sim_camera.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "sim/chip_registers.h"

namespace burnbox::sim {
namespace {

using namespace protocol;

// A camera has either this serial front or the one from make_parallel, chosen by the bus; a null
// pointer marks the absent one.
std::unique_ptr<SerialFlash> make_serial(const CameraConfig& config, FlashMemory& memory, DeviceClock& clock) {
  if (config.part.bus != FlashBus::kSerial) return nullptr;
  auto chip = std::make_unique<SerialFlash>(config.part, memory, clock);
  chip->set_protection_bits(config.protection);
  return chip;
}

std::unique_ptr<ParallelFlash> make_parallel(const CameraConfig& config, FlashMemory& memory) {
  if (config.part.bus == FlashBus::kSerial) return nullptr;
  return std::make_unique<ParallelFlash>(config.part.bus, memory);
}

const char* request_name(XuRequest request) {
  switch (request) {
    case XuRequest::kGetCur:
      return "GET_CUR";
    case XuRequest::kGetLen:
      return "GET_LEN";
    case XuRequest::kSetCur:
      return "SET_CUR";
  }
  return "";
}

// The camera pays device time on the thread that drove it; short costs are
// gathered until they are worth a sleep, so that a long burn at a small time
// scale does not drown in the sleep call's own overhead.
thread_local Micros owed{0};

}  // namespace

// The debt is kept per thread and compared after scaling: at a scale of 0.1, a thread owes 10 ms
// of device time before it sleeps. At scale zero the scaled debt would never reach 1 ms, so it is
// handed over at once.
void SimCamera::spend(Micros device_time) {
  owed += device_time;
  if (clock::scaled(owed) >= std::chrono::milliseconds(1) || clock::time_scale() <= 0.0) {
    clock::sleep_for(owed);
    owed = Micros(0);
  }
}

// Members are built in the order the header declares them, and the later ones use the earlier: the
// flash fronts need memory_, the controller needs serial_. persisted_protection_ starts from the
// bits that make_serial gives the chip, so the first transfer does not report a change.
SimCamera::SimCamera(const CameraConfig& config, std::unique_ptr<FlashMemory> memory)
    : config_(config),
      profile_(chip_profile(camera_family(config))),
      memory_(std::move(memory)),
      clock_(true),
      serial_(make_serial(config, *memory_, clock_)),
      parallel_(make_parallel(config, *memory_)),
      controller_(profile_, serial_.get(), *memory_, clock_, *this),
      service_(profile_, serial_.get(), *memory_, controller_, clock_),
      loader_(profile_, service_, parallel_.get(), *memory_, serial_ != nullptr, controller_, clock_, *this),
      persisted_protection_(config.protection) {
  arm_faults();
  if (!config_.virtual_camera) boot(BootTarget::kNormal);
}

SimCamera::~SimCamera() {
  std::lock_guard lock(mutex_);
  memory_->flush();
}

// Fault positions count from this moment, so their counters restart, and with them the transfer
// numbers in the log. The program count is the baseline that off_after_restart is compared with.
void SimCamera::arm_faults() {
  transfers_ = 0;
  fault_matches_ = 0;
  not_ready_left_ = config_.faults.not_ready;
  programs_when_armed_ = memory_->programs();
  if (serial_) serial_->set_stuck_busy(config_.faults.stuck_busy);
  loader_.set_bad_checksum(config_.faults.bad_checksum);
}

// power_on must come first, because boot_settings_from reads the registers back through the
// controller. boot_bank_ goes in as the bank of the previous boot and comes out as the one just
// booted, so it carries over restarts.
void SimCamera::boot(BootTarget target) {
  if (serial_) serial_->deselect();
  controller_.power_on(config_.chip, config_.registers);
  const BootSettings settings = boot_settings_from(
      profile_, [this](uint16_t address) { return controller_.reg(address); }, boot_bank_);
  boot_ = boot_camera(profile_, memory_->cells(), target, settings);
  boot_bank_ = boot_.bank;
  if (settings.two_banks) controller_.set_reg(reg::kBankSelect, boot_.bank);
  if (boot_.state == BootState::kImage) {
    // The running firmware's exposure statistics.
    controller_.set_reg(reg::kExposureHigh, 0x0F);
    controller_.set_reg(reg::kExposureLow, 0xC0);
  }
  if (profile_.loader_on_isp_enable && boot_block_identity(memory_->cells()))
    controller_.set_reg(reg::kBootBlockSwitch, reg::kKeepsBootBlock);
  service_.power_on();
  loader_.power_on();
  register_address_ = 0;
  register32_address_ = 0;
  ++generation_;
  present_ = true;
  changes_.push_back(BusChange{.arrival = true, .generation = generation_, .identity = boot_.identity});
}

// Does nothing when the camera is already gone, so an arrival gets at most one departure. The
// generation changes only at the next boot, so the departure still names the instance that left.
void SimCamera::leave_bus() {
  if (!present_) return;
  present_ = false;
  memory_->flush();
  changes_.push_back(BusChange{.arrival = false, .generation = generation_, .identity = boot_.identity});
}

// Runs with the mutex already held, so neither this nor the listener may call a method that locks
// it. A second request replaces the first.
void SimCamera::request_restart(BootTarget target, Micros delay) {
  leaving_ = std::make_pair(clock::now() + clock::scaled(delay), target);
  if (schedule_listener_) schedule_listener_();
}

void SimCamera::cancel_restart() { leaving_.reset(); }

// Loops because one late call may owe several steps. With a restart due at 10 s and 2 s of scaled
// re-enumeration, a call at 11 s only takes the camera off the bus; a call at 15 s also boots it
// again. The return is counted from the due time, not from the call.
void SimCamera::advance(clock::TimePoint now) {
  for (;;) {
    if (present_ && leaving_ && now >= leaving_->first) {
      auto [at, target] = *leaving_;
      leaving_.reset();
      leave_bus();
      // The restart that ends a burn: one after the flash was programmed (a
      // restart into the loader may follow an erase of the header).
      if (config_.faults.off_after_restart && memory_->programs() != programs_when_armed_) {
        // No return is scheduled, so the camera stays away until update() clears a power-loss
        // fault.
        powered_ = false;
        if (serial_) serial_->power_cycle();
        continue;
      }
      returning_ = std::make_pair(at + clock::scaled(device_times().reenumeration), target);
      continue;
    }
    if (!present_ && returning_ && now >= returning_->first && powered_ && !unplugged_) {
      BootTarget target = returning_->second;
      returning_.reset();
      boot(target);
      continue;
    }
    return;
  }
}

SimCamera::Snapshot SimCamera::snapshot(clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  advance(now);
  return Snapshot{.present = present_ && !config_.virtual_camera,
                  .generation = generation_,
                  .state = boot_.state,
                  .identity = boot_.identity,
                  .powered = powered_};
}

std::optional<clock::TimePoint> SimCamera::next_change() {
  std::lock_guard lock(mutex_);
  if (present_ && leaving_) return leaving_->first;
  if (!present_ && returning_ && powered_ && !unplugged_) return returning_->first;
  return std::nullopt;
}

// Hands each change over once. A restart that is due but not yet carried out is missing here until
// snapshot() or a transfer runs.
std::vector<BusChange> SimCamera::take_changes() {
  std::lock_guard lock(mutex_);
  return std::exchange(changes_, {});
}

CameraConfig SimCamera::config() {
  std::lock_guard lock(mutex_);
  return config_;
}

std::vector<uint8_t> SimCamera::flash_contents() {
  std::lock_guard lock(mutex_);
  auto cells = memory_->cells();
  return std::vector<uint8_t>(cells.begin(), cells.end());
}

void SimCamera::set_logs(std::vector<std::shared_ptr<TransferLog>> logs) {
  std::lock_guard lock(mutex_);
  logs_ = std::move(logs);
}

// Takes over only the logs, the trace setting and the faults. Equal faults return early so that
// running counters are not reset. Changing drop_at from 5 to 0 restores lost power; changing it
// from 5 to 9 does not.
void SimCamera::update(const CameraConfig& config, std::vector<std::shared_ptr<TransferLog>> logs) {
  std::lock_guard lock(mutex_);
  logs_ = std::move(logs);
  config_.trace = config.trace;
  if (config.faults == config_.faults) return;
  bool power_back = (config_.faults.drop_at != 0 && config.faults.drop_at == 0) ||
                    (config_.faults.off_after_restart && !config.faults.off_after_restart);
  config_.faults = config.faults;
  arm_faults();
  if (power_back && !powered_) {
    powered_ = true;
    returning_ = std::make_pair(clock::now(), BootTarget::kNormal);
    if (schedule_listener_) schedule_listener_();
  }
}

// Final for this object: nothing clears unplugged_, and advance() does not boot while it is set.
void SimCamera::unplug() {
  std::lock_guard lock(mutex_);
  leave_bus();
  unplugged_ = true;
  leaving_.reset();
  returning_.reset();
}

void SimCamera::on_protection_change(std::function<void(uint8_t)> listener) {
  std::lock_guard lock(mutex_);
  protection_listener_ = std::move(listener);
}

void SimCamera::on_schedule(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  schedule_listener_ = std::move(listener);
}

void SimCamera::log(const TransferRecord& record) {
  for (const auto& l : logs_) l->write(record);
}

// A configured size wins over the built-in one, and a configured 0 removes the control, so
// dispatch() stalls every request for it.
std::optional<uint32_t> SimCamera::control_length(uint8_t selector) const {
  auto custom = config_.sizes.find(selector);
  if (custom != config_.sizes.end()) {
    if (custom->second == 0) return std::nullopt;
    return custom->second;
  }
  switch (selector) {
    case XU_REGISTER_ADDRESS:
      return 2;
    case XU_REGISTER_DATA:
    case XU_FLASH_SLOT:
    case XU_FLASH_SLOT_VALUE:
    case XU_ISP_ENABLE:
    case XU_DFU_CHECKSUM:
    case XU_ISP_FW_DOWNLOAD_OK:
    case XU_FLASH_LAST_PARAMETER:
    case XU_ISP_SERIAL_FLASH:
      return 1;
    case XU_DFU_ACCESS_CONTROL:
      return 1024;
    case XU_SECTOR_ERASE:
    case XU_FLASH_ADDRESS:
    case XU_REGISTER32_ADDRESS:
    case XU_REGISTER32_DATA:
      return 4;
    case XU_FLASH_BLOCK:
      return config_.block;
    case XU_MEMORY_WINDOW:
      return 64;
    case XU_WINDOW_BLOCK:
      return 1024;
    case XU_PARALLEL_SEQUENCE:
      return 27;
    default:
      return std::nullopt;
  }
}

// Limits can differ from the length GET_LEN reports: XU_DFU_ACCESS_CONTROL reports 1024 by default
// but takes writes of 1 to 4096 bytes. Selectors without a case here are write-only, at exactly
// the reported length.
bool SimCamera::length_allowed(XuRequest request, uint8_t selector, size_t size) const {
  bool get = request == XuRequest::kGetCur;
  switch (selector) {
    case XU_DFU_ACCESS_CONTROL:
      return !get && size >= 1 && size <= 4096;
    case XU_FLASH_BLOCK:
    case XU_WINDOW_BLOCK:
      return size >= 1 && size <= 4096 && (get || selector == XU_FLASH_BLOCK);
    case XU_MEMORY_WINDOW:
      return get ? size == 64 : (size == 64 || size == 4);
    case XU_REGISTER32_ADDRESS:
      return get ? size == 1 : (size == 4 || size == 1);
    case XU_REGISTER32_DATA:
      return get && size == 4;
    case XU_REGISTER_DATA:
      return size == 1;
    case XU_DFU_CHECKSUM:
      return get && size == 1;
    default: {
      std::optional<uint32_t> length = control_length(selector);
      return !get && length && size == *length;
    }
  }
}

// Positions count from 1: fail_transfer 3 with fail_count 2 fails the third and fourth transfers,
// and a fail_count of 0 acts as 1. With a fail_selector, only that selector's transfers count.
// Not-ready answers come first and advance transfers_ but not fault_matches_.
std::optional<Status> SimCamera::injected_fault(uint8_t selector) {
  const FaultPlan& f = config_.faults;
  if (not_ready_left_ > 0) {
    --not_ready_left_;
    return kStatusNotReady;
  }
  if (f.fail_transfer == 0) return std::nullopt;
  if (f.fail_selector >= 0 && f.fail_selector != selector) return std::nullopt;
  uint64_t n = f.fail_selector >= 0 ? ++fault_matches_ : transfers_;
  if (n >= f.fail_transfer && n < f.fail_transfer + std::max<uint32_t>(1, f.fail_count)) return f.fail_status;
  return std::nullopt;
}

Status SimCamera::get(uint8_t selector, std::span<uint8_t> data) {
  switch (selector) {
    case XU_REGISTER_DATA:
      data[0] = controller_.read8(register_address_);
      return kOk;
    case XU_REGISTER32_DATA: {
      auto value = controller_.read32(register32_address_);
      std::copy(value.begin(), value.end(), data.begin());
      return kOk;
    }
    case XU_DFU_CHECKSUM:
    case XU_REGISTER32_ADDRESS:
      return loader_.get(selector, data);
    default:
      return service_.get(selector, data);
  }
}

Status SimCamera::set(uint8_t selector, std::span<const uint8_t> data) {
  switch (selector) {
    case XU_REGISTER_ADDRESS:
      register_address_ = get_le16(data.data());
      return kOk;
    case XU_REGISTER_DATA:
      controller_.write8(register_address_, data[0]);
      return kOk;
    case XU_REGISTER32_ADDRESS:
      // Length tells two uses of this selector apart: four bytes set the address for
      // XU_REGISTER32_DATA, one byte goes to the loader.
      if (data.size() == 4) {
        register32_address_ = get_le32(data.data());
        return kOk;
      }
      return loader_.set(selector, data);
    case XU_ISP_ENABLE:
    case XU_DFU_ACCESS_CONTROL:
    case XU_ISP_FW_DOWNLOAD_OK:
    case XU_ISP_SERIAL_FLASH:
    case XU_PARALLEL_SEQUENCE:
      return loader_.set(selector, data);
    default:
      return service_.set(selector, data);
  }
}

Status SimCamera::dispatch(XuRequest request, uint8_t selector, std::span<uint8_t> data, uint32_t& length) {
  if (request == XuRequest::kGetLen) {
    std::optional<uint32_t> l = control_length(selector);
    if (!l) return E_FAIL_STATUS;
    length = *l;
    return kOk;
  }
  // A control the unit does not have, or a length it does not take, stalls.
  if (!control_length(selector) || !length_allowed(request, selector, data.size())) return E_FAIL_STATUS;
  if (request == XuRequest::kGetCur) return get(selector, data);
  return set(selector, data);
}

Status SimCamera::transfer(uint64_t generation, const char* via, XuRequest request, uint8_t selector,
                           std::span<uint8_t> data, uint32_t& length) {
  Micros time = control_transfer_time(data.size());
  TransferRecord record;
  Status status = kOk;
  {
    std::lock_guard lock(mutex_);
    // A restart already due must end the old instance before the generations are compared, or a
    // stale handle would get one more answer.
    advance(clock::now());
    record.camera = config_.label();
    record.via = via;
    record.request = request_name(request);
    record.selector = selector;
    record.size = data.size();
    if (!present_ || generation != generation_) {
      status = kStatusDeviceNotFunctioning;
    } else {
      // Counted before the fault checks, so drop_at 1 hits the first transfer after arming.
      // Refused transfers are logged as number 0.
      record.number = ++transfers_;
      if (config_.faults.drop_at != 0 && transfers_ == config_.faults.drop_at) {
        // Power is gone before the request is carried out; what was written stays.
        powered_ = false;
        // Left in place, an old restart would fire once the power is back.
        leaving_.reset();
        returning_.reset();
        leave_bus();
        if (serial_) serial_->power_cycle();
        status = kStatusDeviceNotFunctioning;
      } else if (auto fault = injected_fault(selector)) {
        status = *fault;
      } else {
        // The difference holds only the work done inside dispatch(); the transfer's own wire time
        // is already in `time` and reaches the device clock further down.
        uint64_t before = clock_.spent_us();
        status = dispatch(request, selector, data, length);
        uint64_t after = clock_.spent_us();
        // Work the firmware did inside the request (erase, program, reads).
        time += Micros(static_cast<int64_t>(after - before));
        memory_->flush();
        if (serial_ && serial_->protection_bits() != persisted_protection_) {
          persisted_protection_ = serial_->protection_bits();
          if (protection_listener_) protection_listener_(persisted_protection_);
        }
      }
    }
    clock_.spend(control_transfer_time(data.size()));
    record.status = status;
    record.time = time;
    if (!logs_.empty()) {
      // Low byte first, so a length of 1024 is logged as 00 04. The record only points at this
      // array and must be logged within this scope.
      uint8_t length_bytes[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
      if (request == XuRequest::kGetLen) {
        record.size = status == kOk ? length : 0;
        if (status == kOk) record.bytes = std::span<const uint8_t>(length_bytes, 2);
        log(record);
      } else {
        if (request == XuRequest::kSetCur || status == kOk) record.bytes = data;
        log(record);
      }
    }
  }
  // The lock is released by now, so other threads can use the camera during the wait. time_factor
  // stretches only this wait, not the logged time.
  spend(time * config_.time_factor);
  return status;
}

}  // namespace burnbox::sim
