#pragma once

#include <string>

// Which station process runs a job of the line: the machine, then the
// process as the station's own history names a record's owner (boot,
// process id, start time). Only the machine that ran the job can tell
// whether that process is gone.
namespace burnbox::line {

// This process, as the owner a job's record on the line names.
std::string this_station_process();

// Whether `owner` names a process of this machine that no longer runs.
// False for another machine's process and for a record that names none.
bool station_process_gone(const std::string& owner);

}  // namespace burnbox::line
