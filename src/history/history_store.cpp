/*
 * Keeps the burn records in an SQLite file: writes them as jobs start and end, lists them and sums
 * them up. open_record inserts a row marked 'open' with its owning process, and complete rewrites
 * it with the verdict and adds it to the kept counts; a row whose owner has died becomes
 * 'interrupted' at the next opening for writing. A row, its rule values and its counts change in
 * one transaction, so they agree. Reading methods use a transaction for a steady view, and the
 * store's mutex lets one method at a time use the connection.
 */
#include "history/history_store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include "history/history_schema.h"
#include "history/job_owner.h"
#include "history/packed_timeline.h"

namespace burnbox::history {
namespace {

// Several processes of a station may write at once; one waits for the other
// this long before it gives up on its record.
constexpr int kBusyTimeoutMs = 15000;

// The earlier record holding a record's issued serial number. A camera that
// already carried the number before its job is burned again, not a second
// camera with the same number.
constexpr const char* kReusedFrom = R"sql(
  (SELECT e.id FROM burns e
    WHERE b.issued_serial IS NOT NULL AND e.issued_serial = b.issued_serial AND e.id < b.id
      AND b.serial_before IS NOT b.issued_serial
    ORDER BY e.id LIMIT 1))sql";

// The stored columns of a record, in the order bind_record() binds them.
constexpr const char* kStoredColumns =
    "time, source, station, hub, port, device_id, family, flash_type, "
    "vid_before, pid_before, bcd_before, manufacturer_before, product_before, serial_before, "
    "vid_after, pid_after, bcd_after, manufacturer_after, product_after, serial_after, "
    "image_file, image_sha256, result, exit_code, port_state, duration_ms, issued_serial, timeline, owner";
// Must equal the number of names in kStoredColumns: placeholders() makes this many for an INSERT,
// and update_open_record() binds the id just after them, as ?30.
constexpr int kStoredColumnCount = 29;

// read_record() reads these by position, id at 0 to owner at 28, and expects the reused-serial
// subquery at 29. A column added in the middle shifts the later indexes there.
constexpr const char* kSelectColumns =
    "b.id, b.time, b.source, b.station, b.hub, b.port, b.device_id, b.family, b.flash_type, "
    "b.vid_before, b.pid_before, b.bcd_before, b.manufacturer_before, b.product_before, b.serial_before, "
    "b.vid_after, b.pid_after, b.bcd_after, b.manufacturer_after, b.product_after, b.serial_after, "
    "b.image_file, b.image_sha256, b.result, b.exit_code, b.port_state, b.duration_ms, b.timeline, b.owner";

// A record gets its verdict: the counts of the summary take it.
constexpr const char* kCountVerdict = R"sql(
INSERT INTO yield_counts (day, image_sha256, hub, port, result, burns)
  SELECT substr(time, 1, 10), image_sha256, hub, port, result, 1 FROM burns WHERE id = ?1
  ON CONFLICT DO UPDATE SET burns = burns + 1)sql";
// Takes a burn into its image's range of ids. With ids 3 to 5 kept, burn 7 makes it 3 to 7 and
// brings its file name; burn 4, getting its verdict late, changes nothing. The right-hand sides
// see the row as it was before the update.
constexpr const char* kCountImage = R"sql(
INSERT INTO image_files (image_sha256, image_file, first_id, last_id)
  SELECT image_sha256, image_file, id, id FROM burns WHERE id = ?1
  ON CONFLICT DO UPDATE SET first_id = MIN(first_id, excluded.first_id),
    image_file = CASE WHEN excluded.last_id > last_id THEN excluded.image_file ELSE image_file END,
    last_id = MAX(last_id, excluded.last_id))sql";

// Gives the words of the result column, limited by the table's CHECK; a running job is stored as
// 'open', not as the "running" that result_name() shows.
std::string stored_result(const BurnRecord& r) {
  switch (r.ending) {
    case Ending::kRunning:
      return "open";
    case Ending::kInterrupted:
      return "interrupted";
    case Ending::kFinished:
      break;
  }
  return r.passed ? "pass" : "fail";
}

template <typename T>
void bind_optional(SQLite::Statement& statement, int index, const std::optional<T>& value) {
  if (value) {
    statement.bind(index, *value);
  } else {
    statement.bind(index);
  }
}

