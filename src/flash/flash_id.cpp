#include "flash/flash_id.h"

#include <algorithm>

#include "base/discard.h"
#include "base/protocol.h"
#include "base/text.h"
#include "camera/register_map.h"
#include "flash/aux_engine.h"
#include "flash/spi_register_route.h"
#include "flash/xu_link.h"

namespace burnbox::flash {
namespace {

enum class IdRoute { kFlashService, kAuxEngine, kSpiMaster };

bool is_flash_service_revision(uint8_t revision) {
  uint8_t high = revision & 0xF0;
  return high == 0xB0 || high == 0xC0 || high == 0xD0;
}

// The flash service test comes first, so 0xC2 never reaches the even test. 0x12 is even and goes
// to the auxiliary engine; 0xA2 is even but in the excluded 0xA0 range, and 0x11 is odd, so both
// use the SPI master.
IdRoute id_route(uint8_t revision) {
  if (is_flash_service_revision(revision)) return IdRoute::kFlashService;
  bool even = (revision & 1) == 0;
  if (revision == 0x0E || revision == 0x0F || (even && (revision & 0xF0) != 0xA0)) return IdRoute::kAuxEngine;
  return IdRoute::kSpiMaster;
}

[[nodiscard]] Status select_raw_slot(XuLink& link) {
  uint8_t slot = protocol::kRawCommandSlot;
  return link.put_property(protocol::XU_FLASH_SLOT, 1, &slot);
}

bool read_through_flash_service(XuLink& link, uint8_t opcode, FlashId& id) {
  discard(select_raw_slot(link), "a lost request leaves an ID that names no part: the type stays unknown");
  discard(link.put_property(protocol::XU_FLASH_SLOT_VALUE, 1, &opcode),
          "a lost request leaves an ID that names no part: the type stays unknown");
  discard(link.get_property(protocol::XU_WINDOW_BLOCK, 3, id.data()),
          "the answer's status is not looked at: the firmware answers what it read");
  return true;
}

bool read_through_spi_master(XuLink& link, uint8_t opcode, FlashId& id) {
  SpiRegisterRoute spi(link);
  if (!spi.write_disable() || !spi.select() || !spi.send(opcode)) return false;
  // 0x9F is answered at once; 0x90 and 0xAB take three more bytes before the flash drives its
  // answer.
  if (opcode != kOpcodeJedecId) {
    for (int i = 0; i < 3; ++i) {
      if (!spi.send(0x00)) return false;
    }
  }
  // Collected apart so that a transfer failing halfway leaves the caller's ID whole.
  FlashId answer{};
  for (uint8_t& byte : answer) {
    if (!spi.receive(byte)) return false;
  }
  if (!spi.deselect()) return false;
  id = answer;
  return true;
}

}  // namespace

bool is_blank_id(const FlashId& id) {
  return std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0x00; }) ||
         std::all_of(id.begin(), id.end(), [](uint8_t b) { return b == 0xFF; });
}

bool read_flash_id(XuLink& link, uint8_t opcode, FlashId& id) {
  uint8_t revision = 0;
  // Without the revision the route is unknown; nothing is read.
  if (link.read_register(camera::reg::kChipIdentity, revision) != kOk) return false;
  // Sent whatever the route, but a failure stops only the flash service one.
  bool slot_selected = select_raw_slot(link) == kOk;
  switch (id_route(revision)) {
    case IdRoute::kFlashService:
      return slot_selected && read_through_flash_service(link, opcode, id);
    case IdRoute::kAuxEngine:
      return aux_read_flash_id(link, id);
    case IdRoute::kSpiMaster:
      return read_through_spi_master(link, opcode, id);
  }
  return false;
}

// Only a blank answer leads to the next opcode; a failed read ends the search with the unknown ID.
// The 0x90 answer is returned even when blank.
FlashId get_flash_id(XuLink& link) {
  FlashId id{};
  if (!read_flash_id(link, kOpcodeJedecId, id)) return kUnknownFlashId;
  if (!is_blank_id(id)) return id;
  if (!read_flash_id(link, kOpcodeDeviceId, id)) return kUnknownFlashId;
  if (!is_blank_id(id)) return id;
  if (!read_flash_id(link, kOpcodeManufacturerId, id)) return kUnknownFlashId;
  return id;
}

bool id_read_failed(XuLink& link, uint8_t opcode, FlashId& id) {
  return !read_flash_id(link, opcode, id) || is_blank_id(id);
}

// A failed read moves on to the next opcode here, unlike in get_flash_id.
std::string raw_flash_id_text(XuLink& link) {
  for (uint8_t opcode : {kOpcodeJedecId, kOpcodeManufacturerId, kOpcodeDeviceId}) {
    FlashId id{};
    if (!id_read_failed(link, opcode, id)) {
      return format("0x%.2X: 0x%.2X, 0x%.2X, 0x%.2X", opcode, id[0], id[1], id[2]);
    }
  }
  return "Read ID fail.";
}

}  // namespace burnbox::flash
