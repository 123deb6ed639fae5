#include "sim/bench_description.h"

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "base/text.h"

namespace burnbox::sim {
namespace {

using Setter = std::function<bool(CameraConfig&, std::string_view, std::string&)>;

// Flash settings of the camera section being read. They are held apart from CameraConfig because
// their keys may come in any order, and whether size and class are allowed depends on which of
// type and id was given.
struct Flash {
  std::optional<int> type;
  std::optional<FlashId> id;
  std::optional<uint32_t> size;
  std::optional<uint8_t> command_class;
};

// Only the exact lower-case words count. Other text returns false and leaves out as it was.
bool yes_no(std::string_view value, bool& out) {
  if (value == "yes") return out = true, true;
  // The comma makes the result true, meaning the text was understood, although the stored value is
  // false.
  if (value == "no") return out = false, true;
  return false;
}

// Stores a number no larger than max, and leaves out unchanged on failure. The caller must pick a
// max that fits T, because the cast would cut off higher bits: with max 0xFF, "0x1FF" is refused
// instead of becoming 0xFF.
template <typename T>
bool number_into(std::string_view value, T& out, uint64_t max) {
  auto n = parse_number(value);
  if (!n || *n > max) return false;
  out = static_cast<T>(*n);
  return true;
}

// Looks the text up in a name table; an unknown name returns false and leaves out unchanged.
template <typename Table, typename Enum>
bool named_into(const Table& table, std::string_view value, Enum& out) {
  auto named = enum_from_name(table, value);
  if (named) out = *named;
  return named.has_value();
}

// The settings of a camera section other than the flash, one row each.
const std::map<std::string, Setter, std::less<>>& camera_setters() {
  static const std::map<std::string, Setter, std::less<>> setters{
      {"id", [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.id, UINT32_MAX); }},
      {"chip", [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.chip, 0xFF); }},
      {"reg",
       [](CameraConfig& c, std::string_view v, std::string&) {
         auto r = parse_register(v);
         if (r) c.registers.push_back(*r);
         return r.has_value();
       }},
      {"flash-file",
       [](CameraConfig& c, std::string_view v, std::string& why) {
         if (v.empty() || v.find('/') != std::string_view::npos || v.front() == '.') {
           why = "a flash file is a plain file name inside the bench folder";
           return false;
         }
         c.flash_file = std::string(v);
         return true;
       }},
      {"protection",
       [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.protection, 0xFF); }},
      {"time-factor",
       [](CameraConfig& c, std::string_view v, std::string& why) {
         if (!number_into(v, c.time_factor, 100000) || c.time_factor == 0) {
           return why = "time-factor is 1 to 100000", false;
         }
         return true;
       }},
      {"block",
       [](CameraConfig& c, std::string_view v, std::string& why) {
         if (v != "1024" && v != "4096") return why = "block is 1024 or 4096", false;
         c.block = v == "1024" ? 1024 : 4096;
         return true;
       }},
      {"transport",
       [](CameraConfig& c, std::string_view v, std::string&) { return named_into(kTransportNames, v, c.transport); }},
      {"xu", [](CameraConfig& c, std::string_view v, std::string&) { return named_into(kXuKindNames, v, c.xu); }},
      {"interfaces",
       [](CameraConfig& c, std::string_view v, std::string&) {
         if (v == "0") return c.second_function = false, true;
         if (v == "0,2") return c.second_function = true, true;
         return false;
       }},
      {"virtual", [](CameraConfig& c, std::string_view v, std::string&) { return yes_no(v, c.virtual_camera); }},
      {"setup-class", [](CameraConfig& c, std::string_view v,
                         std::string&) { return named_into(kSetupClassNames, v, c.setup_class); }},
      {"size",
       [](CameraConfig& c, std::string_view v, std::string&) {
         auto size = parse_control_size(v);
         if (size) c.sizes[size->selector] = size->length;
         return size.has_value();
       }},
      {"trace",
       [](CameraConfig& c, std::string_view v, std::string&) {
         c.trace = std::string(v);
         return true;
       }},
      {"fail-transfer", [](CameraConfig& c, std::string_view v,
                           std::string&) { return number_into(v, c.faults.fail_transfer, UINT64_MAX); }},
      {"fail-status",
       [](CameraConfig& c, std::string_view v, std::string&) {
         uint32_t status = 0;
         if (!number_into(v, status, UINT32_MAX)) return false;
         c.faults.fail_status = static_cast<Status>(status);
         return true;
       }},
      {"fail-count",
       [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.faults.fail_count, 1000000); }},
      {"fail-selector",
       [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.faults.fail_selector, 255); }},
      {"drop-at",
       [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.faults.drop_at, UINT64_MAX); }},
      {"off-after-restart",
       [](CameraConfig& c, std::string_view v, std::string&) { return yes_no(v, c.faults.off_after_restart); }},
      {"stuck-busy", [](CameraConfig& c, std::string_view v, std::string&) { return yes_no(v, c.faults.stuck_busy); }},
      {"bad-checksum",
       [](CameraConfig& c, std::string_view v, std::string&) { return yes_no(v, c.faults.bad_checksum); }},
      {"not-ready",
       [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.faults.not_ready, 1000000); }},
      {"fault-serial",
       [](CameraConfig& c, std::string_view v, std::string&) { return number_into(v, c.faults.serial, UINT32_MAX); }},
  };
  return setters;
}

