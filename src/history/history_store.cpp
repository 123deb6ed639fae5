/*
 * Keeps burn records in an SQLite file and returns them as full records or as pass and fail
 * counts. append() writes the main row, then the rule values and timeline under its new id, and
 * then looks for an earlier use of the serial, all in one transaction. query() and summary() share
 * one filter clause and its binding, and each reads inside one transaction so that its statements
 * agree. Columns are read by position, so the column list and read_record() must change together.
 * The public calls catch exceptions and return them as an error text.
 */
#include "history/history_store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>
#include <thread>

namespace burnbox::history {
namespace {

// Several processes of a station may write at once; one waits for the other
// this long before it gives up on its record.
constexpr int kBusyTimeoutMs = 15000;
// open() writes this into the file as user_version, and open_existing() refuses a file with
// another number.
constexpr int kSchemaVersion = 1;

// Each statement has IF NOT EXISTS, so open() can run the whole script on a file that is already
// set up. An INTEGER PRIMARY KEY is SQLite's row id, which is why insert_burn() can leave it out
// and ask for it afterwards. Columns without NOT NULL are the optional ones: a missing exit code,
// port state or issued serial is stored as NULL.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS burns (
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
CREATE INDEX IF NOT EXISTS burns_issued_serial ON burns (issued_serial);
CREATE INDEX IF NOT EXISTS burns_serial_after ON burns (serial_after);
CREATE INDEX IF NOT EXISTS burns_time ON burns (time);
CREATE TABLE IF NOT EXISTS rule_values (
  burn_id INTEGER NOT NULL REFERENCES burns (id),
  position INTEGER NOT NULL,
  kind TEXT NOT NULL,
  file TEXT NOT NULL,
  value TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS rule_values_burn ON rule_values (burn_id);
CREATE TABLE IF NOT EXISTS timeline (
  burn_id INTEGER NOT NULL REFERENCES burns (id),
  position INTEGER NOT NULL,
  phase TEXT NOT NULL,
  wait INTEGER NOT NULL,
  ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS timeline_burn ON timeline (burn_id);
)sql";

// The earlier record holding a record's issued serial number. A camera that
// already carried the number before its job is burned again, not a second
// camera with the same number.
constexpr const char* kReusedFrom = R"sql(
  (SELECT e.id FROM burns e
    WHERE b.issued_serial IS NOT NULL AND e.issued_serial = b.issued_serial AND e.id < b.id
      AND b.serial_before IS NOT b.issued_serial
    ORDER BY e.id LIMIT 1))sql";

// The order is fixed by read_record(): the six `before` columns start at 9, the six `after`
// columns at 15, and duration_ms is 26. The reuse subquery that query() adds becomes column 27. A
// new column in the middle shifts all later numbers.
constexpr const char* kColumns =
    "b.id, b.time, b.source, b.station, b.hub, b.port, b.device_id, b.family, b.flash_type, "
    "b.vid_before, b.pid_before, b.bcd_before, b.manufacturer_before, b.product_before, b.serial_before, "
    "b.vid_after, b.pid_after, b.bcd_after, b.manufacturer_after, b.product_after, b.serial_after, "
    "b.image_file, b.image_sha256, b.result, b.exit_code, b.port_state, b.duration_ms";

// The filter's three conditions with their parameters ?1 to ?3; a NULL
// parameter lets every record through.
constexpr const char* kWhere =
    " WHERE (?1 IS NULL OR b.serial_after = ?1) AND (?2 IS NULL OR b.time >= ?2)"
    " AND (?3 IS NULL OR b.result = ?3)";

// Each of the three parameters is bound on every path; bind() with an index alone binds NULL,
// which switches that condition off.
void bind_filter(SQLite::Statement& statement, const HistoryFilter& filter) {
  if (filter.serial) {
    statement.bind(1, *filter.serial);
  } else {
    statement.bind(1);
  }
  if (filter.since) {
    std::string since = *filter.since;
    // Times are compared as text, and a space sorts before 'T'. Left as typed, "2024-05-17 09:30"
    // would come before every stored "2024-05-17T..." and let the whole day through. A bare date
    // has ten characters and needs no change: it sorts before all times of its day.
    if (since.size() > 10 && since[10] == ' ') since[10] = 'T';
    statement.bind(2, since);
  } else {
    statement.bind(2);
  }
  if (filter.passed) {
    statement.bind(3, *filter.passed ? "pass" : "fail");
  } else {
    statement.bind(3);
  }
}

// Fills six parameters in a row from `first`, in the order that the INSERT lists them; read_ids()
// relies on the same order in kColumns.
void bind_ids(SQLite::Statement& statement, int first, const CameraIds& ids) {
  statement.bind(first, ids.vid);
  statement.bind(first + 1, ids.pid);
  statement.bind(first + 2, ids.bcd);
  statement.bind(first + 3, ids.manufacturer);
  statement.bind(first + 4, ids.product);
  statement.bind(first + 5, ids.serial);
}

CameraIds read_ids(SQLite::Statement& row, int first) {
  return {.vid = static_cast<uint16_t>(row.getColumn(first).getInt()),
          .pid = static_cast<uint16_t>(row.getColumn(first + 1).getInt()),
          .bcd = static_cast<uint16_t>(row.getColumn(first + 2).getInt()),
          .manufacturer = row.getColumn(first + 3).getString(),
          .product = row.getColumn(first + 4).getString(),
          .serial = row.getColumn(first + 5).getString()};
}

// Reading NULL as an integer would give 0, which couldn't be told apart from a real exit code of
// 0.
std::optional<int> optional_int(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getInt();
}

BurnRecord read_record(SQLite::Statement& row) {
  BurnRecord r;
  r.id = row.getColumn(0).getInt64();
  r.time = row.getColumn(1).getString();
  // A source name that isn't in the table reads as the command line instead of failing the whole
  // query.
  r.source = source_from_name(row.getColumn(2).getString()).value_or(JobSource::kCommandLine);
  r.station = row.getColumn(3).getString();
  r.hub = row.getColumn(4).getString();
  r.port = row.getColumn(5).getInt();
  r.device_id = row.getColumn(6).getString();
  const std::string family = row.getColumn(7).getString();
  // An empty text has no first character to take, so it becomes the '-' that a new record starts
  // with.
  r.family = family.empty() ? '-' : family[0];
  r.flash_type = row.getColumn(8).getInt();
  r.before = read_ids(row, 9);
  r.after = read_ids(row, 15);
  r.image_file = row.getColumn(21).getString();
  r.image_sha256 = row.getColumn(22).getString();
  r.passed = row.getColumn(23).getString() == "pass";
  r.exit_code = optional_int(row.getColumn(24));
  r.port_state = optional_int(row.getColumn(25));
  r.duration_ms = static_cast<uint64_t>(row.getColumn(26).getInt64());
  if (!row.getColumn(27).isNull()) r.serial_reused_from = row.getColumn(27).getInt64();
  return r;
}

// The two statements are prepared once and run again for each record. Ordering by position brings
// the entries back in the order in which insert_children() found them in the vectors.
void read_children(SQLite::Database& db, std::vector<BurnRecord>& records) {
  SQLite::Statement values(db, "SELECT kind, file, value FROM rule_values WHERE burn_id = ? ORDER BY position");
  SQLite::Statement phases(db, "SELECT phase, wait, ms FROM timeline WHERE burn_id = ? ORDER BY position");
  for (BurnRecord& record : records) {
    // SQLite refuses new parameters on a statement that has been stepped and not reset, so the
    // reset comes before the bind.
    values.reset();
    values.bind(1, record.id);
    while (values.executeStep()) {
      record.rule_values.push_back({.kind = values.getColumn(0).getString(),
                                    .file = values.getColumn(1).getString(),
                                    .value = values.getColumn(2).getString()});
    }
    phases.reset();
    phases.bind(1, record.id);
    while (phases.executeStep()) {
      record.timeline.push_back({.phase = phases.getColumn(0).getString(),
                                 .wait = phases.getColumn(1).getInt() != 0,
                                 .ms = static_cast<uint64_t>(phases.getColumn(2).getInt64())});
    }
  }
}

// The numbers follow the column list, with 27 columns and as many placeholders: 9 to 14 hold the
// ids before the job and 15 to 20 those after it. The result is the new row's id.
int64_t insert_burn(SQLite::Database& db, const BurnRecord& r) {
  SQLite::Statement insert(db,
                           "INSERT INTO burns (time, source, station, hub, port, device_id, family, flash_type, "
                           "vid_before, pid_before, bcd_before, manufacturer_before, product_before, serial_before, "
                           "vid_after, pid_after, bcd_after, manufacturer_after, product_after, serial_after, "
                           "image_file, image_sha256, result, exit_code, port_state, duration_ms, issued_serial) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, r.time);
  insert.bind(2, source_name(r.source));
  insert.bind(3, r.station);
  insert.bind(4, r.hub);
  insert.bind(5, r.port);
  insert.bind(6, r.device_id);
  // Stored as a text of one character, which read_record() turns back with family[0].
  insert.bind(7, std::string(1, r.family));
  insert.bind(8, r.flash_type);
  bind_ids(insert, 9, r.before);
  bind_ids(insert, 15, r.after);
  insert.bind(21, r.image_file);
  insert.bind(22, r.image_sha256);
  insert.bind(23, r.passed ? "pass" : "fail");
  if (r.exit_code) {
    insert.bind(24, *r.exit_code);
  } else {
    insert.bind(24);
  }
  if (r.port_state) {
    insert.bind(25, *r.port_state);
  } else {
    insert.bind(25);
  }
  // SQLite integers are signed with 64 bits; the cast here and the one in read_record() undo each
  // other.
  insert.bind(26, static_cast<int64_t>(r.duration_ms));
  // The issued serial is also among the rule values. This copy sits in an indexed column of the
  // main table, where the reuse lookup can find it without a join.
  if (const RuleValue* serial = r.issued_serial()) {
    insert.bind(27, serial->value);
  } else {
    insert.bind(27);
  }
  insert.exec();
  // The last row id belongs to this connection, so an insert by another process cannot change it.
  return db.getLastInsertRowid();
}

// Needs r.id to be set already, since both tables refer to the burn by it.
void insert_children(SQLite::Database& db, const BurnRecord& r) {
  SQLite::Statement value(db, "INSERT INTO rule_values (burn_id, position, kind, file, value) VALUES (?, ?, ?, ?, ?)");
  for (size_t i = 0; i < r.rule_values.size(); ++i) {
    value.reset();
    value.bind(1, r.id);
    // The vector index is stored because a table has no order of its own.
    value.bind(2, static_cast<int64_t>(i));
    value.bind(3, r.rule_values[i].kind);
    value.bind(4, r.rule_values[i].file);
    value.bind(5, r.rule_values[i].value);
    value.exec();
  }
  SQLite::Statement phase(db, "INSERT INTO timeline (burn_id, position, phase, wait, ms) VALUES (?, ?, ?, ?, ?)");
  for (size_t i = 0; i < r.timeline.size(); ++i) {
    phase.reset();
    phase.bind(1, r.id);
    phase.bind(2, static_cast<int64_t>(i));
    phase.bind(3, r.timeline[i].phase);
    phase.bind(4, r.timeline[i].wait ? 1 : 0);
    phase.bind(5, static_cast<int64_t>(r.timeline[i].ms));
    phase.exec();
  }
}

// SQLite takes the lock for a change of journal mode without its busy
// handler: a station whose processes open a new history at once sees
// "database is locked" here. Whoever finds the file already in WAL mode has
// nothing to do; the others retry until the busy timeout.
void use_write_ahead_log(SQLite::Database& db) {
  using clock = std::chrono::steady_clock;
  // A steady clock keeps the deadline correct when the system time is changed.
  const clock::time_point give_up = clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    try {
      if (db.execAndGet("PRAGMA journal_mode").getString() == "wal") return;
      db.exec("PRAGMA journal_mode = WAL");
      return;
    } catch (const SQLite::Exception& e) {
      // Only a busy database is worth another try. Any other error, or a busy one after the
      // deadline, goes to the caller.
      if (e.getErrorCode() != SQLITE_BUSY || clock::now() >= give_up) throw;
    }
    // With 5 ms between attempts, 15000 ms allow about 3000 of them at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string failure(const std::filesystem::path& file, const std::exception& e) {
  return "burn history " + file.string() + ": " + e.what();
}

}  // namespace

std::filesystem::path history_file(const std::filesystem::path& program_folder) {
  return program_folder / kHistoryFileName;
}

// Checks the form and not the calendar. "2024-05-17", "2024-05-17 09:30" and
// "2024-05-17T09:30:12.345Z" match; an hour without minutes doesn't. The whole text must match,
// and the expression is compiled once, on the first call.
bool valid_since(const std::string& text) {
  static const std::regex kSince(R"(\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?Z?)?)");
  return std::regex_match(text, kSince);
}

HistoryStore::HistoryStore(std::filesystem::path file, std::unique_ptr<SQLite::Database> db)
    : file_(std::move(file)), db_(std::move(db)) {}

// Defined here, where SQLite::Database is a complete type, as unique_ptr needs in order to delete
// it.
HistoryStore::~HistoryStore() = default;

std::unique_ptr<HistoryStore> HistoryStore::open(const std::filesystem::path& file, std::string& error) {
  try {
    auto db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    // The journal mode is kept in the file; every later opening finds it.
    use_write_ahead_log(*db);
    // A commit reaches the disk before the job counts as recorded: a station
    // that loses power keeps every record it reported.
    db->exec("PRAGMA synchronous = FULL");
    // The journal and synchronous settings cannot be changed inside a transaction, so it starts
    // after them. IMMEDIATE makes processes that open the file together set it up one after
    // another.
    SQLite::Transaction create(*db, SQLite::TransactionBehavior::IMMEDIATE);
    db->exec(kSchema);
    db->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    create.commit();
    return std::unique_ptr<HistoryStore>(new HistoryStore(file, std::move(db)));
  } catch (const std::exception& e) {
    error = failure(file, e);
    return nullptr;
  }
}

std::unique_ptr<HistoryStore> HistoryStore::open_existing(const std::filesystem::path& file, std::string& error) {
  // The error text tells two null results apart: empty means there is no history file yet, filled
  // means it could not be used.
  error.clear();
  std::error_code missing;
  // This overload doesn't throw; a path whose state can't be read counts as absent.
  if (!std::filesystem::exists(file, missing)) return nullptr;
  try {
    std::unique_ptr<SQLite::Database> db;
    try {
      // Without OPEN_CREATE, reading never leaves a new empty file behind.
      db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE, kBusyTimeoutMs);
    } catch (const SQLite::Exception&) {
      // A reader without write access to the folder (a supervisor's account).
      db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READONLY, kBusyTimeoutMs);
    }
    // An SQLite file that was never given a version reports 0 and is turned away here, before a
    // query meets missing tables.
    if (db->execAndGet("PRAGMA user_version").getInt() != kSchemaVersion) {
      error = "burn history " + file.string() + ": not a history file of this version";
      return nullptr;
    }
    return std::unique_ptr<HistoryStore>(new HistoryStore(file, std::move(db)));
  } catch (const std::exception& e) {
    error = failure(file, e);
    return nullptr;
  }
}

