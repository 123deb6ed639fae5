#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_document.h"

// Profile (INI) files with the semantics the product relies on: sections and
// keys match without regard to case, a missing file or key gives the default,
// integers are read as GetPrivateProfileIntW reads them, and a write keeps every
// other line of the file and replaces the file atomically.
//
// Files are UTF-8 (a byte order mark is kept); a file that starts with the
// UTF-16LE byte order mark, as Windows editors save "Unicode" text, is read and
// written back in UTF-16LE. A file that cannot be read (no permission, not a
// regular file) reads as empty and is never written over; bytes that are not
// text read as lines without keys.
namespace burnbox::platform {

// The file's content; an empty document when it is missing or unreadable.
ProfileDocument read_profile(const std::filesystem::path& file);

// GetPrivateProfileIntW: the leading number of the value, decimal unless
// "0x", "0o" or "0b" says otherwise (see parse_profile_int: "12abc" is 12,
// " 7" is 7, "-3" is -3, "abc" is 0, "0x10" is 16); a missing file, key or an
// empty value gives `default_value`.
int get_private_profile_int(const std::filesystem::path& file, std::string_view section, std::string_view key,
                            int default_value);

// GetPrivateProfileStringW into a buffer of `buffer_chars` characters: at most
// buffer_chars - 1 characters of the value (or of the default), surrounding
// white space and one pair of enclosing quotes removed.
std::string get_private_profile_string(const std::filesystem::path& file, std::string_view section,
                                       std::string_view key, std::string_view default_value, size_t buffer_chars);

// WritePrivateProfileStringW: sets the key (creating the section and the file
// when needed, but not its folder); a nullopt value deletes the key. Returns
// false, leaving the old file untouched, when the file cannot be read or
// replaced or the value cannot be held by a profile line (a line break).
bool write_private_profile_string(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                  std::optional<std::string_view> value);

// Deletes a whole section (WritePrivateProfileStringW with a null key).
bool delete_profile_section(const std::filesystem::path& file, std::string_view section);

// The keys of a section in file order (empty when the section is missing).
std::vector<std::string> profile_section_keys(const std::filesystem::path& file, std::string_view section);

// Applies `change` to the file's content and replaces the file with the
// result, all while holding the folder's write lock, so that writers in other
// threads or processes never lose each other's keys. `change` returns false to
// abandon the write. Nothing is written when the content stays the same.
// Several keys changed in one update reach the disk together or not at all.
// `change` must not write profiles itself: it runs under the folder's lock.
bool update_profile(const std::filesystem::path& file, const std::function<bool(ProfileDocument&)>& change);

}  // namespace burnbox::platform
