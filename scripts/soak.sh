#!/usr/bin/env bash
# Soak and fault campaign: runs a station of eight ports for N jobs (single
# camera -s jobs, Download ALL walks, multi-camera batches, and two -s
# processes at once, the second on a second bench of eight ports since a
# bench is driven by one process at a time) with the faults a line sees
# injected at random moments, then
# burns every camera that failed once more and checks the result from the
# bench, the rule file and the burn history (tools/soak/check.py).
#
# Usage: scripts/soak.sh [--burns N] [--seed S] [--bus] [--out DIR] [--scale X]
#   --burns N  jobs to run (default 3000)
#   --seed S   the seed of the job and fault plan (default: from the clock);
#              the same seed gives the same plan
#   --bus      drive the cameras on the emulated USB bus through the Linux
#              backend (burnbox-sim usb) instead of the bench's own port
#   --out DIR  the folder that keeps the run (default /tmp/burnbox-soak-SEED)
#   --scale X  BURNBOX_TIME_SCALE (default 0.01, on the bus 0.02)
# BURNBOX_BIN names the folder of burnbox and burnbox-sim (default build/bin).
# Exits 0 when the check found nothing, 1 on a violation, 2 on a usage error
# or a station that could not be set up.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BURNBOX_BIN:-$root/build/bin}
checker=$root/tools/soak/check.py

burns=3000
seed=$(($(date +%s) % 1000000))
bus=0
out=
scale=

usage() {
  sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --burns) burns=${2:?}; shift 2 ;;
    --seed) seed=${2:?}; shift 2 ;;
    --bus) bus=1; shift ;;
    --out) out=${2:?}; shift 2 ;;
    --scale) scale=${2:?}; shift 2 ;;
    -h | --help) usage ;;
    *) echo "soak: unknown option $1" >&2; usage ;;
  esac
done
[[ $burns =~ ^[0-9]+$ && $burns -ge 1 ]] || { echo "soak: --burns takes a positive number" >&2; exit 2; }
[[ $seed =~ ^[0-9]+$ ]] || { echo "soak: --seed takes a number" >&2; exit 2; }
[ -n "$scale" ] || { [ $bus = 1 ] && scale=0.02 || scale=0.01; }
[ -n "$out" ] || out=/tmp/burnbox-soak-$seed$([ $bus = 1 ] && echo -bus)
for tool in "$bin/burnbox" "$bin/burnbox-sim"; do
  [ -x "$tool" ] || { echo "soak: $tool is missing; build first (scripts/build.sh)" >&2; exit 2; }
done
if [ -e "$out" ]; then
  echo "soak: $out exists; name another folder with --out" >&2
  exit 2
fi

declare -A bench_dir=([a]=$out/bench [b]=$out/bench2)
station=$out/station # every home below it; a small tmpfs when it can be mounted
logs=$out/logs
# The families the sample image serves on a serial flash; 'l' needs its
# parallel part, settings and boot-block image, 'n' an image of its own.
families=(f g h i j k m o)
ports=(1 2 3 4 5 6 7 8)
serial_marker='LINE-******'
serial_first='LINE-000001'