// Fills six placeholders in a row from `first`, in the column order that read_ids() reads back;
// bind_record() therefore calls it at 9 and 15.
void bind_ids(SQLite::Statement& statement, int first, const CameraIds& ids) {
  statement.bind(first, ids.vid);
  statement.bind(first + 1, ids.pid);
  statement.bind(first + 2, ids.bcd);
  statement.bind(first + 3, ids.manufacturer);
  statement.bind(first + 4, ids.product);
  statement.bind(first + 5, ids.serial);
}

// Binds ?1 to ?29 in the order of kStoredColumns.
void bind_record(SQLite::Statement& statement, const BurnRecord& r, const std::string& owner) {
  statement.bind(1, r.time);
  statement.bind(2, source_name(r.source));
  statement.bind(3, r.station);
  statement.bind(4, r.hub);
  statement.bind(5, r.port);
  statement.bind(6, r.device_id);
  statement.bind(7, std::string(1, r.family));
  statement.bind(8, r.flash_type);
  bind_ids(statement, 9, r.before);
  bind_ids(statement, 15, r.after);
  statement.bind(21, r.image_file);
  statement.bind(22, r.image_sha256);
  statement.bind(23, stored_result(r));
  bind_optional(statement, 24, r.exit_code);
  bind_optional(statement, 25, r.port_state);
  statement.bind(26, static_cast<int64_t>(r.duration_ms));
  // The issued serial is copied into a column of its own, so that the search for reuse can use an
  // index instead of going through rule_values. It is NULL when no rule file issued one.
  const RuleValue* serial = r.issued_serial();
  bind_optional(statement, 27, serial ? std::optional<std::string>(serial->value) : std::nullopt);
  const std::string packed = pack_timeline(r.timeline);
  // Bytes and a length bind a blob; bind copies them, so `packed` may end with this function.
  statement.bind(28, packed.data(), static_cast<int>(packed.size()));
  bind_optional(statement, 29, owner.empty() ? std::nullopt : std::optional<std::string>(owner));
}

std::string placeholders(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i > 1 ? ", ?" : "?") + std::to_string(i);
  return text;
}

// Turns the column list into "time = ?1, source = ?2" and so on, by splitting it at the commas and
// skipping the blanks after them. The numbers are those of the INSERT, so bind_record() serves
// both statements.
std::string update_assignments() {
  std::string text;
  std::string columns = kStoredColumns;
  int index = 1;
  for (size_t at = 0; at < columns.size(); ++index) {
    size_t end = columns.find(',', at);
    if (end == std::string::npos) end = columns.size();
    if (index > 1) text += ", ";
    text += columns.substr(at, end - at) + " = ?" + std::to_string(index);
    at = end + 1;
    while (at < columns.size() && columns[at] == ' ') ++at;
  }
  return text;
}

CameraIds read_ids(SQLite::Statement& row, int first) {
  return {.vid = static_cast<uint16_t>(row.getColumn(first).getInt()),
          .pid = static_cast<uint16_t>(row.getColumn(first + 1).getInt()),
          .bcd = static_cast<uint16_t>(row.getColumn(first + 2).getInt()),
          .manufacturer = row.getColumn(first + 3).getString(),
          .product = row.getColumn(first + 4).getString(),
          .serial = row.getColumn(first + 5).getString()};
}

std::optional<int> optional_int(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getInt();
}

// Decides what a stored result means now. 'open' alone does not prove a running job: the owner
// must be named and still alive, otherwise the job counts as interrupted even before the row says
// so. pass and fail are both kFinished, told apart by BurnRecord::passed.
Ending ending_of(const std::string& result, const SQLite::Column& owner) {
  if (result == "interrupted") return Ending::kInterrupted;
  if (result != "open") return Ending::kFinished;
  return !owner.isNull() && owner_alive(owner.getString()) ? Ending::kRunning : Ending::kInterrupted;
}

std::string column_bytes(const SQLite::Column& column) {
  return std::string(static_cast<const char*>(column.getBlob()), static_cast<size_t>(column.getBytes()));
}

