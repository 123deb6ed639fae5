#!/usr/bin/env python3
"""The soak checker flags what it is there to find: a run folder of two
cameras, each planted fault on its own."""

import sqlite3
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(__file__).with_name("check.py")

SHOW = 'hub1 {port} 1b40:c123 bcdDevice 0102 "Maker" "Cam" "{serial}" chip 0xD2 flash 9F=EF3011 image'


# Job 2's start, in ms since 1970 (2027-01-01T00:00:10Z).
JOB_2_START_MS = 1798761610000


def write_run(folder: Path, cameras, records, rule_value, used_up=(), printed=(), spent=(), job_2_killed=False):
    """cameras: (port, serial) shipped; records: (port, result, serial);
    printed: the ids of the records job 1 printed; spent: the values the
    station's journal notes while job 2 ran, which was killed with SIGKILL
    when job_2_killed."""
    home = folder / "station" / "line"
    home.mkdir(parents=True)
    (folder / "logs").mkdir()
    (home / "iSerialNumber.txt").write_text(f"LINE-****\r\n{rule_value}\r\n")
    (folder / "run.conf").write_text(
        "serial_marker=LINE-****\nserial_first=LINE-0001\n" f"rule_file={home / 'iSerialNumber.txt'}\n"
    )
    job_2 = "signal\tKILL\t137" if job_2_killed else "none\t0\t0"
    (folder / "jobs.tsv").write_text(
        "1\tsingle\tline\ta:1\tnone\t0\t0\t0\t100\n" f"2\tsingle\tline\ta:2\t{job_2}\t0\t100\t{JOB_2_START_MS}\n"
    )
    (home / "spent_values.txt").write_text(
        "".join(f"2027-01-01T00:00:10.050Z {v} spent from iSerialNumber.txt by process 42\r\n" for v in spent)
    )
    (folder / "shipped.tsv").write_text(
        "".join(f"{i}\ta\t{SHOW.format(port=port, serial=serial)}\n" for i, (port, serial) in enumerate(cameras, 1))
    )
    (folder / "bench-final.txt").write_text("")
    (folder / "logs" / "1.err").write_text("".join(f"Used up by this failed job: {v}\n" for v in used_up))
    (folder / "logs" / "1.out").write_text("".join(f'{{"type":"burn","id":{i},"port":1}}\n' for i in printed))
    db = sqlite3.connect(home / "burn_history.db")
    db.executescript(
        "CREATE TABLE burns (id INTEGER PRIMARY KEY, time TEXT, port INTEGER, result TEXT,"
        " vid_after INTEGER, pid_after INTEGER, bcd_after INTEGER, manufacturer_after TEXT,"
        " product_after TEXT, serial_after TEXT, issued_serial TEXT);"
        "CREATE TABLE rule_values (burn_id INTEGER, position INTEGER, kind TEXT, file TEXT, value TEXT);"
    )
    for i, (port, result, serial) in enumerate(records, 1):
        db.execute(
            "INSERT INTO burns VALUES (?, ?, ?, ?, 6976, 49443, 258, 'Maker', 'Cam', ?, ?)",
            (i, f"2027-01-01T00:00:0{i}Z", port, result, serial, serial),
        )
        db.execute("INSERT INTO rule_values VALUES (?, 0, 'serial', 'iSerialNumber.txt', ?)", (i, serial))
    db.commit()
    db.close()


def check(**run):
    with tempfile.TemporaryDirectory() as folder:
        write_run(Path(folder), **run)
        result = subprocess.run([sys.executable, CHECKER, folder], capture_output=True, text=True, timeout=60)
        violations = (Path(folder) / "violations.txt").read_text()
    return result.returncode, result.stdout, violations


