/*
 * Keeps the remembered ports in one section of a profile file, as two values per entry and a count
 * that limits how many are read back. Each read parses the file afresh, so nothing is cached
 * between calls, and `save` makes its changes within a single `update_profile` call.
 */
#include "platform/port_memory_store.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace burnbox::platform {

namespace fs = std::filesystem;

namespace {

std::optional<uint32_t> read_dword(const ProfileDocument& document, std::string_view name) {
  std::optional<std::string> value = document.raw_value(kPortMemorySection, name);
  if (!value.has_value() || value->empty()) return std::nullopt;
  return static_cast<uint32_t>(parse_profile_int(*value));
}

// Profile values lose surrounding white space and one pair of quotes when
// read; quoting keeps a name that has either exactly as it was saved.
std::string quoted_if_needed(const std::string& text) {
  // A name that begins with a quote gets an outer pair as well, since reading strips one pair; a
  // quote further inside needs none.
  bool needs = !text.empty() && (text != trim(text) || text.front() == '"' || text.front() == '\'');
  return needs ? "\"" + text + "\"" : text;
}

}  // namespace

std::string hub_name_value(size_t entry) { return format("%02zu-HubName", entry); }
std::string real_num_value(size_t entry) { return format("%02zu-RealNum", entry); }

PortMemoryStore::PortMemoryStore(fs::path file) : file_(std::move(file)) {}

fs::path PortMemoryStore::default_file() { return config_folder() / kPortMemoryFileName; }

std::optional<uint32_t> PortMemoryStore::saved_count() const {
  return read_dword(read_profile(file_), kSavedCountValue);
}

std::vector<RememberedPort> PortMemoryStore::load() const {
  ProfileDocument document = read_profile(file_);
  // The count in the file is clipped before it sizes the vector: 12 reads eight entries, a missing
  // count none.
  size_t count = std::min<size_t>(read_dword(document, kSavedCountValue).value_or(0), kMaxRememberedPorts);
  std::vector<RememberedPort> ports(count);
  for (size_t entry = 1; entry <= count; ++entry) {
    ports[entry - 1].hub_name = document.get_string(kPortMemorySection, hub_name_value(entry), "", 4096);
    ports[entry - 1].port_number = read_dword(document, real_num_value(entry)).value_or(0);
  }
  return ports;
}

bool PortMemoryStore::save(std::span<const RememberedPort> ports) const {
  if (ports.size() > kMaxRememberedPorts) return false;
  std::error_code ignored;
  if (!file_.parent_path().empty()) fs::create_directories(file_.parent_path(), ignored);
  return update_profile(file_, [&](ProfileDocument& document) {
    // Value names count from 01 and the span from 0, so `ports[0]` goes to "01-HubName".
    for (size_t entry = 1; entry <= ports.size(); ++entry) {
      const RememberedPort& port = ports[entry - 1];
      if (!document.set(kPortMemorySection, hub_name_value(entry), quoted_if_needed(port.hub_name)) ||
          !document.set(kPortMemorySection, real_num_value(entry), std::to_string(port.port_number))) {
        return false;
      }
    }
    // The count decides what `load` sees: saving two ports over five leaves entries 03 to 05 in
    // the file, but they are no longer read.
    return document.set(kPortMemorySection, kSavedCountValue, std::to_string(ports.size()));
  });
}

}  // namespace burnbox::platform
