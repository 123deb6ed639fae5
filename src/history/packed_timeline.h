#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/burn_record.h"

// A record's timeline as the history file keeps it: one short byte string
// per record instead of a row per phase. The phases every job has take one
// byte each besides their milliseconds; any other name is kept as text.
namespace burnbox::history {

std::string pack_timeline(const std::vector<TimelineEntry>& timeline);
// nullopt when `packed` is not a timeline this code wrote.
std::optional<std::vector<TimelineEntry>> unpack_timeline(const std::string& packed);

}  // namespace burnbox::history
