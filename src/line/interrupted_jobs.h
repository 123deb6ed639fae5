#pragma once

#include <string>

// A station's jobs on the line whose process died before their verdict
// (killed, power lost): their records are open, and the station marks them
// interrupted for good, as its own history does, when it next reaches the
// server. The server marks only the station's own records, and none whose
// job's lock a connection still holds.
namespace burnbox::line {

class LineConnection;

// Marks the records of `station` whose process on this machine is gone.
// How many were marked; -1 with the reason when the server could not be
// asked.
int mark_interrupted_jobs(LineConnection& connection, const std::string& station, std::string& error);

}  // namespace burnbox::line
