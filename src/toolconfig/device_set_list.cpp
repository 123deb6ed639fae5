/*
 * Moves device sets between the settings file and a list control, whose rows are the working copy
 * while the user edits. Filling turns each set into one row and puts the keys that have no column
 * into a side vector. Adding and deleting change rows and vector together, because saving pairs
 * the two by index. Saving records a complete new section in row order, so a set's number is its
 * position in the list. The id check stands apart: filling and saving do not call it, so the
 * caller runs it before saving.
 */
#include "toolconfig/device_set_list.h"

#include <cstdint>

#include "config/device_set.h"
#include "config/settings_access.h"
#include "config/settings_cache.h"

namespace burnbox::toolconfig {

namespace {

using config::DeviceKey;
namespace dk = config::device_keys;

// Cells of VID to NEW_PID hold up to 19 characters; backend and image names
// up to 519.
constexpr size_t kIdCellChars = config::kShortHexChars;
constexpr size_t kNameCellChars = config::kPathChars;
constexpr size_t kMaxIdCellLength = 20;

std::optional<std::string> kept(const std::filesystem::path& file, const DeviceKey& key, int n) {
  std::string value = config::read_device_text(file, key, n, key.tool_default, kIdCellChars);
  // Empty text becomes no value, which save takes as "write no key".
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool valid_id_cell(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > kMaxIdCellLength) return false;
  uint32_t value = 0;
  for (char c : text) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
    // Testing after each digit keeps the value within FFFF before the next multiplication, so 32
    // bits cannot overflow. Leading zeros cost only length: "0001234" passes as 1234, while
    // "12345" fails at its fifth digit.
    if (value > 0xFFFF) return false;
  }
  return true;
}

void DeviceSetList::set_columns(ui::Window& window) const {
  std::vector<std::string> headers;
  for (const DeviceSetColumn& column : kDeviceSetColumns) headers.emplace_back(column.header);
  window.set_columns(id_, std::move(headers));
}

void DeviceSetList::fill(ui::Window& window, const std::filesystem::path& file) {
  window.clear_rows(id_);
  kept_.clear();
  const config::SettingsCache burst(file);
  const int count = config::bounded_device_set_count(config::read_int(file, config::keys::DeviceSetCount));
  for (int n = 1; n <= count; ++n) {
    // The set number fills the one column without a key, so cell indexes equal column indexes.
    std::vector<std::string> cells{std::to_string(n)};
    for (const DeviceSetColumn& column : kDeviceSetColumns) {
      if (column.key == nullptr) continue;
      size_t chars = column.key->type == config::ValueType::kText ? kNameCellChars : kIdCellChars;
      cells.push_back(config::read_device_text(file, *column.key, n, column.key->tool_default, chars));
    }
    window.add_row(id_, std::move(cells));
    kept_.push_back({kept(file, dk::REV, n), kept(file, dk::TOFU, n), kept(file, dk::NEW_BCD, n)});
  }
}

void DeviceSetList::add(ui::Window& window) {
  std::vector<std::string> cells(kDeviceSetColumns.size());
  cells[0] = std::to_string(window.row_count(id_) + 1);
  window.add_row(id_, std::move(cells));
  // Gives the new row an entry with nothing kept.
  kept_.resize(static_cast<size_t>(window.row_count(id_)));
}

void DeviceSetList::remove(ui::Window& window, int row) {
  const int rows = window.row_count(id_);
  if (row < 0 || row >= rows) return;
  // Done before the deletion, while the old indexes still hold: with four rows and row 1 going,
  // rows 2 and 3 become "2" and "3".
  for (int later = row + 1; later < rows; ++later) window.set_cell(id_, later, 0, std::to_string(later));
  window.delete_row(id_, row);
  if (static_cast<size_t>(row) < kept_.size()) kept_.erase(kept_.begin() + row);
  window.select_row(id_, -1);
}

void DeviceSetList::end_edit(ui::Window& window, int row, int column, const std::optional<std::string>& text) {
  if (row < 0 || !text) return;
  window.set_cell(id_, row, column, *text);
}

void DeviceSetList::save(const ui::Window& window, config::SettingsChanges& changes) const {
  changes.erase_section(config::kDeviceSection);
  const int rows = window.row_count(id_);
  for (int row = 0; row < rows; ++row) {
    const int n = row + 1;
    auto cell = [&](int column) { return window.cell(id_, row, column); };
    changes.set_device(dk::BACKEND, n, cell(1));
    changes.set_device(dk::VID, n, cell(2));
    changes.set_device(dk::PID, n, cell(3));
    for (int column : {4, 5, 6, 7}) {
      // A blank optional cell writes no key.
      if (!cell(column).empty())
        changes.set_device(*kDeviceSetColumns[static_cast<size_t>(column)].key, n, cell(column));
    }
    if (static_cast<size_t>(row) >= kept_.size()) continue;
    // Kept keys follow their row: once set 1 is deleted, the REV read for set 2 is written for set
    // 1.
    const KeptKeys& keys = kept_[static_cast<size_t>(row)];
    if (keys.rev) changes.set_device(dk::REV, n, *keys.rev);
    if (keys.tofu) changes.set_device(dk::TOFU, n, *keys.tofu);
    if (keys.new_bcd) changes.set_device(dk::NEW_BCD, n, *keys.new_bcd);
  }
}

}  // namespace burnbox::toolconfig