// The columns of kSelectColumns, then the reused-serial subquery.
BurnRecord read_record(SQLite::Statement& row) {
  BurnRecord r;
  r.id = row.getColumn(0).getInt64();
  r.time = row.getColumn(1).getString();
  r.source = source_from_name(row.getColumn(2).getString()).value_or(JobSource::kCommandLine);
  r.station = row.getColumn(3).getString();
  r.hub = row.getColumn(4).getString();
  r.port = row.getColumn(5).getInt();
  r.device_id = row.getColumn(6).getString();
  const std::string family = row.getColumn(7).getString();
  r.family = family.empty() ? '-' : family[0];
  r.flash_type = row.getColumn(8).getInt();
  r.before = read_ids(row, 9);
  r.after = read_ids(row, 15);
  r.image_file = row.getColumn(21).getString();
  r.image_sha256 = row.getColumn(22).getString();
  const std::string result = row.getColumn(23).getString();
  r.passed = result == "pass";
  r.ending = ending_of(result, row.getColumn(28));
  r.exit_code = optional_int(row.getColumn(24));
  r.port_state = optional_int(row.getColumn(25));
  r.duration_ms = static_cast<uint64_t>(row.getColumn(26).getInt64());
  // A blob that does not unpack gives an empty timeline, and the rest of the record is still
  // listed.
  r.timeline = unpack_timeline(column_bytes(row.getColumn(27))).value_or(std::vector<TimelineEntry>{});
  if (!row.getColumn(29).isNull()) r.serial_reused_from = row.getColumn(29).getInt64();
  return r;
}

// Adds to the record's list without clearing it, so the record should come in with none. each()
// keeps one prepared statement for all its records, hence the reset before the new id is bound.
void read_rule_values(SQLite::Statement& values, BurnRecord& record) {
  values.reset();
  values.bind(1, record.id);
  while (values.executeStep()) {
    record.rule_values.push_back({.kind = values.getColumn(0).getString(),
                                  .file = values.getColumn(1).getString(),
                                  .value = values.getColumn(2).getString()});
  }
}

void write_rule_values(SQLite::Database& db, const BurnRecord& r) {
  // complete() writes the values again for a record that open_record() may already have given
  // some; clearing first prevents doubles.
  SQLite::Statement clear(db, "DELETE FROM rule_values WHERE burn_id = ?");
  clear.bind(1, r.id);
  clear.exec();
  SQLite::Statement value(db, "INSERT INTO rule_values (burn_id, position, kind, file, value) VALUES (?, ?, ?, ?, ?)");
  for (size_t i = 0; i < r.rule_values.size(); ++i) {
    value.reset();
    value.bind(1, r.id);
    value.bind(2, static_cast<int64_t>(i));
    value.bind(3, r.rule_values[i].kind);
    value.bind(4, r.rule_values[i].file);
    value.bind(5, r.rule_values[i].value);
    value.exec();
  }
}

// Adds one to the counts each time it runs, so it must run once per record, in the transaction
// that gives the verdict.
void count_verdict(SQLite::Database& db, int64_t id) {
  for (const char* sql : {kCountVerdict, kCountImage}) {
    SQLite::Statement count(db, sql);
    count.bind(1, id);
    count.exec();
  }
}

int64_t insert_record(SQLite::Database& db, const BurnRecord& r, const std::string& owner) {
  SQLite::Statement insert(
      db, std::string("INSERT INTO burns (") + kStoredColumns + ") VALUES (" + placeholders(kStoredColumnCount) + ")");
  bind_record(insert, r, owner);
  insert.exec();
  return db.getLastInsertRowid();
}

// Rewrites the open record `r.id`; false when there is no open record of
// that id (another process took this one's job for dead).
bool update_open_record(SQLite::Database& db, const BurnRecord& r) {
  SQLite::Statement update(db, "UPDATE burns SET " + update_assignments() + " WHERE id = ?" +
                                   std::to_string(kStoredColumnCount + 1) + " AND result = 'open'");
  bind_record(update, r, {});
  update.bind(kStoredColumnCount + 1, r.id);
  // exec returns the number of rows changed; 0 means the row is gone or no longer 'open'.
  return update.exec() == 1;
}

// If record 12 was issued a serial that record 7 was issued before, this gives 7, unless the
// camera of record 12 already carried it before the job. The row must be stored first, as the
// query compares stored columns.
std::optional<int64_t> reused_from(SQLite::Database& db, int64_t id) {
  SQLite::Statement reused(db, std::string("SELECT ") + kReusedFrom + " FROM burns b WHERE b.id = ?");
  reused.bind(1, id);
  if (reused.executeStep() && !reused.getColumn(0).isNull()) return reused.getColumn(0).getInt64();
  return std::nullopt;
}

