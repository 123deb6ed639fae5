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

namespace burnbox::single {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCommandLineStartMs = 500;
constexpr uint32_t kAutoDownloadMs = 1000;
constexpr size_t kFlashInfoSize = 0x10000;
constexpr uint32_t kBackgroundReadPollMs = 10;
constexpr size_t kMinHwidChars = 21;
constexpr ui::Rgb kProgressBackground{0xFF, 0xEE, 0x00};  // COLORREF 0xEEFF

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// A string the camera reports as erased flash reads as empty.
std::string shown_serial(const std::string& serial) {
  if (!serial.empty() && (static_cast<unsigned char>(serial[0]) == 0xFF || serial.rfind("\xC3\xBF", 0) == 0)) {
    return {};
  }
  return serial;
}

}  // namespace

bool SingleWindow::hwid_accepts(const camera::CameraIdentity& id) const {
  const std::string device = to_lower_ascii(id.device_id);
  const std::string filter = to_lower_ascii(cmd_.hardware_id_filter);
  if (filter.size() < kMinHwidChars) return false;
  return device.find(filter) != std::string::npos || filter.find(device) != std::string::npos;
}

// No listed camera has the device id -HWID asked for: none is selected. A
// run that does not wait for cameras ends; one that waits says what for.
void SingleWindow::refuse_unmatched_hwid() {
  selected_camera_ = nullptr;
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
  selected_camera_ = nullptr;
  select_camera_then(std::move(then));
}

void SingleWindow::select_camera() { select_camera_then({}); }

