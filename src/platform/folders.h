#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The folders the product keeps its files in.
namespace burnbox::platform {

// The program folder: settings file, rule files, logs, Result.txt,
// extension/. Set from --home, else BURNBOX_HOME, else the executable's folder.
std::filesystem::path program_folder();
void set_program_folder(const std::filesystem::path& folder);

// The temporary folder (GetTempPathW): a private folder of the user created
// with mode 0700 ($XDG_RUNTIME_DIR/burnbox, else ~/.cache/burnbox/tmp), never
// the shared /tmp.
std::filesystem::path temp_folder();

// The folder of a per-user runtime file (locks, the window's socket): 0700.
std::filesystem::path runtime_folder();

// The user's configuration folder of the product, created when missing:
// $XDG_CONFIG_HOME/burnbox, else ~/.config/burnbox.
std::filesystem::path config_folder();

// The file whose bytes `file` leads to: every symbolic link on the way is
// followed (a rule file shared by several stations through links is one
// file). A path that leads nowhere yet is returned as it is.
std::filesystem::path file_behind_links(const std::filesystem::path& file);

// Writes `bytes` to `file` through a temporary file in the same folder,
// fsyncs it, renames it over the old file and fsyncs the folder. The new file
// keeps the old one's permissions; a symbolic link is followed, not replaced.
// Returns false (errno tells why) and leaves the old file whole on any failure.
bool replace_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace burnbox::platform
