/*
 * Drives SPI flash commands through the controller's registers, one byte at a time. Sending or
 * receiving a byte ends in a wait on the busy register, and the free functions build status polls,
 * status writes, page programs and reads from these steps. The operand order matters throughout:
 * `step() && ok` still runs the step after an earlier failure, while `ok && step()` skips it.
 */
#include "flash/spi_register_route.h"

#include "camera/register_map.h"
#include "flash/busy_wait.h"
#include "flash/xu_link.h"

namespace burnbox::flash {

SpiRegisterRoute::SpiRegisterRoute(XuLink& link) : link_(link), cs_hold_(link.cs_hold_value()) {}

bool SpiRegisterRoute::take_master() { return link_.write_register(camera::reg::kSpiEnable, kSpiTakeMaster) == kOk; }

bool SpiRegisterRoute::release_master() {
  return link_.write_register(camera::reg::kSpiEnable, kSpiReleaseMaster) == kOk;
}

bool SpiRegisterRoute::wait() {
  int failures = 0;
  BusyPoll poll(kSpiByteBound);
  for (;;) {
    uint8_t busy = 0;
    if (link_.read_register(camera::reg::kSpiBusy, busy) != kOk) {
      // A failed read is retried at once without consulting the poll bound. The count covers the
      // whole wait and is not reset by a good read.
      if (++failures >= kBusyReadFailureBudget) return false;
      continue;
    }
    if (busy == 0) return true;
    if (!poll.again()) return false;
  }
}

bool SpiRegisterRoute::select() { return link_.write_register(camera::reg::kSpiChipSelect, cs_hold_) == kOk; }

bool SpiRegisterRoute::deselect() {
  // Mirrors the hold value, 0 to 2 and 2 to 0, so both kinds of family share this line.
  return link_.write_register(camera::reg::kSpiChipSelect, static_cast<uint8_t>(2 - cs_hold_)) == kOk;
}

bool SpiRegisterRoute::send(uint8_t byte) {
  bool written = link_.write_register(camera::reg::kSpiTransmit, byte) == kOk;
  return wait() && written;
}

bool SpiRegisterRoute::receive(uint8_t& byte) {
  // The value of the strobe read is dropped; the byte itself comes from the data register, read
  // after the wait.
  uint8_t strobe = 0;
  bool ok = link_.read_register(camera::reg::kSpiReceiveStrobe, strobe) == kOk;
  ok = wait() && ok;
  ok = link_.read_register(camera::reg::kSpiReceiveData, byte) == kOk && ok;
  return wait() && ok;
}

bool SpiRegisterRoute::write_enable() {
  bool ok = take_master();
  ok = select() && ok;
  ok = send(kSpiWriteEnable) && ok;
  return deselect() && ok;
}

bool SpiRegisterRoute::write_disable() {
  bool ok = take_master();
  return send(kSpiWriteDisable) && ok;
}

bool SpiRegisterRoute::enable_write_status() {
  bool ok = take_master();
  ok = select() && ok;
  ok = send(kSpiEnableWriteStatus) && ok;
  return deselect() && ok;
}

Status read_status(XuLink& link, uint8_t& status) {
  SpiRegisterRoute spi(link);
  if (!spi.take_master()) return kFail;
  BusyPoll poll(kWriteInProgressBound);
  for (;;) {
    // Each poll is a full select, command and deselect cycle. The deselect runs even after a
    // failed step so that the flash is not left selected. The master stays taken on return, so
    // releasing it is up to the caller.
    bool ok = spi.select();
    ok = ok && spi.send(kSpiReadStatus);
    ok = ok && spi.receive(status);
    ok = spi.deselect() && ok;
    if (!ok) return kFail;
    if ((status & kStatusWriteInProgress) == 0) return kOk;
    if (!poll.again()) return kFail;
  }
}

Status write_status(XuLink& link, uint8_t value, bool ewsr) {
  uint8_t current = 0;
  // An unreadable status counts as different, so the write is still attempted.
  if (read_status(link, current) == kOk && current == value) return kOk;
  SpiRegisterRoute spi(link);
  bool ok = ewsr ? spi.enable_write_status() : spi.write_enable();
  ok = spi.take_master() && ok;
  ok = spi.select() && ok;
  ok = spi.send(kSpiWriteStatus) && ok;
  ok = spi.send(value) && ok;
  ok = spi.deselect() && ok;
  // Waits for the write-in-progress bit to clear before reporting success.
  ok = read_status(link, current) == kOk && ok;
  return ok ? kOk : kFail;
}

namespace {

bool program_steps(XuLink& link, SpiRegisterRoute& spi, const SpiRecord& record) {
  if (!spi.take_master() || !spi.write_enable() || !spi.select() || !spi.send(kSpiPageProgram)) return false;
  // The address goes out high byte first: 0x012345 is sent as 0x01, 0x23, 0x45. Bits above the low
  // 24 are dropped.
  for (int shift = 16; shift >= 0; shift -= 8) {
    if (!spi.send(static_cast<uint8_t>(record.address >> shift))) return false;
  }
  for (uint16_t i = 0; i < record.count; ++i) {
    if (!spi.send(record.data[i])) return false;
  }
  // The flash starts programming when it is deselected, so the status poll has to come after this.
  if (!spi.deselect()) return false;
  uint8_t status = 0;
  if (read_status(link, status) != kOk) return false;
  return spi.write_disable() && spi.release_master();
}

}  // namespace

Status program_record(XuLink& link, const SpiRecord& record) {
  // Checked before any register access, because the count indexes the fixed 32-byte array.
  if (record.count > kSpiRecordData) return kFail;
  SpiRegisterRoute spi(link);
  if (program_steps(link, spi, record)) return kOk;
  spi.deselect();
  spi.release_master();
  return kFail;
}

Status read_record(XuLink& link, SpiRecord& record) {
  if (record.count > kSpiRecordData) return kFail;
  SpiRegisterRoute spi(link);
  bool ok = spi.take_master();
  ok = spi.take_master() && ok;
  ok = spi.send(kSpiWriteDisable) && ok;
  ok = spi.select() && ok;
  ok = spi.send(kSpiRead) && ok;
  for (int shift = 16; shift >= 0; shift -= 8) ok = spi.send(static_cast<uint8_t>(record.address >> shift)) && ok;
  for (uint16_t i = 0; i < record.count; ++i) ok = spi.receive(record.data[i]) && ok;
  ok = spi.deselect() && ok;
  ok = spi.release_master() && ok;
  return ok ? kOk : kFail;
}

}  // namespace burnbox::flash
