/*
 * Deletes leftover temporaries beside a file by scanning its folder once. Each entry must pass
 * three filters in turn, name, type and age, before it is removed. An error on one entry skips
 * that entry, while an error of the iteration ends the scan.
 */
#include "base/stale_temporaries.h"

#include <string>
#include <system_error>

namespace burnbox {

namespace fs = std::filesystem;

namespace {

bool is_alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_temporary_name(std::string_view name, std::string_view prefix, const TemporaryNaming& naming) {
  if (!name.starts_with(prefix)) return false;
  std::string_view suffix = name.substr(prefix.size());
  if (naming.digits_only ? suffix.empty() || suffix.size() > naming.suffix_length
                         : suffix.size() != naming.suffix_length) {
    return false;
  }
  for (char c : suffix) {
    if (naming.digits_only ? !is_digit(c) : !is_alphanumeric(c)) return false;
  }
  return true;
}

}  // namespace

void remove_stale_temporaries(const fs::path& file, const TemporaryNaming& naming) {
  // A bare file name has an empty parent path, which would not open as a folder.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string prefix = "." + file.filename().string() + std::string(naming.infix);
  const auto stale_before = fs::file_time_type::clock::now() - kStaleTemporaryAge;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!is_temporary_name(it->path().filename().string(), prefix, naming)) continue;
    std::error_code entry_error;
    // is_regular_file follows links, so a link to a regular file needs the second test to be left
    // alone.
    if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
    const auto written = it->last_write_time(entry_error);
    if (entry_error || written >= stale_before) continue;
    fs::remove(it->path(), entry_error);
  }
}

}  // namespace burnbox
