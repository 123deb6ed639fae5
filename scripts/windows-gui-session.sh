# Sourced by the scripts that show the native windows under wine. Their
# windows need a wine session whose desktop was made on a display: wine makes
# a session's desktop once, for the first program that needs it, and every
# later program of the session draws there. The build's own prefix does not
# serve, for its session is started without a display (scripts/windows-test.sh
# starts it so for the engine's tests), and a window made on its desktop fails
# (error 1400). So the windows get a prefix of their own,
# build-windows/wine-gui, whose desktop is a wine desktop window of
# 1600 x 1000 (title bars drawn by wine, no window manager needed; under wine
# the multi-camera window is about 1,290 pixels wide), and each
# run gets a fresh session of it on a private Xvfb display, one run at a time.
#
# gui_session_start: after it, WINEPREFIX and DISPLAY name that prefix and
# display, and the session ends with the script (gui_session_end, on EXIT).
# Programs started with the descriptor 8 closed (8>&-) do not hold the lock.

gui_session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
gui_session_xvfb=""
gui_session_work=""

# Makes the prefix once, under the lock of its own making.
gui_prefix_ready() {
  local ready="$WINEPREFIX/.burnbox-gui-desktop-1600x1000"
  [ -f "$ready" ] && return 0
  # shellcheck source=scripts/wine-prefix.sh
  source "$gui_session_root/scripts/wine-prefix.sh"
  wine_prefix_ready
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1600x1000 /f </dev/null >/dev/null 2>&1
      wineserver -w </dev/null >/dev/null 2>&1 || true
      : >"$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# A private Xvfb display, its number chosen by the server itself (no race
# with other displays started at the same time on this machine).
gui_display_start() {
  gui_session_work=$(mktemp -d -t burnbox-gui-session.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$gui_session_work/display" </dev/null \
    >"$gui_session_work/xvfb.log" 2>&1 8>&- &
  gui_session_xvfb=$!
  for _ in $(seq 1 300); do
    [ -s "$gui_session_work/display" ] && break
    kill -0 "$gui_session_xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$gui_session_work/display" ]; then
    echo "windows-gui-session: Xvfb did not start:" >&2
    cat "$gui_session_work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$gui_session_work/display")"
}

gui_session_end() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  if [ -n "$gui_session_xvfb" ]; then
    kill "$gui_session_xvfb" 2>/dev/null || true
    wait "$gui_session_xvfb" 2>/dev/null || true
    gui_session_xvfb=""
  fi
  [ -n "$gui_session_work" ] && rm -rf "$gui_session_work"
  gui_session_work=""
}

gui_session_start() {
  export WINEPREFIX="$gui_session_root/build-windows/wine-gui" WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  mkdir -p "$gui_session_root/build-windows"
  exec 8>"$WINEPREFIX.session.lock"
  flock 8
  gui_prefix_ready
  # What a run killed before its end left behind goes first.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  trap gui_session_end EXIT
  gui_display_start
}
