#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "config/burn_log.h"
#include "config/match_device_set.h"
#include "config/stress_log.h"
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
  const std::string filter = to_lower_ascii(cmd_.hwidFilter);
  if (filter.size() < kMinHwidChars) return false;
  return device.find(filter) != std::string::npos || filter.find(device) != std::string::npos;
}

void SingleWindow::select_next_row_and_retry(int row) {
  window_->select_row(ids::kCameraList, row + 1);
  selectedCamera = nullptr;
  SelectCamera();
}

void SingleWindow::SelectCamera() {
  if (ended_ || !idle || dumpRunning_) return;
  if (cameras.empty() && selectedCamera == nullptr) return;
  finish_background_read();
  if (preview_ && preview_->running()) preview_->StopPreview();
  window_->set_enabled(ids::kDownload, false);
  window_->set_enabled(ids::kDump, false);

  const int row = window_->selected_row(ids::kCameraList);
  selectedIndex = row < 0 ? 0 : row;
  if (selectedIndex >= static_cast<int>(cameras.size())) {
    selectedCamera = nullptr;
    return;
  }
  const bool last_row = selectedIndex + 1 >= static_cast<int>(cameras.size());
  selectedCamera = cameras[static_cast<size_t>(selectedIndex)].get();
  if (!selectedCamera->opened()) {
    driverConnected = false;
    AppendLog("Driver Connection Fail\r\n");
    config::WriteBurnLog("Driver Connection Fail.");
    selectedCamera = nullptr;
    // Unattended runs that do not wait for cameras would otherwise wait
    // for ever on a camera that cannot be driven.
    if ((cmd_.silentMode || cmd_.dumpMode) && last_row) end_process(kExitNoCamera, "Driver Connection Fail");
    return;
  }
  if (cmd_.dumpMode) {
    dump_mode_read();
    return;
  }
  WindowCamera& cam = *selectedCamera;
  driverConnected = true;
  familyCode = settings_.pf_burn == 1 ? camera::FamilyCode::kL : cam.family();

  show_camera_flash(cam);

  std::string set_image;
  if (!identify_selected(cam, last_row, set_image)) return;
  AppendLog("USB Driver Connected\r\n");

  show_camera_ids(cam);

  choose_image_path(set_image);

  window_->control(ids::kProgress).background_color = kProgressBackground;
  window_->set_enabled(ids::kDump, true);
  AppendLog("Auto ");
  if (LoadImage(imagePath)) {
    window_->set_enabled(ids::kDownload, true);
    statusState = kStateIdle;
    ShowStatus(pictures::kNeutral);
    window_->set_progress(ids::kProgress, 0);
  } else {
    AppendLog("load \r\n  \"" + imagePath + "\"\r\n fail.\r\n");
    exitCode = kExitNoImage;
  }

  show_log();
  statusState = kStateIdle;
  window_->set_title(std::string(settings_.pf_burn == 1 ? "USB Pyrobox Tool " : "USB Burnbox Tool ") + kToolVersion);
  update_colours();

  if (!deviceMatched && refuse_unmatched_camera()) return;

  fill_new_strings();
  start_automatic_download();
  show_log();
}

// The flash part of the selected camera, its name and id, and the strings
// the camera reports now.
void SingleWindow::show_camera_flash(WindowCamera& cam) {
  flash::XuLink& link = cam.link();
  window_->set_text(ids::kFlashId, flash::raw_flash_id_text(link));
  const flash::FlashDescription described = flash::describe_flash(link, cam.state(),
                                                                  {.sf_type = static_cast<uint8_t>(settings_.sf_type),
                                                                   .enable_extension = settings_.enable_extension == 1,
                                                                   .is_mcm = settings_.is_mcm == 1});
  flashType = described.type;
  sfType = flashType;
  window_->set_text(ids::kFlashName, described.shown_name);

  start_background_flash_read();

  std::string manufacturer, product, serial;
  // Strings that were not read are shown empty.
  (void)cam.cam->ReadCurrentStrings(&manufacturer, &product, &serial);
  window_->set_text(ids::kCurManufacturer, manufacturer);
  window_->set_text(ids::kCurProduct, product);
  window_->set_text(ids::kCurSerial, shown_serial(serial));
}

