#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Profile (INI) files with the semantics the product relies on: sections and
// keys match without regard to case, a missing file or key gives the default,
// integers are read as their leading decimal number, and a write keeps every
// other line of the file and replaces the file atomically. Files are UTF-8.
namespace burnbox::platform {

// GetPrivateProfileIntW: the leading decimal number of the value ("12abc" is
// 12, " 7" is 7, "-3" is -3, "abc" is 0); a missing file or key gives
// `default_value`.
int get_private_profile_int(const std::filesystem::path& file, std::string_view section, std::string_view key,
                            int default_value);

// GetPrivateProfileStringW into a buffer of `buffer_chars` characters: at most
// buffer_chars - 1 characters of the value (or of the default), surrounding
// white space and one pair of enclosing quotes removed.
std::string get_private_profile_string(const std::filesystem::path& file, std::string_view section,
                                       std::string_view key, std::string_view default_value, size_t buffer_chars);

// WritePrivateProfileStringW: sets the key (creating the section and the file
// when needed); a nullopt value deletes the key. Returns false, leaving the
// old file untouched, when the file cannot be replaced.
bool write_private_profile_string(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                  std::optional<std::string_view> value);

// Deletes a whole section (WritePrivateProfileStringW with a null key).
bool delete_profile_section(const std::filesystem::path& file, std::string_view section);

// The keys of a section in file order (empty when the section is missing).
std::vector<std::string> profile_section_keys(const std::filesystem::path& file, std::string_view section);

}  // namespace burnbox::platform
