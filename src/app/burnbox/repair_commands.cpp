#include "app/burnbox/repair_commands.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/burnbox/tool_exit_codes.h"
#include "base/discard.h"
#include "base/result.h"
#include "base/text.h"
#include "camera/camera.h"
#include "camera/camera_list.h"
#include "camera/count_cameras.h"
#include "config/settings_access.h"
#include "config/settings_file.h"
#include "config/settings_keys.h"
#include "definitions/custom_definition_list.h"
#include "definitions/definition_cipher.h"
#include "flash/erase_flash.h"
#include "flash/flash_camera.h"
#include "flash/flash_detection.h"
#include "flash/flash_type_table.h"
#include "flash/read_flash.h"
#include "flash/read_range.h"
#include "platform/camera_lock.h"
#include "platform/read_file.h"
#include "single/exit_codes.h"

namespace burnbox::app {
namespace {

namespace fs = std::filesystem;

// A block of the read: small enough for the progress and a signal to be
// seen often, large enough to cost nothing.
constexpr uint32_t kReadBlock = 0x4000;
// The -HWID rule of the unattended window: shorter filters match nothing.
constexpr size_t kMinimumHwidChars = 21;

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which a plain char above 0x7F can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::optional<std::string> hwid_filter(const std::vector<std::string>& switches) {
  // The loop ends one short of the last switch, since a -HWID there has no value after it and so
  // gives no filter. The first match wins.
  for (size_t i = 0; i + 1 < switches.size(); ++i) {
    // Drops the leading switch character, so "-HWID" is compared as "HWID"; only the four
    // spellings below count.
    const std::string name = switches[i].substr(1);
    if (name == "HWID" || name == "hwid" || name == "Hwid" || name == "HwId") return switches[i + 1];
  }
  return std::nullopt;
}

std::string where(const camera::CameraListEntry& entry) {
  return entry.identity.hub_id + ":" + std::to_string(entry.identity.port);
}

// The position of the chosen camera in the list, or the reason there is none.
std::optional<int> choose_camera(const std::vector<camera::CameraListEntry>& entries, const ToolOptions& options,
                                 std::string& refusal) {
  if (entries.empty()) {
    refusal = "no camera found";
    return std::nullopt;
  }
  // The port is tried before -HWID and decides alone: when nothing is attached there, the run is
  // refused rather than falling back to another camera.
  if (options.port) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].identity.hub_id == options.port->hub && entries[i].identity.port == options.port->port) {
        return static_cast<int>(i);
      }
    }
    refusal = "no camera on " + options.port->hub + ":" + std::to_string(options.port->port);
    return std::nullopt;
  }
  if (std::optional<std::string> filter = hwid_filter(options.switches)) {
    const std::string wanted = lower(*filter);
    // The length test sits in the loop condition, so a filter of 20 characters compares with no
    // camera and goes straight to the refusal, which then names the minimum.
    for (size_t i = 0; wanted.size() >= kMinimumHwidChars && i < entries.size(); ++i) {
      const std::string id = lower(entries[i].identity.device_id);
      // Either text may contain the other, so both a fragment of the device id and a longer string
      // around it match. The first such camera in list order is taken.
      if (id.find(wanted) != std::string::npos || wanted.find(id) != std::string::npos) return static_cast<int>(i);
    }
    refusal = "no camera's device id matches -HWID " + *filter +
              (wanted.size() < kMinimumHwidChars ? " (it needs 21 characters or more)" : "");
    return std::nullopt;
  }
  // With no choice given, several cameras are a refusal and not a guess, because an erase on the
  // wrong one could not be undone.
  if (entries.size() > 1) {
    refusal = std::to_string(entries.size()) + " cameras are attached; choose one with --port HUB:PORT or -HWID ID";
    return std::nullopt;
  }
  return 0;
}

definitions::DefinitionKey station_definition_key() {
  const config::SettingsFile settings = config::find_settings_file(config::SettingsReader::kSingleWindow);
  const std::string text = config::read_text(settings.path, config::keys::ExtensionKey);
  return definitions::definition_key_from_setting(text).value_or(definitions::kBuiltinDefinitionKey);
}

