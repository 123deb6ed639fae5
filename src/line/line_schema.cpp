/*
 * Creates the line's PostgreSQL schema or brings an older one up to date. init_line_schema runs
 * everything in one transaction: kBase makes the schema and locks its version table,
 * line_schema_version reads the version held, step_from supplies one script for each version still
 * to climb, and the new number and the grants come last. The scripts also hold the rules that
 * stations depend on: counters, job records and taken values are tables that the grants let a
 * station reach through functions only.
 */
#include "line/line_schema.h"

#include "line/line_connection.h"
#include "line/transaction.h"

namespace burnbox::line {
namespace {

// Version 1. A counter row per rule holds the value the next camera takes,
// as a rule file does; a take locks the row, so no two jobs take one value,
// and no value is skipped without the record of the job that took it.
// Every function runs with its owner's rights and a fixed search path, so
// that a station's own objects cannot stand in for the line's.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE burnbox.counters (
  rule text PRIMARY KEY,
  marker text NOT NULL,
  next_value text NOT NULL,
  rule_type text NOT NULL CHECK (rule_type IN ('hex', 'decimal')),
  CHECK (length(marker) = length(next_value))
);
CREATE TABLE burnbox.burns (
  job_id uuid PRIMARY KEY,
  station text NOT NULL,
  role name NOT NULL,
  started timestamptz NOT NULL DEFAULT now(),
  finished timestamptz,
  verdict text NOT NULL DEFAULT '' CHECK (verdict IN ('', 'pass', 'fail', 'abandoned')),
  exit_code integer,
  details jsonb NOT NULL DEFAULT '{}'
);
CREATE INDEX burns_started ON burnbox.burns (started);
CREATE TABLE burnbox.takes (
  job_id uuid NOT NULL REFERENCES burnbox.burns (job_id),
  rule text NOT NULL REFERENCES burnbox.counters (rule),
  serial text NOT NULL,
  PRIMARY KEY (job_id, rule),
  UNIQUE (rule, serial)
);

-- The rule's counter, locked until the transaction ends, and the value this
-- job took before when it took one (a retry after a lost answer).
CREATE FUNCTION burnbox.begin_take(p_job uuid, p_rule text)
RETURNS TABLE (already boolean, marker text, value text, rule_type text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c burnbox.counters%ROWTYPE;
  t burnbox.takes%ROWTYPE;
BEGIN
  SELECT * INTO c FROM burnbox.counters WHERE counters.rule = p_rule FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'the line holds no rule "%" (import it with --line-import)', p_rule USING ERRCODE = 'P0002';
  END IF;
  SELECT k.* INTO t FROM burnbox.takes k JOIN burnbox.burns b USING (job_id)
    WHERE k.job_id = p_job AND k.rule = p_rule AND b.role = session_user;
  IF FOUND THEN
    RETURN QUERY SELECT true, c.marker, t.serial, c.rule_type;
  ELSE
    RETURN QUERY SELECT false, c.marker, c.next_value, c.rule_type;
  END IF;
END $$;

-- Gives `p_value` to the job and moves the counter to `p_next`. The station
-- computes the next value with the rule code it uses for rule files; the
-- server checks that the counter still holds `p_value` and that the next
-- value changes only the marker's starred characters.
CREATE FUNCTION burnbox.commit_take(p_job uuid, p_rule text, p_station text, p_value text, p_next text,
                                    p_details jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c burnbox.counters%ROWTYPE;
  owner name;
BEGIN
  SELECT * INTO c FROM burnbox.counters WHERE counters.rule = p_rule FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'the line holds no rule "%"', p_rule USING ERRCODE = 'P0002';
  END IF;
  IF c.next_value IS DISTINCT FROM p_value THEN
    RAISE EXCEPTION 'rule "%" holds "%", not "%"', p_rule, c.next_value, p_value USING ERRCODE = '40001';
  END IF;
  IF length(p_next) <> length(c.marker) OR p_next = p_value OR EXISTS (
      SELECT 1 FROM generate_series(1, length(c.marker)) i
      WHERE substr(c.marker, i, 1) <> '*' AND substr(p_next, i, 1) <> substr(c.marker, i, 1)) THEN
    RAISE EXCEPTION 'rule "%": "%" does not follow "%"', p_rule, p_next, p_value USING ERRCODE = '22023';
  END IF;
  INSERT INTO burnbox.burns (job_id, station, role, details)
    VALUES (p_job, p_station, session_user, p_details) ON CONFLICT (job_id) DO NOTHING;
  SELECT role INTO owner FROM burnbox.burns WHERE job_id = p_job;
  IF owner <> session_user THEN
    RAISE EXCEPTION 'job % belongs to another station', p_job USING ERRCODE = '42501';
  END IF;
  INSERT INTO burnbox.takes (job_id, rule, serial) VALUES (p_job, p_rule, p_value);
  UPDATE burnbox.counters SET next_value = p_next WHERE counters.rule = p_rule;
END $$;

-- The job's verdict, once. A second call with the same verdict (a retry
-- after a lost answer) changes nothing.
CREATE FUNCTION burnbox.finish_burn(p_job uuid, p_verdict text, p_exit_code integer, p_details jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  b burnbox.burns%ROWTYPE;
BEGIN
  IF p_verdict NOT IN ('pass', 'fail', 'abandoned') THEN
    RAISE EXCEPTION 'no verdict "%"', p_verdict USING ERRCODE = '22023';
  END IF;
  SELECT * INTO b FROM burnbox.burns WHERE job_id = p_job FOR UPDATE;
  IF NOT FOUND OR b.role <> session_user THEN
    RAISE EXCEPTION 'the line holds no job % of this station', p_job USING ERRCODE = 'P0002';
  END IF;
  IF b.verdict = p_verdict THEN RETURN; END IF;
  IF b.verdict <> '' THEN
    RAISE EXCEPTION 'job % has its verdict "%" already', p_job, b.verdict USING ERRCODE = '23505';
  END IF;
  -- The record's keys join what the take knew (hub, port), so that a job
  -- abandoned without a record still counts on its port.
  UPDATE burnbox.burns SET verdict = p_verdict, exit_code = p_exit_code, details = b.details || p_details,
    finished = now()
    WHERE job_id = p_job;
END $$;

-- A rule of a station's rule file becomes a counter of the line, once: a
-- rule the line holds keeps its value.
CREATE FUNCTION burnbox.import_rule(p_rule text, p_marker text, p_value text, p_rule_type text)
RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c burnbox.counters%ROWTYPE;
BEGIN
  INSERT INTO burnbox.counters (rule, marker, next_value, rule_type)
    VALUES (p_rule, p_marker, p_value, p_rule_type) ON CONFLICT (rule) DO NOTHING;
  IF FOUND THEN RETURN 'imported'; END IF;
  SELECT * INTO c FROM burnbox.counters WHERE counters.rule = p_rule;
  IF c.marker = p_marker AND c.next_value = p_value AND c.rule_type = p_rule_type THEN RETURN 'held'; END IF;
  RAISE EXCEPTION 'the line holds rule "%" with "%" (marker "%", %), not "%"', p_rule, c.next_value, c.marker,
    c.rule_type, p_value USING ERRCODE = '23505';
END $$;

-- Every station's records, newest last, with the values they took.
CREATE FUNCTION burnbox.history(p_since timestamptz, p_until timestamptz, p_verdict text, p_serial text,
                                p_limit integer)
RETURNS TABLE (job_id uuid, station text, started timestamptz, finished timestamptz, verdict text,
               exit_code integer, serials text, details jsonb)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT b.job_id, b.station, b.started, b.finished, b.verdict, b.exit_code,
         coalesce((SELECT string_agg(k.rule || '=' || k.serial, E'\n' ORDER BY k.rule)
                   FROM burnbox.takes k WHERE k.job_id = b.job_id), ''),
         b.details
  FROM burnbox.burns b
  WHERE (p_since IS NULL OR b.started >= p_since)
    AND (p_until IS NULL OR b.started < p_until)
    AND (p_verdict IS NULL OR b.verdict = p_verdict)
    AND (p_serial IS NULL OR EXISTS (SELECT 1 FROM burnbox.takes k WHERE k.job_id = b.job_id AND k.serial = p_serial))
  ORDER BY b.started, b.job_id
  LIMIT p_limit;
$$;

-- Passes, failures and abandoned jobs per day, image, station and port.
CREATE FUNCTION burnbox.summary(p_since timestamptz, p_until timestamptz)
RETURNS TABLE (day date, image_sha256 text, station text, hub text, port integer, passed bigint, failed bigint,
               abandoned bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT (b.started AT TIME ZONE 'UTC')::date, coalesce(b.details->>'image_sha256', ''), b.station,
         coalesce(b.details->>'hub', ''), coalesce((b.details->>'port')::integer, 0),
         count(*) FILTER (WHERE b.verdict = 'pass'), count(*) FILTER (WHERE b.verdict = 'fail'),
         count(*) FILTER (WHERE b.verdict = 'abandoned')
  FROM burnbox.burns b
  WHERE b.verdict <> '' AND (p_since IS NULL OR b.started >= p_since) AND (p_until IS NULL OR b.started < p_until)
  GROUP BY 1, 2, 3, 4, 5
  ORDER BY 1, 2, 3, 4, 5;
$$;
)sql";

// Version 2. A job's record names the station process that runs it (its
// machine, boot, process id and start time), and the job's connection
// holds a lock of the job's own for as long as the station process keeps
// it: a record still open whose lock nobody holds belongs to a station
// process that is gone, and is listed and counted as interrupted. The
// station itself, which alone can tell whether its process still lives,
// marks such a record interrupted for good; a verdict that waited in the
// station's history may still replace that mark.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE burnbox.burns ADD COLUMN owner text NOT NULL DEFAULT '';
ALTER TABLE burnbox.burns DROP CONSTRAINT burns_verdict_check;
ALTER TABLE burnbox.burns ADD CONSTRAINT burns_verdict_check
  CHECK (verdict IN ('', 'pass', 'fail', 'abandoned', 'interrupted'));
CREATE INDEX burns_open ON burnbox.burns (role, station) WHERE verdict = '';

-- The advisory lock of a job: 60 bits of its id, so that the two halves of
-- the key that pg_locks shows stay positive.
CREATE FUNCTION burnbox.job_lock_key(p_job uuid)
RETURNS bigint
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT ('x' || substr(md5(p_job::text), 1, 15))::bit(60)::bigint;
$$;

-- Whether a session (the station process's connection) holds the job's lock.
CREATE FUNCTION burnbox.job_running(p_job uuid)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (
    SELECT 1 FROM pg_locks l
    WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1
      AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())
      AND l.classid::bigint = burnbox.job_lock_key(p_job) >> 32
      AND l.objid::bigint = burnbox.job_lock_key(p_job) & 4294967295);
$$;

-- The station process `p_owner` runs the job: its connection holds the
-- job's lock until it closes.
CREATE FUNCTION burnbox.hold_job(p_job uuid, p_owner text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  UPDATE burnbox.burns SET owner = p_owner WHERE job_id = p_job AND role = session_user AND verdict = '';
  IF NOT FOUND THEN
    RAISE EXCEPTION 'the line holds no open job % of this station', p_job USING ERRCODE = 'P0002';
  END IF;
  -- Held already by this session, or by its earlier connection that the
  -- server has not seen closed yet: either way the job runs.
  PERFORM pg_try_advisory_lock(burnbox.job_lock_key(p_job));
END $$;

-- The station's own records still open, with the process each names.
CREATE FUNCTION burnbox.open_burns(p_station text)
RETURNS TABLE (job_id uuid, owner text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT b.job_id, b.owner FROM burnbox.burns b
  WHERE b.role = session_user AND b.station = p_station AND b.verdict = '';
$$;

-- A job of this station whose process is gone: interrupted, unless its
-- lock is held (a process of the job still runs it). True when marked.
CREATE FUNCTION burnbox.interrupt_burn(p_job uuid)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  UPDATE burnbox.burns SET verdict = 'interrupted', finished = now()
    WHERE job_id = p_job AND role = session_user AND verdict = '' AND NOT burnbox.job_running(p_job);
  RETURN FOUND;
END $$;

-- As before, and a verdict that waited in the station's history replaces
-- the mark of a job taken for interrupted.
CREATE OR REPLACE FUNCTION burnbox.finish_burn(p_job uuid, p_verdict text, p_exit_code integer, p_details jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  b burnbox.burns%ROWTYPE;
BEGIN
  IF p_verdict NOT IN ('pass', 'fail', 'abandoned') THEN
    RAISE EXCEPTION 'no verdict "%"', p_verdict USING ERRCODE = '22023';
  END IF;
  SELECT * INTO b FROM burnbox.burns WHERE job_id = p_job FOR UPDATE;
  IF NOT FOUND OR b.role <> session_user THEN
    RAISE EXCEPTION 'the line holds no job % of this station', p_job USING ERRCODE = 'P0002';
  END IF;
  IF b.verdict = p_verdict THEN RETURN; END IF;
  IF b.verdict NOT IN ('', 'interrupted') THEN
    RAISE EXCEPTION 'job % has its verdict "%" already', p_job, b.verdict USING ERRCODE = '23505';
  END IF;
  -- The record's keys join what the take knew (hub, port), so that a job
  -- abandoned without a record still counts on its port.
  UPDATE burnbox.burns SET verdict = p_verdict, exit_code = p_exit_code, details = b.details || p_details,
    finished = now()
    WHERE job_id = p_job;
END $$;

-- An open record whose process is gone is listed as interrupted.
CREATE OR REPLACE FUNCTION burnbox.history(p_since timestamptz, p_until timestamptz, p_verdict text, p_serial text,
                                           p_limit integer)
RETURNS TABLE (job_id uuid, station text, started timestamptz, finished timestamptz, verdict text,
               exit_code integer, serials text, details jsonb)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT b.job_id, b.station, b.started, b.finished,
         CASE WHEN b.verdict = '' AND NOT burnbox.job_running(b.job_id) THEN 'interrupted' ELSE b.verdict END,
         b.exit_code,
         coalesce((SELECT string_agg(k.rule || '=' || k.serial, E'\n' ORDER BY k.rule)
                   FROM burnbox.takes k WHERE k.job_id = b.job_id), ''),
         b.details
  FROM burnbox.burns b
  WHERE (p_since IS NULL OR b.started >= p_since)
    AND (p_until IS NULL OR b.started < p_until)
    AND (p_verdict IS NULL OR b.verdict = p_verdict)
    AND (p_serial IS NULL OR EXISTS (SELECT 1 FROM burnbox.takes k WHERE k.job_id = b.job_id AND k.serial = p_serial))
  ORDER BY b.started, b.job_id
  LIMIT p_limit;
$$;

-- Interrupted jobs, marked or with their process gone, count too; a job
-- still running counts nowhere yet.
DROP FUNCTION burnbox.summary(timestamptz, timestamptz);
CREATE FUNCTION burnbox.summary(p_since timestamptz, p_until timestamptz)
RETURNS TABLE (day date, image_sha256 text, station text, hub text, port integer, passed bigint, failed bigint,
               abandoned bigint, interrupted bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT (b.started AT TIME ZONE 'UTC')::date, coalesce(b.details->>'image_sha256', ''), b.station,
         coalesce(b.details->>'hub', ''), coalesce((b.details->>'port')::integer, 0),
         count(*) FILTER (WHERE b.verdict = 'pass'), count(*) FILTER (WHERE b.verdict = 'fail'),
         count(*) FILTER (WHERE b.verdict = 'abandoned'), count(*) FILTER (WHERE b.verdict IN ('interrupted', ''))
  FROM burnbox.burns b
  WHERE (b.verdict <> '' OR NOT burnbox.job_running(b.job_id))
    AND (p_since IS NULL OR b.started >= p_since) AND (p_until IS NULL OR b.started < p_until)
  GROUP BY 1, 2, 3, 4, 5
  ORDER BY 1, 2, 3, 4, 5;
$$;
)sql";

// These run after the version steps because a GRANT or REVOKE on all functions covers only those
// that exist at that moment. PostgreSQL lets PUBLIC execute a new function by default, so a step
// that creates one needs the REVOKE again, and version 2 drops and recreates burnbox.summary,
// which loses the grant it had. burnbox_station gets no right on the tables: a station moves a
// counter through burnbox.commit_take and its checks, not by an UPDATE of its own.
constexpr const char* kGrants = R"sql(
REVOKE ALL ON ALL TABLES IN SCHEMA burnbox FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA burnbox FROM PUBLIC;
GRANT USAGE ON SCHEMA burnbox TO burnbox_station;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA burnbox TO burnbox_station;
)sql";

// The group role and the schema, when missing: both survive a failed
// migration only if it commits, as everything here runs in one transaction.
constexpr const char* kBase = R"sql(
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'burnbox_station') THEN
    CREATE ROLE burnbox_station NOLOGIN;
  END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL;  -- made meanwhile by another administrator's run
END $$;
CREATE SCHEMA IF NOT EXISTS burnbox;
REVOKE ALL ON SCHEMA burnbox FROM PUBLIC;
CREATE TABLE IF NOT EXISTS burnbox.schema_version (version integer NOT NULL);
LOCK TABLE burnbox.schema_version IN EXCLUSIVE MODE;
)sql";

// The script that lifts the schema from `version` to the next one, or null when there is none. To
// add version 3, write its script and return it from a new case 2. A script is not run again on a
// line that has passed it, so a change made inside kVersion1 would reach new lines but not those
// that hold version 1 or 2; it belongs in a new step.
const char* step_from(int version) {
  switch (version) {
    case 0:
      // With marker "LINE-****" and value "LINE-0042", commit_take accepts "LINE-0043" as the next
      // value but refuses "LINX-0043" with 22023, as it changes a character that is not starred. A
      // counter that no longer holds the station's value raises 40001, a state LineJob tries
      // again. The unique pair of rule and serial in burnbox.takes stops a value from being given
      // twice even if a counter came back to it.
      return kVersion1;
    case 1:
      // Alters the tables of version 1 and cannot run without them. burns_verdict_check is the
      // name PostgreSQL gives the unnamed CHECK on burns.verdict; it is replaced so that
      // 'interrupted' can join the list. finish_burn and history keep their result columns, so
      // CREATE OR REPLACE is enough, but summary gains one, which PostgreSQL does not allow in a
      // replacement, hence its DROP. Records made under version 1 get an empty owner and have no
      // lock held for them, so one still open is listed as interrupted until its verdict comes.
      return kVersion2;
    default:
      return nullptr;
  }
}

// Brings the schema to `target` and returns an empty string, or the reason it stopped. `version`
// is an output: it gets the version found before the steps and is not raised after them. The
// caller has to provide the transaction, because PostgreSQL refuses LOCK TABLE outside one and
// releases the lock when it ends.
std::string run_in_transaction(LineConnection& c, int target, int& version) {
  // The lock in kBase has to come before the version is read. A second run started meanwhile waits
  // there until the first commits and, at PostgreSQL's default isolation level, then reads the new
  // version. Were the version read first, both could see 0, and the second would fail at CREATE
  // TABLE burnbox.counters. EXCLUSIVE mode still lets plain SELECTs through, so others can read
  // the version during a migration.
  if (LineAnswer a = c.run_script(kBase); !a.ok()) return a.error;
  std::string error;
  version = line_schema_version(c, error);
  if (version < 0) return error;
  // A newer schema is refused before a step, the version row or the grants are reached. An equal
  // version goes on: the loop does nothing, and the version and grants are written again.
  if (version > target)
    return c.name() + " holds line schema version " + std::to_string(version) + ", newer than this burnbox's " +
           std::to_string(target) + ": it is left as it is";
  // One step at a time, in order: from version 0 to target 2 this runs kVersion1 and then
  // kVersion2, from version 1 only kVersion2. The target must not exceed the last version
  // step_from leads to, which is 2.
  for (int v = version; v < target; ++v) {
    if (LineAnswer a = c.run_script(step_from(v)); !a.ok()) return a.error;
  }
  // The version table has no key and is empty on a new line, where an UPDATE would store nothing.
  // Clearing it and inserting works for new and old lines alike and leaves exactly one row. It
  // commits together with the steps, so the number matches the objects in place.
  if (LineAnswer a = c.run("DELETE FROM burnbox.schema_version"); !a.ok()) return a.error;
  if (LineAnswer a = c.run("INSERT INTO burnbox.schema_version (version) VALUES ($1)", {std::to_string(target)});
      !a.ok())
    return a.error;
  if (LineAnswer a = c.run_script(kGrants); !a.ok()) return a.error;
  return {};
}

}  // namespace

// Returns the version the line holds, 0 when it has no version table or an empty one, and -1 with
// `error` set when a query fails. Callers have to tell the two apart: 0 is a line to be built from
// the start, -1 says nothing about what the line holds.
int line_schema_version(LineConnection& connection, std::string& error) {
  // to_regclass gives NULL for a name that does not exist, where selecting from a missing table
  // would be an error; inside a transaction, such an error makes PostgreSQL refuse further
  // statements until a rollback.
  LineAnswer exists = connection.run("SELECT to_regclass('burnbox.schema_version') IS NOT NULL");
  if (!exists.ok()) {
    error = exists.error;
    return -1;
  }
  // PostgreSQL writes a boolean as "t" or "f" in text results.
  if (exists.rows.text(0, 0) != "t") return 0;
  // max over no rows is NULL; coalesce turns it into 0, so std::stoi has a number to parse. On a
  // new line that is the state between kBase and the first insert.
  LineAnswer answer = connection.run("SELECT coalesce(max(version), 0) FROM burnbox.schema_version");
  if (!answer.ok()) {
    error = answer.error;
    return -1;
  }
  return std::stoi(answer.rows.text(0, 0));
}

// `version` is the version to reach, not the one held; the result is empty on success, else the
// reason. The connection's role becomes the owner of what is created, and the SECURITY DEFINER
// functions run with that owner's rights. Later steps alter the same tables and functions, which
// PostgreSQL allows only to their owner or a role with the owner's rights, so an upgrade needs
// such a role too.
std::string init_line_schema(LineConnection& connection, int version) {
  int held = 0;
  return in_one_transaction(connection, [&] { return run_in_transaction(connection, version, held); });
}

}  // namespace burnbox::line
