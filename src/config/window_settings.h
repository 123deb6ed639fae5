#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/device_set.h"
#include "config/settings_file.h"
#include "config/string_rule_set.h"

// The settings the two main windows take from the settings file when they
// open, with the rules that turn a stored value into the value used. The
// windows apply them to their controls.
namespace burnbox::config {

// Flags are kept as read: 1 is on, 0 off; a flag that drives a control's
// visibility is its show command. They are grouped by what they govern.
struct SingleWindowSettings {
  // What a job writes into the camera and how it drives it.
  struct Burn {
    int rework = 0;
    int burn_sn = 0;  // read from dogwood.ini only
    int download_string_only = 0;
    int rom_burn = 1;
    int ram_burn = 0;
    int erase = 0;
    int clear_all_flash = 0;
    int is_mcm = 0;
    int timeout = 30;
    int check_pid_vid = 0;
    int check_ac = 0;
  };
  // The flash part: its type as set (0: detected), and custom definitions.
  struct FlashPart {
    uint32_t sf_type = 0;
    int enable_extension = 0;
  };
  // The images and the device sets that choose among them.
  struct Images {
    std::string bin;          // [SETTING] "BIN", default image of the device sets
    std::string start_image;  // "BIN" again, default "SF.bin": the image loaded when none was named
    int device_set_count = 0;
    int find_device_in_set = 0;
    std::vector<DeviceSet> device_sets;  // read only with FindDeviceInSet 1
  };
  struct ParallelFlash {
    int pf_burn = 0;
    int pf_string_loc = 0;  // 0 to 2
  };
  struct Retries {
    int fail_retry = 0;
    int retry_times = 1;  // at least 1
  };
  // What follows a download: the preview of the burned camera, its LED test.
  struct AfterDownload {
    int preview = 0;
    uint32_t preview_time_ms = 3000;
    int preview_popup = 0;
    int preview_width = 640;
    int preview_height = 640;
    int led_test = 0;
  };
  // When jobs start without a click, and on which cameras.
  struct Start {
    int auto_dl = 0;
    int auto_dl_check_ver = 1;
    int download_all = 0;
  };
  struct CommandLine {
    int cmd_line_mode = 0;
    int cmd_line_msg = 0;
    int write_log = 0;
  };
  // Which of the window's controls show.
  struct Controls {
    int show_rework = 0;
    int show_dump = 0;
    int show_sn = 0;
    int show_setting = 0;
    int stress_test = 0;
    int show_flash_id = 0;
    int show_string_rule = 0;
    int show_fw_ver = 0;
  };

  Burn burn;
  FlashPart flash;
  Images images;
  StringRuleSet strings;
  ParallelFlash parallel_flash;
  Retries retries;
  AfterDownload after_download;
  Start start;
  CommandLine command_line;
  Controls window;
  bool developer_mode = false;  // [DEBUG] "dev" equals the developer key exactly
};

// Reads the single-camera window's keys in the window's order. A "rework" of
// 1 also turns "ShowRework" on and writes it back to the file.
SingleWindowSettings read_single_window_settings(const SettingsFile& file);

// The multi-camera window's settings, grouped by what they govern. A flag
// is on when stored as 1; any other value is off.
struct MultiWindowSettings {
  // The image the window burns and the device sets that choose among images.
  struct DeviceSets {
    std::string bin;  // [SETTING] "BIN": the global image, and the sets' default
    int count = 0;
    bool find_device_in_set = false;
    std::vector<DeviceSet> sets;  // read only with FindDeviceInSet 1
  };
  // The preview of each camera after its burn.
  struct Preview {
    bool on = false;
    uint32_t time_ms = 3000;
    bool popup = false;
    int width = 640;
    int height = 480;
  };
  struct ParallelFlash {
    bool burn = false;
    int string_location = 0;  // 0 to 2
  };
  // How a batch runs and what the window offers around it.
  struct Batch {
    bool auto_download = false;
    bool show_setting = false;
    int device_count = 8;  // at most 8
    bool verify = false;
  };

  DeviceSets device_sets;
  Preview preview;
  ParallelFlash parallel_flash;
  Batch batch;
  StringRuleSet strings;
};

MultiWindowSettings read_multi_window_settings(const SettingsFile& file);

// The preview time as the windows keep it: seconds to milliseconds, below 1
// second gives 3000, above 999000 ms is capped.
uint32_t preview_time_ms(const std::string& seconds_text);

// The multi-camera window's preview cells and camera slots stop at eight.
inline constexpr int kMaxMultiDevices = 8;

}  // namespace burnbox::config
