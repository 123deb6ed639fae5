#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings_changes.h"
#include "config/settings_keys.h"
#include "ui/window.h"

// The device-set list of the tool configuration: one row per set of [DEVICE],
// every cell the text as typed, checked and converted only when saved. Each
// row also carries the set's keys the list does not show ("REV_%d",
// "TOFU_%d", "NEW_BCD_%d") as found in the file, so that a save writes them
// back with their set even after rows above it were deleted.
namespace burnbox::toolconfig {

struct DeviceSetColumn {
  std::string_view header;
  int width;                     // pixels
  const config::DeviceKey* key;  // nullptr: the set number
};

inline constexpr std::array<DeviceSetColumn, 8> kDeviceSetColumns{{
    {"Set", 35, nullptr},
    {"*Backend*", 160, &config::device_keys::BACKEND},
    {"VID", 50, &config::device_keys::VID},
    {"PID", 50, &config::device_keys::PID},
    {"BCD", 50, &config::device_keys::BCD},
    {"New VID", 70, &config::device_keys::NEW_VID},
    {"New PID", 70, &config::device_keys::NEW_PID},
    {"Bin(Empty to load global)", 160, &config::device_keys::BIN},
}};

inline constexpr int kBackendColumn = 1;
inline constexpr int kVidColumn = 2;
inline constexpr int kPidColumn = 3;
inline constexpr int kBcdColumn = 4;
inline constexpr int kNewVidColumn = 5;
inline constexpr int kNewPidColumn = 6;

// A VID, PID, BCD, new VID or new PID cell: empty, or at most 20 hexadecimal
// digits (no "0x", no spaces) with a value of at most FFFF.
bool valid_id_cell(std::string_view text);

class DeviceSetList {
 public:
  explicit DeviceSetList(int list_id) : id_(list_id) {}

  void set_columns(ui::Window& window) const;

  // Rows from sets 1 to "DeviceSetCount" of `file`.
  void fill(ui::Window& window, const std::filesystem::path& file);

  // A new row with its set number and empty cells.
  void add(ui::Window& window);
  // Deletes the row at `row` and renumbers the rows after it.
  void remove(ui::Window& window, int row);
  // The end of an in-place edit: a text stores into the cell, none (the edit
  // was cancelled) leaves it; a row of -1 (a click below the rows) does nothing.
  void end_edit(ui::Window& window, int row, int column, const std::optional<std::string>& text);

  // Records the rewrite of the [DEVICE] section: emptied, then every row as
  // set n = position + 1.
  void save(const ui::Window& window, config::SettingsChanges& changes) const;

  int size(const ui::Window& window) const { return window.row_count(id_); }

 private:
  struct KeptKeys {
    std::optional<std::string> rev, tofu, new_bcd;
  };
  int id_;
  std::vector<KeptKeys> kept_;  // parallel to the rows
};

}  // namespace burnbox::toolconfig
