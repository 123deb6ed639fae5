#!/usr/bin/env python3
"""Checks a soak run from what the bench, the rule file and the burn history
hold, never from what the tool said about itself.

Usage: check.py RUN_FOLDER

RUN_FOLDER is what scripts/soak.sh leaves: run.conf, jobs.tsv, shipped.tsv
(the cameras taken off the line, as the bench showed them), bench-final.txt,
station/HOME/ (settings, rule files, burn_history.db, logs) and logs/. Prints
one summary line, writes every violation to RUN_FOLDER/violations.txt and
exits 1 when there is one."""

from __future__ import annotations

import collections
import dataclasses
import datetime
import errno
import fcntl
import os
import re
import signal
import sqlite3
import sys
from pathlib import Path

# The exit codes a burnbox run may end with.
EXIT_CODES = {0, 1, 2, 3, 5, 6, 10, 30, 31, 38, 100, 190, 64, 65, 66, 69, 73}
SIGNALS = {"TERM": signal.SIGTERM, "INT": signal.SIGINT, "KILL": signal.SIGKILL}
# "hub1 3 1b40:c123 bcdDevice 0102 "Maker" "Product" "Serial" chip 0xD2 flash 9F=EF3011 image"
SHOW_LINE = re.compile(
    r'^(?P<hub>\S+) (?P<port>\d+) (?P<vid>[0-9a-f]{4}):(?P<pid>[0-9a-f]{4}) bcdDevice (?P<bcd>[0-9a-f]{4}) '
    r'"(?P<manufacturer>[^"]*)" "(?P<product>[^"]*)" "(?P<serial>[^"]*)" .* (?P<state>\S+)$'
)
# An atomic replace's temporary: "." + the file's name + "." + six characters.
TEMPORARY = re.compile(r"^\..+\.[A-Za-z0-9]{6}$")


@dataclasses.dataclass
class Camera:
    where: str  # "shipped by job N" or "on the bench at the end"
    bench: str
    hub: str
    port: int
    vid: int
    pid: int
    bcd: int
    manufacturer: str
    product: str
    serial: str
    state: str
    shipped: bool


@dataclasses.dataclass
class Record:
    home: str
    id: int
    time: str
    port: int
    result: str
    vid: int
    pid: int
    bcd: int
    manufacturer: str
    product: str
    serial: str
    issued: list[str]

    def name(self) -> str:
        return f"{self.home} record {self.id}"


@dataclasses.dataclass
class Job:
    id: int
    kind: str
    home: str
    port: str
    fault: str
    signal: str
    rc: int
    hang: bool
    ms: int
    start_ms: int  # 0 when the run did not note it


class SerialRule:
    """The rule file's marker: a fixed text around a run of decimal digits."""

    def __init__(self, marker: str):
        first, last = marker.index("*"), marker.rindex("*")
        self.prefix, self.suffix, self.digits = marker[:first], marker[last + 1 :], last - first + 1
        self.pattern = re.compile(re.escape(self.prefix) + r"(\d{%d})" % self.digits + re.escape(self.suffix))

    def number(self, value: str) -> int | None:
        match = self.pattern.fullmatch(value)
        return int(match.group(1)) if match else None

    def value(self, number: int) -> str:
        return f"{self.prefix}{number:0{self.digits}d}{self.suffix}"


def parse_show(line: str, bench: str, where: str, shipped: bool) -> Camera | None:
    match = SHOW_LINE.match(line.strip())
    if not match:
        return None
    g = match.groupdict()
    return Camera(
        where,
        bench,
        g["hub"],
        int(g["port"]),
        int(g["vid"], 16),
        int(g["pid"], 16),
        int(g["bcd"], 16),
        g["manufacturer"],
        g["product"],
        g["serial"],
        g["state"],
        shipped,
    )


def read_conf(run: Path) -> dict[str, str]:
    conf = {}
    for line in (run / "run.conf").read_text().splitlines():
        key, _, value = line.partition("=")
        conf[key] = value
    return conf


def read_cameras(run: Path) -> list[Camera]:
    cameras = []
    shipped = run / "shipped.tsv"
    if shipped.exists():
        for line in shipped.read_text().splitlines():
            job, bench, show = (line.split("\t", 2) + ["", ""])[:3]
            camera = parse_show(show, bench, f"shipped by job {job}", True)
            if camera:
                cameras.append(camera)
    final = run / "bench-final.txt"
    if final.exists():
        for line in final.read_text().splitlines():
            bench, _, show = line.partition("\t")
            camera = parse_show(show, bench, "on the bench at the end", False)
            if camera:
                cameras.append(camera)
    return cameras


