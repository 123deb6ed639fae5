#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "camera/family_facts.h"
#include "config/burn_log.h"
#include "config/match_device_set.h"
#include "config/stress_log.h"
#include "families/facts_registry.h"
#include "flash/flash_description.h"
#include "flash/flash_detection.h"
#include "flash/flash_id.h"
#include "flash/flash_type_table.h"
#include "image/camera_flash_reader.h"
#include "image/string_slot.h"
#include "image/type_number.h"
#include "rules/rule_file.h"
#include "single/engine_calls.h"
#include "single/exit_codes.h"
#include "single/selection_reading.h"
#include "single/single_window.h"
#include "single/window_controls.h"

namespace burnbox::single {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCommandLineStartMs = 500;
constexpr uint32_t kAutoDownloadMs = 1000;
constexpr uint32_t kBackgroundReadPollMs = 10;
constexpr size_t kMinHwidChars = 21;
constexpr ui::Rgb kProgressBackground{0xFF, 0xEE, 0x00};  // COLORREF 0xEEFF

// Takes regular files only, so a folder of that name does not count. With the error code passed
// in, a path that cannot be examined gives false and throws nothing.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// A string the camera reports as erased flash reads as empty.
std::string shown_serial(const std::string& serial) {
  // Erased bytes are 0xFF. As text they show up either as that raw byte or as C3 BF, the UTF-8
  // form of U+00FF. Only the start is tested, so a serial that begins this way is dropped whole.
  if (!serial.empty() && (static_cast<unsigned char>(serial[0]) == 0xFF || serial.rfind("\xC3\xBF", 0) == 0)) {
    return {};
  }
  return serial;
}

}  // namespace

// The comparison ignores ASCII case and works both ways: the filter may be a part of the device
// id, or a longer text that contains the id.
bool SingleWindow::hwid_accepts(const camera::CameraIdentity& id) const {
  const std::string device = to_lower_ascii(id.device_id);
  const std::string filter = to_lower_ascii(cmd_.hardware_id_filter);
  // An empty text is found in any string, and a very short one in nearly any id, so without this
  // minimum such a filter would accept cameras it was not meant for. A filter of 20 characters is
  // refused, one of 21 is compared.
  if (filter.size() < kMinHwidChars) return false;
  return device.find(filter) != std::string::npos || filter.find(device) != std::string::npos;
}

// No listed camera has the device id -HWID asked for: none is selected. A
// run that does not wait for cameras ends; one that waits says what for.
void SingleWindow::refuse_unmatched_hwid() {
  selection_.camera = nullptr;
  window_->set_enabled(ids::kDownload, false);
  const std::string reason =
      "-HWID \"" + cmd_.hardware_id_filter + "\" matches no camera" +
      (cmd_.hardware_id_filter.size() < kMinHwidChars ? " (it needs 21 characters or more)" : "") +
      "; no other camera is taken";
  if (cmd_.silent_mode || cmd_.dump_mode) {
    append_log(reason + "\r\n");
    end_process(kExitNoCamera, reason);
    return;
  }
  if (hwid_wait_said_) return;
  hwid_wait_said_ = true;
  append_log(reason + "; waiting for it to be plugged in\r\n");
}

void SingleWindow::select_next_row_and_retry(int row, Step then) {
  window_->select_row(ids::kCameraList, row + 1);
  selection_.camera = nullptr;
  select_camera_then(std::move(then));
}

void SingleWindow::select_camera() { select_camera_then({}); }