// Handles the keys listed in is_flash_key and stores each value in f. False means a value out of
// range or a key that is not a flash key.
bool flash_setting(Flash& f, std::string_view key, std::string_view value) {
  if (key == "flash-type") {
    auto n = parse_number(value);
    // The limit of 255 matters because the lookup sees the number cut to int: 4294967433 is 2^32 +
    // 137 and would otherwise pass as type 137.
    if (!n || !flash_part_by_type(static_cast<int>(*n)) || *n > 255) return false;
    f.type = static_cast<int>(*n);
    return true;
  }
  // Stores the parse result itself, so a bad id leaves f.id empty and returns false.
  if (key == "flash-id") return (f.id = parse_flash_id(value)).has_value();
  if (key == "flash-size") {
    auto n = parse_size(value);
    // Sizes run from 4096 bytes to 64 MiB in steps of 4096: "128K" gives 131072 and passes, while
    // 6000 is refused because it is not a multiple.
    if (!n || *n < 4096 || *n > 64u * 1024 * 1024 || *n % 4096 != 0) return false;
    f.size = *n;
    return true;
  }
  if (key == "flash-class") {
    auto n = parse_number(value);
    if (!n || !is_known_command_class(static_cast<int>(*n))) return false;
    f.command_class = static_cast<uint8_t>(*n);
    return true;
  }
  return false;
}

// Must name the same keys as flash_setting. A key handled there but absent here would be looked up
// in camera_setters and reported as unknown.
bool is_flash_key(std::string_view key) {
  return key == "flash-type" || key == "flash-id" || key == "flash-size" || key == "flash-class";
}

// Splits at spaces, and a run of spaces makes no empty word: "camera hub1  3" gives three words.
// The results are views into text, so text must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Trailing spaces bring start to the end of the text, and this test keeps them from adding an
    // empty word.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Meant for one run: the state gathered from one text is not reset before another. It keeps
// references to file and error, so both must outlive it.
class Parser {
 public:
  Parser(const std::string& file, std::string& error) : file_(file), error_(error) {}

  std::optional<BenchDescription> run(std::string_view text);

 private:
  // Returns false so that a bool method can report and leave in one statement; run adds
  // std::nullopt after a comma for its own return type.
  bool fail(int line, const std::string& message) {
    error_ = file_ + ":" + std::to_string(line) + ": " + message;
    return false;
  }
  bool section(int line, std::string_view header);
  bool setting(int line, std::string_view key, std::string_view value);
  bool finish_camera();
  bool check(const BenchDescription& bench);

