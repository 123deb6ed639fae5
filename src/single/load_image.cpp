#include "base/byte_order.h"
#include "base/maker_ids.h"
#include "base/text.h"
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

bool SingleWindow::LoadImage(const std::string& path) {
  flash::FwImage loaded;
  flash::ImageResult read = flash::read_image_file(path, loaded);
  if (!read.ok()) {
    fileVid = filePid = fileBcd = 0;
    imageLoaded = false;
    AppendLog(read.message + "\r\n");
    return false;
  }
  image = std::move(loaded);
  imageLoaded = true;
  const size_t size = image.bytes.size();
  const std::string opened = format("Open File \"%s\"\r\n%zu bytes (%.1f KB) has been read\r\n", path.c_str(), size,
                                    static_cast<double>(size) / 1024.0);
  AppendLog(opened);
  config::WriteBurnLog(opened);
  imageHasBootHeader = flash::ImageView(image.bytes).matches(0, {flash::kHeaderMark, flash::kHeaderLynxB});
  if (imageHasBootHeader) AppendLog("*");

  imageCode_ = flash::classify_image(image.bytes);
  layout_ = flash::ImageLayout{};
  stringMode_ = settings_.pf_string_loc;
  flash::locate_image_fields(image.bytes, flashType, imageCode_, layout_, stringMode_);
  imageFitsCamera = flash::image_fits_camera(imageCode_, image.bytes, familyCode);
  find_image_ids();

  if (familyCode != camera::FamilyCode::kL) {
    const std::string version = format("(File) New bcdDevice version = %.4X \r\n", fileBcd);
    AppendLog(version);
    config::WriteBurnLog(version);
    if (settings_.show_fw_ver == 1 && imageCode_ != flash::ImageCode::kM) {
      const std::optional<uint16_t> type = flash::image_type_number(image.bytes, layout_);
      AppendLog(format("(File) Type Number = %X \r\n", type.value_or(0)));
    }
  }
  show_log();
  window_->set_text(ids::kImagePath, path);
  window_->set_text(ids::kFileBcd, format("%.4X", fileBcd));
  window_->set_text(ids::kFileVid, format("%.4X", fileVid));
  window_->set_text(ids::kFilePid, format("%.4X", filePid));
  update_colours();
  return true;
}

// The ids a camera gets from the image: family 'l' cameras boot the first
// device descriptor that is not the boot code's own; the others use the
// fields the image's layout names.
void SingleWindow::find_image_ids() {
  fileVid = filePid = fileBcd = 0;
  const flash::ImageView view(image.bytes);
  if (familyCode == camera::FamilyCode::kL) {
    const size_t end = std::min(kDescriptorSearch, view.size());
    for (size_t from = 0; from < end;) {
      std::optional<size_t> at = flash::find_pattern(view, flash::kUsb2Descriptor, from, end);
      if (!at) return;
      const uint16_t vid = view.le16(*at + flash::kDescriptorVid).value_or(0);
      const uint16_t pid = view.le16(*at + flash::kDescriptorPid).value_or(0);
      const uint16_t bcd = view.le16(*at + flash::kDescriptorBcd).value_or(0);
      const bool boot_code = vid == maker_ids().maker_vid && pid == maker_ids().reference_pid && bcd >= kBootCodeBcd;
      if (!boot_code) {
        fileVid = vid;
        filePid = pid;
        fileBcd = bcd;
        return;
      }
      from = *at + 1;
    }
    return;
  }
  const bool big_endian = imageCode_ == flash::ImageCode::kM;
  auto word = [&](const std::optional<uint32_t>& at, bool be) -> uint16_t {
    if (!at) return 0;
    return (be ? view.be16(*at) : view.le16(*at)).value_or(0);
  };
  fileVid = word(layout_.vid_offset, false);
  filePid = word(layout_.pid_offset, big_endian);
  fileBcd = word(layout_.bcd_offset, big_endian);
}

}  // namespace burnbox::single