// The camera is read beside the window (its flash part, strings, identity
// and chip take tens of transfers); what the operator, the devices and the
// timers ask for meanwhile waits for the selection's end. `then` runs once
// it is over, whether or not a camera was selected, unless the run ended.
void SingleWindow::select_camera_then(Step then) {
  if (ended_) return;
  if (!idle_ || flash_commands_.running() || (device_changes_.cameras().empty() && selection_.camera == nullptr)) {
    if (then) then();
    return;
  }
  if (!flash_head_read_.over()) {
    after_background_read([this, then = std::move(then)] { select_camera_then(then); });
    return;
  }
  flash_head_read_.finish();
  if (preview_.running()) preview_.end();
  window_->set_enabled(ids::kDownload, false);
  window_->set_enabled(ids::kDump, false);

  const int row = window_->selected_row(ids::kCameraList);
  selection_.row = row < 0 ? 0 : row;
  if (selection_.row >= static_cast<int>(device_changes_.cameras().size())) {
    selection_.camera = nullptr;
    if (then) then();
    return;
  }
  const bool last_row = selection_.row + 1 >= static_cast<int>(device_changes_.cameras().size());
  selection_.camera = device_changes_.cameras()[static_cast<size_t>(selection_.row)].get();
  // With -HWID the camera is chosen by its device id, which its list entry
  // has also when the camera could not be opened (another process may hold
  // it): another camera's failure must not stop the search.
  if (!selection_.camera->opened() && cmd_.hardware_id_given) {
    const std::optional<camera::CameraListEntry> entry = list_.entry(selection_.row);
    if (!entry || !hwid_accepts(entry->identity)) {
      if (!last_row) {
        select_next_row_and_retry(selection_.row, std::move(then));
        return;
      }
      refuse_unmatched_hwid();
      if (!ended_ && then) then();
      return;
    }
  }
  show_selection_status();
  if (!selection_.camera->opened()) {
    driver_connected_ = false;
    append_log("Driver Connection Fail\r\n");
    config::write_burn_log("Driver Connection Fail.");
    selection_.camera = nullptr;
    // Unattended runs that do not wait for cameras would otherwise wait
    // for ever on a camera that cannot be driven; the camera -HWID chose is
    // the run's only one.
    if (((cmd_.silent_mode || cmd_.dump_mode) && last_row) || (cmd_.command_line_mode && cmd_.hardware_id_given)) {
      end_process(kExitNoCamera, "Driver Connection Fail");
    }
    if (!ended_ && then) then();
    return;
  }
  if (cmd_.dump_mode) {
    dump_mode_read();
    return;
  }
  WindowCamera* cam = selection_.camera;
  const flash::FlashShowSettings flash_settings{.sf_type = static_cast<uint8_t>(settings_.flash.sf_type),
                                                .enable_extension = settings_.flash.enable_extension == 1,
                                                .is_mcm = settings_.burn.is_mcm == 1};
  sequence_.after_work([this, cam, flash_settings, last_row, then = std::move(then)]() -> Step {
    auto reading = std::make_shared<SelectionReading>(read_selection(*cam, flash_settings));
    return [this, reading, last_row, then] { show_selection(*reading, last_row, then); };
  });
}

// The selection's second half, on the window's thread, with what was read.
void SingleWindow::show_selection(const SelectionReading& reading, bool last_row, const Step& then) {
  WindowCamera& cam = *selection_.camera;
  driver_connected_ = true;
  family_code_ = settings_.parallel_flash.pf_burn == 1 ? families::parallel_flash_family() : cam.family();

  show_camera_flash(reading);

  std::string set_image;
  if (!identify_selected(reading, last_row, set_image, then)) return;
  start_background_flash_read();
  append_log("USB Driver Connected\r\n");

  show_camera_ids(reading);

  choose_image_path(set_image);

  window_->control(ids::kProgress).background_color = kProgressBackground;
  window_->set_enabled(ids::kDump, true);
  append_log("Auto ");
  if (load_image(image_.path)) {
    window_->set_enabled(ids::kDownload, true);
    show_selection_status();
  } else {
    append_log("load \r\n  \"" + image_.path + "\"\r\n fail.\r\n");
    exit_code_ = kExitNoImage;
  }

  show_log();
  window_->set_title(std::string(settings_.parallel_flash.pf_burn == 1 ? "USB Pyrobox Tool " : "USB Burnbox Tool ") +
                     kToolVersion);
  colour_mismatches(*window_, flash_type_, image_, selection_);

  if (!selection_.device_matched && refuse_unmatched_camera()) return;

  fill_new_strings();
  start_automatic_download();
  show_log();
  if (then) then();
}

// The flash part of the selected camera, its name and id, and the strings
// the camera reports now.
void SingleWindow::show_camera_flash(const SelectionReading& reading) {
  window_->set_text(ids::kFlashId, reading.flash_id_text);
  flash_type_ = reading.flash.type;
  job_flash_type_ = flash_type_;
  window_->set_text(ids::kFlashName, reading.flash.shown_name);
  window_->set_text(ids::kCurManufacturer, reading.manufacturer);
  window_->set_text(ids::kCurProduct, reading.product);
  window_->set_text(ids::kCurSerial, shown_serial(reading.serial));
}