// Fills in record.id and serial_reused_from as well as storing the record.
bool HistoryStore::append(BurnRecord& record, std::string& error) {
  try {
    // IMMEDIATE takes the write lock first, so that two writers wait for one
    // another (busy timeout) instead of failing on the upgrade of a read.
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    // The id must be in the record before the next two steps, which both use it.
    record.id = insert_burn(*db_, record);
    insert_children(*db_, record);
    // Runs after the insert because the subquery compares the new row with older ones, and before
    // the commit so that the write lock still keeps other writers out. If record 5 issued "A7" and
    // record 12 issues it again, the answer is 5, unless the camera of record 12 carried "A7"
    // before its job.
    SQLite::Statement reused(*db_, std::string("SELECT ") + kReusedFrom + " FROM burns b WHERE b.id = ?");
    reused.bind(1, record.id);
    // Clears a value left from before, since the next step sets it only when a match is found.
    record.serial_reused_from.reset();
    if (reused.executeStep() && !reused.getColumn(0).isNull())
      record.serial_reused_from = reused.getColumn(0).getInt64();
    transaction.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    // The transaction's destructor has rolled everything back by now, so the id given above
    // belongs to no row.
    record.id = 0;
    return false;
  }
}

// Expects an empty `records`: rows are added at its end, and read_children() then goes through the
// whole vector.
bool HistoryStore::query(const HistoryFilter& filter, std::vector<BurnRecord>& records, std::string& error) {
  try {
    // One read transaction: a writer in another process cannot slip a record
    // in between the records and their values.
    SQLite::Transaction snapshot(*db_);
    // The reuse subquery searches the full table, so an earlier record is named even when the
    // filter leaves it out of the result.
    SQLite::Statement select(
        *db_, std::string("SELECT ") + kColumns + "," + kReusedFrom + " FROM burns b" + kWhere + " ORDER BY b.id");
    bind_filter(select, filter);
    while (select.executeStep()) records.push_back(read_record(select));
    // Runs after all main rows are read but still inside the transaction, so both come from the
    // same state of the file.
    read_children(*db_, records);
    snapshot.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    return false;
  }
}

