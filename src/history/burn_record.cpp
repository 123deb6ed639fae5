/*
 * Turns burn records into words: job sources to names and back, verdicts, and the warning for a
 * reused serial number. One table serves both source conversions, so a name written by one is
 * understood by the other, and the warning builds on the record's search for its issued serial.
 */
#include "history/burn_record.h"

#include "base/text.h"

namespace burnbox::history {
namespace {

struct SourceName {
  JobSource source;
  const char* name;
};

constexpr SourceName kSourceNames[] = {{JobSource::kSingleWindow, "single"},
                                       {JobSource::kCommandLine, "command-line"},
                                       {JobSource::kMultiWindow, "multi"}};

}  // namespace

const char* source_name(JobSource source) {
  for (const SourceName& entry : kSourceNames) {
    if (entry.source == source) return entry.name;
  }
  return "unknown";
}

// Matches the whole name, case included; an unlisted name gives nullopt, and the caller picks the
// fallback.
std::optional<JobSource> source_from_name(const std::string& name) {
  for (const SourceName& entry : kSourceNames) {
    if (name == entry.name) return entry.source;
  }
  return std::nullopt;
}

const RuleValue* BurnRecord::issued_serial() const {
  for (const RuleValue& value : rule_values) {
    if (value.kind == "serial") return &value;
  }
  return nullptr;
}

const char* result_name(const BurnRecord& record) {
  switch (record.ending) {
    case Ending::kRunning:
      return "running";
    case Ending::kInterrupted:
      return "interrupted";
    case Ending::kFinished:
      break;
  }
  // passed is read only for a finished job, so one still running never shows as a fail.
  return record.passed ? "pass" : "fail";
}

std::string serial_reuse_warning(const BurnRecord& record) {
  const RuleValue* serial = record.issued_serial();
  if (serial == nullptr || !record.serial_reused_from) return {};
  return format(
      "Warning: serial number \"%s\" was recorded before for another camera (history record %lld); "
      "check the rule file %s",
      serial->value.c_str(), static_cast<long long>(*record.serial_reused_from), serial->file.c_str());
}

}  // namespace burnbox::history