export BURNBOX_TIME_SCALE=$scale
export XDG_CONFIG_HOME=$out/config XDG_RUNTIME_DIR=$out/runtime
unset BURNBOX_HOME BURNBOX_BENCH DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Real seconds a job may take before it counts as hung (the bus's own work
# is not scaled).
# Fault delays are stretched on the bus, whose jobs take longer.
if [ $bus = 1 ]; then
  bound_single=90 bound_walk=240 bound_multi=300 stretch=4
else
  bound_single=45 bound_walk=120 bound_multi=150 stretch=1
fi

# A camera's place is BENCH:PORT, bench a (every kind of job) or b (the
# second process of a pair).
declare -A family_of  # place -> family of the camera plugged there
declare -A cameras_on # place -> cameras plugged into it so far
declare -A hwid_of    # port -> the -HWID value that names its camera
declare -A touched    # place -> 1 while its camera was burned and not shipped
declare -A job_pid job_kind job_home job_port job_fault job_signal job_start job_bound job_bench
disk_full=0
current_job=setup
disk_limited=0

say() { echo "soak: $*" >&2; }

# note TEXT: what a fault did, with the time, in the current job's logs.
note() { echo "$(date +%T.%N | cut -c1-12) $*" >>"$logs/$current_job.fault"; }

# sleep_ms MS: sleeps the planned delay, stretched on the bus.
sleep_ms() {
  local ms=$(($1 * stretch))
  sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
}

# sim BENCH VERB ARGS...
sim() { "$bin/burnbox-sim" "$2" "${bench_dir[$1]}" "${@:3}"; }

# The burnbox command line of a job on BENCH in HOME: through the bench's
# port, or on the emulated bus with the bench's cameras.
tool_command() {
  local bench=${bench_dir[$1]} home=$2
  shift 2
  if [ $bus = 1 ]; then
    printf '%s\0' "$bin/burnbox-sim" usb "$bench" -- "$bin/burnbox" --home "$home" "$@"
  else
    printf '%s\0' "$bin/burnbox" --bench "$bench" --home "$home" "$@"
  fi
}

# --- the station ------------------------------------------------------------

# family_for BENCH PORT N: the family of the N-th camera plugged there; a
# function of the seed only, so that a seed gives the same cameras.
family_for() {
  local shift=0
  [ "$1" = b ] && shift=4
  echo "${families[$(((seed + shift + $2 * 5 + $3 * 7) % ${#families[@]}))]}"
}

# plug_fresh BENCH PORT: a new, blank camera.
plug_fresh() {
  local place=$1:$2 n=$((${cameras_on[$1:$2]:-0} + 1))
  cameras_on[$place]=$n
  family_of[$place]=$(family_for "$1" "$2" "$n")
  sim "$1" plug --port "$2" --family "${family_of[$place]}" >/dev/null
}

mount_station() {
  mkdir -p "$station"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=48m,mode=0755 soak-station "$station" 2>/dev/null; then
    disk_limited=1
    say "station folder on a 48 MiB tmpfs: disk-full faults fill it"
  else
    say "station folder on the disk: no tmpfs could be mounted (not root?), so no disk-full faults"
  fi
}

write_home() {
  local home=$station/$1 extra=$2 rule=$3
  mkdir -p "$home"
  cp "$out/cam.bin" "$home/cam.bin"
  printf '[SETTING]\nBIN=cam.bin\nWriteLog=1\n%s[STRING]\niSBurn=1\niSAutoPlus=1\niSBurnRuleType=1\niSFile=iSerialNumber.txt\n' \
    "$extra" >"$home/setting.ini"
  if [ "$rule" = file ]; then
    printf '%s\r\n%s\r\n' "$serial_marker" "$serial_first" >"$home/iSerialNumber.txt"
  else
    # A station sharing the line's counter through a link to its rule file.
    ln -s ../line/iSerialNumber.txt "$home/iSerialNumber.txt"
  fi
}

# wait_for_text FILE TEXT PID: true once FILE holds TEXT; false when PID
# ended first or a minute passed.
wait_for_text() {
  for _ in $(seq 3000); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || { grep -qF "$2" "$1" 2>/dev/null; return; }
    sleep 0.02
  done
  return 1
}

# The multi-camera station learns hub ports 1 to 8 in order, so that row N
# is port N.
learn_ports() {
  local log=$logs/learn.out # its messages go to standard output
  local -a command
  mapfile -d '' command < <(tool_command a "$station/multi" --learn-ports ${#ports[@]})
  (cd "$station/multi" && exec setsid "${command[@]}" >"$logs/learn.out" 2>"$log") &
  local pid=$!
  local text="Please use the same camera plug in!"
  for port in "${ports[@]}"; do
    if ! wait_for_text "$log" "$text" $pid; then
      kill -KILL -- -$pid 2>/dev/null
      say "learning the ports stopped before port $port; see $log"
      return 1
    fi
    plug_fresh a "$port"
    text=$(printf 'Port %02d remember!' "$port")
    if ! wait_for_text "$log" "$text" $pid; then
      kill -KILL -- -$pid 2>/dev/null
      say "learning the ports stopped at port $port; see $log"
      return 1
    fi
    sim a unplug --port "$port" >/dev/null
  done
  wait $pid || { say "learning the ports failed; see $log"; return 1; }
}

# Reads each port's -HWID value from the list: the part of the device id
# from "&mi_" on, which stays when a burn changes the ids.
read_hwids() {
  local -a command
  mapfile -d '' command < <(tool_command a "$station/line" --list --json)
  local listing
  listing=$(cd "$station/line" && "${command[@]}" 2>>"$logs/setup.err")
  for port in "${ports[@]}"; do
    local id
    id=$(grep -o "\"port\":$port,\"device_id\":\"[^\"]*\"" <<<"$listing" | sed 's/.*"device_id":"//; s/"$//; s/\\\\/\\/g')
    hwid_of[$port]=${id#*vid_????&pid_????}
    [ ${#hwid_of[$port]} -ge 21 ] || { say "no device id for port $port in the list"; return 1; }
  done
}

setup_station() {
  mkdir -p "$logs" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  "$root/data/demo/make-sample-image.sh" "$out/cam.bin" 1B40 C123 0102 'Burnbox Test' 'Test Camera' SN0001 || return 1
  mount_station
  write_home line "" file
  write_home line2 "" link
  write_home walk $'DownloadAll=1\n' link
  write_home multi $'MultipleMode=1\nMultiDeviceCount=8\n' link
  sim a new >/dev/null && sim b new >/dev/null || return 1
  learn_ports || return 1
  for port in "${ports[@]}"; do plug_fresh a "$port" && plug_fresh b "$port"; done
  read_hwids || return 1
  {
    echo "seed=$seed"
    echo "burns=$burns"
    echo "bus=$bus"
    echo "scale=$scale"
    echo "disk_limited=$disk_limited"
    echo "serial_marker=$serial_marker"
    echo "serial_first=$serial_first"
    echo "rule_file=$station/line/iSerialNumber.txt"
  } >"$out/run.conf"
}

# --- the plan ---------------------------------------------------------------

# One line per job: number, kind, port, second port, home, silent, fault,
# fault's value, delay (ms). Drawn from the seed alone.
make_plan() {
  RANDOM=$seed
  local n=1 faults=(unplug transfer stall no_return power_loss signal disk_full history_locked)
  while [ $n -le "$burns" ]; do
    local r=$((RANDOM % 100)) kind port=$((RANDOM % 8 + 1)) port2=0 home=line silent=$((RANDOM % 2))
    if [ $r -lt 55 ]; then
      kind=single
    elif [ $r -lt 70 ] && [ $n -lt "$burns" ]; then
      kind=pair
      port2=$((RANDOM % 8 + 1))
    elif [ $r -lt 85 ]; then
      kind=walk
    else
      kind=multi
    fi
    [ $kind = single ] || [ $kind = pair ] && [ $((RANDOM % 2)) = 0 ] && home=line2
    local fault=none value=0 delay=$((RANDOM % 700 + 20))
    if [ $((RANDOM % 100)) -lt 40 ]; then
      fault=${faults[$((RANDOM % ${#faults[@]}))]}
      case $fault in
        transfer) value=$((RANDOM % 400 + 1)) ;;
        stall) value=$((RANDOM % 3)) ;;
        power_loss) value=$((RANDOM % 450 + 1)) ;;
        signal) value=$(((RANDOM % 3) + 1)) ;; # 1 TERM, 2 INT, 3 KILL
        history_locked) value=$((RANDOM % 4500 + 500)) ;;
      esac
    fi
    echo "$n $kind $port $port2 $home $silent $fault $value $delay"
    [ $kind = pair ] && n=$((n + 2)) || n=$((n + 1))
  done
}

# --- jobs -------------------------------------------------------------------

# start_job ID KIND BENCH HOME PORT BOUND ARGS...: the tool in the
# background, in a process group of its own, in the home folder.
start_job() {
  local id=$1 kind=$2 bench=$3 home_name=$4 port=$5 bound=$6
  local home=$station/$home_name
  shift 6
  local -a command
  mapfile -d '' command < <(tool_command "$bench" "$home" "$@")
  (cd "$home" && exec setsid "${command[@]}" >"$logs/$id.out" 2>"$logs/$id.err" </dev/null) &
  job_pid[$id]=$!
  job_kind[$id]=$kind job_home[$id]=$home_name job_port[$id]=$bench:$port job_bound[$id]=$bound job_bench[$id]=$bench
  job_fault[$id]=${job_fault[$id]:-none} job_signal[$id]=${job_signal[$id]:-0}
  job_start[$id]=$(date +%s%N)
  printf '%s\n' "${command[*]}" >"$logs/$id.cmd"
}

# finish_job ID: waits for the job within its bound; a job still running
# then is a hang and is killed. One line in jobs.tsv: job, kind, home,
# bench:port, fault, signal, exit code, hang, ms, start (ms since 1970).
finish_job() {
  local id=$1 pid=${job_pid[$1]} hang=0
  local limit=$((${job_start[$id]} + ${job_bound[$id]} * 1000000000))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$(date +%s%N)" -gt $limit ]; then
      hang=1
      kill -KILL -- "-$pid" 2>/dev/null
      break
    fi
    sleep 0.02
  done
  wait "$pid"
  local rc=$?
  local ms=$((($(date +%s%N) - ${job_start[$id]}) / 1000000))
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "${job_kind[$id]}" "${job_home[$id]}" "${job_port[$id]}" \
    "${job_fault[$id]}" "${job_signal[$id]}" "$rc" "$hang" "$ms" $((${job_start[$id]} / 1000000)) >>"$out/jobs.tsv"
}

single_args() {
  local port=$1 silent=$2
  local -a args=(-s cam.bin -HWID "${hwid_of[$port]}" --json)
  [ "$silent" = 1 ] && args=(-silent "${args[@]}")
  printf '%s\0' "${args[@]}"
}

# job_single ID PORT HOME SILENT [BENCH [SWITCH...]]
job_single() {
  local id=$1 port=$2 home=$3 silent=$4 bench=${5:-a}
  local -a args
  mapfile -d '' args < <(single_args "$port" "$silent")
  touched[$bench:$port]=1
  start_job "$id" single "$bench" "$home" "$port" $bound_single "${@:6}" "${args[@]}"
}

# The second process of a pair, on the second bench. Both processes of a
# pair allow another instance (-sa): without it the first would refuse to
# run whenever the second took the instance lock before it.
job_second() {
  local id=$1 port=$2 home=$3 silent=$4
  local -a args
  mapfile -d '' args < <(single_args "$port" "$silent")
  touched[b:$port]=1
  start_job "$id" single b "$home" "$port" $bound_single -sa "${args[@]}"
}

job_walk() {
  local id=$1 silent=$2 port
  for port in "${ports[@]}"; do touched[a:$port]=1; done
  if [ "$silent" = 1 ]; then
    start_job "$id" walk a walk all $bound_walk -silent -s cam.bin --json
  else
    start_job "$id" walk a walk all $bound_walk -s cam.bin --json
  fi
}

job_multi() {
  local id=$1 port
  for port in "${ports[@]}"; do touched[a:$port]=1; done
  start_job "$id" multi a multi all $bound_multi --multi-once --json
}

# --- faults -----------------------------------------------------------------
# Faults armed before a job (transfer, stall, no_return, power_loss,
# disk_full, history_locked) and those sent while it runs (unplug, signal).

# The burnbox process of a job: the job itself, or on the bus the command
# that burnbox-sim usb runs.
tool_pid() {
  local pid=$1
  if [ $bus = 1 ]; then
    local child
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      child=$(ps -o pid= --ppid "$pid" 2>/dev/null | head -1 | tr -d ' ')
      [ -n "$child" ] && { echo "$child"; return; }
      sleep 0.02
    done
  fi
  echo "$pid"
}

fault_transfer() {
  note "a:$1 transfer $2 fails, $((1 + $2 % 3)) in a row"
  sim a fault --port "$1" --fail-transfer "$2" --count $((1 + $2 % 3)) >/dev/null
}

fault_stall() {
  note "a:$1 stall $2 (0 busy for ever, 1 not ready 40 times, 2 400 transfers not ready)"
  case $2 in
    0) sim a fault --port "$1" --stuck-busy >/dev/null ;;
    1) sim a fault --port "$1" --not-ready 40 >/dev/null ;;
    *) sim a fault --port "$1" --fail-transfer $((20 + $1 * 13)) --count 400 --status 0x80070015 >/dev/null ;;
  esac
}

fault_no_return() {
  note "a:$1 stays off after the restart that ends its burn"
  sim a fault --port "$1" --off-after-restart >/dev/null
}

fault_power_loss() {
  note "a:$1 loses power at transfer $2"
  sim a fault --port "$1" --drop-at "$2" >/dev/null
}

clear_faults() { sim "${2:-a}" fault --port "$1" --clear >/dev/null; }

# The flash file of the camera on BENCH's hub1 PORT, as bench.txt names it.
flash_file_of() {
  awk -v section="[camera hub1 $2]" '
    $0 == section { inside = 1; next }
    /^\[/ { inside = 0 }
    inside && $1 == "flash-file" { print $3; exit }
  ' "${bench_dir[$1]}/bench.txt"
}

# A camera pulled out mid-write and plugged back with what its flash held.
# A copy taken before the pull would miss the writes the camera took between
# the copy and the pull (and could even undo a whole burn the tool had
# already read back): the flash file is kept by a second name instead, so
# that it holds every write the camera took until the tool saw it leave.
fault_unplug() {
  local port=$1 delay_ms=$2 saved=$out/unplugged-$1.bin kept=$out/unplugged-$1.kept flash
  sleep_ms "$delay_ms"
  flash=$(flash_file_of a "$port")
  rm -f "$kept"
  [ -n "$flash" ] && ln "${bench_dir[a]}/$flash" "$kept" 2>/dev/null || { note "a:$port could not be kept"; return 0; }
  sim a unplug --port "$port" >/dev/null 2>&1 || { note "a:$port could not be unplugged"; rm -f "$kept"; return 0; }
  note "a:$port unplugged"
  sleep_ms $((100 + delay_ms % 200))
  mv -f "$kept" "$saved"
  sim a plug --port "$port" --family "${family_of[a:$port]}" --image "$saved" >/dev/null
  note "a:$port plugged back with what its flash held"
}

fault_signal() {
  local pid=$1 signal=$2 delay_ms=$3
  sleep_ms "$delay_ms"
  if kill -s "$signal" "$(tool_pid "$pid")" 2>/dev/null; then note "SIG$signal sent"; else note "SIG$signal: the job had ended"; fi
}

# The station folder's disk full: a filler takes every free block until
# release_disk (the next job's end, or a moment into it).
fill_disk() {
  [ $disk_limited = 1 ] || return 0
  dd if=/dev/zero of="$station/.soak-filler" bs=64k 2>/dev/null
  dd if=/dev/zero of="$station/.soak-filler-tail" bs=512 2>/dev/null
  disk_full=1
  note "station folder full"
}

release_disk() {
  [ $disk_full = 1 ] && note "station folder has room again"
  rm -f "$station/.soak-filler" "$station/.soak-filler-tail"
  disk_full=0
}

# A reader of the burn history holding it: an exclusive transaction for the
# given milliseconds (shorter than the tool's busy timeout).
fault_history_locked() {
  local db=$station/$1/burn_history.db hold_ms=$2
  [ -f "$db" ] || return 0
  /usr/bin/python3 "$root/tools/soak/hold_history.py" "$db" "$hold_ms" >"$logs/holder.out" 2>&1 &
  holder_pid=$!
  for _ in $(seq 200); do
    grep -q locked "$logs/holder.out" 2>/dev/null && { note "$db held for $hold_ms ms"; return 0; }
    kill -0 $holder_pid 2>/dev/null || return 0
    sleep 0.02
  done
}

signal_name() { case $1 in 1) echo TERM ;; 2) echo INT ;; *) echo KILL ;; esac }

# --- after a job ------------------------------------------------------------

# The ports whose camera the job's output calls passed: its burn records,
# or the rows of a batch (row N is port N).
passed_ports() {
  local file=$1
  grep '"type":"burn"' "$file" 2>/dev/null | grep '"result":"pass"' | sed -n 's/.*"hub":"[^"]*","port":\([0-9]*\),.*/\1/p'
  grep '"type":"port"' "$file" 2>/dev/null | grep '"result":"pass"' | sed -n 's/.*"type":"port","port":\([0-9]*\),.*/\1/p'
}

# The ports the job burned (its records), passed or not.
burned_ports() {
  grep '"type":"burn"' "$1" 2>/dev/null | sed -n 's/.*"hub":"[^"]*","port":\([0-9]*\),.*/\1/p'
}

# A camera the tool called passed leaves the line as the operator takes it:
# its state as the bench shows it now is kept, and a new camera takes its
# place.
# ship BENCH PORT JOB
ship() {
  local bench=$1 port=$2 id=$3 line
  line=$(sim "$bench" show | grep "^hub1 $port ")
  [ -n "$line" ] || return 0
  printf '%s\t%s\t%s\n' "$id" "$bench" "$line" >>"$out/shipped.tsv"
  sim "$bench" unplug --port "$port" >/dev/null
  plug_fresh "$bench" "$port"
  touched[$bench:$port]=0
}

after_jobs() {
  local -a ids=("$@")
  local port
  declare -A seen=()
  for id in "${ids[@]}"; do
    local bench=${job_bench[$id]}
    for port in $(burned_ports "$logs/$id.out"); do touched[$bench:$port]=1; done
    for port in $(passed_ports "$logs/$id.out"); do
      [ -n "${seen[$bench:$port]:-}" ] && continue
      seen[$bench:$port]=1
      ship "$bench" "$port" "$id"
    done
  done
}

# --- one planned job --------------------------------------------------------

run_planned() {
  local n=$1 kind=$2 port=$3 port2=$4 home=$5 silent=$6 fault=$7 value=$8 delay=$9
  local -a ids=("$n")
  [ $kind = pair ] && ids+=($((n + 1)))
  holder_pid=
  current_job=$n
  job_fault[$n]=$fault
  job_signal[$n]=0
  [ $fault = signal ] && job_signal[$n]=$(signal_name "$value")
  local armed=0
  case $fault in
    transfer) fault_transfer "$port" "$value" && armed=1 ;;
    stall) fault_stall "$port" "$value" && armed=1 ;;
    no_return) fault_no_return "$port" && armed=1 ;;
    power_loss) fault_power_loss "$port" "$value" && armed=1 ;;
    disk_full) fill_disk ;;
    history_locked) fault_history_locked "$([ $kind = walk ] || [ $kind = multi ] && echo $kind || echo "$home")" "$value" ;;
  esac
  case $kind in
    single) job_single "$n" "$port" "$home" "$silent" ;;
    walk) job_walk "$n" "$silent" ;;
    multi) job_multi "$n" ;;
    pair)
      job_single "$n" "$port" "$home" "$silent" a -sa
      # The disk is the station's: the second process meets that fault too.
      job_fault[$((n + 1))]=none job_signal[$((n + 1))]=0
      [ $fault = disk_full ] && job_fault[$((n + 1))]=$fault
      job_second $((n + 1)) "$port2" "$([ "$home" = line ] && echo line2 || echo line)" "$silent"
      ;;
  esac
  # A single job is over in a tenth of a second at the default scale: its
  # faults come within that.
  [ $kind = single ] || [ $kind = pair ] && delay=$((delay % 120 + 5))
  local helper=
  case $fault in
    unplug) fault_unplug "$port" "$delay" & helper=$! ;;
    signal) fault_signal "${job_pid[$n]}" "${job_signal[$n]}" "$delay" & helper=$! ;;
    disk_full) sleep_ms "$delay" & helper=$! ;;
  esac
  if [ $fault = disk_full ] && [ -n "$helper" ]; then
    wait $helper
    release_disk
  fi
  for id in "${ids[@]}"; do finish_job "$id"; done
  [ -n "$helper" ] && wait $helper 2>/dev/null
  [ -n "$holder_pid" ] && wait "$holder_pid" 2>/dev/null
  [ $disk_full = 1 ] && release_disk
  [ $armed = 1 ] && clear_faults "$port"
  after_jobs "${ids[@]}"
}