class CheckerFlagsPlantedFaults(unittest.TestCase):
    def test_a_clean_run_passes(self):
        rc, out, violations = check(
            cameras=[(1, "LINE-0001"), (2, "LINE-0002")],
            records=[(1, "pass", "LINE-0001"), (2, "pass", "LINE-0002")],
            rule_value="LINE-0003",
        )
        self.assertEqual((rc, violations), (0, ""), out)
        self.assertIn("0 duplicate serials, 0 unrecorded cameras, 0 unexplained gaps", out)

    def test_each_planted_fault_is_flagged(self):
        cases = [
            # what is planted, the run, the counter that must say 1
            (
                "one serial on two cameras and in two records",
                dict(
                    cameras=[(1, "LINE-0001"), (2, "LINE-0001")],
                    records=[(1, "pass", "LINE-0001"), (2, "pass", "LINE-0001")],
                    rule_value="LINE-0002",
                ),
                "2 duplicate serials",
            ),
            (
                "a camera no record gave its serial",
                dict(
                    cameras=[(1, "LINE-0001"), (2, "LINE-0002")],
                    records=[(1, "pass", "LINE-0001")],
                    rule_value="LINE-0003",
                ),
                "1 unrecorded cameras",
            ),
            (
                "a shipped camera whose record says it failed",
                dict(
                    cameras=[(1, "LINE-0001")],
                    records=[(1, "fail", "LINE-0001")],
                    rule_value="LINE-0002",
                ),
                "1 unrecorded cameras",
            ),
            (
                "a serial the rule file moved past that nothing explains",
                dict(
                    cameras=[(1, "LINE-0001"), (2, "LINE-0003")],
                    records=[(1, "pass", "LINE-0001"), (2, "pass", "LINE-0003")],
                    rule_value="LINE-0004",
                ),
                "1 unexplained gaps",
            ),
            (
                "a serial handed out again after the rule file went back",
                dict(
                    cameras=[(1, "LINE-0001"), (2, "LINE-0002")],
                    records=[(1, "pass", "LINE-0001"), (2, "pass", "LINE-0002")],
                    rule_value="LINE-0002",
                ),
                "1 duplicate serials",
            ),
            (
                "a job that exited 0 with a failed record of its own",
                dict(
                    cameras=[(1, "LINE-0001")],
                    records=[(1, "pass", "LINE-0001"), (2, "fail", "LINE-0002")],
                    rule_value="LINE-0003",
                    printed=[1, 2],
                ),
                "1 wrong passes",
            ),
        ]
        for planted, run, counted in cases:
            with self.subTest(planted):
                rc, out, violations = check(**run)
                self.assertEqual(rc, 1, out)
                self.assertIn(counted, out)
                self.assertNotEqual(violations, "")

    def test_a_gap_is_explained_by_a_failed_record_or_a_used_up_line(self):
        for explained, run in [
            ("failed record", dict(records=[(1, "pass", "LINE-0001"), (2, "fail", "LINE-0002")])),
            ("used-up line", dict(records=[(1, "pass", "LINE-0001")], used_up=["LINE-0002"])),
            ("interrupted record", dict(records=[(1, "pass", "LINE-0001"), (2, "interrupted", "LINE-0002")])),
            (
                "spent while a killed job ran",
                dict(records=[(1, "pass", "LINE-0001")], spent=["LINE-0002"], job_2_killed=True),
            ),
        ]:
            with self.subTest(explained):
                rc, out, violations = check(cameras=[(1, "LINE-0001")], rule_value="LINE-0003", **run)
                self.assertEqual((rc, violations), (0, ""), out)


    def test_a_value_spent_by_a_job_that_was_not_killed_needs_its_record(self):
        rc, out, violations = check(
            cameras=[(1, "LINE-0001")], records=[(1, "pass", "LINE-0001")], rule_value="LINE-0003", spent=["LINE-0002"]
        )
        self.assertEqual(rc, 1, out)
        self.assertIn("1 unexplained gaps", out)
        self.assertIn("LINE-0002", violations)


if __name__ == "__main__":
    unittest.main()
