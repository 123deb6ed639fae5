#include "image/image_preparation.h"

#include "camera/family_facts.h"
#include "image/rebuild_string_area.h"
#include "image/string_slot.h"

namespace burnbox::image {
namespace {

bool unusable(uint16_t word) { return word == 0 || word == 0xFFFF; }

// Puts every value into its slot of `layout`, in order; false at the first
// that the source or the slot refuses.
bool place_strings(const ImagePreparationRequest& request, ImageLayout& layout, ImageResult& result) {
  for (int slot : request.string_slots) {
    const std::optional<std::string> value = request.values->take(slot);
    if (!value) {
      result = ImageResult::failure({});
      return false;
    }
    std::string error;
    if (!make_string_slot(*value, slot, layout, &error)) {
      result = ImageResult::failure("\"" + *value + "\": " + error);
      return false;
    }
    if (!request.values->placed(slot, *value)) {
      result = ImageResult::failure({});
      return false;
    }
  }
  return true;
}

// The ids the camera has before the device set's new ones apply.
UsbIds current_ids(const ImagePreparationRequest& request, std::vector<uint8_t>& image, const ImageLayout& layout) {
  UsbIds ids = ids_in_image(image, layout);
  if (request.analysis->string_location == kStringLocBlock && camera::has_parallel_flash(request.family)) {
    ids = ids_in_image(request.camera_flash_head, layout);
    if (unusable(ids.vid) || unusable(ids.pid) || unusable(ids.bcd)) ids = request.camera_ids;
  }
  if (request.analysis->code == ImageCode::kF) {
    if (std::optional<UsbIds> adopted = adopt_descriptor_ids(image, layout, request.analysis->string_location))
      ids = *adopted;
  }
  return ids;
}

uint16_t apply_new(const ImagePreparationRequest& request, std::vector<uint8_t>& image,
                   const std::optional<uint32_t>& offset, uint16_t current, uint16_t wanted) {
  if (wanted == 0) return current;
  if (request.new_ids_into_image) put_id(image, offset, wanted);
  return wanted;
}

UsbIds apply_new_ids(const ImagePreparationRequest& request, std::vector<uint8_t>& image, const ImageLayout& layout) {
  UsbIds ids = current_ids(request, image, layout);
  ids.vid = apply_new(request, image, layout.vid_offset, ids.vid, request.new_ids.vid);
  ids.pid = apply_new(request, image, layout.pid_offset, ids.pid, request.new_ids.pid);
  ids.bcd = apply_new(request, image, layout.bcd_offset, ids.bcd, request.new_ids.bcd);
  return ids;
}

}  // namespace

ImagePreparation prepare_image(const ImagePreparationRequest& request) {
  ImagePreparation prepared;
  const ImageAnalysis& analysis = *request.analysis;
  prepared.layout = analysis.layout;
  ImageLayout& layout = prepared.layout;
  if (!place_strings(request, layout, prepared.result)) return prepared;

  std::vector<uint8_t> image(request.image.begin(), request.image.end());
  prepared.ids = apply_new_ids(request, image, layout);
  if (analysis.code == ImageCode::kF && request.identity_block) {
    prepared.identity_block =
        make_identity_block(*prepared.ids, layout, request.identity_block->fill, request.identity_block->swap);
  }
  if (request.string_slots.empty() && !request.rebuild_without_strings) {
    prepared.image = std::move(image);
    return prepared;
  }
  prepared.result = rebuild_string_area(image, analysis.code, layout, analysis.layout, analysis.string_mode,
                                        request.swap, prepared.image);
  if (prepared.result.ok() && request.keep_string_area) prepared.image = std::move(image);
  return prepared;
}

}  // namespace burnbox::image
