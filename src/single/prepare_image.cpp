#include "camera/family_facts.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "image/image_analysis.h"
#include "image/image_preparation.h"
#include "single/single_window.h"

namespace burnbox::single {

// Puts the strings the rules give this camera, and the ids of its device
// set, into the image before the job. The values are read with their rule
// files locked, so that no two cameras get the same value; the files
// advance when the job starts (JobRuleValues::spend), so that a job refused
// before it starts uses up no value.
bool SingleWindow::prepare_image() {
  flash::FlashType type = flash_type_;
  if (type == flash::kFlashTypeUnknown && selection_.camera != nullptr) {
    flash::XuLink& link = selection_.camera->link();
    type = flash::detect_flash_type(link, selection_.camera->state());
  }
  const image::ImageAnalysis analysis = image::analyse_image(
      {.image = image_.file.bytes, .flash_type = type, .string_location = settings_.parallel_flash.pf_string_loc});
  image_.layout = analysis.layout;
  image_.string_mode = analysis.string_mode;
  if (!analysis.located.ok()) return !camera::facts_of(family_code_).rewrites_image_strings;

  rule_values_.begin(settings_.strings, line_take_.on_line(), line_take_.job());
  image::ImagePreparationRequest request{
      .image = image_.file.bytes,
      .analysis = &analysis,
      .string_slots = rule_values_.string_slots(),
      .values = &rule_values_,
      .family = family_code_,
      .camera_ids = {selection_.identity.vid, selection_.identity.pid, selection_.identity.bcd_device},
      .new_ids = device_set_new_ids(),
      .new_ids_into_image =
          settings_.parallel_flash.pf_string_loc == image::kStringLocSearch && camera::has_parallel_flash(family_code_),
      .swap = settings_.strings.swap_imis != 0,
      .keep_string_area = !camera::facts_of(family_code_).rewrites_image_strings,
  };
  if (flash_type_ != flash::kFlashTypeUnknown) request.identity_block = image::IdentityBlockForm{};
  image::ImagePreparation prepared = image::prepare_image(request);
  image_.layout = prepared.layout;
  if (!prepared.identity_block.empty()) image_.string_block = std::move(prepared.identity_block);
  if (!prepared.result.ok()) {
    if (!prepared.result.message.empty()) append_log(prepared.result.message + "\r\n");
    return false;
  }
  image_.file.bytes = std::move(prepared.image);
  return true;
}

// The new ids of the matched device set; 0 keeps an id.
image::UsbIds SingleWindow::device_set_new_ids() const {
  if (selection_.matched_set < 0 || static_cast<size_t>(selection_.matched_set) >= settings_.images.device_sets.size())
    return {};
  const config::DeviceSet& set = settings_.images.device_sets[static_cast<size_t>(selection_.matched_set)];
  return {set.new_vid, set.new_pid, set.new_bcd};
}

}  // namespace burnbox::single
