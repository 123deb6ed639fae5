# Sourced by the Windows scripts: makes the Windows build's wine prefix
# (build-windows/wine, or WINEPREFIX) once, before any program runs in it.
# Wine programs started at once on a prefix that does not exist yet each try
# to make it, and some of them fail ("chdir to /tmp/wine-.../server-...");
# the build lists its tests through several at once, so the first one to get
# here makes the prefix under a lock and the others wait for it.
wine_prefix_ready() {
  local ready="$WINEPREFIX/.burnbox-prefix-ready"
  [ -f "$ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wine wineboot --init </dev/null >/dev/null 2>&1
      wineserver -w </dev/null >/dev/null 2>&1 || true
      : >"$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
