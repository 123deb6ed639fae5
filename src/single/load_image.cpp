#include "base/byte_order.h"
#include "base/maker_ids.h"
#include "base/text.h"
#include "camera/family_facts.h"
#include "config/burn_log.h"
#include "image/classify_image.h"
#include "image/image_fits_camera.h"
#include "image/image_marks.h"
#include "image/image_view.h"
#include "image/locate_image_fields.h"
#include "image/type_number.h"
#include "single/single_window.h"

namespace burnbox::single {
namespace {

constexpr size_t kDescriptorSearch = 0x10000;
constexpr uint16_t kBootCodeBcd = 0xBEEF;

}  // namespace

bool SingleWindow::load_image(const std::string& path) {
  image::FwImage loaded;
  image::ImageResult read = image::read_image_file(path, loaded);
  if (!read.ok()) {
    image_vid_ = image_pid_ = image_bcd_ = 0;
    image_loaded_ = false;
    append_log(read.message + "\r\n");
    return false;
  }
  image_ = std::move(loaded);
  image_loaded_ = true;
  const size_t size = image_.bytes.size();
  const std::string opened = format("Open File \"%s\"\r\n%zu bytes (%.1f KB) has been read\r\n", path.c_str(), size,
                                    static_cast<double>(size) / 1024.0);
  append_log(opened);
  config::write_burn_log(opened);
  image_has_boot_header_ = image::ImageView(image_.bytes).matches(0, {image::kHeaderMark, image::kHeaderLynxB});
  if (image_has_boot_header_) append_log("*");

  image_code_ = image::classify_image(image_.bytes);
  layout_ = image::ImageLayout{};
  string_mode_ = settings_.pf_string_loc;
  image::locate_image_fields(image_.bytes, flash_type_, image_code_, layout_, string_mode_);
  image_fits_camera_ = image::image_fits_camera(image_code_, image_.bytes, family_code_);
  find_image_ids();

  if (!camera::has_parallel_flash(family_code_)) {
    const std::string version = format("(File) New bcdDevice version = %.4X \r\n", image_bcd_);
    append_log(version);
    config::write_burn_log(version);
    if (settings_.show_fw_ver == 1 && image_code_ != image::ImageCode::kM) {
      const std::optional<uint16_t> type = image::image_type_number(image_.bytes, layout_);
      append_log(format("(File) Type Number = %X \r\n", type.value_or(0)));
    }
  }
  show_log();
  window_->set_text(ids::kImagePath, path);
  window_->set_text(ids::kFileBcd, format("%.4X", image_bcd_));
  window_->set_text(ids::kFileVid, format("%.4X", image_vid_));
  window_->set_text(ids::kFilePid, format("%.4X", image_pid_));
  update_colours();
  return true;
}

// The ids a camera gets from the image: family 'l' cameras boot the first
// device descriptor that is not the boot code's own; the others use the
// fields the image's layout names.
void SingleWindow::find_image_ids() {
  const image::UsbIds ids = ids_image_gives(image_.bytes);
  image_vid_ = ids.vid;
  image_pid_ = ids.pid;
  image_bcd_ = ids.bcd;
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
  const bool big_endian = image_code_ == image::ImageCode::kM;
  auto word = [&](const std::optional<uint32_t>& at, bool be) -> uint16_t {
    if (!at) return 0;
    return (be ? view.be16(*at) : view.le16(*at)).value_or(0);
  };
  return {word(layout_.vid_offset, false), word(layout_.pid_offset, big_endian), word(layout_.bcd_offset, big_endian)};
}

}  // namespace burnbox::single
