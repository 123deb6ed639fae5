/*
 * Builds the history's tables and upgrades an older file one version at a time. migrate reads the
 * stored version under a write lock and calls migrate_step until the file reaches kHistoryVersion;
 * each step runs its SQL and then stamps the next number. The step to version 2 has a C++ part
 * between two SQL scripts, because the timeline rows must be packed while both the old and the new
 * tables exist.
 */
#include "history/history_schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

#include "history/burn_record.h"
#include "history/packed_timeline.h"

namespace burnbox::history {
namespace {

// Version 1: one row per record, its rule values and its timeline phases
// in tables of their own.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE burns (
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  source TEXT NOT NULL,
  station TEXT NOT NULL,
  hub TEXT NOT NULL,
  port INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  family TEXT NOT NULL,
  flash_type INTEGER NOT NULL,
  vid_before INTEGER NOT NULL, pid_before INTEGER NOT NULL, bcd_before INTEGER NOT NULL,
  manufacturer_before TEXT NOT NULL, product_before TEXT NOT NULL, serial_before TEXT NOT NULL,
  vid_after INTEGER NOT NULL, pid_after INTEGER NOT NULL, bcd_after INTEGER NOT NULL,
  manufacturer_after TEXT NOT NULL, product_after TEXT NOT NULL, serial_after TEXT NOT NULL,
  image_file TEXT NOT NULL,
  image_sha256 TEXT NOT NULL,
  result TEXT NOT NULL CHECK (result IN ('pass', 'fail')),
  exit_code INTEGER,
  port_state INTEGER,
  duration_ms INTEGER NOT NULL,
  issued_serial TEXT
);
CREATE INDEX burns_issued_serial ON burns (issued_serial);
CREATE INDEX burns_serial_after ON burns (serial_after);
CREATE INDEX burns_time ON burns (time);
CREATE TABLE rule_values (
  burn_id INTEGER NOT NULL REFERENCES burns (id),
  position INTEGER NOT NULL,
  kind TEXT NOT NULL,
  file TEXT NOT NULL,
  value TEXT NOT NULL
);
CREATE INDEX rule_values_burn ON rule_values (burn_id);
CREATE TABLE timeline (
  burn_id INTEGER NOT NULL REFERENCES burns (id),
  position INTEGER NOT NULL,
  phase TEXT NOT NULL,
  wait INTEGER NOT NULL,
  ms INTEGER NOT NULL
);
CREATE INDEX timeline_burn ON timeline (burn_id);
)sql";

// Version 2: a record is written when its job starts writing the camera
// ('open', with the process that runs it) and completed at the job's end;
// one whose process died is 'interrupted'. The timeline is packed into its
// record. Passes and failures per day, image and port are counted as
// records get their verdict, so that a summary reads no record.
constexpr const char* kVersion2Burns = R"sql(
CREATE TABLE burns_2 (
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  source TEXT NOT NULL,
  station TEXT NOT NULL,
  hub TEXT NOT NULL,
  port INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  family TEXT NOT NULL,
  flash_type INTEGER NOT NULL,
  vid_before INTEGER NOT NULL, pid_before INTEGER NOT NULL, bcd_before INTEGER NOT NULL,
  manufacturer_before TEXT NOT NULL, product_before TEXT NOT NULL, serial_before TEXT NOT NULL,
  vid_after INTEGER NOT NULL, pid_after INTEGER NOT NULL, bcd_after INTEGER NOT NULL,
  manufacturer_after TEXT NOT NULL, product_after TEXT NOT NULL, serial_after TEXT NOT NULL,
  image_file TEXT NOT NULL,
  image_sha256 TEXT NOT NULL,
  result TEXT NOT NULL CHECK (result IN ('pass', 'fail', 'open', 'interrupted')),
  exit_code INTEGER,
  port_state INTEGER,
  duration_ms INTEGER NOT NULL,
  issued_serial TEXT,
  timeline BLOB NOT NULL DEFAULT x'01',
  owner TEXT
);
INSERT INTO burns_2 (id, time, source, station, hub, port, device_id, family, flash_type,
  vid_before, pid_before, bcd_before, manufacturer_before, product_before, serial_before,
  vid_after, pid_after, bcd_after, manufacturer_after, product_after, serial_after,
  image_file, image_sha256, result, exit_code, port_state, duration_ms, issued_serial)
SELECT id, time, source, station, hub, port, device_id, family, flash_type,
  vid_before, pid_before, bcd_before, manufacturer_before, product_before, serial_before,
  vid_after, pid_after, bcd_after, manufacturer_after, product_after, serial_after,
  image_file, image_sha256, result, exit_code, port_state, duration_ms, issued_serial FROM burns;
)sql";