def read_jobs(run: Path) -> list[Job]:
    jobs = []
    path = run / "jobs.tsv"
    if not path.exists():
        return jobs
    for line in path.read_text().splitlines():
        f = line.split("\t")
        if len(f) < 9:
            continue
        start = int(f[9]) if len(f) > 9 else 0
        jobs.append(Job(int(f[0]), f[1], f[2], f[3], f[4], f[5], int(f[6]), f[7] == "1", int(f[8]), start))
    return jobs


def homes(run: Path) -> list[Path]:
    station = run / "station"
    return sorted(p for p in station.iterdir() if p.is_dir()) if station.is_dir() else []


def read_records(db: Path, home: str) -> list[Record]:
    connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=30)
    try:
        issued = collections.defaultdict(list)
        for burn_id, value in connection.execute("SELECT burn_id, value FROM rule_values WHERE kind = 'serial'"):
            issued[burn_id].append(value)
        rows = connection.execute(
            "SELECT id, time, port, result, vid_after, pid_after, bcd_after, manufacturer_after, product_after,"
            " serial_after, issued_serial FROM burns ORDER BY id"
        ).fetchall()
    finally:
        connection.close()
    records = []
    for row in rows:
        values = issued.get(row[0]) or ([row[10]] if row[10] else [])
        records.append(Record(home, row[0], row[1], row[2], row[3], *row[4:10], values))
    return records


def milliseconds(utc: str) -> int:
    """A record's start time ("2027-01-02T04:02:15.263Z") in ms since 1970."""
    moment = datetime.datetime.fromisoformat(utc.replace("Z", "+00:00"))
    return int(moment.timestamp() * 1000)


def integrity(db: Path) -> str:
    try:
        connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=30)
        try:
            return ",".join(r[0] for r in connection.execute("PRAGMA integrity_check"))
        finally:
            connection.close()
    except sqlite3.Error as error:
        return str(error)


def used_up_values(run: Path, rule: SerialRule) -> set[str]:
    """Values that a failed job logged as used up, in any log of the run."""
    files = list((run / "logs").glob("*.err")) + list((run / "logs").glob("*.out"))
    for home in homes(run):
        files += [home / "burn_log.txt", home / "CmdModeLog.log"]
    values = set()
    for path in files:
        try:
            text = path.read_text(errors="replace")
        except OSError:
            continue
        for line in text.splitlines():
            if "Used up" in line:
                values.update(m.group(0) for m in rule.pattern.finditer(line))
    return values


def spent_by_killed_jobs(run: Path, rule: SerialRule, jobs: list[Job]) -> set[str]:
    """Values that a station's journal of spent values (spent_values.txt)
    notes while a job that was killed ran: its process died before its
    record could be kept. A value noted by a job that was not killed must
    have its record."""
    killed = [j for j in jobs if j.start_ms and (j.signal == "KILL" or j.rc == 137 or j.hang)]
    values = set()
    for home in homes(run):
        try:
            lines = (home / "spent_values.txt").read_text(errors="replace").splitlines()
        except OSError:
            continue
        for line in lines:
            fields = line.split(" ", 1)
            found = rule.pattern.search(fields[-1])
            if len(fields) < 2 or not found:
                continue
            try:
                at = milliseconds(fields[0])
            except ValueError:
                continue
            if any(j.start_ms - 1000 <= at <= j.start_ms + j.ms + 1000 for j in killed):
                values.add(found.group(0))
    return values


def lock_held(path: Path) -> bool:
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError:
        return False
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except OSError as error:
        return error.errno in (errno.EACCES, errno.EAGAIN)
    finally:
        os.close(fd)


def leftover_processes(run: Path) -> list[str]:
    """Processes still running that belong to the run's station or bench."""
    mine = {os.getpid(), os.getppid()}
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) in mine:
            continue
        try:
            args = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        text = " ".join(a.decode(errors="replace") for a in args if a)
        # The run's folder with its separator: another run's folder may
        # begin with this one's name.
        if (str(run) + os.sep) in text and "soak.sh" not in text and "check.py" not in text:
            found.append(f"{entry.name}: {text}")
    return found