# Every camera that was burned and not shipped is burned once more, with no
# fault, one at a time.
final_burns() {
  local id=$((burns + 1))
  current_job=final
  release_disk
  for bench in a b; do
    for port in "${ports[@]}"; do
      clear_faults "$port" "$bench"
      [ "${touched[$bench:$port]:-0}" = 1 ] || continue
      job_fault[$id]=final job_signal[$id]=0
      job_single "$id" "$port" line 1 "$bench"
      finish_job "$id"
      after_jobs "$id"
      id=$((id + 1))
    done
  done
  : >"$out/bench-final.txt"
  for bench in a b; do sim "$bench" show | sed "s/^/$bench\t/" >>"$out/bench-final.txt"; done
}

keep_station() {
  cp -a "$station" "$out/station-kept" 2>/dev/null
  if [ $disk_limited = 1 ]; then
    umount "$station" && rmdir "$station" && mv "$out/station-kept" "$station"
  else
    rm -rf "$out/station-kept"
  fi
}

main() {
  mkdir -p "$out" || exit 2
  say "seed $seed, $burns jobs, $([ $bus = 1 ] && echo 'emulated USB bus' || echo bench), time scale $scale, in $out"
  if ! setup_station; then
    say "the station could not be set up; see $logs"
    [ $disk_limited = 1 ] && keep_station
    exit 2
  fi
  make_plan >"$out/plan.tsv"
  : >"$out/jobs.tsv"
  : >"$out/shipped.tsv"
  local started=$SECONDS done=0
  while read -r n kind port port2 home silent fault value delay; do
    run_planned "$n" "$kind" "$port" "$port2" "$home" "$silent" "$fault" "$value" "$delay"
    done=$n
    [ $((done % 100)) -lt 2 ] && say "job $done of $burns ($((SECONDS - started)) s)"
  done <"$out/plan.tsv"
  final_burns
  say "ran in $((SECONDS - started)) s; checking"
  # Before the station is unmounted: the check tries its locks.
  /usr/bin/python3 "$checker" "$out"
  local rc=$?
  keep_station
  [ $rc = 0 ] || say "violations kept in $out (violations.txt, logs/, bench/, station/, plan.tsv)"
  exit $rc
}

main
