#include "single/window_flash_commands.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include "camera/family_facts.h"
#include "camera/register_map.h"
#include "flash/chip_reset.h"
#include "flash/flash_detection.h"
#include "image/fw_image.h"
#include "single/dialog_ids.h"
#include "single/engine_calls.h"

namespace burnbox::single {
namespace {

constexpr uint32_t kParallelDumpSize = 0x10000;
constexpr uint32_t kParallelReadSize = 0x20000;

bool write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

WindowFlashCommands::WindowFlashCommands(Window window, const config::SingleWindowSettings& settings)
    : window_(std::move(window)), settings_(settings), buffer_(image::kMaxImageSize, 0xFF) {}

WindowFlashCommands::~WindowFlashCommands() { join(); }

void WindowFlashCommands::attach(ui::Window& view, std::weak_ptr<bool> alive) {
  view_ = &view;
  alive_ = std::move(alive);
}

void WindowFlashCommands::join() {
  if (thread_.joinable()) thread_.join();
}

void WindowFlashCommands::post(std::function<void()> then) {
  view_->post([then = std::move(then), alive = alive_] {
    if (alive.lock()) then();
  });
}

// Family 'o' controllers with two flash banks show one bank at a time.
bool WindowFlashCommands::read_whole_flash(WindowCamera& cam, std::span<uint8_t> buffer, flash::FlashType type) {
  if (!camera::facts_of(cam.family()).may_have_two_banks)
    return engine::read_flash(cam, buffer, type, buffer.size()) == kOk;
  uint8_t banks = 0;
  // Unread, the layout would read as one bank, and the second half as a copy
  // of the first.
  if (cam.cam->read_register(camera::reg::kBankLayout, banks) != kOk) return false;
  if (banks < camera::reg::kTwoBanks) return engine::read_flash(cam, buffer, type, buffer.size()) == kOk;
  uint8_t kept = 0;
  // A failed read leaves bank 0 to select again at the end.
  (void)cam.cam->read_register(camera::reg::kBankSelect, kept);
  const size_t half = buffer.size() / 2;
  // A bank that was not selected would be read as a second copy of the other.
  bool ok = cam.cam->write_register(camera::reg::kBankSelect, 0) == kOk;
  ok = engine::read_flash(cam, buffer.first(half), type, static_cast<uint32_t>(half)) == kOk && ok;
  ok = cam.cam->write_register(camera::reg::kBankSelect, 1) == kOk && ok;
  ok = engine::read_flash(cam, buffer.subspan(half), type, static_cast<uint32_t>(half)) == kOk && ok;
  // Restoring the bank that was shown is best effort; both halves were read.
  (void)cam.cam->write_register(camera::reg::kBankSelect, kept);
  return ok;
}

void WindowFlashCommands::dump() {
  if (running_) return;
  std::optional<std::string> path = view_->file_dialog(
      {.save = true, .folder = false, .title = "Dump", .filter = "BIN Files|*.bin||", .initial_path = "DUMP_BIN.bin"});
  if (!path) return;
  window_.dump_chosen();
  WindowCamera& cam = window_.camera_for_dump();
  if (!cam.opened()) {
    window_.log("Driver Connection Fail\r\n");
    return;
  }
  join();
  running_ = true;
  view_->set_progress(ids::kProgress, 0);
  window_.clear_verdict();
  window_.show_status(pictures::kRunning);
  thread_ = std::thread([this, &cam, type = window_.job_flash_type(), file = *path] { dump_to_file(cam, type, file); });
}

// Reads the flash beside the window and writes it to the chosen file. The
// window stays usable, but leaves the camera to the dump until it is over.
void WindowFlashCommands::dump_to_file(WindowCamera& cam, flash::FlashType type, const std::string& path) {
  // A flash loader family's read restarts the camera: plugging must leave it alone meanwhile.
  const bool restarts_for_read = camera::runs_flash_loader(cam.family());
  if (restarts_for_read) window_.busy = true;
  std::vector<uint8_t>& buffer = buffer_;
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  bool read = false;
  size_t size = kParallelDumpSize;
  if (settings_.parallel_flash.pf_burn == 1) {
    read = engine::read_parallel(cam, std::span<uint8_t>(buffer).first(kParallelDumpSize));
  } else if (settings_.burn.is_mcm == 1) {
    read = engine::dump_parallel(cam, std::span<uint8_t>(buffer).first(kParallelReadSize));
  } else {
    flash::XuLink& link = cam.link();
    size = flash::flash_size_for_type({link, cam.state(), type});
    if (size > buffer.size()) buffer.resize(size, 0xFF);
    read = read_whole_flash(cam, std::span<uint8_t>(buffer).first(size), type);
  }
  if (restarts_for_read) window_.busy = false;
  std::string text;
  int picture = pictures::kSuccess;
  if (!read) {
    text = "Read flash fail.\r\n";
    picture = pictures::kFail;
  } else if (!write_file(path, std::span<const uint8_t>(buffer).first(size))) {
    text = "Create dump file : \"" + path + "\"\r\nfail. \r\n";
    picture = pictures::kFail;
  } else {
    text = std::string(settings_.parallel_flash.pf_burn == 1 ? "DUMP internal Parallel Flash to\r\n"
                                                             : "DUMP internal Serial Flash to\r\n") +
           path + "\r\n";
  }
  window_.log(text);
  post([this, picture] {
    window_.show_status(picture);
    view_->set_progress(ids::kProgress, 100);
    running_ = false;
    window_.work_over();
  });
}

// The erase and the chip's restart run beside the window, which leaves the
// camera to them until they are over, as it does for a dump.
void WindowFlashCommands::erase() {
  WindowCamera* cam = window_.selected();
  if (cam == nullptr || running_ || !window_.idle()) return;
  join();
  running_ = true;
  thread_ = std::thread([this, cam, type = window_.flash_type()] {
    const Status result = engine::erase_flash(*cam, type);
    window_.log(result == kOk ? "Erase SF ok.\r\n" : "Erase SF fail.\r\n");
    flash::reset_chip(cam->link());
    post([this] {
      running_ = false;
      window_.show_log();
      window_.work_over();
    });
  });
}

void WindowFlashCommands::set_leds(bool on) {
  WindowCamera* cam = window_.selected();
  if (cam == nullptr || running_ || !window_.idle()) return;
  write_leds(*cam, on);
}

void WindowFlashCommands::write_leds(WindowCamera& cam, bool on) {
  if (!cam.opened()) return;
  const uint8_t value = on ? 0xFF : 0xFD;
  // The lights are a signal to the operator only.
  (void)cam.cam->write_register(camera::reg::kLedA, value);
  (void)cam.cam->write_register(camera::reg::kLedB, value);
}

}  // namespace burnbox::single
