#!/usr/bin/env python3
"""Holds a burn history as a reader that locks it would: an exclusive
transaction for the given milliseconds, then lets go.

Usage: hold_history.py DB MILLISECONDS
Prints "locked" once the lock is held."""

import sqlite3
import sys
import time


def main() -> int:
    db, hold_ms = sys.argv[1], int(sys.argv[2])
    connection = sqlite3.connect(db, timeout=30, isolation_level=None)
    try:
        connection.execute("BEGIN EXCLUSIVE")
        connection.execute("SELECT count(*) FROM burns").fetchone()
        print("locked", flush=True)
        time.sleep(hold_ms / 1000)
        connection.execute("COMMIT")
    except sqlite3.Error as error:
        print(f"hold_history: {db}: {error}", file=sys.stderr)
        return 1
    finally:
        connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