class RepairRun {
 public:
  RepairRun(device::DevicePort& port, const ToolOptions& options, ProgressLine& progress, const std::atomic<bool>& stop,
            std::FILE* err)
      : list_(port), options_(options), progress_(progress), stop_(stop), err_(err) {}

  int run() {
    // The files are checked before any camera is opened: a mistyped name
    // costs no flash read.
    if (options_.verify_file && !read_expected(*options_.verify_file)) return kExitInputMissing;
    if (options_.dump_file && is_folder(*options_.dump_file)) {
      return say(kExitCannotCreate,
                 "cannot write the dump to " + options_.dump_file->string() + ": it is a folder; name a file");
    }
    uint32_t count = 0;
    discard(camera::count_cameras(list_, count), "a failed count leaves the list empty, and the camera is not found");
    const std::vector<camera::CameraListEntry> entries = list_.entries();
    std::string refusal;
    std::optional<int> index = choose_camera(entries, options_, refusal);
    if (!index) return say(single::kExitNoCamera, refusal);
    entry_ = entries[static_cast<size_t>(*index)];
    // The command works on the camera alone, as a job does.
    std::optional<platform::CameraLock> lock =
        platform::CameraLock::try_take(entry_.identity.hub_id, entry_.identity.port);
    if (!lock)
      return say(single::kExitNoCamera, "the camera on " + where(entry_) + " is being burned by another process");
    if (cam_.open(camera::kFamilyAny, *index) != kOk) {
      return say(single::kExitJobFailed, "cannot open the camera on " + where(entry_));
    }
    flash::EngineState state;
    state.load_own_definitions = definitions::station_definitions(station_definition_key());
    fc_.emplace(cam_, std::move(state));
    link_ = fc_->link();
    if (link_ == nullptr) return say(single::kExitJobFailed, "the camera on " + where(entry_) + " has no channel");
    type_ = flash::detect_flash_type(*link_, fc_->state());
    size_ = flash::flash_size_for_type({*link_, fc_->state(), type_});
    std::fprintf(err_, "burnbox: camera \"%s\" on %s (%s), flash type %u, %u bytes\n", entry_.friendly_name.c_str(),
                 where(entry_).c_str(), entry_.identity.device_id.c_str(), static_cast<unsigned>(type_.number()),
                 static_cast<unsigned>(size_));
    int code = 0;
    if (options_.dump_file) code = dump(*options_.dump_file);
    if (options_.erase) code = erase();
    if (options_.verify_file) code = verify(*options_.verify_file);
    fc_.reset();
    discard(cam_.close(), "close always succeeds");
    return code;
  }

 private:
  // Ends the updating line first, so that the message starts on a line of its own when both
  // streams are the same terminal.
  int say(int code, const std::string& text) {
    progress_.finish();
    std::fprintf(err_, "burnbox: %s\n", text.c_str());
    std::fflush(err_);
    return code;
  }

  // Reads [0, length) in blocks with its progress; false when a block failed
  // or a signal stopped the read.
  bool read(std::vector<uint8_t>& out, uint32_t length, const char* phase) {
    // Sized for the whole range at the start, because read_range gets the full buffer with
    // absolute start and end offsets.
    out.assign(length, 0xFF);
    for (uint32_t at = 0; at < length; at += kReadBlock) {
      // Checked before a block and not during one, so a signal takes effect once the current block
      // is through. The address in the message is the number of bytes already read.
      if (stop_.load()) {
        say(single::kExitJobFailed, std::string(phase) + " stopped by a signal at 0x" + format("%X", at));
        return false;
      }
      // Widened to 64 bits because at * 100 passes 32 bits once at exceeds about 42.9 million. For
      // a length of 0x20000, block 0x4000 shows 12%. A length of 0 never gets here, so nothing is
      // divided by zero.
      progress_.show(phase, static_cast<int>(uint64_t{at} * 100 / length));
      // Cuts the last block to the length: 0x5000 bytes are read as 0 to 0x4000 and 0x4000 to
      // 0x5000.
      const uint32_t end = std::min(length, at + kReadBlock);
      if (flash::read_range(*link_, out, type_, at, end) != kOk) {
        say(single::kExitJobFailed, format("reading the flash failed at 0x%X", at));
        return false;
      }
    }
    progress_.show(phase, 100);
    progress_.finish();
    return true;
  }

