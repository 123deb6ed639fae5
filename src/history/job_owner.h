#pragma once

#include <string>

// Which process runs a job whose record is open: the machine's boot, the
// process id and the process's start time, so that a later process tells a
// job still running from one whose process died (a reused process id or a
// reboot is never taken for the owner).
namespace burnbox::history {

// This process, as a record's owner text.
std::string this_process_owner();

// Whether the process that `owner` names still runs on this machine.
bool owner_alive(const std::string& owner);

}  // namespace burnbox::history