// Reads the camera's identity and decides its device set; false when the
// selection moved on to the next row instead.
bool SingleWindow::identify_selected(WindowCamera& cam, bool last_row, std::string& set_image) {
  identity = camera::CameraIdentity{};
  lastCameraStatus_ = cam.cam->read_identity(identity);
  const bool identity_read = lastCameraStatus_ == kOk;
  const config::CameraFacts facts = config::read_camera_facts(*cam.cam, identity);
  bankLayout_ = facts.bank_layout;
  chipIdentity_ = facts.chip_identity;

  set_image.clear();
  if (settings_.find_device_in_set == 1) {
    const config::DeviceSetMatch match = config::MatchDeviceSet(settings_.device_sets, facts);
    matchedSet = match.index;
    set_image = match.image;
    if (matchedSet < 0) {
      deviceMatched = false;
      if (!last_row) {
        select_next_row_and_retry(selectedIndex);
        return false;
      }
    } else {
      deviceMatched = true;
    }
  } else {
    matchedSet = selectedIndex;
    deviceMatched = true;
    if (settings_.device_sets.size() <= static_cast<size_t>(selectedIndex)) {
      settings_.device_sets.resize(static_cast<size_t>(selectedIndex) + 1);
    }
    config::DeviceSet& record = settings_.device_sets[static_cast<size_t>(selectedIndex)];
    record.vid = identity.vid;
    record.pid = identity.pid;
    record.bcd = identity.bcd_device;
    record.rev = chipIdentity_;
    record.tofu = bankLayout_;
    record.image.clear();
  }

  if (identity_read) {
    if (cmd_.hwidGiven && !hwid_accepts(identity) && !last_row) {
      select_next_row_and_retry(selectedIndex);
      return false;
    }
    // The last camera is taken without the test: say so before it is burned,
    // since the caller asked for another one.
    if (cmd_.hwidGiven && !hwid_accepts(identity)) {
      AppendLog("-HWID \"" + cmd_.hwidFilter + "\" matches no camera" +
                (cmd_.hwidFilter.size() < kMinHwidChars ? " (it needs 21 characters or more)" : "") +
                "; the last camera of the list is taken: " + identity.device_id + "\r\n");
    }
    AppendLog(format("\r\n=== Select camera %d : %s ===\r\n", selectedIndex, identity.friendly_name.c_str()));
  }
  return true;
}

void SingleWindow::show_camera_ids(WindowCamera& cam) {
  devVid = identity.vid;
  devPid = identity.pid;
  devBcd = identity.bcd_device;
  window_->set_text(ids::kDevVid, format("%.4X", devVid));
  window_->set_text(ids::kDevPid, format("%.4X", devPid));
  const std::string bcd_text = format("%.4X", devBcd);
  window_->set_text(ids::kDevBcd, bcd_text);
  AppendLog("(Camera) Current bcdDevice version = " + bcd_text + "\r\n");
  config::WriteBurnLog("(Camera) Current bcdDevice version = " + bcd_text);
  flash::CameraFlashReader reader(cam.link(), flashType);
  std::string type_number;
  // A type number that was not read is shown empty.
  (void)flash::read_type_number(reader, type_number);
  if (settings_.show_fw_ver == 1) AppendLog("(Camera) Type Number = " + type_number + "\r\n");
}

// A camera no device set fits: nothing may be downloaded into it; a
// command-line run ends. True when the run ended.
bool SingleWindow::refuse_unmatched_camera() {
  exitCode = kExitDeviceNotMatch;
  window_->set_enabled(ids::kDownload, false);
  AppendLog("\r\n *** Device not match.\r\n");
  if (cmd_.cmdLineMode) {
    if (cmd_.msgBoxes) window_->message_box("Device not match.", "Error", ui::MessageIcon::Error);
    config::WriteStatusLine("Device not match.", record_mode());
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
      if (found) imagePath = resolved;
    }
  } else {
    const std::string box = window_->text(ids::kImagePath);
    found = file_exists(box);
    if (found) imagePath = box;
  }
  if (!found) {
    if (settings_.bin.empty()) {
      imagePath = (programFolder_ / settings_.start_image).string();
    } else {
      imagePath = resolve_image(settings_.bin, false, true);
    }
  }
  if (!cmd_.cmdImageArg.empty() && cmd_.cmdImageArg != "TRUE") {
    cmd_.cmdLineMode = true;
    settings_.cmd_line_mode = 1;
    imagePath = resolve_image(cmd_.cmdImageArg, false, true);
  }
}

// `name` in the program folder, else as given, else (when asked) in the
// temporary folder; empty, with the name logged as not found, when none
// exists.
std::string SingleWindow::resolve_image(const std::string& name, bool also_temp, bool log_not_found) {
  if (file_exists(programFolder_ / name)) return (programFolder_ / name).string();
  if (file_exists(name)) return name;
  if (also_temp && file_exists(tempFolder_ / name)) return (tempFolder_ / name).string();
  if (log_not_found) AppendLog("\"" + name + "\"\r\nNot found.\r\n");
  return {};
}