// SQLite takes the lock for a change of journal mode without its busy
// handler: a station whose processes open a new history at once sees
// "database is locked" here. Whoever finds the file already in WAL mode has
// nothing to do; the others retry until the busy timeout.
void use_write_ahead_log(SQLite::Database& db) {
  using clock = std::chrono::steady_clock;
  const clock::time_point give_up = clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    try {
      if (db.execAndGet("PRAGMA journal_mode").getString() == "wal") return;
      db.exec("PRAGMA journal_mode = WAL");
      return;
    } catch (const SQLite::Exception& e) {
      // Only a busy database is worth another try; other errors, and a lock that outlasts the
      // deadline, go to the caller.
      if (e.getErrorCode() != SQLITE_BUSY || clock::now() >= give_up) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string failure(const std::filesystem::path& file, const std::exception& e) {
  return "burn history " + file.string() + ": " + e.what();
}

std::string newer_version(const std::filesystem::path& file, int version) {
  return "burn history " + file.string() + " is of version " + std::to_string(version) +
         ", newer than this burnbox knows (" + std::to_string(kHistoryVersion) +
         "): it is left as it is; use the burnbox that wrote it";
}

// What stands where the history file should be, when it is not one; empty
// when the path is free or holds a file. False when the path cannot be
// looked at.
std::string in_the_way(const std::filesystem::path& file, bool& present) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  present = false;
  // A missing file can be reported through `error`; it is the normal case for a new history and
  // must not end up as a failure.
  if (error && error != std::errc::no_such_file_or_directory) {
    return "burn history " + file.string() + " cannot be looked at: " + error.message();
  }
  if (status.type() == std::filesystem::file_type::not_found) return {};
  present = true;
  if (status.type() == std::filesystem::file_type::directory) {
    return "burn history " + file.string() + " is a folder, not a history file";
  }
  if (status.type() != std::filesystem::file_type::regular) {
    return "burn history " + file.string() + " is not a regular file";
  }
  return {};
}

// A file name as an SQLite URI path: every byte outside the unreserved
// characters and '/' escaped, so that '?', '#' and '%' stay in the name.
std::string uri_of(const std::filesystem::path& file) {
  const std::string path = std::filesystem::absolute(file).string();
  std::string uri = "file:";
  constexpr char kHex[] = "0123456789ABCDEF";
  // unsigned char keeps bytes above 127 from becoming negative, which isalnum() and the kHex index
  // do not allow. A '?' (0x3F) becomes %3F and so cannot start the parameters that
  // open_read_only() appends.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return uri;
}

// Opens for reading only. A reader without write access to the folder
// cannot make the shared-memory file that WAL readers use; when no writer
// has a log open (no -wal file), the file is complete as it stands and is
// read as such.
std::unique_ptr<SQLite::Database> open_read_only(const std::filesystem::path& file) {
  const std::string uri = uri_of(file);
  try {
    auto db =
        std::make_unique<SQLite::Database>(uri + "?mode=ro", SQLite::OPEN_READONLY | SQLite::OPEN_URI, kBusyTimeoutMs);
    (void)file_version(*db);
    // SQLite reads a file only when it has to, so this query brings a failure here, inside the
    // try, instead of into a later query.
    db->execAndGet("SELECT COUNT(*) FROM sqlite_schema");
    return db;
  } catch (const SQLite::Exception&) {
    std::error_code ignored;
    // A -wal file may hold commits that the main file lacks, and an unreadable file would fail
    // again, so both pass the first error on. The immutable mode below ignores the log and takes
    // no locks.
    if (std::filesystem::exists(file.string() + "-wal", ignored) || ::access(file.c_str(), R_OK) != 0) throw;
  }
  return std::make_unique<SQLite::Database>(uri + "?mode=ro&immutable=1", SQLite::OPEN_READONLY | SQLite::OPEN_URI,
                                            kBusyTimeoutMs);
}

struct SummaryCell {
  std::string day;
  std::string image;
  std::string hub;
  int port = 0;
};

void add_to(YieldRow& row, const std::string& result, int64_t count) {
  if (result == "pass") row.passed += count;
  if (result == "fail") row.failed += count;
  if (result == "interrupted") row.interrupted += count;
}

// Gathers counts from several queries before anything is put out: add() files each count under its
// day, its image and its port, and finish() writes the three lists. They are views of the same
// burns, so their totals agree and must not be added together.
class SummaryBuilder {
 public:
  void add(const SummaryCell& cell, const std::string& result, int64_t count) {
    YieldRow& day = days_[cell.day];
    day.key = cell.day;
    add_to(day, result, count);
    YieldRow& image = images_[cell.image];
    image.key = cell.image;
    add_to(image, result, count);
    YieldRow& port = ports_[{cell.hub, cell.port}];
    port.key = cell.hub;
    port.port = cell.port;
    add_to(port, result, count);
  }

  // Images in the order of their first burn, each with the file it was
  // burned from last.
  void finish(SQLite::Database& db, HistorySummary& summary) {
    for (auto& [day, row] : days_) summary.days.push_back(row);
    for (auto& [port, row] : ports_) summary.ports.push_back(row);
    SQLite::Statement files(db, "SELECT image_sha256, image_file FROM image_files ORDER BY first_id");
    while (files.executeStep()) {
      auto found = images_.find(files.getColumn(0).getString());
      if (found == images_.end()) continue;
      found->second.image_file = files.getColumn(1).getString();
      summary.images.push_back(found->second);
      // Removing what has been listed leaves only images without a row in image_files for the loop
      // below, for instance one whose sole record is still 'open' with a dead owner: it has not
      // passed through count_verdict().
      images_.erase(found);
    }
    for (auto& [image, row] : images_) summary.images.push_back(row);
  }

 private:
  std::map<std::string, YieldRow> days_;
  std::map<std::string, YieldRow> images_;
  std::map<std::pair<std::string, int>, YieldRow> ports_;
};

void bind_values(SQLite::Statement& statement, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
}

// The kept counts answer a summary whose bounds are whole days and that
// asks for no serial number.
bool counts_answer(const HistoryFilter& filter) {
  // A bound of 10 characters is a bare "YYYY-MM-DD". "2024-05-17T12:00" would cut a day in two,
  // and yield_counts keeps no finer unit.
  auto whole_day = [](const std::optional<std::string>& bound) {
    return !bound || normalized_time_bound(*bound).size() == 10;
  };
  return !filter.serial && whole_day(filter.since) && whole_day(filter.until);
}

// Rows of (day, image, hub, port, result, count), as both the kept counts
// and a count of the records give them.
void add_counts(SQLite::Statement& counts, SummaryBuilder& builder) {
  while (counts.executeStep()) {
    builder.add({.day = counts.getColumn(0).getString(),
                 .image = counts.getColumn(1).getString(),
                 .hub = counts.getColumn(2).getString(),
                 .port = counts.getColumn(3).getInt()},
                counts.getColumn(4).getString(), counts.getColumn(5).getInt64());
  }
}

// Builds its own conditions because yield_counts has a day where burns has a time. An until of
// "2024-05-18" takes the days up to the 17th, as the comparison with full times in
// filter_condition() does.
void add_kept_counts(SQLite::Database& db, const HistoryFilter& filter, SummaryBuilder& builder) {
  FilterCondition condition;
  auto add = [&condition](const char* clause, std::string value) {
    condition.where += condition.where.empty() ? " WHERE " : " AND ";
    condition.where += clause;
    condition.values.push_back(std::move(value));
  };
  if (filter.passed) add("result = ?", *filter.passed ? "pass" : "fail");
  if (filter.since) add("day >= ?", normalized_time_bound(*filter.since));
  if (filter.until) add("day < ?", normalized_time_bound(*filter.until));
  SQLite::Statement counts(db,
                           "SELECT day, image_sha256, hub, port, result, burns FROM yield_counts" + condition.where);
  bind_values(counts, condition.values);
  add_counts(counts, builder);
}

// Counts the burns rows themselves, for filters the kept counts cannot answer. Open rows are left
// to add_open_records(), which has to ask about each owner.
void add_counted_records(SQLite::Database& db, const HistoryFilter& filter, SummaryBuilder& builder) {
  const FilterCondition condition = filter_condition(filter);
  SQLite::Statement counts(db,
                           "SELECT substr(b.time, 1, 10), b.image_sha256, b.hub, b.port, b.result, COUNT(*) "
                           "FROM burns b" +
                               condition.where + (condition.where.empty() ? " WHERE" : " AND") +
                               " b.result <> 'open' GROUP BY 1, 2, 3, 4, 5");
  bind_values(counts, condition.values);
  add_counts(counts, builder);
}

// Records still open have no verdict counted yet: a running job counts
// nowhere, one whose process died counts as interrupted.
void add_open_records(SQLite::Database& db, const HistoryFilter& filter, SummaryBuilder& builder) {
  // An interrupted job is neither a pass nor a fail, so a filter on the verdict leaves nothing to
  // add.
  if (filter.passed) return;
  const FilterCondition condition = filter_condition(filter);
  SQLite::Statement open(db, "SELECT substr(b.time, 1, 10), b.image_sha256, b.hub, b.port, b.owner FROM burns b" +
                                 condition.where + (condition.where.empty() ? " WHERE" : " AND") +
                                 " b.result = 'open'");
  bind_values(open, condition.values);
  while (open.executeStep()) {
    if (ending_of("open", open.getColumn(4)) != Ending::kInterrupted) continue;
    builder.add({.day = open.getColumn(0).getString(),
                 .image = open.getColumn(1).getString(),
                 .hub = open.getColumn(2).getString(),
                 .port = open.getColumn(3).getInt()},
                "interrupted", 1);
  }
}

// The listing's statement: the filter's conditions, the order its index
// gives (a time range reads the time index in order), and --last or
// --limit.
struct Listing {
  std::string sql;
  std::vector<std::string> values;
  std::optional<int64_t> count;
};

Listing listing_of(const HistoryFilter& filter) {
  const FilterCondition condition = filter_condition(filter);
  // burns_serial_after keeps equal serials in id order, so a serial filter sorts by id even when a
  // time range is given.
  const bool by_time = (filter.since || filter.until) && !filter.serial;
  const std::string order = by_time ? "b.time, b.id" : "b.id";
  const std::string columns = std::string(kSelectColumns) + "," + kReusedFrom;
  Listing listing{.sql = {}, .values = condition.values, .count = std::nullopt};
  // The inner query picks the newest ids in falling order and the outer one puts them back in
  // rising order: of ids 1 to 10 with last = 3 it finds 10, 9, 8 and lists 8, 9, 10. limit is not
  // looked at when last is set.
  if (filter.last) {
    const std::string newest = "SELECT b.id AS id FROM burns b" + condition.where + " ORDER BY " +
                               (by_time ? std::string("b.time DESC, b.id DESC") : std::string("b.id DESC")) +
                               " LIMIT ?";
    listing.sql = "SELECT " + columns + " FROM (" + newest + ") AS n JOIN burns b ON b.id = n.id ORDER BY " + order;
    listing.count = *filter.last;
  } else {
    listing.sql = "SELECT " + columns + " FROM burns b" + condition.where + " ORDER BY " + order;
    if (filter.limit) {
      listing.sql += " LIMIT ?";
      listing.count = *filter.limit;
    }
  }
  return listing;
}

SQLite::Statement prepared_listing(SQLite::Database& db, const Listing& listing) {
  SQLite::Statement select(db, listing.sql);
  bind_values(select, listing.values);
  // The plain "?" of LIMIT gets the number after the filter's: with two conditions it is parameter
  // 3.
  if (listing.count) select.bind(static_cast<int>(listing.values.size() + 1), *listing.count);
  return select;
}

// Returns SQLite's plan for a statement as text, one step per line, without running the statement;
// column 3 of the plan's rows holds the description.
std::string plan_of(SQLite::Database& db, const std::string& sql, const std::vector<std::string>& values,
                    std::optional<int64_t> count) {
  SQLite::Statement plan(db, "EXPLAIN QUERY PLAN " + sql);
  bind_values(plan, values);
  if (count) plan.bind(static_cast<int>(values.size() + 1), *count);
  std::string text;
  while (plan.executeStep()) text += plan.getColumn(3).getString() + "\n";
  return text;
}

}  // namespace