  int dump(const fs::path& file) {
    std::vector<uint8_t> bytes;
    // The file is opened only after the whole read succeeded, so a failed or stopped read does not
    // truncate an earlier dump.
    if (!read(bytes, size_, "dump: reading the flash")) return single::kExitJobFailed;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, and a full disk may show only then. The stream is
    // therefore tested after this, which also covers a failed open or write.
    out.close();
    std::error_code error;
    // The error_code overload does not throw, so a failure to resolve the path cannot hide the
    // result of the write.
    const fs::path full = fs::absolute(file, error);
    if (!out) return say(kExitCannotCreate, "cannot write the dump to " + full.string());
    return say(single::kExitSuccess,
               format("dump of %u bytes written to ", static_cast<unsigned>(size_)) + full.string());
  }

  int erase() {
    progress_.show("erase: erasing the flash", 0);
    const Status erased = to_code(flash::erase_flash(*fc_, type_));
    progress_.show(erased == kOk ? "erase: erased" : "erase: failed", 100);
    if (erased != kOk) return say(single::kExitJobFailed, "erasing the flash failed");
    return say(single::kExitSuccess, "flash erased");
  }

  static bool is_folder(const fs::path& file) {
    std::error_code error;
    return fs::is_directory(file, error);
  }

  // The file of --verify, into expected_; false, said, when it cannot be read.
  bool read_expected(const fs::path& file) {
    std::string why;
    std::optional<std::vector<uint8_t>> bytes = platform::read_regular_file(file, why);
    if (!bytes) {
      say(kExitInputMissing, "cannot read " + file.string() + ": " + why);
      return false;
    }
    if (bytes->empty()) {
      say(kExitInputMissing, file.string() + " is empty");
      return false;
    }
    expected_ = std::move(*bytes);
    return true;
  }

  int verify(const fs::path& file) {
    const std::vector<uint8_t>& expected = expected_;
    if (expected.size() > size_) {
      return say(single::kExitJobFailed, format("%s holds %zu bytes, more than the flash's %u", file.string().c_str(),
                                                expected.size(), static_cast<unsigned>(size_)));
    }
    std::vector<uint8_t> flash;
    if (!read(flash, static_cast<uint32_t>(expected.size()), "verify: reading the flash")) {
      return single::kExitJobFailed;
    }
    const auto [differs, _] = std::mismatch(expected.begin(), expected.end(), flash.begin());
    if (differs != expected.end()) {
      const size_t at = static_cast<size_t>(differs - expected.begin());
      return say(single::kExitJobFailed, format("the flash differs from %s at 0x%zX (file 0x%02X, flash 0x%02X)",
                                                file.string().c_str(), at, expected[at], flash[at]));
    }
    return say(single::kExitSuccess, format("the flash holds %s (%zu bytes)", file.string().c_str(), expected.size()));
  }

  camera::CameraList list_;
  camera::Camera cam_{list_};
  std::optional<flash::FlashCamera> fc_;
  flash::XuLink* link_ = nullptr;
  const ToolOptions& options_;
  ProgressLine& progress_;
  const std::atomic<bool>& stop_;
  std::FILE* err_;
  camera::CameraListEntry entry_;
  flash::FlashType type_{};
  uint32_t size_ = 0;
  std::vector<uint8_t> expected_;
};

}  // namespace

int run_repair_command(device::DevicePort& port, const ToolOptions& options, ProgressLine& progress,
                       const std::atomic<bool>& stop, std::FILE* err) {
  return RepairRun(port, options, progress, stop, err).run();
}

}  // namespace burnbox::app