// Takes the camera's identity and decides its device set; false when the
// selection moved on to the next row instead.
bool SingleWindow::identify_selected(const SelectionReading& reading, bool last_row, std::string& set_image,
                                     const Step& then) {
  selection_.identity = reading.identity;
  job_runner_.note_camera_status(reading.identity_status);
  const bool identity_read = reading.identity_status == kOk;
  const config::CameraFacts& facts = reading.facts;
  selection_.bank_layout = facts.bank_layout;
  selection_.chip_identity = facts.chip_identity;

  set_image.clear();
  if (settings_.images.find_device_in_set == 1) {
    const config::DeviceSetMatch match = config::match_device_set(settings_.images.device_sets, facts);
    selection_.matched_set = match.index;
    set_image = match.image;
    if (selection_.matched_set < 0) {
      selection_.device_matched = false;
      walk_.progress().note_unmatched({.hub_id = selection_.identity.hub_id, .port = selection_.identity.port},
                                      match.matched
                                          ? "its device set names no image"
                                          : format("no device set fits chip 0x%02X", selection_.chip_identity));
      if (!last_row) {
        select_next_row_and_retry(selection_.row, then);
        return false;
      }
    } else {
      selection_.device_matched = true;
    }
  } else {
    selection_.matched_set = selection_.row;
    selection_.device_matched = true;
    if (settings_.images.device_sets.size() <= static_cast<size_t>(selection_.row)) {
      settings_.images.device_sets.resize(static_cast<size_t>(selection_.row) + 1);
    }
    config::DeviceSet& record = settings_.images.device_sets[static_cast<size_t>(selection_.row)];
    record.vid = selection_.identity.vid;
    record.pid = selection_.identity.pid;
    record.bcd = selection_.identity.bcd_device;
    record.rev = selection_.chip_identity;
    record.tofu = selection_.bank_layout;
    record.image.clear();
  }

  if (identity_read) {
    if (cmd_.hardware_id_given && !hwid_accepts(selection_.identity) && !last_row) {
      select_next_row_and_retry(selection_.row, then);
      return false;
    }
    // Another camera than the one asked for is never taken.
    if (cmd_.hardware_id_given && !hwid_accepts(selection_.identity)) {
      refuse_unmatched_hwid();
      if (!ended_ && then) then();
      return false;
    }
    append_log(
        format("\r\n=== Select camera %d : %s ===\r\n", selection_.row, selection_.identity.friendly_name.c_str()));
  }
  return true;
}

void SingleWindow::show_camera_ids(const SelectionReading& reading) {
  single::show_camera_ids(*window_, selection_);
  const std::string bcd_text = format("%.4X", selection_.bcd);
  const std::string version = "(Camera) Current bcdDevice version = " + bcd_text + "\r\n";
  append_log(version);
  config::write_burn_log(version);
  if (settings_.window.show_fw_ver == 1) append_log("(Camera) Type Number = " + reading.type_number + "\r\n");
}

// A camera no device set fits: nothing may be downloaded into it; a
// command-line run ends. True when the run ended.
bool SingleWindow::refuse_unmatched_camera() {
  exit_code_ = kExitDeviceNotMatch;
  window_->set_enabled(ids::kDownload, false);
  append_log("\r\n *** Device not match.\r\n");
  // Without the command line the window stays open with Download off, and the user can pick
  // another row.
  if (cmd_.command_line_mode) {
    if (cmd_.message_boxes) window_->message_box("Device not match.", "Error", ui::MessageIcon::kError);
    config::write_status_line("Device not match.", record_mode());
    end_process(kExitDeviceNotMatch, "Device not match.");
    return true;
  }
  return false;
}

// The image of the selection: the matched set's, the one in the path box, or
// the settings file's, and with an image named on the command line that one.
void SingleWindow::choose_image_path(const std::string& set_image) {
  bool found = false;
  if (settings_.images.find_device_in_set == 1) {
    if (!set_image.empty()) {
      std::string resolved = image_lookup_.resolve(set_image, true, true);
      found = !resolved.empty();
      if (found) image_.path = resolved;
    }
  } else {
    const std::string box = window_->text(ids::kImagePath);
    found = file_exists(box);
    if (found) image_.path = box;
  }
  if (!found) {
    if (settings_.images.bin.empty()) {
      image_.path = (program_folder_ / settings_.images.start_image).string();
    } else {
      image_.path = image_lookup_.resolve(settings_.images.bin, false, true);
    }
  }
  if (!cmd_.image_argument.empty() && cmd_.image_argument != "TRUE") {
    cmd_.command_line_mode = true;
    settings_.command_line.cmd_line_mode = 1;
    image_.path = image_lookup_.resolve(cmd_.image_argument, false, true);
  }
}

