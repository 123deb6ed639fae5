/*
 * Looks through the line's records for the serial this job issued and words a warning from the
 * first one that belongs to another job. The job's own record is passed over, and the conditions
 * that need no server are checked before a connection is opened.
 */
#include "line/serial_reuse.h"

#include "base/discard.h"
#include "base/text.h"
#include "line/line_connection.h"
#include "line/line_history.h"

namespace burnbox::line {

std::string line_serial_reuse_warning(const std::optional<LineSettings>& settings, const std::string& job_id,
                                      const history::BurnRecord& record) {
  const history::RuleValue* serial = record.issued_serial();
  if (!settings || job_id.empty() || serial == nullptr || serial->value.empty() ||
      record.before.serial == serial->value)
    return {};
  std::string error;
  std::unique_ptr<LineConnection> connection = LineConnection::open(settings->connection, error);
  if (connection == nullptr) return {};
  std::optional<LineRecord> other;
  LineFilter filter;
  filter.serial = serial->value;
  const bool listed = each_line_record(
      *connection, filter,
      [&](const LineRecord& r) {
        // True asks for the next record; the first record of another job is kept and ends the
        // listing.
        if (r.job_id == job_id) return true;
        other = r;
        return false;
      },
      error);
  discard(listed, "the warning is a second look after the job; the line's counter already gave the serial once");
  // Also the way out when the listing failed before it met another job's record.
  if (!other) return {};
  return format(
      "Warning: serial number \"%s\" was recorded on the line for another camera too (job %s of station %s, started "
      "%s); check the line's rules and the rule file %s",
      serial->value.c_str(), other->job_id.c_str(), other->station.c_str(), other->started.c_str(),
      serial->file.c_str());
}

}  // namespace burnbox::line
