#pragma once

#include <string>

// The line's tables on its PostgreSQL server and the functions through
// which the stations reach them. The schema carries its version; an older
// one is brought up to date in one transaction by a chain of numbered steps.
// Stations log in with roles of the group "burnbox_station", which holds no
// right on any table: it may only run the functions, which take serial
// numbers, open and finish the station's own records and read the history.
namespace burnbox::line {

class LineConnection;

inline constexpr int kLineSchemaVersion = 2;
inline constexpr const char* kStationGroup = "burnbox_station";

// Creates or migrates the schema and the group role, in one transaction.
// Run by the line's administrator (a role that may create schemas and
// roles). Empty on success, else why not, naming the server. `version`
// is this burnbox's own; tests give an older one to make an older line.
std::string init_line_schema(LineConnection& connection, int version = kLineSchemaVersion);

// The schema version the server holds (0 for none); -1 when it cannot be
// read (the reason in `error`).
int line_schema_version(LineConnection& connection, std::string& error);

}  // namespace burnbox::line