class Check:
    def __init__(self, run: Path):
        self.run = run
        self.jobs: list[Job] = []
        self.violations: list[tuple[str, str]] = []
        self.counts = collections.Counter()

    def flag(self, kind: str, text: str, weight: int = 1) -> None:
        self.counts[kind] += weight
        self.violations.append((kind, text))

    def run_all(self) -> int:
        conf = read_conf(self.run)
        rule = SerialRule(conf["serial_marker"])
        first = rule.number(conf["serial_first"])
        cameras = read_cameras(self.run)
        jobs = read_jobs(self.run)
        records, dbs = [], []
        for home in homes(self.run):
            db = home / "burn_history.db"
            if db.exists():
                dbs.append(db)
                records += read_records(db, home.name)
        self.check_exits_and_hangs(jobs)
        self.check_exit_against_history(jobs, records)
        self.jobs = jobs
        self.check_serials(rule, first, conf, cameras, records)
        self.check_final(jobs, cameras)
        self.check_files(dbs)
        return self.report(jobs)

    def check_exits_and_hangs(self, jobs: list[Job]) -> None:
        for job in jobs:
            if job.hang:
                self.flag("hangs", f"job {job.id} ({job.kind}, fault {job.fault}) still ran after its bound; logs/{job.id}.*")
                continue
            allowed = set(EXIT_CODES)
            if job.signal in SIGNALS:
                allowed.add(128 + SIGNALS[job.signal])
            if job.rc not in allowed:
                self.flag("unknown exit codes", f"job {job.id} ({job.kind}, fault {job.fault}) ended with {job.rc}")
        for process in leftover_processes(self.run):
            self.flag("hangs", f"still running after the run: {process}")

    def check_exit_against_history(self, jobs: list[Job], records: list[Record]) -> None:
        """A job that exits 0 has no failed record among the records it printed."""
        by_key = {(r.home, r.id): r for r in records}
        for job in jobs:
            if job.rc != 0 or job.hang:
                continue
            try:
                output = (self.run / "logs" / f"{job.id}.out").read_text(errors="replace")
            except OSError:
                continue
            for match in re.finditer(r'"type":"burn","id":(\d+)', output):
                record = by_key.get((job.home, int(match.group(1))))
                if record and record.result != "pass":
                    self.flag(
                        "wrong passes",
                        f"job {job.id} ({job.kind}, fault {job.fault}) exited 0; {record.name()}"
                        f" (port {record.port}) says {record.result}",
                    )

    def check_serials(self, rule, first, conf, cameras, records) -> None:
        on_cameras = collections.defaultdict(list)
        for camera in cameras:
            if rule.number(camera.serial) is not None:
                on_cameras[camera.serial].append(camera)
        for serial, holders in on_cameras.items():
            if len(holders) > 1:
                places = "; ".join(f"{c.bench}:{c.port} {c.where}" for c in holders)
                self.flag("duplicate serials", f"{serial} on {len(holders)} cameras: {places}", len(holders) - 1)
        in_records = collections.defaultdict(list)
        for record in records:
            for value in record.issued:
                in_records[value].append(record)
        for serial, holders in in_records.items():
            if len(holders) > 1:
                names = ", ".join(r.name() for r in holders)
                self.flag("duplicate serials", f"{serial} issued in {len(holders)} records: {names}", len(holders) - 1)
        self.check_cameras_recorded(rule, cameras, records)
        self.check_gaps(rule, first, conf, on_cameras, in_records)

    def check_cameras_recorded(self, rule, cameras, records) -> None:
        by_serial = collections.defaultdict(list)
        for record in records:
            by_serial[record.serial].append(record)
        for camera in cameras:
            where = f"{camera.bench}:{camera.port} {camera.where}"
            if rule.number(camera.serial) is None:
                if camera.shipped:
                    self.flag(
                        "unrecorded cameras",
                        f"{where} was called passed but holds no serial from the rule file"
                        f' (serial "{camera.serial}", {camera.state})',
                    )
                continue
            matching = sorted(by_serial.get(camera.serial, []), key=lambda r: r.time)
            if not matching:
                self.flag("unrecorded cameras", f"{where} holds {camera.serial} and no record gave it")
                continue
            record = matching[-1]
            shown = (camera.vid, camera.pid, camera.bcd, camera.manufacturer, camera.product)
            recorded = (record.vid, record.pid, record.bcd, record.manufacturer, record.product)
            if shown != recorded:
                self.flag(
                    "unrecorded cameras",
                    f"{where} holds {camera.serial} with ids and strings {shown}; {record.name()} says {recorded}",
                )
            elif camera.shipped and record.result != "pass":
                self.flag("unrecorded cameras", f"{where} was called passed; {record.name()} says {record.result}")
            elif camera.state != "image":
                self.flag("unrecorded cameras", f"{where} holds {camera.serial} but is in state {camera.state}")

    def check_gaps(self, rule, first, conf, on_cameras, in_records) -> None:
        try:
            stored = Path(conf["rule_file"]).read_text(errors="replace").split()
        except OSError as error:
            self.flag("unexplained gaps", f"the rule file cannot be read: {error}")
            return
        final = rule.number(stored[1]) if len(stored) == 2 and stored[0] == rule.prefix + "*" * rule.digits + rule.suffix else None
        if final is None:
            self.flag("unexplained gaps", f"the rule file holds {stored!r}, not a rule of {conf['serial_marker']}")
            return
        used_up = used_up_values(self.run, rule) | spent_by_killed_jobs(self.run, rule, self.jobs)
        for number in range(first, final):
            value = rule.value(number)
            if value in on_cameras or value in used_up:
                continue
            holders = in_records.get(value, [])
            # A record of a job whose process died says "interrupted".
            if any(r.result in ("fail", "interrupted") for r in holders):
                continue
            if holders:
                names = ", ".join(r.name() for r in holders)
                self.flag("unexplained gaps", f"{value}: {names} passed, but no camera holds it")
            else:
                self.flag(
                    "unexplained gaps",
                    f"{value}: on no camera, in no record, logged as used up nowhere"
                    f"{self.suspects(rule, number, in_records)}",
                )
        beyond = sorted(v for v in set(on_cameras) | set(in_records) if (rule.number(v) or 0) >= final)
        for value in beyond:
            self.flag("duplicate serials", f"{value} was issued, but the rule file stands at {rule.value(final)} (rolled back)")

    def suspects(self, rule, number, in_records) -> str:
        """The jobs that started between the records of the serials around a
        gap: one of them took it."""
        def start_of(n, step):
            for k in range(n + step, n + 50 * step, step):
                holders = in_records.get(rule.value(k))
                if holders:
                    return min(milliseconds(r.time) for r in holders)
            return None

        before, after = start_of(number, -1), start_of(number, 1)
        found = [
            j
            for j in self.jobs
            if j.start_ms and (before is None or j.start_ms + 1000 >= before) and (after is None or j.start_ms <= after)
        ]
        if not found or len(found) > 6:
            return ""
        return "; taken by one of the jobs " + ", ".join(
            f"{j.id} ({j.kind}, fault {j.fault}{' ' + j.signal if j.signal != '0' else ''}, exit {j.rc})" for j in found
        )

    def check_final(self, jobs, cameras) -> None:
        shipped_by = {int(c.where.split()[-1]) for c in cameras if c.shipped}
        for job in jobs:
            if job.fault == "final" and (job.rc != 0 or job.id not in shipped_by):
                self.flag(
                    "unrecoverable cameras",
                    f"{job.port} failed its last burn, job {job.id} (exit {job.rc}); logs/{job.id}.err",
                )

    def check_files(self, dbs) -> None:
        for db in dbs:
            result = integrity(db)
            if result != "ok":
                self.flag("damaged histories", f"{db}: integrity_check says {result}")
        for home in homes(self.run):
            for path in home.iterdir():
                if TEMPORARY.match(path.name) and path.is_file():
                    self.flag("stale files", f"{path}: a temporary left behind")
                elif path.name.endswith("-journal"):
                    self.flag("stale files", f"{path}: a rollback journal left behind")
                elif path.name.endswith(".lock") and lock_held(path):
                    self.flag("stale files", f"{path}: still locked after every job ended")
        runtime = self.run / "runtime"
        if runtime.is_dir():
            for path in runtime.rglob("*"):
                if path.is_file() and lock_held(path):
                    self.flag("stale files", f"{path}: still locked after every job ended")

    def report(self, jobs: list[Job]) -> int:
        ran = [j for j in jobs if j.fault != "final"]
        passed = sum(1 for j in ran if j.rc == 0 and not j.hang)
        injected = sum(1 for j in ran if j.rc != 0 and j.fault != "none")
        unexplained_failures = sum(1 for j in ran if j.rc != 0 and j.fault == "none")
        c = self.counts
        print(
            f"soak: {len(ran)} jobs, {passed} passed, {injected} failed as injected,"
            f" {c['duplicate serials']} duplicate serials, {c['unrecorded cameras']} unrecorded cameras,"
            f" {c['unexplained gaps']} unexplained gaps, {c['unrecoverable cameras']} unrecoverable cameras,"
            f" {c['hangs']} hangs, {c['unknown exit codes']} unknown exit codes,"
            f" {c['damaged histories']} damaged histories, {c['stale files']} stale files,"
            f" {c['wrong passes']} wrong passes"
            f" ({unexplained_failures} failed without an injected fault)"
        )
        with open(self.run / "violations.txt", "w") as out:
            for kind, text in self.violations:
                out.write(f"{kind}: {text}\n")
        return 1 if self.violations else 0


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    return Check(Path(argv[1]).resolve()).run_all()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