  const std::string& file_;
  std::string& error_;
  BenchDescription bench_;
  // Which section the current line belongs to. It starts at kTop and does not return there once a
  // header has been accepted.
  enum class In { kTop, kHub, kCamera } in_ = In::kTop;
  // Belongs to the camera at the back of bench_.cameras and is emptied when the next camera
  // begins.
  Flash flash_;
  std::set<std::string, std::less<>> seen_keys_;
};

// A new header also ends the section before it, so an incomplete camera is reported here, with the
// line of its own header and not of the new one.
bool Parser::section(int line, std::string_view header) {
  if (in_ == In::kCamera && !finish_camera()) return false;
  // Duplicates are judged within one section, so every hub may have its own ports line.
  seen_keys_.clear();
  std::vector<std::string_view> w = words(header);
  if (w.size() == 2 && w[0] == "hub") {
    for (char c : w[1]) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
        return fail(line, "a hub name holds letters, digits, '-' and '_' only");
      }
    }
    // The hub takes root port 1 and 8 ports until its settings say otherwise. A repeated name is
    // accepted at this point and caught later by check.
    bench_.hubs.push_back(HubConfig{.name = std::string(w[1]), .root_port = 1, .ports = 8, .description_line = line});
    in_ = In::kHub;
    return true;
  }
  // The hub name is not looked up yet, so a camera may stand above its hub in the text. Port 0 is
  // refused because ports count from 1.
  if (w.size() == 3 && w[0] == "camera") {
    auto port = parse_number(w[2]);
    if (!port || *port == 0 || *port > 255) return fail(line, "a port is a number from 1 to 255");
    CameraConfig camera;
    camera.hub = std::string(w[1]);
    camera.port = static_cast<uint32_t>(*port);
    camera.description_line = line;
    bench_.cameras.push_back(camera);
    // Without this reset the new camera would inherit the flash settings of the one before it.
    flash_ = Flash{};
    in_ = In::kCamera;
    return true;
  }
  return fail(line, "unknown section [" + std::string(header) + "]: expected [hub NAME] or [camera HUB PORT]");
}

bool Parser::setting(int line, std::string_view key, std::string_view value) {
  // These two keys describe one register or one control per line, so they may repeat within a
  // section, while a second line for another key is an error.
  bool repeatable = key == "reg" || key == "size";
  if (!repeatable && !seen_keys_.insert(std::string(key)).second) {
    return fail(line, "'" + std::string(key) + "' is given twice");
  }
  std::string why;
  switch (in_) {
    case In::kTop:
      // Accepted only above the first section header, since in_ stays kTop just until then.
      if (key == "next-id") {
        if (number_into(value, bench_.next_id, UINT32_MAX)) return true;
        return fail(line, "next-id must be a number");
      }
      return fail(line, "unknown setting '" + std::string(key) + "' outside a section");
    case In::kHub: {
      // The list cannot be empty here: section adds the hub before it sets in_ to kHub. The camera
      // case relies on the same order.
      HubConfig& hub = bench_.hubs.back();
      // number_into checks only the upper limit, so 0 needs the second test. A bad value falls
      // through to the shared message below.
      if (key == "ports" && number_into(value, hub.ports, 255) && hub.ports >= 1) return true;
      if (key == "root-port" && number_into(value, hub.root_port, 255) && hub.root_port >= 1) return true;
      if (key == "ports" || key == "root-port") return fail(line, std::string(key) + " must be a number from 1 to 255");
      return fail(line, "unknown hub setting '" + std::string(key) + "'");
    }
    case In::kCamera: {
      // Flash keys must be sorted out first, because camera_setters has no rows for them.
      if (is_flash_key(key)) {
        if (flash_setting(flash_, key, value)) return true;
        return fail(line, "bad value '" + std::string(value) + "' for " + std::string(key));
      }
      auto setter = camera_setters().find(key);
      if (setter == camera_setters().end()) return fail(line, "unknown camera setting '" + std::string(key) + "'");
      if (setter->second(bench_.cameras.back(), value, why)) return true;
      // Setters that know a reason put it in why, giving for example "bad value '2048' for block:
      // block is 1024 or 4096". For the others the message ends after the key.
      return fail(line,
                  "bad value '" + std::string(value) + "' for " + std::string(key) + (why.empty() ? "" : ": " + why));
    }
  }
  return false;
}

