#include "base/byte_order.h"
#include "base/maker_ids.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "config/burn_log.h"
#include "image/image_analysis.h"
#include "image/image_fits_camera.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "image/type_number.h"
#include "single/single_window.h"
#include "single/window_controls.h"

namespace burnbox::single {
namespace {

constexpr size_t kDescriptorSearch = 0x10000;
constexpr uint16_t kBootCodeBcd = 0xBEEF;

}  // namespace

bool SingleWindow::load_image(const std::string& path) {
  image::FwImage loaded;
  image::ImageResult read = image::read_image_file(path, loaded);
  if (!read.ok()) {
    image_.vid = image_.pid = image_.bcd = 0;
    image_.loaded = false;
    append_log(read.message + "\r\n");
    return false;
  }
  image_.file = std::move(loaded);
  image_.loaded = true;
  const size_t size = image_.file.bytes.size();
  const std::string opened = format("Open File \"%s\"\r\n%zu bytes (%.1f KB) has been read\r\n", path.c_str(), size,
                                    static_cast<double>(size) / 1024.0);
  append_log(opened);
  config::write_burn_log(opened);
  image_.has_boot_header = image::ImageView(image_.file.bytes).matches(0, {image::kHeaderMark, image::kHeaderLynxB});
  if (image_.has_boot_header) append_log("*");

  const image::ImageAnalysis analysis =
      image::analyse_image({.image = image_.file.bytes,
                            .flash_type = flash_type_,
                            .string_location = settings_.parallel_flash.pf_string_loc});
  image_.code = analysis.code;
  image_.layout = analysis.layout;
  image_.string_mode = analysis.string_mode;
  image_.fits_camera = image::image_fits_camera(image_.code, image_.file.bytes, family_code_);
  find_image_ids();

  if (!camera::has_parallel_flash(family_code_)) {
    const std::string version = format("(File) New bcdDevice version = %.4X \r\n", image_.bcd);
    append_log(version);
    config::write_burn_log(version);
    if (settings_.window.show_fw_ver == 1 && image_.code != image::ImageCode::kM) {
      const std::optional<uint16_t> type = image::image_type_number(image_.file.bytes, image_.layout);
      append_log(format("(File) Type Number = %X \r\n", type.value_or(0)));
    }
  }
  show_log();
  window_->set_text(ids::kImagePath, path);
  window_->set_text(ids::kFileBcd, format("%.4X", image_.bcd));
  window_->set_text(ids::kFileVid, format("%.4X", image_.vid));
  window_->set_text(ids::kFilePid, format("%.4X", image_.pid));
  colour_mismatches(*window_, flash_type_, image_, selection_);
  return true;
}

// The ids a camera gets from the image: family 'l' cameras boot the first
// device descriptor that is not the boot code's own; the others use the
// fields the image's layout names.
void SingleWindow::find_image_ids() {
  const image::UsbIds ids = ids_image_gives(image_.file.bytes);
  image_.vid = ids.vid;
  image_.pid = ids.pid;
  image_.bcd = ids.bcd;
}

image::UsbIds SingleWindow::ids_image_gives(std::span<const uint8_t> bytes) const {
  const image::ImageView view(bytes);
  if (camera::has_parallel_flash(family_code_)) {
    const size_t end = std::min(kDescriptorSearch, view.size());
    for (size_t from = 0; from < end;) {
      std::optional<size_t> at = image::find_pattern(view, image::kUsb2Descriptor, from, end);
      if (!at) return {};
      const uint16_t vid = view.le16(*at + image::kDescriptorVid).value_or(0);
      const uint16_t pid = view.le16(*at + image::kDescriptorPid).value_or(0);
      const uint16_t bcd = view.le16(*at + image::kDescriptorBcd).value_or(0);
      const bool boot_code = vid == maker_ids().maker_vid && pid == maker_ids().reference_pid && bcd >= kBootCodeBcd;
      if (!boot_code) return {vid, pid, bcd};
      from = *at + 1;
    }
    return {};
  }
  const bool big_endian = image_.code == image::ImageCode::kM;
  auto word = [&](const std::optional<uint32_t>& at, bool be) -> uint16_t {
    if (!at) return 0;
    return (be ? view.be16(*at) : view.le16(*at)).value_or(0);
  };
  return {word(image_.layout.vid_offset, false), word(image_.layout.pid_offset, big_endian),
          word(image_.layout.bcd_offset, big_endian)};
}

}  // namespace burnbox::single