bool HistoryStore::summary(const HistoryFilter& filter, HistorySummary& summary, std::string& error) {
  try {
    // Both groupings count the same set of records, even if another process adds one between them.
    SQLite::Transaction snapshot(*db_);
    // A comparison yields 1 or 0 in SQLite, so SUM counts the matching rows: three passes and one
    // failure give 3 and 1. The first ten characters of the time are the date, so the days are UTC
    // days.
    SQLite::Statement days(*db_, std::string("SELECT substr(b.time, 1, 10) AS day, SUM(b.result = 'pass'), "
                                             "SUM(b.result = 'fail') FROM burns b") +
                                     kWhere + " GROUP BY day ORDER BY day");
    bind_filter(days, filter);
    while (days.executeStep()) {
      summary.days.push_back({.key = days.getColumn(0).getString(),
                              .image_file = {},
                              .passed = days.getColumn(1).getInt64(),
                              .failed = days.getColumn(2).getInt64()});
    }
    // Images are grouped by hash, so one image under two file names is counted once. The name
    // shown is that of the newest burn with the hash, whether or not the filter admits that burn.
    // The order follows each image's first burn within the filter.
    SQLite::Statement images(*db_, std::string("SELECT b.image_sha256, (SELECT l.image_file FROM burns l WHERE "
                                               "l.image_sha256 = b.image_sha256 ORDER BY l.id DESC LIMIT 1), "
                                               "SUM(b.result = 'pass'), SUM(b.result = 'fail') FROM burns b") +
                                       kWhere + " GROUP BY b.image_sha256 ORDER BY MIN(b.id)");
    // Parameters belong to a statement, so the filter is bound again for the second one.
    bind_filter(images, filter);
    while (images.executeStep()) {
      summary.images.push_back({.key = images.getColumn(0).getString(),
                                .image_file = images.getColumn(1).getString(),
                                .passed = images.getColumn(2).getInt64(),
                                .failed = images.getColumn(3).getInt64()});
    }
    snapshot.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    return false;
  }
}

}  // namespace burnbox::history
