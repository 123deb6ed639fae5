#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// How long the simulated hardware takes. One table, with figures of the kind a
// USB 2.0 camera and small SPI NOR parts show on a bench, so that the product's
// waits and retries meet a device that is neither instant nor slower than the
// real one. Every figure is device time: the bench spends it on the process
// clock, where BURNBOX_TIME_SCALE shortens it.
namespace burnbox::sim {

using Micros = std::chrono::microseconds;

struct DeviceTimes {
  // A class-specific control request through the camera driver: setup and
  // status stages plus the driver's own overhead.
  Micros control_request;
  // Each byte of a control request's data stage (64-byte packets on a busy
  // high-speed bus come to roughly half a megabyte per second).
  std::chrono::nanoseconds control_byte;
  // One byte shifted on the controller's SPI bus.
  std::chrono::nanoseconds spi_byte;
  Micros page_program;        // a 256-byte page
  Micros small_page_program;  // a 32-byte page of the page-mode parts
  Micros byte_program;        // one byte of a part without a page buffer
  Micros word_program;        // one word of auto-address-increment programming
  Micros status_write;        // WRSR
  Micros sector_erase;        // 4 KiB
  Micros block_erase_32k;
  Micros block_erase_64k;
  Micros chip_erase;
  Micros parallel_byte_program;
  Micros parallel_chip_erase;
  // The loader's own checksum pass over what it wrote (family 'm', 0xD2).
  Micros device_checksum;
  // From a restart request to the moment the camera leaves the bus.
  Micros restart_drop;
  // From leaving the bus to enumerating again (boot plus enumeration).
  Micros reenumeration;
  // One count of the restart timer (registers 0x2030 to 0x2032).
  Micros restart_timer_tick;
  // Longest wait of the firmware for a busy flash before it stalls the request.
  Micros firmware_busy_timeout;
};

const DeviceTimes& device_times();

// The data stage plus the request overhead of one control request.
Micros control_transfer_time(size_t bytes);

}  // namespace burnbox::sim
