#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/status.h"

namespace burnbox::flash {

class XuLink;

// Values of the controller's SPI master (its registers are in the register map).
constexpr uint8_t kSpiTakeMaster = 0x80;
constexpr uint8_t kSpiReleaseMaster = 0x00;

// SPI opcodes the register route sends itself.
constexpr uint8_t kSpiWriteEnable = 0x06;
constexpr uint8_t kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiEnableWriteStatus = 0x50;
constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiWriteStatus = 0x01;
constexpr uint8_t kSpiPageProgram = 0x02;
constexpr uint8_t kSpiRead = 0x03;

constexpr uint8_t kStatusWriteInProgress = 0x01;

// Failed read attempts of the busy register after which a wait gives up.
constexpr int kBusyReadFailureBudget = 10;

// At most this many data bytes travel in one record.
constexpr size_t kSpiRecordData = 32;

// One page program or read on the register route: a 24-bit flash address and
// up to 32 data bytes.
struct SpiRecord {
  uint32_t address = 0;
  std::array<uint8_t, kSpiRecordData> data{};
  uint16_t count = 0;
};

// The controller's SPI master driven byte by byte through its registers. Each
// step reports whether its register accesses succeeded and its busy waits
// ended; a transaction decides whether to stop at a failed step.
class SpiRegisterRoute {
 public:
  explicit SpiRegisterRoute(XuLink& link);

  bool take_master();
  bool release_master();
  // Polls the busy register until it reads 0. Gives up after
  // kBusyReadFailureBudget failed reads, or when the busy bit stays set past
  // the bound of kSpiByteBound.
  bool wait();
  bool select();
  bool deselect();
  bool send(uint8_t byte);
  bool receive(uint8_t& byte);

  // Single commands.
  bool write_enable();
  bool write_disable();
  bool enable_write_status();

 private:
  XuLink& link_;
  uint8_t cs_hold_;
};

// RDSR until the write-in-progress bit clears; `status` gets the last status
// byte read. kFail when an access failed or the bit stayed set past the bound
// of kWriteInProgressBound.
[[nodiscard]] Status read_status(XuLink& link, uint8_t& status);

// Writes the status register unless it already holds `value`; the EWSR flag
// chooses enable-write-status over write enable. kFail when a step failed.
[[nodiscard]] Status write_status(XuLink& link, uint8_t value, bool ewsr);

// Page program of a record; stops at the first failed step and then lets go
// of the flash (deselect, release the master) so that no half-sent command
// stays open. kFail on failure.
[[nodiscard]] Status program_record(XuLink& link, const SpiRecord& record);

// Read of `record.count` bytes at `record.address` into `record.data`. Runs
// to the end whatever fails; kFail when anything did.
[[nodiscard]] Status read_record(XuLink& link, SpiRecord& record);

}  // namespace burnbox::flash
