#include <algorithm>

#include "base/byte_order.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "config/burn_log.h"
#include "config/string_rule_set.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "image/classify_image.h"
#include "image/identity_block.h"
#include "image/locate_image_fields.h"
#include "image/rebuild_string_area.h"
#include "image/string_slot.h"
#include "rules/rule_take.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

int slot_of(config::StringKind kind) {
  switch (kind) {
    case config::StringKind::kSerialNumber:
      return image::kSerialString;
    case config::StringKind::kManufacturer:
      return image::kManufacturerString;
    case config::StringKind::kProduct:
      return image::kProductString;
  }
  return image::kSerialString;
}

}  // namespace

// Puts the strings the rules give this camera, and the ids of its device
// set, into the image before the job. The values are read with their rule
// files locked, so that no two cameras get the same value; the files
// advance when the job starts (spend_rule_values), so that a job refused
// before it starts uses up no value.
bool SingleWindow::prepare_image() {
  uint8_t type = flash_type_;
  if (type == flash::kFlashTypeUnknown && selected_camera_ != nullptr) {
    flash::XuLink& link = selected_camera_->link();
    type = flash::detect_flash_type(link, selected_camera_->state());
  }
  const image::ImageCode code = image::classify_image(image_.bytes);
  layout_ = image::ImageLayout{};
  string_mode_ = settings_.pf_string_loc;
  if (!image::locate_image_fields(image_.bytes, type, code, layout_, string_mode_).ok())
    return !camera::facts_of(family_code_).rewrites_image_strings;
  const image::ImageLayout unchanged = layout_;
  if (!take_rule_values()) return false;
  const image::UsbIds ids = apply_device_set_ids(code);
  if (code == image::ImageCode::kF && flash_type_ != flash::kFlashTypeUnknown)
    string_block_ = image::make_identity_block(ids, layout_, 0x00, false);

  std::vector<uint8_t> rebuilt;
  image::ImageResult result = image::rebuild_string_area(image_.bytes, code, layout_, unchanged, string_mode_,
                                                         settings_.strings.swap_imis != 0, rebuilt);
  if (!result.ok()) {
    append_log(result.message + "\r\n");
    return false;
  }
  if (camera::facts_of(family_code_).rewrites_image_strings) image_.bytes = std::move(rebuilt);
  return true;
}

// Takes the next value of every string rule in use into its string slot,
// each rule file locked until the job starts or is refused.
bool SingleWindow::take_rule_values() {
  pending_rule_values_.clear();
  for (config::StringKind kind : config::kStringProcessingOrder) {
    const config::StringRule& rule = settings_.strings[kind];
    if (!config::rewrites_string(rule)) continue;
    if (line_settings_.settings && line::line_takes(rule)) {
      if (!take_line_value(kind, rule)) return false;
      continue;
    }
    // Two strings from one rule file take consecutive values: the first is
    // spent before the second is read (its lock would wait for itself).
    const bool file_taken =
        std::any_of(pending_rule_values_.begin(), pending_rule_values_.end(),
                    [&](const PendingRuleValue& pending) { return settings_.strings[pending.kind].file == rule.file; });
    if (file_taken && !spend_rule_values()) return false;
    std::string log;
    auto take = std::make_unique<rules::RuleTake>(rule, log);
    if (!take->ok()) {
      append_log(log);
      return false;
    }
    std::string error;
    if (!image::make_string_slot(take->value(), slot_of(kind), layout_, &error)) {
      append_log("\"" + take->value() + "\": " + error + "\r\n");
      return false;
    }
    pending_rule_values_.push_back({kind, std::move(take)});
  }
  return true;
}

// The value the line gave this job for `rule` (take_line_values).
bool SingleWindow::take_line_value(config::StringKind kind, const config::StringRule& rule) {
  const std::string name = line::line_rule_name(rule);
  const std::optional<std::string> value =
      line_job_ != nullptr ? line_job_->value_of(name) : std::optional<std::string>();
  if (!value) {
    append_log("\"" + name + "\": no value was taken from the line for this job\r\n");
    return false;
  }
  std::string error;
  if (!image::make_string_slot(*value, slot_of(kind), layout_, &error)) {
    append_log("\"" + *value + "\": " + error + "\r\n");
    return false;
  }
  note_rule_value(kind, rule, *value);
  spent_rule_values_.push_back("line rule " + name + ": " + *value);
  return true;
}

// The ids the camera gets: the image's, the camera's own where the string
// block keeps them, replaced by the matched device set's new ids (written
// into the image where the family reads them from there).
image::UsbIds SingleWindow::apply_device_set_ids(image::ImageCode code) {
  image::UsbIds ids = image::ids_in_image(image_.bytes, layout_);
  if (settings_.pf_string_loc == image::kStringLocBlock && camera::has_parallel_flash(family_code_)) {
    ids = {identity_.vid, identity_.pid, identity_.bcd_device};
  }
  if (code == image::ImageCode::kF) {
    if (std::optional<image::UsbIds> adopted =
            image::adopt_descriptor_ids(image_.bytes, layout_, settings_.pf_string_loc))
      ids = *adopted;
  }
  if (matched_set_ >= 0 && static_cast<size_t>(matched_set_) < settings_.device_sets.size()) {
    const config::DeviceSet& set = settings_.device_sets[static_cast<size_t>(matched_set_)];
    const bool write = settings_.pf_string_loc == image::kStringLocSearch && camera::has_parallel_flash(family_code_);
    if (set.new_vid != 0) {
      ids.vid = set.new_vid;
      if (write) image::put_id(image_.bytes, layout_.vid_offset, ids.vid);
    }
    if (set.new_pid != 0) {
      ids.pid = set.new_pid;
      if (write) image::put_id(image_.bytes, layout_.pid_offset, ids.pid);
    }
    if (set.new_bcd != 0) {
      ids.bcd = set.new_bcd;
      if (write) image::put_id(image_.bytes, layout_.bcd_offset, ids.bcd);
    }
  }
  return ids;
}

bool SingleWindow::spend_rule_values() {
  std::vector<PendingRuleValue> pending = std::move(pending_rule_values_);
  pending_rule_values_.clear();
  bool all = true;
  for (PendingRuleValue& value : pending) {
    if (value.take == nullptr) continue;
    const config::StringRule& rule = settings_.strings[value.kind];
    std::string log;
    if (!all || !value.take->advance(log)) {
      append_log(log);
      all = false;
      continue;  // dropping the take leaves its file as it was
    }
    note_rule_value(value.kind, rule, value.take->value());
    spent_rule_values_.push_back(rule.file + ": " + value.take->value());
  }
  return all;
}

void SingleWindow::log_spent_rule_values() {
  for (const std::string& spent : spent_rule_values_) {
    append_log("Used up by this failed job (the rule file has moved past it): " + spent + "\r\n");
    config::write_burn_log("  Used up by this failed job: " + spent);
  }
  spent_rule_values_.clear();
}

}  // namespace burnbox::single