// Runs once a camera section is complete, because only then is it known which flash keys were
// given and which required ones are absent. Errors point at the section header, as a missing
// setting has no line of its own.
bool Parser::finish_camera() {
  CameraConfig& c = bench_.cameras.back();
  int line = c.description_line;
  if (flash_.type && flash_.id) return fail(line, "a camera has flash-type or flash-id, not both");
  if (flash_.type) {
    if (flash_.size || flash_.command_class) return fail(line, "flash-size and flash-class go with flash-id only");
    // The optional can be dereferenced because flash_setting stores only types that
    // flash_part_by_type knows.
    c.part = *flash_part_by_type(*flash_.type);
  } else if (flash_.id) {
    // A bare flash-id means a part of 128 KiB (131072 bytes) with command class 0.
    c.part = flash_part_by_id(*flash_.id, flash_.size.value_or(128 * 1024), flash_.command_class.value_or(0));
  } else {
    return fail(line, "the camera has no flash-type or flash-id");
  }
  // Zero stands for "not given", so an explicit "id = 0" is refused too.
  if (c.id == 0) return fail(line, "the camera has no id");
  if (c.flash_file.empty()) return fail(line, "the camera has no flash-file");
  return true;
}

// Checks the rules that span several sections. It has to run after the whole text is read, since
// sections may come in any order. Hubs come first, so that each camera is then matched against
// distinct names.
bool Parser::check(const BenchDescription& bench) {
  std::set<std::string, std::less<>> hubs;
  std::set<uint32_t> root_ports;
  for (const HubConfig& hub : bench.hubs) {
    if (!hubs.insert(hub.name).second) return fail(hub.description_line, "hub " + hub.name + " is described twice");
    // Two hubs that both leave out root-port collide here, as each gets the default 1.
    if (!root_ports.insert(hub.root_port).second) {
      return fail(hub.description_line, "another hub already sits on root port " + std::to_string(hub.root_port));
    }
  }
  std::set<std::pair<std::string, uint32_t>> ports;
  std::set<uint32_t> ids;
  std::set<std::string> files;
  for (const CameraConfig& c : bench.cameras) {
    const HubConfig* hub = bench.hub(c.hub);
    if (hub == nullptr) return fail(c.description_line, "no hub named " + c.hub);
    // section has already refused port 0, so only the upper end is left: a camera on port 9 of a
    // hub with the default 8 ports fails.
    if (c.port > hub->ports) {
      return fail(c.description_line, "hub " + c.hub + " has " + std::to_string(hub->ports) + " ports");
    }
    // Hub and port form one key, so port 3 may be used on two different hubs.
    if (!ports.insert({c.hub, c.port}).second) return fail(c.description_line, "port " + c.label() + " is taken twice");
    if (!ids.insert(c.id).second)
      return fail(c.description_line, "camera id " + std::to_string(c.id) + " is used twice");
    // With next-id = 2, a camera with id 1 passes and one with id 2 fails. As the default is 1 and
    // id 0 is refused, a text with a camera must set next-id to at least 2.
    if (c.id >= bench.next_id)
      return fail(c.description_line, "camera id " + std::to_string(c.id) + " is not below next-id");
    if (!files.insert(c.flash_file).second)
      return fail(c.description_line, "flash file " + c.flash_file + " is used twice");
  }
  return true;
}

