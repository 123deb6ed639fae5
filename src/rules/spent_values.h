#pragma once

#include <filesystem>
#include <string>

// The station's journal of spent rule values: every value a rule file moves
// past is noted there, synced to the disk, before the file moves. A process
// killed after the advance and before its job's record is kept (the record
// is opened a moment later, beside the window) leaves the value explained.
namespace burnbox::rules {

// "spent_values.txt" in the program folder.
std::filesystem::path spent_values_file();

// Appends one line, "TIME VALUE spent from FILE by process PID" (UTC), and
// syncs it. False when it could not be written, with the reason in `log`:
// the value must not be spent then.
bool note_spent_value(const std::string& rule_file, const std::string& value, std::string& log);

}  // namespace burnbox::rules
