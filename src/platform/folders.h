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

// A system folder, where an installed program keeps no files of its own:
// one under /usr, or one the process may not write.
bool is_system_folder(const std::filesystem::path& folder);

// Why the program folder cannot hold a station's files: neither --home nor
// BURNBOX_HOME names one and the executable's folder is a system folder. A
// sentence saying what to do instead; empty when the folder may be used.
std::string program_folder_problem();

// The temporary folder (GetTempPathW): a private folder of the user created
// with mode 0700 ($XDG_RUNTIME_DIR/burnbox, else ~/.cache/burnbox/tmp), never
// the shared /tmp.
std::filesystem::path temp_folder();

// The folder of a per-user runtime file (locks, the window's socket): 0700.
std::filesystem::path runtime_folder();

// Why `folder` is not a private folder of this user: it is missing, a link,
// not a folder, another account's, or open to others (any mode bit beyond
// 0700). Empty when it is one. A folder that is not private is refused, never
// repaired: whoever could write into it may have planted files there.
std::string private_folder_problem(const std::filesystem::path& folder);

// The first problem of the private folders (temporary and runtime), as a
// sentence naming the folder and what to do; empty when both are private.
std::string check_private_folders();

// Opens `name` in the temporary folder, after checking that the folder is
// private, without following a link planted there. A descriptor, or -1 with
// errno set (EPERM: the folder is not private; ELOOP: `name` is a link).
int open_in_temp_folder(std::string_view name, int flags);

// replace_file_atomically for a file of a private folder: a link there is
// replaced itself, never followed.
bool replace_private_file(const std::filesystem::path& file, std::string_view bytes);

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