// Reads the lines in order and stops at the first error. Empty text is valid and gives a bench
// without hubs or cameras.
std::optional<BenchDescription> Parser::run(std::string_view text) {
  int line_number = 0;
  size_t pos = 0;
  // Since pos moves to one past the line end, a last line without a newline is still read and then
  // leaves pos beyond the size, which ends the loop. After a final newline one empty line is read
  // and skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_number;
    // A '#' starts a comment only at the beginning of a trimmed line; after a value it is part of
    // that value.
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      // This also refuses a lone "[", so the line has at least two characters when both brackets
      // are cut off below.
      if (line.back() != ']') return fail(line_number, "a section header ends with ']'"), std::nullopt;
      if (!section(line_number, std::string_view(line).substr(1, line.size() - 2))) return std::nullopt;
      continue;
    }
    // Splits at the first '=' and leaves later ones in the value: "reg = 0x20D0=0x10" has the key
    // "reg" and the value "0x20D0=0x10".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail(line_number, "expected 'key = value'"), std::nullopt;
    // The trimmed pieces last only until this call returns, so a setter has to copy the text it
    // keeps.
    if (!setting(line_number, trim(line.substr(0, eq)), trim(line.substr(eq + 1)))) return std::nullopt;
  }
  // The last camera has no header after it to close it.
  if (in_ == In::kCamera && !finish_camera()) return std::nullopt;
  if (!check(bench_)) return std::nullopt;
  return bench_;
}

// digits is a minimum width filled with zeros: 8 with two digits gives "0x08", and longer values
// are not cut.
std::string hex(uint64_t value, int digits) {
  return format("0x%0*llX", digits, static_cast<unsigned long long>(value));
}

}  // namespace

// Null when no hub has this name. The pointer leads into the hubs vector, so adding or removing
// hubs may invalidate it.
const HubConfig* BenchDescription::hub(std::string_view name) const {
  for (const HubConfig& h : hubs) {
    if (h.name == name) return &h;
  }
  return nullptr;
}

const CameraConfig* BenchDescription::camera_at(std::string_view hub_name, uint32_t port) const {
  for (const CameraConfig& c : cameras) {
    if (c.hub == hub_name && c.port == port) return &c;
  }
  return nullptr;
}

// Reuses the const search. Casting const away is allowed because this overload is called on a
// non-const object.
CameraConfig* BenchDescription::camera_at(std::string_view hub_name, uint32_t port) {
  return const_cast<CameraConfig*>(static_cast<const BenchDescription*>(this)->camera_at(hub_name, port));
}

// error is written only when the parse fails; on success it keeps its earlier content.
std::optional<BenchDescription> parse_bench_description(std::string_view text, const std::string& file,
                                                        std::string& error) {
  return Parser(file, error).run(text);
}

std::string format_bench_description(const BenchDescription& bench) {
  std::ostringstream out;
  out << "# Burnbox virtual bench: hubs, their ports and the cameras plugged into them.\n"
         "# Managed with burnbox-sim; each camera's flash is the file named by flash-file.\n"
      << "next-id = " << bench.next_id << "\n";
  for (const HubConfig& hub : bench.hubs) {
    out << "\n[hub " << hub.name << "]\nroot-port = " << hub.root_port << "\nports = " << hub.ports << "\n";
  }
  for (const CameraConfig& c : bench.cameras) {
    out << "\n[camera " << c.hub << " " << c.port << "]\n";
    out << "id = " << c.id << "\n";
    out << "chip = " << hex(c.chip, 2) << "\n";
    for (const RegisterValue& r : c.registers) out << "reg = " << hex(r.address, 4) << "=" << hex(r.value, 2) << "\n";
    if (c.part.type != 0) {
      out << "flash-type = " << static_cast<int>(c.part.type) << "\n";
    } else {
      out << "flash-id = " << flash_id_text(*c.part.id_9f) << "\n";
      out << "flash-size = " << c.part.size << "\n";
      out << "flash-class = " << static_cast<int>(c.part.command_class) << "\n";
    }
    out << "flash-file = " << c.flash_file << "\n";
    if (c.protection != 0) out << "protection = " << hex(c.protection, 2) << "\n";
    if (c.time_factor != 1) out << "time-factor = " << c.time_factor << "\n";
    out << "block = " << c.block << "\n";
    out << "transport = " << enum_name(kTransportNames, c.transport) << "\n";
    out << "xu = " << enum_name(kXuKindNames, c.xu) << "\n";
    out << "interfaces = " << (c.second_function ? "0,2" : "0") << "\n";
    if (c.virtual_camera) out << "virtual = yes\n";
    if (c.setup_class != device::SetupClass::kImage) {
      out << "setup-class = " << enum_name(kSetupClassNames, c.setup_class) << "\n";
    }
    for (const auto& [selector, length] : c.sizes) out << "size = " << int{selector} << "=" << length << "\n";
    if (!c.trace.empty()) out << "trace = " << c.trace << "\n";
    const FaultPlan& f = c.faults;
    if (f.serial != 0) out << "fault-serial = " << f.serial << "\n";
    if (f.fail_transfer != 0) {
      out << "fail-transfer = " << f.fail_transfer << "\n";
      out << "fail-status = " << hex(static_cast<uint32_t>(f.fail_status), 8) << "\n";
      if (f.fail_count != 1) out << "fail-count = " << f.fail_count << "\n";
      if (f.fail_selector >= 0) out << "fail-selector = " << f.fail_selector << "\n";
    }
    if (f.drop_at != 0) out << "drop-at = " << f.drop_at << "\n";
    if (f.off_after_restart) out << "off-after-restart = yes\n";
    if (f.stuck_busy) out << "stuck-busy = yes\n";
    if (f.bad_checksum) out << "bad-checksum = yes\n";
    if (f.not_ready != 0) out << "not-ready = " << f.not_ready << "\n";
  }
  return out.str();
}

