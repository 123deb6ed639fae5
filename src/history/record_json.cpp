#include "history/record_json.h"

#include "base/text.h"

namespace burnbox::history {
namespace {

using json = nlohmann::ordered_json;

json ids_json(const CameraIds& ids) {
  return {{"vid", id_text(ids.vid)},          {"pid", id_text(ids.pid)}, {"bcd", id_text(ids.bcd)},
          {"manufacturer", ids.manufacturer}, {"product", ids.product},  {"serial", ids.serial}};
}

// Keeps the key in the object with a null value when the optional is unset, so that a reader finds
// the same keys in each burn object.
template <typename T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

double yield_of(const YieldRow& row) {
  const int64_t total = row.passed + row.failed + row.interrupted;
  return total == 0 ? 0.0 : static_cast<double>(row.passed) / static_cast<double>(total);
}

}  // namespace

// The indent of -1 selects the compact form without line breaks, which keeps one object on one
// line; the replace handler stops dump from throwing on invalid UTF-8.
std::string json_line(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

// Padded with zeros to a fixed width, so 0x5a3 becomes "05a3".
std::string id_text(uint16_t id) { return format("%04x", static_cast<unsigned>(id)); }

json record_json(const BurnRecord& r) {
  json rule_values = json::array();
  for (const RuleValue& value : r.rule_values) {
    rule_values.push_back({{"kind", value.kind}, {"file", value.file}, {"value", value.value}});
  }
  json timeline = json::array();
  for (const TimelineEntry& entry : r.timeline) {
    timeline.push_back({{"phase", entry.phase}, {"wait", entry.wait}, {"ms", entry.ms}});
  }
  json warnings = json::array();
  if (std::string warning = serial_reuse_warning(r); !warning.empty()) warnings.push_back(warning);
  return {{"type", "burn"},
          {"id", r.id},
          {"time", r.time},
          {"source", source_name(r.source)},
          {"station", r.program_folder},
          {"hub", r.hub},
          {"port", r.port},
          {"device_id", r.device_id},
          {"family", std::string(1, r.family)},
          {"flash_type", r.flash_type},
          {"before", ids_json(r.before)},
          {"after", ids_json(r.after)},
          {"image", {{"file", r.image_file}, {"sha256", r.image_sha256}}},
          {"rule_values", rule_values},
          {"result", result_name(r)},
          {"exit_code", or_null(r.exit_code)},
          {"port_state", or_null(r.port_state)},
          {"duration_ms", r.duration_ms},
          {"timeline", timeline},
          {"serial_reused_from", or_null(r.serial_reused_from)},
          {"warnings", warnings}};
}

json yield_day_json(const YieldRow& row) {
  return {{"type", "yield_day"},
          {"day", row.key},
          {"passed", row.passed},
          {"failed", row.failed},
          {"interrupted", row.interrupted},
          {"yield", yield_of(row)}};
}

json yield_image_json(const YieldRow& row) {
  return {{"type", "yield_image"}, {"sha256", row.key},    {"file", row.image_file},
          {"passed", row.passed},  {"failed", row.failed}, {"interrupted", row.interrupted},
          {"yield", yield_of(row)}};
}

json yield_port_json(const YieldRow& row) {
  return {{"type", "yield_port"},  {"hub", row.key},       {"port", row.port},
          {"passed", row.passed},  {"failed", row.failed}, {"interrupted", row.interrupted},
          {"yield", yield_of(row)}};
}

}  // namespace burnbox::history
