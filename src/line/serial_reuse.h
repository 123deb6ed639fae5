#pragma once

#include <optional>
#include <string>

#include "history/burn_record.h"
#include "line/line_settings.h"

// A serial number that the line's records hold for another camera as well:
// two of the line's rules that count through the same values hand one
// serial to two cameras, which no counter of its own can tell.
namespace burnbox::line {

// The warning for the serial number `record` issued when another job's
// record on the line (not `job_id`'s) holds it; empty when none does, when
// the station is not on a line or its job took nothing from it (no
// `job_id`), or when the camera carried the number before its job (the
// same camera burned again). Asks the server: call it
// on a worker. A server that does not answer gives no warning.
std::string line_serial_reuse_warning(const std::optional<LineSettings>& settings, const std::string& job_id,
                                      const history::BurnRecord& record);

}  // namespace burnbox::line
