/*
 * Holds the one table of simulated hardware delays, built once on first use, and works out from it
 * what a control transfer of a given length costs in device time.
 */
#include "sim/device_time.h"

namespace burnbox::sim {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const DeviceTimes& device_times() {
  static const DeviceTimes times{
      .control_request = Micros(250),
      .control_byte = nanoseconds(2000),
      .spi_byte = nanoseconds(700),
      .page_program = Micros(700),
      .small_page_program = Micros(400),
      .byte_program = Micros(20),
      .word_program = Micros(10),
      .status_write = milliseconds(10),
      .sector_erase = milliseconds(40),
      .block_erase_32k = milliseconds(150),
      .block_erase_64k = milliseconds(300),
      .chip_erase = milliseconds(2000),
      .parallel_byte_program = Micros(10),
      .parallel_chip_erase = milliseconds(1500),
      .device_checksum = milliseconds(900),
      .restart_drop = milliseconds(20),
      .reenumeration = milliseconds(600),
      .restart_timer_tick = Micros(1000),
      .firmware_busy_timeout = milliseconds(3000),
  };
  return times;
}

Micros control_transfer_time(size_t bytes) {
  const DeviceTimes& t = device_times();
  // The data stage is summed in nanoseconds and only then cut to whole microseconds, so rounding
  // is not repeated per byte: 64 bytes give 128000 ns, and 250 + 128 = 378 us.
  return t.control_request + std::chrono::duration_cast<Micros>(t.control_byte * static_cast<int64_t>(bytes));
}

}  // namespace burnbox::sim
