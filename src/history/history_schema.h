#pragma once

namespace SQLite {
class Database;
}

// The tables of the history file and the steps that bring a file of any
// earlier version to this one. The file says its version in user_version;
// a new file is version 0 and goes through every step.
namespace burnbox::history {

inline constexpr int kHistoryVersion = 3;

// The version the file says it is.
int file_version(SQLite::Database& db);

// Runs the steps from the file's version to kHistoryVersion in one
// transaction that also stamps the new version; a failed step leaves the
// file as it was. Throws SQLite::Exception.
void migrate(SQLite::Database& db);

// Runs one step, `from` to `from` + 1, without a transaction of its own
// (the tests build each version's file this way).
void migrate_step(SQLite::Database& db, int from);

}  // namespace burnbox::history