std::filesystem::path history_file(const std::filesystem::path& program_folder) {
  return program_folder / kHistoryFileName;
}

HistoryStore::HistoryStore(std::filesystem::path file, std::unique_ptr<SQLite::Database> db)
    : file_(std::move(file)), db_(std::move(db)) {}

HistoryStore::~HistoryStore() = default;

// Opens for writing, making or upgrading the file where needed, and returns null with `error` set
// when it fails. The path is checked first, then the version, and only then is the file changed,
// so a newer history is refused before its journal mode or tables are touched.
std::unique_ptr<HistoryStore> HistoryStore::open(const std::filesystem::path& file, std::string& error) {
  bool present = false;
  if (std::string blocked = in_the_way(file, present); !blocked.empty()) {
    error = blocked;
    return nullptr;
  }
  try {
    auto db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    const int version = file_version(*db);
    if (version > kHistoryVersion) {
      error = newer_version(file, version);
      return nullptr;
    }
    // The journal mode is kept in the file; every later opening finds it.
    use_write_ahead_log(*db);
    // A commit reaches the disk before the job counts as recorded: a station
    // that loses power keeps every record it reported.
    db->exec("PRAGMA synchronous = FULL");
    if (version < kHistoryVersion) migrate(*db);
    std::unique_ptr<HistoryStore> store(new HistoryStore(file, std::move(db)));
    // Runs after the upgrade, since it needs the result 'open' and the owner column of version 2.
    store->mark_interrupted_jobs();
    return store;
  } catch (const std::exception& e) {
    error = failure(file, e);
    return nullptr;
  }
}