// Runs after the timelines are packed, since it drops their table. The old burns goes before the
// rename, which needs its name free, and takes its indexes with it, so they are made again here.
// Ids were copied unchanged, so rule_values still points at the right rows. The image_files insert
// relies on SQLite taking a bare column from the row that holds MAX(id), which gives the latest
// file name; first_id starts as 0 and is filled by the UPDATE, as a MIN in the same SELECT would
// leave that row ambiguous.
constexpr const char* kVersion2Rest = R"sql(
DROP TABLE timeline;
DROP TABLE burns;
ALTER TABLE burns_2 RENAME TO burns;
CREATE INDEX burns_issued_serial ON burns (issued_serial);
CREATE INDEX burns_serial_after ON burns (serial_after);
CREATE INDEX burns_time ON burns (time);
CREATE INDEX burns_result_time ON burns (result, time);
CREATE TABLE yield_counts (
  day TEXT NOT NULL,
  image_sha256 TEXT NOT NULL,
  hub TEXT NOT NULL,
  port INTEGER NOT NULL,
  result TEXT NOT NULL,
  burns INTEGER NOT NULL,
  PRIMARY KEY (day, image_sha256, hub, port, result)
) WITHOUT ROWID;
INSERT INTO yield_counts
  SELECT substr(time, 1, 10), image_sha256, hub, port, result, COUNT(*) FROM burns
  GROUP BY 1, 2, 3, 4, 5;
CREATE TABLE image_files (
  image_sha256 TEXT PRIMARY KEY,
  image_file TEXT NOT NULL,
  first_id INTEGER NOT NULL,
  last_id INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO image_files
  SELECT image_sha256, image_file, 0, MAX(id) FROM burns GROUP BY image_sha256;
UPDATE image_files SET first_id = (SELECT MIN(id) FROM burns b WHERE b.image_sha256 = image_files.image_sha256);
)sql";

// Version 3: a line station's verdicts that the line's server did not
// confirm when the job ended, kept until it does.
constexpr const char* kVersion3 = R"sql(
CREATE TABLE line_verdicts (
  job_id TEXT PRIMARY KEY,
  station TEXT NOT NULL,
  verdict TEXT NOT NULL,
  exit_code INTEGER,
  details TEXT NOT NULL,
  queued TEXT NOT NULL
) WITHOUT ROWID;
)sql";

// The phases of every version-1 record, packed into its version-2 row.
void pack_version1_timelines(SQLite::Database& db) {
  // The order keeps the rows of one burn together and in phase order, which the grouping below
  // depends on.
  SQLite::Statement phases(db, "SELECT burn_id, phase, wait, ms FROM timeline ORDER BY burn_id, position");
  SQLite::Statement store(db, "UPDATE burns_2 SET timeline = ? WHERE id = ?");
  int64_t burn = 0;
  std::vector<TimelineEntry> entries;
  // Stores the phases gathered for one burn; 0 means no row has been read yet. For rows of burns
  // 3, 3 and 5, the change to 5 stores two entries for 3, and the call after the loop stores one
  // for 5. Burns without phases get no UPDATE and keep the column's default.
  auto flush = [&] {
    if (burn == 0) return;
    const std::string packed = pack_timeline(entries);
    // SQLite refuses new bindings on a statement that has run until it is reset.
    store.reset();
    store.bind(1, packed.data(), static_cast<int>(packed.size()));
    store.bind(2, burn);
    store.exec();
    entries.clear();
  };
  while (phases.executeStep()) {
    const int64_t id = phases.getColumn(0).getInt64();
    if (id != burn) {
      flush();
      burn = id;
    }
    entries.push_back({.phase = phases.getColumn(1).getString(),
                       .wait = phases.getColumn(2).getInt() != 0,
                       .ms = static_cast<uint64_t>(phases.getColumn(3).getInt64())});
  }
  // The last burn has no following row to trigger its store.
  flush();
}

void to_version2(SQLite::Database& db) {
  db.exec(kVersion2Burns);
  pack_version1_timelines(db);
  db.exec(kVersion2Rest);
}

}  // namespace

// SQLite gives 0 for a file whose user_version was never set, which is how a new file starts at
// the first step.
int file_version(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

void migrate_step(SQLite::Database& db, int from) {
  switch (from) {
    case 0:
      db.exec(kVersion1);
      break;
    case 1:
      to_version2(db);
      break;
    case 2:
      db.exec(kVersion3);
      break;
    default:
      // Also reached when `from` is already kHistoryVersion; throwing keeps the stamp below from
      // running.
      throw SQLite::Exception("no step from history version " + std::to_string(from));
  }
  db.exec("PRAGMA user_version = " + std::to_string(from + 1));
}

void migrate(SQLite::Database& db) {
  // The write lock is held before the version is read, so two processes cannot both run the same
  // step. When a step throws, the transaction's destructor rolls everything back.
  SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
  // Another process may have brought the file up to date meanwhile.
  for (int version = file_version(db); version < kHistoryVersion; ++version) migrate_step(db, version);
  transaction.commit();
}

}  // namespace burnbox::history
