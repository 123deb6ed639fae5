#!/usr/bin/env bash
# Runs COMMAND with a throwaway PostgreSQL cluster: initdb into a temporary
# folder, the server listening on a Unix socket in that folder only (no TCP
# at all), PGHOST, PGPORT, PGUSER and PGDATABASE exported for COMMAND. The
# cluster is stopped and removed afterwards, whatever COMMAND's end.
#
#   scripts/with-postgres.sh -- build/bin/test_line
set -euo pipefail

if [ "${1:-}" = "--" ]; then shift; fi
if [ $# -eq 0 ]; then
  echo "usage: $0 -- COMMAND [ARG...]" >&2
  exit 64
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "with-postgres: no PostgreSQL server installed (initdb not found under /usr/lib/postgresql)" >&2
  exit 69
fi

# initdb and the server refuse to run as root: the cluster is then the
# postgres account's, in a folder it may write.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi

cluster=$(mktemp -d "${TMPDIR:-/tmp}/burnbox-pg.XXXXXX")
chmod 0755 "$cluster"
[ ${#as_owner[@]} -gt 0 ] && chown postgres: "$cluster"
cleanup() {
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
  rm -rf "$cluster"
}
trap cleanup EXIT INT TERM

"${as_owner[@]}" "$bindir/initdb" -D "$cluster/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
  >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 70; }
"${as_owner[@]}" "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
  -o "-c listen_addresses='' -c unix_socket_directories='$cluster' -c max_connections=120" start >/dev/null \
  || { cat "$cluster/server.log" >&2; exit 70; }

export PGHOST="$cluster" PGPORT=5432 PGUSER=postgres PGDATABASE=postgres
export BURNBOX_LINE_TEST_SERVER=1
set +e
"$@"
status=$?
set -e
exit $status
