#include "sim/boot_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_order.h"
#include "base/protocol.h"
#include "sim/chip_registers.h"

namespace burnbox::sim {
namespace {

// Bounds-checked view of a flash; cells beyond the end read as erased.
class View {
 public:
  explicit View(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  uint8_t at(size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0xFF; }
  uint16_t le16(size_t offset) const { return static_cast<uint16_t>(at(offset) | at(offset + 1) << 8); }
  uint16_t be16(size_t offset) const { return static_cast<uint16_t>(at(offset) << 8 | at(offset + 1)); }
  bool text_at(size_t offset, const char* text) const {
    for (size_t i = 0; text[i] != '\0'; ++i) {
      if (at(offset + i) != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
  }
  bool bytes_at(size_t offset, std::span<const uint8_t> wanted) const {
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (at(offset + i) != wanted[i]) return false;
    }
    return true;
  }
  View from(size_t offset) const {
    return View(offset < bytes_.size() ? bytes_.subspan(offset) : std::span<const uint8_t>());
  }

 private:
  std::span<const uint8_t> bytes_;
};

constexpr uint8_t kUsb2Descriptor[] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40};
constexpr uint8_t kUsb2Descriptor11[] = {0x12, 0x01, 0x01, 0x02, 0xEF, 0x02, 0x01, 0x40};
constexpr uint8_t kUsb3Descriptor[] = {0x12, 0x01, 0x00, 0x03, 0xEF, 0x02, 0x01, 0x09};

// A string descriptor at `offset` (bLength, type 3, UTF-16LE); empty when
// there is none.
std::vector<uint8_t> string_at(const View& f, size_t offset) {
  uint8_t length = f.at(offset);
  if (length < 2 || f.at(offset + 1) != 0x03 || offset + length > f.size()) return {};
  std::vector<uint8_t> d(length);
  for (size_t i = 0; i < length; ++i) d[i] = f.at(offset + i);
  return d;
}

// A string slot: a big-endian length, then the descriptor.
std::vector<uint8_t> slot_string(const View& f, size_t slot) { return string_at(f, slot + 2); }

bool is_boot_block_descriptor(const View& f, size_t at) {
  return f.le16(at + 8) == protocol::MakerVid && f.le16(at + 10) == protocol::ReferencePid && f.le16(at + 12) >= 0xBEEF;
}

UsbIdentity ids_at(const View& f, size_t vid, size_t pid, size_t bcd) {
  UsbIdentity id;
  id.vid = f.le16(vid);
  id.pid = f.le16(pid);
  id.bcd = f.le16(bcd);
  return id;
}

bool plausible(const UsbIdentity& id) { return id.vid != 0 && id.vid != 0xFFFF; }

// Images with the 0x89 header: a table of big-endian offsets at G points at
// the device descriptor slot and the string slots.
std::optional<UsbIdentity> header_image(const View& f) {
  uint8_t type = f.at(1);
  size_t g = f.be16(4);
  size_t strings = 0;
  size_t descriptor_entry = 22;
  switch (type) {
    case 0x16:
      strings = g + 32;
      break;
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1B:
      strings = g + 34;
      break;
    case 0x26:
      strings = g + 42;
      descriptor_entry = 26;
      break;
    default:
      return std::nullopt;
  }
  UsbIdentity id;
  std::array<uint8_t, 3> indexes{1, 2, 3};
  if ((type == 0x19 || type == 0x1B) && f.text_at(62, "IT")) {
    id.vid = f.le16(76);
    id.pid = f.le16(64);
    id.bcd = f.be16(66);
  } else {
    size_t d = f.be16(g + descriptor_entry);
    if ((type == 0x17 || type == 0x18) &&
        f.bytes_at(d + 20, std::array<uint8_t, 4>{f.at(d), f.at(d + 1), f.at(d + 2), f.at(d + 3)}) &&
        f.le16(d + 30) == f.le16(d + 10) && f.le16(d + 32) == f.le16(d + 12) && f.le16(d + 34) == f.le16(d + 14)) {
      d += 20;
    }
    if (f.at(d + 3) != 0x01) return std::nullopt;  // no device descriptor in the slot
    id = ids_at(f, d + 10, d + 12, d + 14);
    indexes = {f.at(d + 16), f.at(d + 17), f.at(d + 18)};
  }
  for (size_t i = 0; i < 3; ++i) {
    if (indexes[i] >= 1 && indexes[i] <= 5) id.strings[i] = slot_string(f, f.be16(strings + 2 * (indexes[i] - 1u)));
  }
  return id;
}

std::optional<UsbIdentity> usb3_image(const View& f) {
  for (size_t i = 0x1000; i + sizeof kUsb3Descriptor <= 0x5000; ++i) {
    if (f.bytes_at(i, kUsb3Descriptor)) return ids_at(f, i + 8, i + 10, i + 12);
  }
  return std::nullopt;
}

// Images with a fixed device descriptor slot and three fixed string slots.
std::optional<UsbIdentity> fixed_slot_image(const View& f, size_t slot, std::array<size_t, 3> strings) {
  UsbIdentity id = ids_at(f, slot + 10, slot + 12, slot + 14);
  for (size_t i = 0; i < 3; ++i) id.strings[i] = slot_string(f, strings[i]);
  return id;
}

bool id_record_valid(const View& f, size_t tag, uint8_t kind, size_t values) {
  if (f.at(tag) != 0x00 || f.at(tag + 1) != kind) return false;
  for (size_t i = 0; i < values; ++i) {
    if (f.at(tag + 2 + i) != static_cast<uint8_t>(~f.at(tag + 2 + values + i))) return false;
  }
  return true;
}

// Images whose first 8 KiB are the loader's boot block: the application's
// descriptor is the first other one; a string block (0xE000) or the strings
// at 0xFF00 override its ids when their records are intact.
std::optional<UsbIdentity> boot_block_image(const View& f) {
  std::optional<size_t> app;
  size_t limit = std::min<size_t>(f.size(), 0x10000);
  for (size_t i = 0; i + sizeof kUsb2Descriptor <= limit; ++i) {
    if (f.bytes_at(i, kUsb2Descriptor) && !is_boot_block_descriptor(f, i)) {
      app = i;
      break;
    }
  }
  if (!app) return std::nullopt;
  UsbIdentity id = ids_at(f, *app + 8, *app + 10, *app + 12);
  if (id_record_valid(f, 0xEA00, 0x08, 4) && id_record_valid(f, 0xEB00, 0x04, 2)) {
    id = ids_at(f, 0xEA02, 0xEA04, 0xEB02);
    for (size_t i = 0; i < 3; ++i) id.strings[i] = slot_string(f, 0xE000 + 0x100 * i);
  } else if (f.at(0xFF00) == 0x5A && f.at(0xFF01) == 0x3C && id_record_valid(f, 0xFFC8, 0x08, 4) &&
             id_record_valid(f, 0xFFD2, 0x04, 2)) {
    id = ids_at(f, 0xFFCA, 0xFFCC, 0xFFD4);
    const size_t slots[] = {0xFF02, 0xFF44, 0xFF86};
    for (size_t i = 0; i < 3; ++i) id.strings[i] = slot_string(f, slots[i]);
  }
  return id;
}

// Images of the configuration-block controllers: "CY" or "DZ" at 0x100, the
// ids in the "MOSS" block 8 KiB above the image base, else in a descriptor.
std::optional<UsbIdentity> config_block_image(const View& f) {
  bool cy = f.text_at(0x100, "CY");
  bool dz = f.text_at(0x100, "DZ");
  bool late = f.at(0x100) == 0 && f.at(0x101) == 0 && f.text_at(0x7100, "CY");
  if (!cy && !dz && !late) return std::nullopt;
  size_t base = (cy && f.text_at(0x7000, "CY") && f.text_at(0x8100, "DZ")) ? 0x8000 : 0;
  size_t c = base + 0x2000;
  UsbIdentity id;
  if (f.text_at(c, "MOSS")) {
    uint8_t which = f.at(c + 0x8E);
    if (which >= 1 && which <= 3) {
      size_t record = c + 0x40 + 6 * (which - 1u);
      id = ids_at(f, record, record + 2, record + 4);
      id.strings[1] = string_at(f, c + 0xC0 + 0x40 * (which - 1u));
    } else {
      id = ids_at(f, c + 0x88, c + 0x8A, c + 0x8C);
    }
  } else if (base == 0x8000) {
    id = ids_at(f, 0x7028, 0x702A, 0x702C);
  }
  if (!plausible(id)) {
    int wanted = f.at(base + 250) == 1 ? 1 : 2;
    size_t limit = std::min<size_t>(f.size(), 0x10000);
    for (size_t i = 0; i + 8 <= limit; ++i) {
      if (f.bytes_at(i, kUsb2Descriptor) || f.bytes_at(i, kUsb2Descriptor11)) {
        if (--wanted == 0) {
          id = ids_at(f, i + 8, i + 10, i + 12);
          break;
        }
      }
    }
  }
  return id;
}

bool held_back(const View& f) {
  // Blank, or a boot marker written ahead of the first block.
  uint8_t first = f.at(0);
  return first == 0xFF || first == 0xF9 || first == 0xF5 || first == 0x00;
}

// A flash with a loader stage and an info block at 0x7000 that says where
// the application stage lives. `stage` is empty when the selected stage
// record is not valid or holds no image.
struct TwoStage {
  bool info = false;
  UsbIdentity loader;  // the info block's descriptor
  std::optional<UsbIdentity> stage;
};

TwoStage two_stage(std::span<const uint8_t> flash) {
  View f(flash);
  View info = f.from(0x7000);
  TwoStage result;
  if (!info.text_at(0, "CY")) return result;
  result.info = true;
  result.loader = ids_at(info, 0x28, 0x2A, 0x2C);
  uint8_t stage = info.at(0x41);
  if (stage == 0 || stage == 0xFF) stage = 1;
  size_t record = stage == 1 ? 0x64 : 0xA4;
  if (stage > 2 || info.at(record + 7) != 1) return result;
  size_t w = info.be16(record + 2);
  if (w == 0 || w >= flash.size()) return result;
  result.stage = image_identity(flash.subspan(w));
  return result;
}

BootResult loader(const UsbIdentity& identity) {
  return BootResult{.state = BootState::kLoader, .identity = identity, .bank = 0};
}

UsbIdentity ids_only(uint16_t vid, uint16_t pid, uint16_t bcd) {
  UsbIdentity id;
  id.vid = vid;
  id.pid = pid;
  id.bcd = bcd;
  return id;
}

// Family 'l' boots through its loader: the boot block in the first 8 KiB
// runs the application when there is one and stays a loader otherwise; with
// no boot block the controller's own loader answers.
BootResult boot_through_loader(std::span<const uint8_t> flash, BootTarget target) {
  std::optional<UsbIdentity> block = boot_block_identity(flash);
  if (!block) return loader(ids_only(protocol::MakerVid, protocol::kLoaderPid, protocol::kLoaderBcd));
  if (target == BootTarget::kNormal) {
    if (auto app = boot_block_image(View(flash))) {
      if (plausible(*app)) return BootResult{.state = BootState::kImage, .identity = *app, .bank = 0};
    }
  }
  return loader(*block);
}

BootResult boot_half(const ChipProfile& profile, std::span<const uint8_t> flash, BootTarget target,
                     bool two_stage_layout) {
  if (profile.loader_on_isp_enable) return boot_through_loader(flash, target);
  if (target == BootTarget::kRomLoader) return loader(boot_code_identity(profile));
  if (target == BootTarget::kFlashLoader) {
    TwoStage layout = two_stage(flash);
    View info = View(flash).from(0x7000);
    bool descriptor = info.at(0x20) == 0x12 && info.at(0x21) == 0x01;
    return loader(layout.info && descriptor && plausible(layout.loader) ? layout.loader : boot_code_identity(profile));
  }
  if (two_stage_layout) {
    TwoStage layout = two_stage(flash);
    if (layout.info) {
      if (layout.stage) return BootResult{.state = BootState::kImage, .identity = *layout.stage, .bank = 0};
      return loader(plausible(layout.loader) ? layout.loader : boot_code_identity(profile));
    }
  }
  if (auto id = image_identity(flash)) return BootResult{.state = BootState::kImage, .identity = *id, .bank = 0};
  return BootResult{.state = BootState::kBootCode, .identity = boot_code_identity(profile), .bank = 0};
}

}  // namespace

std::optional<UsbIdentity> image_identity(std::span<const uint8_t> flash) {
  View f(flash);
  std::optional<UsbIdentity> id;
  if (f.at(0) == 0x89 && (f.at(1) == 0x19 || f.at(1) == 0x1B)) {
    id = header_image(f);
  } else if (f.text_at(11, "ZR61")) {
    id = usb3_image(f);
  } else if (f.at(0) == 0x89) {
    id = header_image(f);
  } else if (!held_back(f) && f.at(0x8000) == 0x12 && f.at(0x8001) == 0x01) {
    id = ids_at(f, 0x8008, 0x800A, 0x800C);
  } else if (!held_back(f) && f.at(0xB701) == 0x12) {
    id = fixed_slot_image(f, 0xB700, {0xB7E0, 0xB840, 0xB8A0});
  } else if (!held_back(f) && f.at(0x6781) == 0x12) {
    id = fixed_slot_image(f, 0x6780, {0x7830, 0x7880, 0x78D0});
  } else if (auto block = config_block_image(f)) {
    id = block;
  } else if (!held_back(f) && boot_block_identity(flash)) {
    id = boot_block_image(f);
  }
  if (id && !plausible(*id)) return std::nullopt;
  return id;
}

std::optional<UsbIdentity> boot_block_identity(std::span<const uint8_t> flash) {
  View f(flash);
  size_t limit = std::min<size_t>(f.size(), 0x2000);
  for (size_t i = 0; i + sizeof kUsb2Descriptor <= limit; ++i) {
    if (f.bytes_at(i, kUsb2Descriptor) && is_boot_block_descriptor(f, i)) return ids_at(f, i + 8, i + 10, i + 12);
  }
  return std::nullopt;
}

BootResult boot_camera(const ChipProfile& profile, std::span<const uint8_t> flash, BootTarget target,
                       const BootSettings& settings) {
  if (!settings.two_banks || flash.size() < 2) return boot_half(profile, flash, target, settings.two_stage);
  // Two-bank controllers boot the bank they were told to and fall back to
  // the other one when it holds nothing bootable.
  size_t half = flash.size() / 2;
  uint8_t first = settings.preferred_bank & 1;
  BootResult result = boot_half(profile, flash.subspan(first * half, half), target, settings.two_stage);
  result.bank = first;
  if (result.state == BootState::kImage || target != BootTarget::kNormal) return result;
  uint8_t other = first ^ 1;
  BootResult second = boot_half(profile, flash.subspan(other * half, half), target, settings.two_stage);
  if (second.state != BootState::kImage) return result;
  second.bank = other;
  return second;
}

UsbIdentity boot_code_identity(const ChipProfile& profile) {
  UsbIdentity id;
  id.vid = protocol::MakerVid;
  id.pid = profile.boot_code_pid;
  id.bcd = 0x0100;
  return id;
}

BootSettings boot_settings_from(const ChipProfile& profile, const std::function<uint8_t(uint16_t)>& reg,
                                uint8_t preferred_bank) {
  const bool stage_request = profile.loader_mode_requests && (reg(reg::kStageRequest) & reg::kStageRequestBit) != 0;
  return {.two_stage = (reg(reg::kStagedLayout) & reg::kTwoStageBit) != 0 || stage_request,
          .two_banks = reg(reg::kBankLayout) >= reg::kTwoBanksFrom,
          .preferred_bank = preferred_bank};
}

}  // namespace burnbox::sim