// Opens for reading. Null with an empty `error` means there is no history yet, as opposed to a
// failure. `newer` is only ever set to true, so the caller starts it as false. An older file is
// still written to: it goes through open() once to be upgraded.
std::unique_ptr<HistoryStore> HistoryStore::open_existing(const std::filesystem::path& file, std::string& error,
                                                          bool* newer) {
  bool present = false;
  error = in_the_way(file, present);
  if (!present || !error.empty()) return nullptr;
  try {
    std::unique_ptr<SQLite::Database> db = open_read_only(file);
    int version = file_version(*db);
    if (version > kHistoryVersion) {
      error = newer_version(file, version);
      if (newer != nullptr) *newer = true;
      return nullptr;
    }
    if (version == 0 && std::filesystem::file_size(file) == 0) return nullptr;  // made, never written
    if (version < kHistoryVersion) {
      // An older file is brought up to date once, by whoever may write it.
      db.reset();
      std::string migrating;
      // open() does the whole upgrade; the store it returns is closed at the end of the condition,
      // before the file is opened again for reading.
      if (!open(file, migrating)) {
        error = "burn history " + file.string() + " is of version " + std::to_string(version) +
                " and must be brought to version " + std::to_string(kHistoryVersion) +
                " by a burnbox that may write it: " + migrating;
        return nullptr;
      }
      db = open_read_only(file);
    }
    // Interrupted jobs are not marked here, as the connection cannot write; read_record() reports
    // them as interrupted all the same.
    return std::unique_ptr<HistoryStore>(new HistoryStore(file, std::move(db)));
  } catch (const std::exception& e) {
    error = failure(file, e);
    return nullptr;
  }
}

