#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/status.h"
#include "device/linux/control_pipe.h"

namespace burnbox::device::linux_backend {

// The three class-specific requests of a video-control unit, sent raw on the
// function's control pipe: bmRequestType 0xA1 (GET) or 0x21 (SET),
// wValue = selector << 8, wIndex = unit id << 8 | interface.
class UvcRequests {
 public:
  // The largest control of the protocol.
  static constexpr size_t kMaxControlBytes = 4096;

  UvcRequests(std::shared_ptr<ControlPipe> pipe, uint8_t interface_number)
      : pipe_(std::move(pipe)), interface_number_(interface_number) {}

  // A control answers exactly the bytes asked for; fewer is a device fault.
  [[nodiscard]] Status get_cur(uint8_t unit, uint8_t selector, std::span<uint8_t> data);
  [[nodiscard]] Status get_len(uint8_t unit, uint8_t selector, uint16_t& length);
  [[nodiscard]] Status set_cur(uint8_t unit, uint8_t selector, std::span<const uint8_t> data);

 private:
  [[nodiscard]] Status run(uint8_t request_type, uint8_t request, uint8_t unit, uint8_t selector,
                           std::span<uint8_t> data);

  std::shared_ptr<ControlPipe> pipe_;
  uint8_t interface_number_;
};

}  // namespace burnbox::device::linux_backend
