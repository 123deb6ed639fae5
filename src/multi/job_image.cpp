#include "multi/job_image.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "base/protocol.h"
#include "camera/camera.h"
#include "camera/chip_backend_table.h"
#include "flash/classify_image.h"
#include "flash/locate_image_fields.h"
#include "flash/rebuild_string_area.h"
#include "flash/string_slot.h"
#include "rules/rule_file.h"
#include "rules/rule_take.h"

namespace burnbox::multi {
namespace {

using config::StringKind;

// Columns 6, 7, 8 and the patcher's string numbers, in the order the values
// are taken.
struct StringColumn {
  StringKind kind;
  int slot;
};
constexpr std::array<StringColumn, 3> kStringColumns{{
    {StringKind::SerialNumber, flash::kSerialString},
    {StringKind::Manufacturer, flash::kManufacturerString},
    {StringKind::Product, flash::kProductString},
}};

std::string hex4_or(uint16_t value, const char* format, const char* none) {
  if (value == 0) return none;
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string vid_pid_text(uint16_t vid, uint16_t pid) {
  return hex4_or(vid, "%.4X", " - ") + hex4_or(pid, "/%.4X", " / - ");
}

// Fails on the first enabled rule whose file is missing; disabled ones show
// "*NO update*".
bool rule_files_present(const config::StringRuleSet& rules, RowValues& values) {
  for (size_t i = 0; i < kStringColumns.size(); ++i) {
    const config::StringRule& rule = rules[kStringColumns[i].kind];
    if (rule.burn == 0) {
      values.strings[i] = "*NO update*";
    } else if (!std::filesystem::is_regular_file(rules::rule_file_path(rule.file))) {
      values.strings[i] = "txt not found";
      return false;
    }
  }
  return true;
}

bool machine_boot_code(const camera::CameraIdentity& id) {
  return id.vid == protocol::MakerVid && (id.pid == 0x0B09 || id.pid == 0x0B13 || id.pid == 0x0B10);
}

void put_le16(std::vector<uint8_t>& image, std::optional<uint32_t> offset, uint16_t value) {
  if (!offset || *offset + 1 >= image.size()) return;
  image[*offset] = static_cast<uint8_t>(value);
  image[*offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get_le16(const std::vector<uint8_t>& image, std::optional<uint32_t> offset) {
  if (!offset || *offset + 1 >= image.size()) return 0;
  return static_cast<uint16_t>(image[*offset] | image[*offset + 1] << 8);
}

}  // namespace

ChipFacts read_chip_facts(camera::camera& cam) {
  ChipFacts facts;
  cam.ReadRegister(0x2051, facts.tofu);
  cam.ReadRegister(0x20FF, facts.identity_register);
  cam.Get_information_OS(facts.identity);
  return facts;
}

int MatchDeviceSet(const ChipFacts& facts, const config::MultiWindowSettings& settings, std::string& image_file) {
  if (settings.device_set_count < 1) return -1;
  const camera::CameraIdentity& id = facts.identity;
  for (size_t i = 0; i < settings.device_sets.size(); ++i) {
    const config::DeviceSet& set = settings.device_sets[i];
    bool ids_match = set.pid == id.pid && set.vid == id.vid && (set.bcd == 0 || set.bcd == id.bcd_device);
    if (!ids_match && !machine_boot_code(id)) continue;
    bool by_backend = camera::BackendMatchesChip(facts.identity_register, set.backend) != 0;
    bool by_tofu = set.tofu != 0xFF && set.tofu == facts.tofu;
    if (!by_backend && !by_tofu) continue;
    image_file = by_backend && settings.find_device_in_set == 0 ? settings.bin : set.image;
    return image_file.empty() ? -1 : static_cast<int>(i);
  }
  return -1;
}

bool preview_job_values(const config::MultiWindowSettings& settings, const config::DeviceSet& set, int steps,
                        RowValues& values, std::string& log) {
  values.vid_pid = vid_pid_text(set.new_vid, set.new_pid);
  if (!rule_files_present(settings.strings, values)) return false;
  for (size_t i = 0; i < kStringColumns.size(); ++i) {
    const config::StringRule& rule = settings.strings[kStringColumns[i].kind];
    if (rule.burn == 0) continue;
    rules::RuleBuffers buffers;
    std::string value;
    if (!rules::LoadRuleValue(rule.file, buffers, rule.rule_type, steps, value, log)) return false;
    values.strings[i] = value;
  }
  return true;
}

int32_t prepare_job_image(const config::MultiWindowSettings& settings, const config::DeviceSet& set,
                          uint8_t flash_type, std::vector<uint8_t> image, PortJob& job, RowValues& values,
                          std::string& log) {
  if (image.empty() || !rule_files_present(settings.strings, values)) return 0;
  flash::ImageCode code = flash::classify_image(image);
  flash::ImageLayout layout;
  int string_mode = settings.pf_string_loc;
  flash::ImageResult located = flash::locate_image_fields(image, flash_type, code, layout, string_mode);
  if (!located.ok()) {
    log += located.message + "\r\n";
    return 0;
  }
  const flash::ImageLayout source_layout = layout;
  for (size_t i = 0; i < kStringColumns.size(); ++i) {
    const config::StringRule& rule = settings.strings[kStringColumns[i].kind];
    if (rule.burn == 0) continue;
    rules::RuleTake take(rule, log);
    if (!take.ok()) return 0;
    std::string error;
    if (!flash::make_string_slot(take.value(), kStringColumns[i].slot, layout, &error)) {
      log += error + "\r\n";
      return 0;
    }
    if (!take.advance(log)) return 0;
    values.strings[i] = take.value();
  }
  uint16_t vid = set.new_vid != 0 ? set.new_vid : get_le16(image, layout.vid_offset);
  uint16_t pid = set.new_pid != 0 ? set.new_pid : get_le16(image, layout.pid_offset);
  if (set.new_vid != 0) put_le16(image, layout.vid_offset, set.new_vid);
  if (set.new_pid != 0) put_le16(image, layout.pid_offset, set.new_pid);
  if (set.new_bcd != 0) put_le16(image, layout.bcd_offset, set.new_bcd);
  values.vid_pid = vid_pid_text(vid, pid);
  job.new_vid = vid;
  job.new_pid = pid;

  bool any_string = false;
  for (const StringColumn& column : kStringColumns) any_string = any_string || settings.strings[column.kind].burn != 0;
  std::vector<uint8_t> rebuilt = image;
  // With no string to write the image keeps its string area as it is.
  flash::ImageResult result;
  if (any_string) {
    result = flash::rebuild_string_area(image, code, layout, source_layout, string_mode,
                                        settings.strings.swap_imis != 0, rebuilt);
  }
  if (!result.ok()) {
    log += result.message + "\r\n";
    return 0;
  }
  if (rebuilt.size() > kJobImageSize) {
    log += "The prepared image is larger than 65536 bytes.\r\n";
    return 0;
  }
  std::fill(job.image.begin(), job.image.end(), 0);
  std::copy(rebuilt.begin(), rebuilt.end(), job.image.begin());
  job.image_length = static_cast<int32_t>(rebuilt.size());
  job.serial = values.strings[0];
  job.manufacturer = values.strings[1];
  job.product = values.strings[2];
  return job.image_length;
}

}  // namespace burnbox::multi