// A job whose process died before its end (killed, power lost) left its
// record open: the first process to open the history after it says so in
// the record for good.
void HistoryStore::mark_interrupted_jobs() {
  // The ids are collected first, in a block that ends the SELECT, so that it is no longer reading
  // when the write transaction begins.
  std::vector<int64_t> dead;
  {
    SQLite::Statement open_records(*db_, "SELECT id, owner FROM burns WHERE result = 'open'");
    while (open_records.executeStep()) {
      if (ending_of("open", open_records.getColumn(1)) == Ending::kInterrupted) {
        dead.push_back(open_records.getColumn(0).getInt64());
      }
    }
  }
  if (dead.empty()) return;
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement mark(*db_,
                         "UPDATE burns SET result = 'interrupted', owner = NULL WHERE id = ? AND result = 'open'");
  for (int64_t id : dead) {
    mark.reset();
    mark.bind(1, id);
    // Another process may have marked or completed the record since the SELECT; the UPDATE then
    // changes nothing and the verdict is not counted twice.
    if (mark.exec() == 1) count_verdict(*db_, id);
  }
  transaction.commit();
}

// Stores a record as its job starts and gives it an id for complete() to find; no verdict is
// counted yet. On failure the id is 0, which makes complete() insert a whole record at the job's
// end instead.
bool HistoryStore::open_record(BurnRecord& record, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    // IMMEDIATE takes the write lock first, so that two writers wait for one
    // another (busy timeout) instead of failing on the upgrade of a read.
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    record.ending = Ending::kRunning;
    record.id = insert_record(*db_, record, this_process_owner());
    write_rule_values(*db_, record);
    transaction.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    record.id = 0;
    return false;
  }
}

// Finishes the record that open_record() made, or inserts a new one when there is none or its row
// is no longer open. In that case the record takes the new id, and a row already marked as
// interrupted stays beside it.
bool HistoryStore::complete(BurnRecord& record, std::string& error) {
  std::lock_guard lock(mutex_);
  const int64_t opened = record.id;
  try {
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    record.ending = Ending::kFinished;
    if (opened == 0 || !update_open_record(*db_, record)) record.id = insert_record(*db_, record, {});
    write_rule_values(*db_, record);
    count_verdict(*db_, record.id);
    // Needs the row in place with its final serial numbers; the query sees it inside the same
    // transaction.
    record.serial_reused_from = reused_from(*db_, record.id);
    transaction.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    // The rollback has left the stored row as it was, so the old id fits again and the call can be
    // repeated.
    record.id = opened;
    return false;
  }
}

