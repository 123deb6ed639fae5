#include "multi/job_image.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/text.h"
#include "camera/camera.h"
#include "camera/family_facts.h"
#include "config/match_device_set.h"
#include "flash/flash_type_table.h"
#include "image/classify_image.h"
#include "image/identity_block.h"
#include "image/locate_image_fields.h"
#include "image/rebuild_string_area.h"
#include "image/string_slot.h"
#include "line/line_settings.h"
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
    {StringKind::kSerialNumber, image::kSerialString},
    {StringKind::kManufacturer, image::kManufacturerString},
    {StringKind::kProduct, image::kProductString},
}};

// An id of 0 was not read.
std::string vid_pid_text(uint16_t vid, uint16_t pid) {
  return (vid != 0 ? format("%.4X", vid) : " - ") + (pid != 0 ? format("/%.4X", pid) : " / - ");
}

// Fails on the first enabled rule whose file is missing; disabled ones show
// "*NO update*".
bool rule_files_present(const config::StringRuleSet& rules, RowValues& values,
                        const line::LineJob* line_job = nullptr) {
  for (size_t i = 0; i < kStringColumns.size(); ++i) {
    const config::StringRule& rule = rules[kStringColumns[i].kind];
    if (!config::rewrites_string(rule)) {
      values.strings[i] = "*NO update*";
    } else if (line_job != nullptr && line::line_takes(rule)) {
      continue;  // the line counts it
    } else if (!std::filesystem::is_regular_file(rules::rule_file_path(rule.file))) {
      values.strings[i] = "txt not found";
      return false;
    }
  }
  return true;
}

bool unusable(uint16_t word) { return word == 0 || word == 0xFFFF; }

// The ids the camera has before the device set's new ones apply.
image::UsbIds current_ids(const config::MultiWindowSettings& settings, const PortCamera& camera, image::ImageCode code,
                          std::vector<uint8_t>& image, const image::ImageLayout& layout) {
  image::UsbIds ids = image::ids_in_image(image, layout);
  if (settings.pf_string_loc == image::kStringLocBlock && camera::has_parallel_flash(camera.family)) {
    ids = image::ids_in_image(camera.flash_head, layout);
    if (unusable(ids.vid) || unusable(ids.pid) || unusable(ids.bcd)) {
      ids = {camera.identity.vid, camera.identity.pid, camera.identity.bcd_device};
    }
  }
  if (code == image::ImageCode::kF) {
    if (std::optional<image::UsbIds> adopted = image::adopt_descriptor_ids(image, layout, settings.pf_string_loc))
      ids = *adopted;
  }
  return ids;
}

uint16_t apply_new(std::vector<uint8_t>& image, std::optional<uint32_t> offset, uint16_t current, uint16_t wanted) {
  if (wanted == 0) return current;
  image::put_id(image, offset, wanted);
  return wanted;
}

}  // namespace

int device_set_for_camera(camera::Camera& cam, const config::MultiWindowSettings& settings, std::string& image_file) {
  camera::CameraIdentity identity;
  // An unread identity matches no device set.
  (void)cam.read_identity(identity);
  const config::CameraFacts facts = config::read_camera_facts(cam, identity);
  if (settings.device_set_count < 1) return -1;
  const config::DeviceSetMatch match = config::match_device_set(settings.device_sets, facts);
  if (match.index >= 0) image_file = match.image;
  return match.index;
}

std::string predicted_value(const std::string& value) { return "next: " + value; }

bool preview_job_values(const config::MultiWindowSettings& settings, const config::DeviceSet& set, int steps,
                        RowValues& values, std::string& log) {
  values.vid_pid = vid_pid_text(set.new_vid, set.new_pid);
  if (!rule_files_present(settings.strings, values)) return false;
  for (size_t i = 0; i < kStringColumns.size(); ++i) {
    const config::StringRule& rule = settings.strings[kStringColumns[i].kind];
    if (!config::rewrites_string(rule)) continue;
    rules::RuleBuffers buffers;
    std::string value;
    if (!rules::load_rule_value(rule.file, buffers, rule.rule_type, steps, value, log)) return false;
    values.strings[i] = predicted_value(value);
  }
  return true;
}

bool needs_flash_head(const config::MultiWindowSettings& settings, camera::FamilyCode family) {
  return settings.pf_string_loc == image::kStringLocBlock && camera::has_parallel_flash(family);
}

int32_t prepare_job_image(const config::MultiWindowSettings& settings, const config::DeviceSet& set,
                          const PortCamera& camera, std::vector<uint8_t> image, PortJob& job, RowValues& values,
                          std::string& log) {
  if (image.empty() || !rule_files_present(settings.strings, values, job.line_job.get())) return 0;
  const image::ImageCode code = image::classify_image(image);
  image::ImageLayout layout;
  int string_mode = settings.pf_string_loc;
  image::ImageResult located = image::locate_image_fields(image, camera.flash_type, code, layout, string_mode);
  if (!located.ok()) {
    log += located.message + "\r\n";
    return 0;
  }
  const image::ImageLayout source_layout = layout;
  for (size_t i = 0; i < kStringColumns.size(); ++i) {
    const config::StringRule& rule = settings.strings[kStringColumns[i].kind];
    if (!config::rewrites_string(rule)) continue;
    if (job.line_job != nullptr && line::line_takes(rule)) {
      const std::optional<std::string> value = job.line_job->value_of(line::line_rule_name(rule));
      std::string error;
      if (!value) {
        log += "\"" + line::line_rule_name(rule) + "\": no value was taken from the line for this port\r\n";
        return 0;
      }
      if (!image::make_string_slot(*value, kStringColumns[i].slot, layout, &error)) {
        log += "\"" + *value + "\": " + error + "\r\n";
        return 0;
      }
      values.strings[i] = *value;
      continue;
    }
    rules::RuleTake take(rule, log);
    if (!take.ok()) return 0;
    std::string error;
    if (!image::make_string_slot(take.value(), kStringColumns[i].slot, layout, &error)) {
      log += "\"" + take.value() + "\": " + error + "\r\n";
      return 0;
    }
    if (!take.advance(log)) return 0;
    values.strings[i] = take.value();
  }
  image::UsbIds ids = current_ids(settings, camera, code, image, layout);
  ids.vid = apply_new(image, layout.vid_offset, ids.vid, set.new_vid);
  ids.pid = apply_new(image, layout.pid_offset, ids.pid, set.new_pid);
  ids.bcd = apply_new(image, layout.bcd_offset, ids.bcd, set.new_bcd);
  values.vid_pid = vid_pid_text(ids.vid, ids.pid);
  job.new_vid = ids.vid;
  job.new_pid = ids.pid;
  job.new_bcd = ids.bcd;
  if (code == image::ImageCode::kF && camera.flash_type != flash::kFlashTypeUnknown) {
    job.second_image = image::make_identity_block(ids, layout, 0xFF, settings.strings.swap_imis != 0);
  }

  bool any_string = false;
  for (const StringColumn& column : kStringColumns)
    any_string = any_string || config::rewrites_string(settings.strings[column.kind]);
  std::vector<uint8_t> rebuilt = image;
  // With no string to write the image keeps its string area as it is.
  image::ImageResult result;
  if (any_string) {
    result = image::rebuild_string_area(image, code, layout, source_layout, string_mode,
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
