#include "flash/aux_engine.h"

#include <algorithm>
#include <initializer_list>

#include "base/clock.h"
#include "base/discard.h"
#include "camera/register_map.h"
#include "flash/busy_wait.h"
#include "flash/custom_definition.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

// A row matches when manufacturer and type are equal and the capacity is one of those listed.
struct StatusBytesRow {
  uint8_t manufacturer;
  uint8_t type;
  std::initializer_list<uint8_t> capacities;
  int count;
};

// Capacity decides between rows that share manufacturer and type: 0xC8 0x40 0x11 gives 1, while
// 0xC8 0x40 0x10 gives 2. The first match wins, so such rows must not list the same capacity.
const StatusBytesRow kStatusBytes[] = {
    {.manufacturer = 0x1C, .type = 0x31, .capacities = {0x10, 0x12}, .count = 1},
    {.manufacturer = 0x1F, .type = 0x65, .capacities = {0x00}, .count = 1},
    {.manufacturer = 0x68, .type = 0x40, .capacities = {0x13}, .count = 1},
    {.manufacturer = 0x7F, .type = 0x9D, .capacities = {0x20, 0x2F, 0x44, 0x54}, .count = 1},
    {.manufacturer = 0x85, .type = 0x60, .capacities = {0x11}, .count = 2},
    {.manufacturer = 0x9D, .type = 0x7B, .capacities = {0x7F}, .count = 1},
    {.manufacturer = 0xA1, .type = 0x31, .capacities = {0x10, 0x11}, .count = 1},
    {.manufacturer = 0xA1, .type = 0x40, .capacities = {0x13}, .count = 2},
    {.manufacturer = 0xA1, .type = 0x28, .capacities = {0x12, 0x13}, .count = 2},
    {.manufacturer = 0xBA, .type = 0x20, .capacities = {0x13}, .count = 1},
    {.manufacturer = 0xC2, .type = 0x20, .capacities = {0x10, 0x12, 0x13}, .count = 1},
    {.manufacturer = 0xC2, .type = 0x22, .capacities = {0x10, 0x11}, .count = 1},
    {.manufacturer = 0xC8, .type = 0x40, .capacities = {0x11, 0x12, 0x13}, .count = 1},
    {.manufacturer = 0xC8, .type = 0x40, .capacities = {0x10, 0x15}, .count = 2},
    {.manufacturer = 0xC8, .type = 0x60, .capacities = {0x14, 0x18}, .count = 2},
    {.manufacturer = 0xEF, .type = 0x30, .capacities = {0x11, 0x12, 0x13}, .count = 1},
    {.manufacturer = 0xEF, .type = 0x50, .capacities = {0x14}, .count = 2},
};

constexpr uint8_t kIdOpcodeOrder[] = {kOpcodeJedecId, kOpcodeManufacturerId, kOpcodeDeviceId};

// Writes in list order and stops at the first failure. The order matters because repeated writes
// to the data register queue successive bytes.
bool write_all(XuLink& link, std::initializer_list<std::pair<uint16_t, uint8_t>> writes) {
  for (const auto& [address, value] : writes) {
    if (link.write_register(address, value) != kOk) return false;
  }
  return true;
}

bool read_answer(XuLink& link, uint8_t opcode, FlashId& answer) {
  bool ok = write_all(link, {{camera::reg::kAuxControl, kAuxNewCommand},
                             {camera::reg::kAuxData, opcode},
                             {camera::reg::kAuxReceiveCount, 3},
                             {camera::reg::kAuxParameter, 0},
                             {camera::reg::kAuxMode, 0}});
  if (!ok || !aux_run_and_wait(link)) return false;
  // The received bytes are read one after another from the same register, first ID byte first.
  for (uint8_t& byte : answer) {
    if (link.read_register(camera::reg::kAuxData, byte) != kOk) return false;
  }
  return true;
}

}  // namespace

bool aux_run_and_wait(XuLink& link) {
  if (link.write_register(camera::reg::kAuxControl, kAuxRun) != kOk) return false;
  clock::sleep_ms(kAuxSettleMs);
  BusyPoll poll(kAuxCommandBound);
  for (;;) {
    uint8_t control = 0;
    if (link.read_register(camera::reg::kAuxControl, control) != kOk) return false;
    if ((control & kAuxRunning) == 0) return true;
    // Reached only while the engine is still running; a failed register read ends the wait at once
    // instead of using up the bound.
    if (!poll.again()) return false;
  }
}

bool aux_read_flash_id(XuLink& link, FlashId& id) {
  for (uint8_t opcode : kIdOpcodeOrder) {
    FlashId answer{};
    if (!read_answer(link, opcode, answer)) return false;
    // A blank answer moves on to the next opcode, but a failed access ends the whole read. `id` is
    // written only on success.
    if (!is_blank_id(answer)) {
      id = answer;
      return true;
    }
  }
  return false;
}

int aux_status_byte_count(const FlashId& id, int fallback) {
  for (const StatusBytesRow& row : kStatusBytes) {
    if (row.manufacturer == id[0] && row.type == id[1] &&
        std::find(row.capacities.begin(), row.capacities.end(), id[2]) != row.capacities.end()) {
      return row.count;
    }
  }
  return fallback;
}

Status aux_unprotect(XuLink& link, const CustomDefinition* definition) {
  FlashId id{};
  if (!read_flash_id(link, kOpcodeJedecId, id)) return kFail;
  int count = aux_status_byte_count(id, definition != nullptr ? definition->register_status_count : 1);

  bool ok = write_all(
      link,
      {{camera::reg::kAuxControl, kAuxNewCommand}, {camera::reg::kAuxData, 0x06}, {camera::reg::kAuxReceiveCount, 0}});
  discard(link.write_register(camera::reg::kAuxParameter, 0), "the parameter register is not checked");
  ok = ok && write_all(link, {{camera::reg::kAuxMode, 0}}) && aux_run_and_wait(link);
  if (!ok) return kFail;

  ok = write_all(link, {{camera::reg::kAuxControl, kAuxNewCommand}, {camera::reg::kAuxData, 0x01}});
  for (int i = 0; ok && i < count; ++i) ok = write_all(link, {{camera::reg::kAuxData, 0x00}});
  ok = ok && write_all(link, {{camera::reg::kAuxData, 0x05}, {camera::reg::kAuxReceiveCount, 1}});
  if (!ok) return kFail;
  discard(link.write_register(camera::reg::kAuxParameter, 0), "the parameter register is not checked");
  ok = write_all(link,
                 {{camera::reg::kAuxPollEnable, 1}, {camera::reg::kAuxPollParameter, 0}, {camera::reg::kAuxMode, 1}});
  return ok && aux_run_and_wait(link) ? kOk : kFail;
}

}  // namespace burnbox::flash