// The whole text must be digits: a sign, a space or a trailing letter gives nullopt. Leading zeros
// do not mean octal, so "010" is 10.
std::optional<uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int base = 10;
  // A bare "0x" is too short to count as a prefix; it is read as decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9')                 ? c - '0'
            : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
    if (d < 0) return std::nullopt;
    // Tests whether the next step would pass 2^64 - 1 before taking it. After 1844674407370955161
    // a digit 5 just fits, while for 6 the quotient is one lower and the number is refused.
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return value;
}

// K and M multiply by 1024 and 1024 * 1024, also after hex digits: "0x10K" is 16384. The result
// must fit 32 bits, so "4095M" passes and "4096M" does not. A lone "K" leaves no digits and fails.
std::optional<uint32_t> parse_size(std::string_view text) {
  uint64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) text.remove_suffix(1);
  auto n = parse_number(text);
  // Compared before multiplying: a product past 2^64 would wrap to a small size.
  if (!n || *n > UINT32_MAX / unit) return std::nullopt;
  return static_cast<uint32_t>(*n * unit);
}

// Takes exactly six hex digits, with or without 0x, two for each byte: "C22011" becomes C2, 20, 11
// in that order.
std::optional<FlashId> parse_flash_id(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.size() != 6) return std::nullopt;
  FlashId id{};
  for (size_t i = 0; i < 3; ++i) {
    // The prefix makes parse_number read the pair as hex; without it "20" would give 20 instead of
    // 0x20.
    auto byte = parse_number("0x" + std::string(text.substr(2 * i, 2)));
    if (!byte) return std::nullopt;
    id[i] = static_cast<uint8_t>(*byte);
  }
  return id;
}

// Both sides must be bare numbers, so a space around the inner '=' or a second '=' makes the parse
// fail. The limits keep the two casts from losing bits.
std::optional<RegisterValue> parse_register(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  auto address = parse_number(text.substr(0, eq));
  auto value = parse_number(text.substr(eq + 1));
  if (!address || !value || *address > 0xFFFF || *value > 0xFF) return std::nullopt;
  return RegisterValue{static_cast<uint16_t>(*address), static_cast<uint8_t>(*value)};
}

// "15=4096" gives selector 15 and length 4096, while "15=4097" is refused. Length 0 is a valid
// value and not an error.
std::optional<ControlSize> parse_control_size(std::string_view text) {
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  auto selector = parse_number(text.substr(0, eq));
  auto length = parse_number(text.substr(eq + 1));
  if (!selector || !length || *selector > 255 || *length > 4096) return std::nullopt;
  return ControlSize{.selector = static_cast<uint8_t>(*selector), .length = static_cast<uint16_t>(*length)};
}

}  // namespace burnbox::sim
