# Sourced by the native windows' end-to-end checks (windows-gui-e2e.sh,
# windows-gui-device-e2e.sh): the count of passed and failed checks, a check
# that shows the failing step's output, and the Windows form of a path.
# The caller sets $work, a folder of its own.
passed=0
failed=0
# check NAME COMMAND...: runs COMMAND, counting it as NAME's pass or failure.
check() {
  local name=$1
  shift
  if "$@" >"$work/step.txt" 2>&1; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/     | /' "$work/step.txt" | head -n 20
  fi
}
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
