/*
 * Fills a temporary file with the settings file's present bytes, hands its path out for editing,
 * and on commit() reads it back and writes the result over the settings file. A failed setup shows
 * as ready() false, and commit() then returns false before it reads anything. The destructor
 * deletes the temporary file, so edits not committed by then are lost.
 */
#include "config/settings_transaction.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "platform/folders.h"

namespace burnbox::config {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The current contents of the settings file: empty for a file that does not
// exist yet, nullopt for one that cannot be read.
std::optional<std::string> current_contents(const fs::path& file) {
  std::error_code error;
  fs::file_status status = fs::status(file, error);
  if (status.type() == fs::file_type::not_found) return std::string();
  if (status.type() != fs::file_type::regular) return std::nullopt;
  return read_bytes(file);
}

}  // namespace

SettingsTransaction::SettingsTransaction(fs::path file) : file_(std::move(file)) {
  std::optional<std::string> contents = current_contents(file_);
  if (!contents) return;
  std::string pattern = (platform::temp_folder() / "settings-XXXXXX").string();
  // mkstemp writes the chosen name over the six X characters, so pattern holds the real path
  // afterwards.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::close(fd);
  // Recorded before the copy is filled, so the destructor removes the file that mkstemp created
  // even when filling it fails.
  work_ = pattern;
  ready_ = platform::replace_file_atomically(work_, *contents);
}

SettingsTransaction::~SettingsTransaction() {
  if (work_.empty()) return;
  std::error_code ignored;
  fs::remove(work_, ignored);
}

bool SettingsTransaction::commit() {
  if (!ready_) return false;
  std::optional<std::string> contents = read_bytes(work_);
  return contents && platform::replace_file_atomically(file_, *contents);
}

}  // namespace burnbox::config