bool SingleWindow::dump_mode_read() {
  WindowCamera& cam = *selectedCamera;
  flash::XuLink& link = cam.link();
  const uint8_t type = flash::detect_flash_type(link, cam.state());
  const uint32_t size = flash::flash_size_for_type(link, cam.state(), type);
  std::vector<uint8_t> buffer(size, 0xFF);
  const bool read = read_whole_flash(cam, buffer, type);
  if (cam.family() == camera::FamilyCode::kN) busy = false;
  if (!read) {
    AppendLog("Read flash fail.\r\n");
    config::WriteBurnLog("Read flash fail.");
    end_process(kExitJobFailed, "dump failed");
    return false;
  }
  const fs::path dump_file = fs::current_path() / "dump.bin";
  std::ofstream out(dump_file, std::ios::binary | std::ios::trunc);
  if (!out) {
    AppendLog("Create dump file : \"dump.bin\"\r\nfail. \r\n");
    end_process(kExitJobFailed, "dump failed");
    return false;
  }
  out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  out.close();
  if (!out) {
    AppendLog("Write dump file : \"dump.bin\"\r\nfail. \r\n");
    end_process(kExitJobFailed, "dump failed");
    return false;
  }
  const std::optional<camera::CameraListEntry> entry = list_.entry(selectedIndex);
  AppendLog(format("Dump of camera %d (%s) written to %s (%u bytes).\r\n", selectedIndex,
                   entry ? entry->identity.device_id.c_str() : "?", dump_file.c_str(), static_cast<unsigned>(size)));
  end_process(kExitSuccess);
  return true;
}

// Family 'l' jobs need the first 64 KiB of the flash, which take a while to
// read; they are read beside the window from the selection on.
void SingleWindow::start_background_flash_read() {
  finish_background_read();
  flashHeadReady = familyCode != camera::FamilyCode::kL || flashType == flash::kFlashTypeUnknown;
  flashHead_.assign(kFlashInfoSize, 0);
  if (flashHeadReady) return;
  WindowCamera* cam = selectedCamera;
  const uint8_t type = sfType;
  flashHeadThread_ = std::thread([this, cam, type] {
    // Only the read's end is waited for; the head's bytes are not used.
    (void)engine::read_flash(*cam, flashHead_, type, kFlashInfoSize);
    flashHeadReady = true;
  });
}

// A camera is driven by one thread at a time: whatever else wants the
// camera waits until the background read is over.
void SingleWindow::finish_background_read() {
  if (flashHeadThread_.joinable()) flashHeadThread_.join();
}

bool SingleWindow::background_read_over() const { return flashHeadReady || !flashHeadThread_.joinable(); }

void SingleWindow::after_background_read(Step then) {
  if (background_read_over()) {
    finish_background_read();
    then();
    return;
  }
  after_pause(kBackgroundReadPollMs, [this, then = std::move(then)] { after_background_read(then); });
}

void SingleWindow::fill_new_strings() {
  const flash::ImageCode code = imageCode_;
  if (layout_.strings.empty() || familyCode == camera::FamilyCode::kN || code == flash::ImageCode::kK) {
    const char* text = code == flash::ImageCode::kK ? "-" : "Unknown error";
    for (int id : {ids::kNewManufacturer, ids::kNewProduct, ids::kNewSerial}) window_->set_text(id, text);
    return;
  }
  struct Row {
    config::StringKind kind;
    int slot;
    int control;
  };
  constexpr Row kRows[] = {{config::StringKind::Manufacturer, flash::kManufacturerString, ids::kNewManufacturer},
                           {config::StringKind::Product, flash::kProductString, ids::kNewProduct},
                           {config::StringKind::SerialNumber, flash::kSerialString, ids::kNewSerial}};
  for (const Row& row : kRows) {
    const config::StringRule& rule = settings_.strings[row.kind];
    std::string text;
    if (rule.burn == 1) {
      rules::RuleBuffers buffers;
      std::string ignored_log;
      if (!rules::LoadRuleValue(rule.file, buffers, rule.rule_type, 0, text, ignored_log)) text.clear();
    } else if (static_cast<size_t>(row.slot) >= layout_.strings.size() ||
               (code == flash::ImageCode::kL && settings_.pf_string_loc == 0)) {
      text = "*No define in binary.*";
    } else {
      text = flash::slot_text(layout_.strings[static_cast<size_t>(row.slot)]);
    }
    window_->set_text(row.control, text);
  }
}

void SingleWindow::start_automatic_download() {
  if (cmd_.cmdLineMode && deviceMatched) {
    commandLineStart_ = true;
    window_->set_timer(timers::kDispatch, kCommandLineStartMs);
    return;
  }
  if (settings_.auto_dl != 1 || selectedCamera == nullptr) return;
  const int check = autoDlCheckVer_;
  const bool burned_here = burnedPorts_.holds(identity.hub_id, identity.port);
  if (burned_here && (check == 0 || (check == 1 && devBcd < fileBcd))) {
    AppendLog(format(" Auto download stop : \r\n   the camera on hub %s port %d is burned; plug in the next one\r\n",
                     identity.hub_id.c_str(), identity.port));
    return;
  }
  if (check == 1) {
    if (devBcd < fileBcd) {
      window_->set_timer(timers::kAutoDownload, kAutoDownloadMs);
    } else {
      AppendLog(
          format(" Auto download stop : \r\n   device bcdDevice(%04x) >= file bcdDevice(%04x)\r\n", devBcd, fileBcd));
    }
  } else if (check == 0) {
    window_->set_timer(timers::kAutoDownload, kAutoDownloadMs);
  }
}

}  // namespace burnbox::single
