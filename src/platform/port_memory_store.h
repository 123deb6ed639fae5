#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where the multi-camera window remembers which hub port is which list row
// between runs: a profile file in the user's configuration folder that keeps
// the value names the window has always used ("SavedCount", "01-HubName",
// "01-RealNum", ...) in one section. Every save replaces the file atomically.
namespace burnbox::platform {

inline constexpr std::string_view kPortMemoryFileName = "AV_BBX-MULTI.ini";
inline constexpr std::string_view kPortMemorySection = "AV_BBX-MULTI";
inline constexpr std::string_view kSavedCountValue = "SavedCount";
inline constexpr size_t kMaxRememberedPorts = 8;

struct RememberedPort {
  std::string hub_name;  // compared exactly, case included
  uint32_t port_number = 0;

  friend bool operator==(const RememberedPort&, const RememberedPort&) = default;
};

// The value names of entry `entry` (1 to 8): "%02d-HubName" and "%02d-RealNum".
std::string hub_name_value(size_t entry);
std::string real_num_value(size_t entry);

class PortMemoryStore {
 public:
  // The store in `file`; by default $XDG_CONFIG_HOME/burnbox/AV_BBX-MULTI.ini.
  explicit PortMemoryStore(std::filesystem::path file = default_file());
  static std::filesystem::path default_file();
  const std::filesystem::path& file() const { return file_; }

  // "SavedCount"; nullopt when it cannot be read.
  std::optional<uint32_t> saved_count() const;

  // Entries 01 to SavedCount (never more than eight), in entry order; empty
  // when SavedCount is missing or 0. An entry whose values cannot be read has
  // an empty hub name and port 0.
  std::vector<RememberedPort> load() const;

  // Writes the entries of `ports` from 01 on and "SavedCount" (possibly 0) in
  // one replacement of the file, creating it and its folder when needed.
  // Entries beyond the new count are left as they are, like the values of a
  // registry key. False, with the file unchanged, for more than eight ports,
  // a hub name with a line break, or a file that cannot be written.
  bool save(std::span<const RememberedPort> ports) const;

 private:
  std::filesystem::path file_;
};

}  // namespace burnbox::platform