bool HistoryStore::append(BurnRecord& record, std::string& error) {
  // Id 0 makes complete() insert even when the record was stored before.
  record.id = 0;
  if (complete(record, error)) return true;
  record.id = 0;
  return false;
}

// Inserts `count` records in one transaction, all or none, with four statements prepared once and
// reset for each use. It repeats the steps of complete() for new records but does not look for
// reused serials. `make` runs with the write lock taken, so a slow one delays other writers.
bool HistoryStore::append_generated(size_t count, const RecordMaker& make, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(*db_, std::string("INSERT INTO burns (") + kStoredColumns + ") VALUES (" +
                                       placeholders(kStoredColumnCount) + ")");
    SQLite::Statement value(*db_,
                            "INSERT INTO rule_values (burn_id, position, kind, file, value) VALUES (?, ?, ?, ?, ?)");
    SQLite::Statement verdict(*db_, kCountVerdict);
    SQLite::Statement image(*db_, kCountImage);
    for (size_t i = 0; i < count; ++i) {
      BurnRecord record;
      make(i, record);
      record.ending = Ending::kFinished;
      insert.reset();
      bind_record(insert, record, {});
      insert.exec();
      record.id = db_->getLastInsertRowid();
      for (size_t v = 0; v < record.rule_values.size(); ++v) {
        value.reset();
        value.bind(1, record.id);
        value.bind(2, static_cast<int64_t>(v));
        value.bind(3, record.rule_values[v].kind);
        value.bind(4, record.rule_values[v].file);
        value.bind(5, record.rule_values[v].value);
        value.exec();
      }
      for (SQLite::Statement* counting : {&verdict, &image}) {
        counting->reset();
        counting->bind(1, record.id);
        counting->exec();
      }
    }
    transaction.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    return false;
  }
}

// Hands the records to `sink` one at a time as they are read, without holding them all in memory.
// When the sink returns false, reading stops and the call still succeeds; on an error, the sink
// may already have had some records.
bool HistoryStore::each(const HistoryFilter& filter, const RecordSink& sink, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    // One read transaction: a writer in another process cannot slip a record
    // in between the records and their values.
    SQLite::Transaction snapshot(*db_);
    SQLite::Statement select = prepared_listing(*db_, listing_of(filter));
    SQLite::Statement values(*db_, "SELECT kind, file, value FROM rule_values WHERE burn_id = ? ORDER BY position");
    bool reading = true;
    while (reading && select.executeStep()) {
      BurnRecord record = read_record(select);
      read_rule_values(values, record);
      reading = sink(record);
    }
    snapshot.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    return false;
  }
}

// Appends to `records` without clearing it, and keeps what was read before an error.
bool HistoryStore::query(const HistoryFilter& filter, std::vector<BurnRecord>& records, std::string& error) {
  return each(
      filter,
      [&records](const BurnRecord& record) {
        records.push_back(record);
        return true;
      },
      error);
}

// Takes verdicts from the kept counts or from the burns rows, whichever fits the filter, and adds
// the open records that both leave out. limit and last have no effect here, and the rows are
// appended to the lists already in `summary`.
bool HistoryStore::summary(const HistoryFilter& filter, HistorySummary& summary, std::string& error) {
  std::lock_guard lock(mutex_);
  try {
    // Without one snapshot, a job that gets its verdict between the queries could be missed by
    // both.
    SQLite::Transaction snapshot(*db_);
    SummaryBuilder builder;
    if (counts_answer(filter)) {
      add_kept_counts(*db_, filter, builder);
    } else {
      add_counted_records(*db_, filter, builder);
    }
    add_open_records(*db_, filter, builder);
    builder.finish(*db_, summary);
    snapshot.commit();
    return true;
  } catch (const std::exception& e) {
    error = failure(file_, e);
    return false;
  }
}

// Explains the statement each() would run for this filter, which shows whether an index serves it.
std::string HistoryStore::listing_plan(const HistoryFilter& filter) {
  std::lock_guard lock(mutex_);
  const Listing listing = listing_of(filter);
  return plan_of(*db_, listing.sql, listing.values, listing.count);
}

std::string HistoryStore::reused_serial_plan() {
  std::lock_guard lock(mutex_);
  // The id 1 only fills the placeholder; the statement is planned, not run, so no such record is
  // needed.
  return plan_of(*db_, std::string("SELECT ") + kReusedFrom + " FROM burns b WHERE b.id = ?1", {"1"}, std::nullopt);
}

}  // namespace burnbox::history