// The camera is read beside the window (its flash part, strings, identity
// and chip take tens of transfers); what the operator, the devices and the
// timers ask for meanwhile waits for the selection's end. `then` runs once
// it is over, whether or not a camera was selected, unless the run ended.
void SingleWindow::select_camera_then(Step then) {
  if (ended_) return;
  if (!idle_ || dump_running_ || (cameras_.empty() && selected_camera_ == nullptr)) {
    if (then) then();
    return;
  }
  if (!background_read_over()) {
    after_background_read([this, then = std::move(then)] { select_camera_then(then); });
    return;
  }
  finish_background_read();
  if (preview_ && preview_->running()) preview_->stop_preview();
  window_->set_enabled(ids::kDownload, false);
  window_->set_enabled(ids::kDump, false);

  const int row = window_->selected_row(ids::kCameraList);
  selected_index_ = row < 0 ? 0 : row;
  if (selected_index_ >= static_cast<int>(cameras_.size())) {
    selected_camera_ = nullptr;
    if (then) then();
    return;
  }
  const bool last_row = selected_index_ + 1 >= static_cast<int>(cameras_.size());
  selected_camera_ = cameras_[static_cast<size_t>(selected_index_)].get();
  // With -HWID the camera is chosen by its device id, which its list entry
  // has also when the camera could not be opened (another process may hold
  // it): another camera's failure must not stop the search.
  if (!selected_camera_->opened() && cmd_.hardware_id_given) {
    const std::optional<camera::CameraListEntry> entry = list_.entry(selected_index_);
    if (!entry || !hwid_accepts(entry->identity)) {
      if (!last_row) {
        select_next_row_and_retry(selected_index_, std::move(then));
        return;
      }
      refuse_unmatched_hwid();
      if (!ended_ && then) then();
      return;
    }
  }
  show_selection_status();
  if (!selected_camera_->opened()) {
    driver_connected_ = false;
    append_log("Driver Connection Fail\r\n");
    config::write_burn_log("Driver Connection Fail.");
    selected_camera_ = nullptr;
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
  WindowCamera* cam = selected_camera_;
  const flash::FlashShowSettings flash_settings{.sf_type = static_cast<uint8_t>(settings_.sf_type),
                                                .enable_extension = settings_.enable_extension == 1,
                                                .is_mcm = settings_.is_mcm == 1};
  after_work([this, cam, flash_settings, last_row, then = std::move(then)]() -> Step {
    auto reading = std::make_shared<SelectionReading>(read_selection(*cam, flash_settings));
    return [this, reading, last_row, then] { show_selection(*reading, last_row, then); };
  });
}

// The selection's second half, on the window's thread, with what was read.
void SingleWindow::show_selection(const SelectionReading& reading, bool last_row, const Step& then) {
  WindowCamera& cam = *selected_camera_;
  driver_connected_ = true;
  family_code_ = settings_.pf_burn == 1 ? families::parallel_flash_family() : cam.family();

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
  if (load_image(image_path_)) {
    window_->set_enabled(ids::kDownload, true);
    show_selection_status();
  } else {
    append_log("load \r\n  \"" + image_path_ + "\"\r\n fail.\r\n");
    exit_code_ = kExitNoImage;
  }

  show_log();
  window_->set_title(std::string(settings_.pf_burn == 1 ? "USB Pyrobox Tool " : "USB Burnbox Tool ") + kToolVersion);
  update_colours();

  if (!device_matched_ && refuse_unmatched_camera()) return;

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
  identity_ = reading.identity;
  last_camera_status_ = reading.identity_status;
  const bool identity_read = last_camera_status_ == kOk;
  const config::CameraFacts& facts = reading.facts;
  bank_layout_ = facts.bank_layout;
  chip_identity_ = facts.chip_identity;

  set_image.clear();
  if (settings_.find_device_in_set == 1) {
    const config::DeviceSetMatch match = config::match_device_set(settings_.device_sets, facts);
    matched_set_ = match.index;
    set_image = match.image;
    if (matched_set_ < 0) {
      device_matched_ = false;
      walk_.note_unmatched(
          {.hub_id = identity_.hub_id, .port = identity_.port},
          match.matched ? "its device set names no image" : format("no device set fits chip 0x%02X", chip_identity_));
      if (!last_row) {
        select_next_row_and_retry(selected_index_, then);
        return false;
      }
    } else {
      device_matched_ = true;
    }
  } else {
    matched_set_ = selected_index_;
    device_matched_ = true;
    if (settings_.device_sets.size() <= static_cast<size_t>(selected_index_)) {
      settings_.device_sets.resize(static_cast<size_t>(selected_index_) + 1);
    }
    config::DeviceSet& record = settings_.device_sets[static_cast<size_t>(selected_index_)];
    record.vid = identity_.vid;
    record.pid = identity_.pid;
    record.bcd = identity_.bcd_device;
    record.rev = chip_identity_;
    record.tofu = bank_layout_;
    record.image.clear();
  }

  if (identity_read) {
    if (cmd_.hardware_id_given && !hwid_accepts(identity_) && !last_row) {
      select_next_row_and_retry(selected_index_, then);
      return false;
    }
    // Another camera than the one asked for is never taken.
    if (cmd_.hardware_id_given && !hwid_accepts(identity_)) {
      refuse_unmatched_hwid();
      if (!ended_ && then) then();
      return false;
    }
    append_log(format("\r\n=== Select camera %d : %s ===\r\n", selected_index_, identity_.friendly_name.c_str()));
  }
  return true;
}

void SingleWindow::show_camera_ids(const SelectionReading& reading) {
  camera_vid_ = identity_.vid;
  camera_pid_ = identity_.pid;
  camera_bcd_ = identity_.bcd_device;
  window_->set_text(ids::kDevVid, format("%.4X", camera_vid_));
  window_->set_text(ids::kDevPid, format("%.4X", camera_pid_));
  const std::string bcd_text = format("%.4X", camera_bcd_);
  window_->set_text(ids::kDevBcd, bcd_text);
  const std::string version = "(Camera) Current bcdDevice version = " + bcd_text + "\r\n";
  append_log(version);
  config::write_burn_log(version);
  if (settings_.show_fw_ver == 1) append_log("(Camera) Type Number = " + reading.type_number + "\r\n");
}

// A camera no device set fits: nothing may be downloaded into it; a
// command-line run ends. True when the run ended.
bool SingleWindow::refuse_unmatched_camera() {
  exit_code_ = kExitDeviceNotMatch;
  window_->set_enabled(ids::kDownload, false);
  append_log("\r\n *** Device not match.\r\n");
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
  if (settings_.find_device_in_set == 1) {
    if (!set_image.empty()) {
      std::string resolved = resolve_image(set_image, true, true);
      found = !resolved.empty();
      if (found) image_path_ = resolved;
    }
  } else {
    const std::string box = window_->text(ids::kImagePath);
    found = file_exists(box);
    if (found) image_path_ = box;
  }
  if (!found) {
    if (settings_.bin.empty()) {
      image_path_ = (program_folder_ / settings_.start_image).string();
    } else {
      image_path_ = resolve_image(settings_.bin, false, true);
    }
  }
  if (!cmd_.image_argument.empty() && cmd_.image_argument != "TRUE") {
    cmd_.command_line_mode = true;
    settings_.cmd_line_mode = 1;
    image_path_ = resolve_image(cmd_.image_argument, false, true);
  }
}

// `name` in the program folder, else as given, else (when asked) in the
// temporary folder; empty, with the name logged as not found, when none
// exists.
std::string SingleWindow::resolve_image(const std::string& name, bool also_temp, bool log_not_found) {
  if (file_exists(program_folder_ / name)) return (program_folder_ / name).string();
  if (file_exists(name)) return name;
  if (also_temp && file_exists(temp_folder_ / name)) return (temp_folder_ / name).string();
  if (log_not_found) {
    append_log("\"" + name + "\"\r\nNot found.\r\n");
    append_log(image_search_text(name, also_temp));
  }
  return {};
}

// Where a missing image was looked for, so that the operator can tell a
// mistyped name from an image left in the wrong folder.
std::string SingleWindow::image_search_text(const std::string& name, bool also_temp) const {
  std::vector<std::string> tried{(program_folder_ / name).string()};
  std::error_code ec;
  const fs::path here = fs::absolute(name, ec);
  if (!ec) tried.push_back(here.string());
  if (also_temp) tried.push_back((temp_folder_ / name).string());
  std::string text = "Looked for it at";
  for (size_t i = 0; i < tried.size(); ++i) {
    if (std::find(tried.begin(), tried.begin() + static_cast<std::ptrdiff_t>(i), tried[i]) !=
        tried.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    text += (i == 0 ? " " : ", ") + tried[i];
  }
  return text + "\r\n";
}

bool SingleWindow::dump_mode_read() {
  WindowCamera& cam = *selected_camera_;
  flash::XuLink& link = cam.link();
  const uint8_t type = flash::detect_flash_type(link, cam.state());
  const uint32_t size = flash::flash_size_for_type(link, cam.state(), type);
  std::vector<uint8_t> buffer(size, 0xFF);
  const bool read = read_whole_flash(cam, buffer, type);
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
  const std::optional<camera::CameraListEntry> entry = list_.entry(selected_index_);
  append_log(format("Dump of camera %d (%s) written to %s (%u bytes).\r\n", selected_index_,
                    entry ? entry->identity.device_id.c_str() : "?", dump_file.string().c_str(),
                    static_cast<unsigned>(size)));
  end_process(kExitSuccess);
  return true;
}

// Family 'l' jobs need the first 64 KiB of the flash, which take a while to
// read; they are read beside the window from the selection on.
void SingleWindow::start_background_flash_read() {
  finish_background_read();
  flash_head_ready_ = !camera::has_parallel_flash(family_code_) || flash_type_ == flash::kFlashTypeUnknown;
  flash_head_.assign(kFlashInfoSize, 0);
  if (flash_head_ready_) return;
  WindowCamera* cam = selected_camera_;
  const uint8_t type = job_flash_type_;
  flash_head_thread_ = std::thread([this, cam, type] {
    // Only the read's end is waited for; the head's bytes are not used.
    (void)engine::read_flash(*cam, flash_head_, type, kFlashInfoSize);
    flash_head_ready_ = true;
  });
}

// A camera is driven by one thread at a time: whatever else wants the
// camera waits until the background read is over.
void SingleWindow::finish_background_read() {
  if (flash_head_thread_.joinable()) flash_head_thread_.join();
}

bool SingleWindow::background_read_over() const { return flash_head_ready_ || !flash_head_thread_.joinable(); }

void SingleWindow::after_background_read(Step then) {
  if (background_read_over()) {
    finish_background_read();
    then();
    return;
  }
  after_pause(kBackgroundReadPollMs, [this, then = std::move(then)] { after_background_read(then); });
}

void SingleWindow::fill_new_strings() {
  const image::ImageCode code = image_code_;
  if (layout_.strings.empty() || !camera::facts_of(family_code_).rewrites_image_strings ||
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
    } else if (static_cast<size_t>(row.slot) >= layout_.strings.size() ||
               (code == image::ImageCode::kL && settings_.pf_string_loc == 0)) {
      text = "*No define in binary.*";
    } else {
      text = image::slot_text(layout_.strings[static_cast<size_t>(row.slot)]);
    }
    window_->set_text(row.control, text);
  }
}

void SingleWindow::start_automatic_download() {
  if (cmd_.command_line_mode && device_matched_) {
    command_line_start_ = true;
    window_->set_timer(timers::kDispatch, kCommandLineStartMs);
    return;
  }
  if (settings_.auto_dl != 1 || selected_camera_ == nullptr) return;
  const int check = auto_download_check_version_;
  const bool burned_here = burned_ports_.holds(identity_.hub_id, identity_.port);
  if (burned_here && (check == 0 || (check == 1 && camera_bcd_ < image_bcd_))) {
    append_log(format(" Auto download stop : \r\n   the camera on hub %s port %d is burned; plug in the next one\r\n",
                      identity_.hub_id.c_str(), identity_.port));
    return;
  }
  if (check == 1) {
    if (camera_bcd_ < image_bcd_) {
      window_->set_timer(timers::kAutoDownload, kAutoDownloadMs);
    } else {
      append_log(format(" Auto download stop : \r\n   device bcdDevice(%04x) >= file bcdDevice(%04x)\r\n", camera_bcd_,
                        image_bcd_));
    }
  } else if (check == 0) {
    window_->set_timer(timers::kAutoDownload, kAutoDownloadMs);
  }
}

}  // namespace burnbox::single