bool SingleWindow::dump_mode_read() {
  WindowCamera& cam = *selection_.camera;
  flash::XuLink& link = cam.link();
  const flash::FlashType type = flash::detect_flash_type(link, cam.state());
  const uint32_t size = flash::flash_size_for_type({link, cam.state(), type});
  std::vector<uint8_t> buffer(size, 0xFF);
  const bool read = WindowFlashCommands::read_whole_flash(cam, buffer, type);
  if (camera::runs_flash_loader(cam.family())) busy_ = false;
  if (!read) {
    append_log("Read flash fail.\r\n");
    config::write_burn_log("Read flash fail.");
    end_process(kExitJobFailed, "dump failed");
    return false;
  }
  const fs::path dump_file = fs::current_path() / "dump.bin";
  std::ofstream out(dump_file, std::ios::binary | std::ios::trunc);
  if (!out) {
    append_log("Create dump file : \"dump.bin\"\r\nfail. \r\n");
    end_process(kExitJobFailed, "dump failed");
    return false;
  }
  out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  out.close();
  if (!out) {
    append_log("Write dump file : \"dump.bin\"\r\nfail. \r\n");
    end_process(kExitJobFailed, "dump failed");
    return false;
  }
  const std::optional<camera::CameraListEntry> entry = list_.entry(selection_.row);
  append_log(format("Dump of camera %d (%s) written to %s (%u bytes).\r\n", selection_.row,
                    entry ? entry->identity.device_id.c_str() : "?", dump_file.string().c_str(),
                    static_cast<unsigned>(size)));
  end_process(kExitSuccess);
  return true;
}

// Family 'l' jobs need the first 64 KiB of the flash, which take a while to
// read; they are read beside the window from the selection on.
void SingleWindow::start_background_flash_read() {
  flash_head_read_.start(selection_.camera, job_flash_type_,
                         camera::has_parallel_flash(family_code_) && flash_type_ != flash::kFlashTypeUnknown);
}

void SingleWindow::after_background_read(Step then) {
  if (flash_head_read_.over()) {
    flash_head_read_.finish();
    then();
    return;
  }
  sequence_.after_pause(kBackgroundReadPollMs, [this, then = std::move(then)] { after_background_read(then); });
}

void SingleWindow::fill_new_strings() {
  const image::ImageCode code = image_.code;
  if (image_.layout.strings.empty() || !camera::facts_of(family_code_).rewrites_image_strings ||
      code == image::ImageCode::kK) {
    const char* text = code == image::ImageCode::kK ? "-" : "Unknown error";
    for (int id : {ids::kNewManufacturer, ids::kNewProduct, ids::kNewSerial}) window_->set_text(id, text);
    return;
  }
  struct Row {
    config::StringKind kind;
    int slot;
    int control;
  };
  constexpr Row kRows[] = {{config::StringKind::kManufacturer, image::kManufacturerString, ids::kNewManufacturer},
                           {config::StringKind::kProduct, image::kProductString, ids::kNewProduct},
                           {config::StringKind::kSerialNumber, image::kSerialString, ids::kNewSerial}};
  for (const Row& row : kRows) {
    const config::StringRule& rule = settings_.strings[row.kind];
    std::string text;
    if (config::rewrites_string(rule)) {
      rules::RuleBuffers buffers;
      std::string ignored_log;
      if (!rules::load_rule_value(rule.file, buffers, rule.rule_type, 0, text, ignored_log)) text.clear();
    } else if (static_cast<size_t>(row.slot) >= image_.layout.strings.size() ||
               (code == image::ImageCode::kL && settings_.parallel_flash.pf_string_loc == 0)) {
      text = "*No define in binary.*";
    } else {
      text = image::slot_text(image_.layout.strings[static_cast<size_t>(row.slot)]);
    }
    window_->set_text(row.control, text);
  }
}

void SingleWindow::start_automatic_download() {
  if (cmd_.command_line_mode && selection_.device_matched) {
    download_dispatch_.start_for_command_line(kCommandLineStartMs);
    return;
  }
  if (settings_.start.auto_dl != 1 || selection_.camera == nullptr) return;
  const int check = auto_download_check_version_;
  const bool burned_here = burned_ports_.holds(selection_.identity.hub_id, selection_.identity.port);
  if (burned_here && (check == 0 || (check == 1 && selection_.bcd < image_.bcd))) {
    append_log(format(" Auto download stop : \r\n   the camera on hub %s port %d is burned; plug in the next one\r\n",
                      selection_.identity.hub_id.c_str(), selection_.identity.port));
    return;
  }
  if (check == 1) {
    if (selection_.bcd < image_.bcd) {
      window_->set_timer(timers::kAutoDownload, kAutoDownloadMs);
    } else {
      append_log(format(" Auto download stop : \r\n   device bcdDevice(%04x) >= file bcdDevice(%04x)\r\n",
                        selection_.bcd, image_.bcd));
    }
  } else if (check == 0) {
    window_->set_timer(timers::kAutoDownload, kAutoDownloadMs);
  }
}

}  // namespace burnbox::single
