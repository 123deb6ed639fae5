#include "history/history_text.h"

#include "base/escaped_text.h"
#include "base/text.h"
#include "history/record_json.h"

namespace burnbox::history {
namespace {

// Camera strings and file names may hold any byte: a tab or a line feed
// printed raw would split a record's line for the scripts that read it.
std::string quoted(const std::string& text) { return "\"" + escape_unprintable(text, "\"\\") + "\""; }

std::string plain(const std::string& text) { return escape_unprintable(text); }

std::string ids_text(const CameraIds& ids) {
  return id_text(ids.vid) + ":" + id_text(ids.pid) + " bcd " + id_text(ids.bcd) + " " + quoted(ids.manufacturer) + " " +
         quoted(ids.product) + " " + quoted(ids.serial);
}

std::string verdict_text(const BurnRecord& r) {
  std::string text = result_name(r);
  if (r.exit_code) text += format(" (exit %d)", *r.exit_code);
  if (r.port_state) text += format(" (state %d)", *r.port_state);
  return text;
}

// A job that was interrupted gave no good camera: it counts against the
// yield, and is shown when there is one.
std::string yield_line(const YieldRow& row, const std::string& label) {
  const int64_t total = row.passed + row.failed + row.interrupted;
  const double percent = total == 0 ? 0.0 : 100.0 * static_cast<double>(row.passed) / static_cast<double>(total);
  const std::string interrupted =
      row.interrupted == 0 ? std::string() : format("  interrupted %lld", static_cast<long long>(row.interrupted));
  return format("  %s  passed %lld  failed %lld%s  yield %.1f%%\n", label.c_str(), static_cast<long long>(row.passed),
                static_cast<long long>(row.failed), interrupted.c_str(), percent);
}

}  // namespace

std::string record_text(const BurnRecord& r) {
  std::string text = format("#%lld %s %s %s\n", static_cast<long long>(r.id), r.time.c_str(), verdict_text(r).c_str(),
                            source_name(r.source));
  text += format("  camera   %s port %d, family %c, flash type %d, %s\n", plain(r.hub).c_str(), r.port, r.family,
                 r.flash_type, plain(r.device_id).c_str());
  text += "  before   " + ids_text(r.before) + "\n";
  // What a job that did not pass gave its camera may not be on it.
  const std::string unconfirmed = r.passed ? "" : " (given, not confirmed)";
  text += "  after    " + ids_text(r.after) + unconfirmed + "\n";
  text += "  serial   " + (r.after.serial.empty() ? std::string("-") : plain(r.after.serial) + unconfirmed) + "\n";
  text += "  image    " + plain(r.image_file) + " sha256 " + r.image_sha256 + "\n";
  for (const RuleValue& value : r.rule_values) {
    text += "  rule     " + value.kind + " " + quoted(value.value) + " from " + plain(value.file) + "\n";
  }
  text += format("  time     %llu ms:", static_cast<unsigned long long>(r.duration_ms));
  for (const TimelineEntry& entry : r.timeline) {
    text += format(" %s %llu", entry.phase.c_str(), static_cast<unsigned long long>(entry.ms));
  }
  text += "\n";
  if (std::string warning = serial_reuse_warning(r); !warning.empty()) text += "  " + warning + "\n";
  return text;
}

std::string summary_text(const HistorySummary& summary, SummaryParts parts) {
  std::string text;
  if (parts.days) {
    text += "Per day (UTC):\n";
    for (const YieldRow& row : summary.days) text += yield_line(row, row.key);
  }
  if (parts.images) {
    text += "Per image:\n";
    for (const YieldRow& row : summary.images) text += yield_line(row, plain(row.image_file) + " sha256 " + row.key);
  }
  if (parts.ports) {
    text += "Per port:\n";
    for (const YieldRow& row : summary.ports)
      text += yield_line(row, format("%s port %d", plain(row.key).c_str(), row.port));
  }
  return text;
}

}  // namespace burnbox::history
