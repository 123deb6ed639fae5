#include "multi/job_image.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/discard.h"
#include "base/text.h"
#include "camera/camera.h"
#include "camera/family_facts.h"
#include "config/match_device_set.h"
#include "flash/flash_type_table.h"
#include "image/image_analysis.h"
#include "image/image_preparation.h"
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
  // With vid 0x1234 and pid 0 the text is "1234 / - ".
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

// Takes each value from its rule file, which advances once the value is in
// its slot, or from the port's line job.
class PortRuleValues : public image::StringValueSource {
 public:
  PortRuleValues(const config::StringRuleSet& rules, const line::LineJob* line_job, RowValues& values, std::string& log)
      : rules_(rules), line_job_(line_job), values_(values), log_(log) {}

  std::vector<int> string_slots() const {
    std::vector<int> slots;
    for (const StringColumn& column : kStringColumns)
      if (config::rewrites_string(rules_[column.kind])) slots.push_back(column.slot);
    return slots;
  }

  std::optional<std::string> take(int slot) override {
    const config::StringRule& rule = rules_[column_of(slot).kind];
    if (line_job_ != nullptr && line::line_takes(rule)) {
      std::optional<std::string> value = line_job_->value_of(line::line_rule_name(rule));
      if (!value) log_ += "\"" + line::line_rule_name(rule) + "\": no value was taken from the line for this port\r\n";
      return value;
    }
    take_ = std::make_unique<rules::RuleTake>(rule, log_);
    if (!take_->ok()) return std::nullopt;
    return take_->value();
  }

  bool placed(int slot, const std::string& value) override {
    if (take_ != nullptr && !take_->advance(log_)) return false;
    take_.reset();
    values_.strings[static_cast<size_t>(&column_of(slot) - kStringColumns.data())] = value;
    return true;
  }

 private:
  static const StringColumn& column_of(int slot) {
    return *std::find_if(kStringColumns.begin(), kStringColumns.end(),
                         [slot](const StringColumn& column) { return column.slot == slot; });
  }

  const config::StringRuleSet& rules_;
  const line::LineJob* line_job_;
  RowValues& values_;
  std::string& log_;
  std::unique_ptr<rules::RuleTake> take_;
};

}  // namespace

int device_set_for_camera(camera::Camera& cam, const config::MultiWindowSettings& settings, std::string& image_file) {
  camera::CameraIdentity identity;
  discard(cam.read_identity(identity), "an unread identity matches no device set");
  const config::CameraFacts facts = config::read_camera_facts(cam, identity);
  if (settings.device_sets.count < 1) return -1;
  const config::DeviceSetMatch match = config::match_device_set(settings.device_sets.sets, facts);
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
  return settings.parallel_flash.string_location == image::kStringLocBlock && camera::has_parallel_flash(family);
}

int32_t prepare_job_image(const config::MultiWindowSettings& settings, const config::DeviceSet& set,
                          const PortCamera& camera, std::vector<uint8_t> image, PortJob& job, RowValues& values,
                          std::string& log) {
  if (image.empty() || !rule_files_present(settings.strings, values, job.line_job.get())) return 0;
  const image::ImageAnalysis analysis = image::analyse_image(
      {.image = image, .flash_type = camera.flash_type, .string_location = settings.parallel_flash.string_location});
  if (!analysis.located.ok()) {
    log += analysis.located.message + "\r\n";
    return 0;
  }
  PortRuleValues rule_values(settings.strings, job.line_job.get(), values, log);
  image::ImagePreparationRequest request{
      .image = image,
      .analysis = &analysis,
      .string_slots = rule_values.string_slots(),
      .values = &rule_values,
      .family = camera.family,
      .camera_ids = {camera.identity.vid, camera.identity.pid, camera.identity.bcd_device},
      .camera_flash_head = camera.flash_head,
      .new_ids = {set.new_vid, set.new_pid, set.new_bcd},
      .new_ids_into_image = true,
      .swap = settings.strings.swap_imis != 0,
      // With no string to write the image keeps its string area as it is.
      .rebuild_without_strings = false,
  };
  if (camera.flash_type != flash::kFlashTypeUnknown)
    request.identity_block = image::IdentityBlockForm{.fill = 0xFF, .swap = settings.strings.swap_imis != 0};
  image::ImagePreparation prepared = image::prepare_image(request);
  if (prepared.ids) {
    values.vid_pid = vid_pid_text(prepared.ids->vid, prepared.ids->pid);
    job.new_vid = prepared.ids->vid;
    job.new_pid = prepared.ids->pid;
    job.new_bcd = prepared.ids->bcd;
  }
  if (!prepared.identity_block.empty()) job.second_image = std::move(prepared.identity_block);
  if (!prepared.result.ok()) {
    if (!prepared.result.message.empty()) log += prepared.result.message + "\r\n";
    return 0;
  }
  const std::vector<uint8_t>& rebuilt = prepared.image;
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
