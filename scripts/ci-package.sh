#!/usr/bin/env bash
# Builds the Debian package, installs it with the system's package tool, runs
# the installed programs (--version, --list, the man pages, the demo's burns
# on the installed files), then purges the package and checks that none of its
# files is left. Needs root; CI runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "ci-package: installing the package needs root" >&2
  exit 1
fi

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "ci-package: $*" >&2
  exit 1
}
export DEBIAN_FRONTEND=noninteractive
apt_log=$(mktemp)
trap 'rm -f "$apt_log"' EXIT

step "Package"
deb=$(scripts/package.sh | tail -n 1)
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
desktop-file-validate data/desktop/burnbox.desktop

step "lintian"
# Errors and warnings fail the build; what is only information (the demo's
# text files outside /usr/share/doc, the compiler's .comment section) does
# not. The package needs no overrides.
code=0
found=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || code=$?
grep -v '^running with root privileges' <<<"$found" || true
[ "$code" -eq 0 ] || fail "lintian reports errors or warnings in $deb (exit $code)"

step "Install"
# The package's dependencies may need the archive's lists, which a fresh
# machine may not have yet.
if ! apt-get install -y -q "$deb" >"$apt_log" 2>&1; then
  apt-get update -qq
  apt-get install -y -q "$deb" >"$apt_log" 2>&1 || {
    cat "$apt_log" >&2
    fail "apt-get could not install $deb"
  }
fi
version=$(dpkg-query -W -f='${Version}' burnbox)
mapfile -t files < <(dpkg-query -L burnbox)
echo "burnbox $version installed: ${#files[@]} paths"
for f in /usr/bin/burnbox /usr/bin/burnbox-sim /usr/lib/udev/rules.d/70-burnbox.rules \
  /usr/share/applications/burnbox.desktop /usr/share/icons/hicolor/scalable/apps/burnbox.svg \
  /usr/share/burnbox/demo/station/setting.ini; do
  [ -f "$f" ] || fail "the package does not install $f"
done

step "burnbox --version"
for program in burnbox burnbox-sim; do
  shown=$("$program" --version)
  echo "$shown"
  [ "$shown" = "$program $version" ] || fail "$program --version shows '$shown', the package is $version"
done

step "burnbox --list"
# The machine's own cameras, through the Linux backend: none on a CI machine.
timeout 120 burnbox --list || fail "burnbox --list ended with $?"

step "burnbox without a station folder"
# The installed program's own folder is /usr/bin: without --home or
# BURNBOX_HOME it refuses to keep its files there, and says what to give.
code=0
shown=$(cd / && env -u BURNBOX_HOME burnbox -silent -s camera_fw.bin 2>&1) || code=$?
echo "$shown"
[ "$code" -eq 78 ] || fail "burnbox without --home ended with $code, not 78"
case "$shown" in
  *"give --home DIR or set BURNBOX_HOME"*) ;;
  *) fail "burnbox without --home does not say what to give" ;;
esac
for f in Result.txt CmdModeLog.log burn_log.txt burn_history.db; do
  [ ! -e "/usr/bin/$f" ] || fail "burnbox wrote /usr/bin/$f"
done

step "man burnbox"
for page in "1 burnbox" "1 burnbox-sim" "5 burnbox-station"; do
  # shellcheck disable=SC2086 # section and name
  text=$(MANWIDTH=80 man -P cat $page 2>&1) || fail "man $page: $text"
  [ -n "$text" ] || fail "man $page shows nothing"
done
MANWIDTH=80 man -P cat burnbox | sed -n '1,12p'

step "The demo, on the installed files"
BURNBOX_BIN=/usr/bin scripts/demo.sh

step "Purge"
apt-get purge -y -q burnbox >"$apt_log" 2>&1 || {
  cat "$apt_log" >&2
  fail "apt-get could not purge burnbox"
}
status=$(dpkg-query -W -f='${db:Status-Abbrev}' burnbox 2>/dev/null || true)
case "$status" in
  "" | "un "* | "pn "*) ;;
  *) fail "burnbox is still known to dpkg as '$status'" ;;
esac
left=()
for f in "${files[@]}"; do
  # Folders such as /usr/bin belong to other packages too; files are ours.
  if [ -e "$f" ] && [ ! -d "$f" ]; then left+=("$f"); fi
done
for d in /usr/share/burnbox /usr/share/doc/burnbox; do
  [ ! -e "$d" ] || left+=("$d")
done
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
echo "purged: none of its ${#files[@]} paths is left"
