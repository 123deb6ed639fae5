#include "camera/family_facts.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "image/image_analysis.h"
#include "image/image_preparation.h"
#include "single/job_runner.h"

namespace burnbox::single {

// Puts the strings the rules give this camera, and the ids of its device
// set, into the image before the job. The values are read with their rule
// files locked, so that no two cameras get the same value; the files
// advance when the job starts (JobRuleValues::spend), so that a job refused
// before it starts uses up no value.
bool SingleJobRunner::prepare_image() {
  const config::SingleWindowSettings& settings = state_.settings;
  const CameraSelection& selection = state_.selection;
  const camera::FamilyCode family = state_.family;
  LoadedImage& image = state_.image;
  flash::FlashType type = state_.flash_type;
  if (type == flash::kFlashTypeUnknown && selection.camera != nullptr) {
    flash::XuLink& link = selection.camera->link();
    type = flash::detect_flash_type(link, selection.camera->state());
  }
  const image::ImageAnalysis analysis = image::analyse_image(
      {.image = image.file.bytes, .flash_type = type, .string_location = settings.parallel_flash.pf_string_loc});
  image.layout = analysis.layout;
  image.string_mode = analysis.string_mode;
  if (!analysis.located.ok()) return !camera::facts_of(family).rewrites_image_strings;

  rule_values_.begin(settings.strings, line_take_.on_line(), line_take_.job());
  image::ImagePreparationRequest request{
      .image = image.file.bytes,
      .analysis = &analysis,
      .string_slots = rule_values_.string_slots(),
      .values = &rule_values_,
      .family = family,
      .camera_ids = {selection.identity.vid, selection.identity.pid, selection.identity.bcd_device},
      .new_ids = device_set_new_ids(),
      .new_ids_into_image =
          settings.parallel_flash.pf_string_loc == image::kStringLocSearch && camera::has_parallel_flash(family),
      .swap = settings.strings.swap_imis != 0,
      .keep_string_area = !camera::facts_of(family).rewrites_image_strings,
  };
  if (state_.flash_type != flash::kFlashTypeUnknown) request.identity_block = image::IdentityBlockForm{};
  image::ImagePreparation prepared = image::prepare_image(request);
  image.layout = prepared.layout;
  if (!prepared.identity_block.empty()) image.string_block = std::move(prepared.identity_block);
  if (!prepared.result.ok()) {
    if (!prepared.result.message.empty()) host_.log(prepared.result.message + "\r\n");
    return false;
  }
  image.file.bytes = std::move(prepared.image);
  return true;
}

// The new ids of the matched device set; 0 keeps an id.
image::UsbIds SingleJobRunner::device_set_new_ids() const {
  const int matched = state_.selection.matched_set;
  const std::vector<config::DeviceSet>& sets = state_.settings.images.device_sets;
  if (matched < 0 || static_cast<size_t>(matched) >= sets.size()) return {};
  const config::DeviceSet& set = sets[static_cast<size_t>(matched)];
  return {set.new_vid, set.new_pid, set.new_bcd};
}

}  // namespace burnbox::single
