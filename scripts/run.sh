#!/usr/bin/env bash
# Runs the monitor against a simulated machine: builds what the run needs,
# lays out an install folder, starts the I/O board simulator with a mould
# cycle every few seconds and the simulated cameras, and starts the program in
# the install folder, talking to the simulator through its serial link.
# Without a display (or with one it cannot reach) it starts a virtual one
# (Xvfb) and saves a screenshot of it every few seconds into the install
# folder. A restart asked for by the program (the recorded "reboot") ends it
# and starts it again on the same install folder, as the device restarts; a
# power-off ends the run.
#
#   scripts/run.sh
#
# Environment:
#   BUILD_DIR (default ./build), CORVANE_INSTALL_DIR (default <build>/run)
#   CORVANE_VIRTUAL_DISPLAY=1    use Xvfb even when a display is present
#   CORVANE_RUN_CAMERAS=N        simulated cameras of a new install folder (1 to 8, default 2)
#   CORVANE_RUN_CYCLE_SECONDS=S  seconds between two mould cycles (default 4; 0: no cycles)
#   CORVANE_SCREENSHOT_SECONDS=S seconds between two screenshots of the virtual display (default 5)
#   CORVANE_MODBUS_PORT=P        the Modbus server's port (default 502, or the first free one from 1502)
#   CORVANE_API_PORT=P           the HTTP API's port (default 10100, or the first free one from 11100)
#
# Steps that prepare the surroundings of the program (simulated I/O board,
# simulated cameras, demonstration settings, Modbus port) live in
# scripts/run.d/*.sh. Each is sourced in name order after the install folder
# is laid out and the display is ready, with $root, $build, $inst and $DISPLAY
# set; a step registers its clean-up with
#   at_exit "command ..."
# and may add arguments or environment for the program (export them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
inst="${CORVANE_INSTALL_DIR:-$build/run}"

_exit_cmds=()
at_exit() { _exit_cmds+=("$1"); }
_cleanup() {
  local i
  for ((i = ${#_exit_cmds[@]} - 1; i >= 0; i--)); do
    eval "${_exit_cmds[$i]}" || true
  done
}
trap _cleanup EXIT
trap 'exit 130' INT TERM

"$root/scripts/setup-deps.sh"
# Only what the run needs: the program, its plug-ins and data, the simulators
# and their command-line tools (the tests are built by scripts/test.sh).
BUILD_DIR="$build" BUILD_TARGETS="Corvane platform_agent_standin netcard_script_standin simcameras boardsim-cli simcamctl xshot corvane_pictures \
corvane_kit_pictures corvane_window_pictures corvane_translations corvane_factory_databases corvane_help_pages" \
  "$root/scripts/build.sh"

# Laying the install folder out and preparing the program's surroundings
# write nothing that is already as it should be; what they still write (a
# changed build, a new folder, changed settings of the run) waits for the
# install folder's disk when that stalls. Such a wait is said after 2 s, and
# its end too, rather than the run standing silently: a step of the run (this
# shell or a command it runs) held in the kernel, as a write to a disk that
# stalls or is frozen holds it.
say_disk_waits() {
  local held seen="" said=""
  # Ended when the program starts: a wait it said ends with it.
  trap '[ -z "$said" ] || echo "run: the disk of $inst takes writes again; the run goes on." >&2; exit 0' TERM
  while :; do
    sleep 1 &
    wait $! || :
    held="$(ps -e -o pid=,ppid=,stat=,args= 2>/dev/null | awk -v run="$$" '
      { pid[NR] = $1; parent[NR] = $2; state[NR] = $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); what[NR] = $0 }
      END {
        mine[run] = 1
        do {
          grown = 0
          for (i = 1; i <= NR; i++)
            if (!(pid[i] in mine) && (parent[i] in mine)) { mine[pid[i]] = 1; grown = 1 }
        } while (grown)
        for (i = 1; i <= NR; i++)
          if ((pid[i] in mine) && state[i] ~ /^D/) { print pid[i] " " what[i]; exit }
      }')" || held=""
    if [ -n "$held" ] && [ "${held%% *}" = "$seen" ]; then
      [ -n "$said" ] || echo "run: waiting for the disk of $inst: a write there has waited 2 s ($held); the run goes on once the disk takes it." >&2
      said=1
    elif [ -z "$held" ] && [ -n "$said" ]; then
      echo "run: the disk of $inst takes writes again; the run goes on." >&2
      said=""
    fi
    seen="${held%% *}"
  done
}
say_disk_waits &
disk_waits_pid=$!
at_exit '[ -z "$disk_waits_pid" ] || kill "$disk_waits_pid" 2>/dev/null'

"$root/scripts/layout-install.sh" "$build" "$inst" >/dev/null
echo "Install folder: $inst"

# This is not the device: reboot, shutdown, date -s, hwclock, killall and the
# desktop notice reach stand-ins that only record their arguments.
export PATH="$root/tests/support/bin:$PATH"
# What the stand-ins record (their calls, the platform agent's messages, the
# network-card script's runs) is kept outside the install folder, in memory
# (/dev/shm where the machine has it), one folder per install folder, kept
# after the run: a disk that stalls would hold a stand-in (a restart's
# stand-in among them) and one that is full would refuse its record.
records_parent="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && records_parent=/dev/shm
run_records="${CORVANE_RUN_RECORDS:-$records_parent/corvane-run-$(id -u)-$(printf '%s' "$inst" | cksum | cut -d' ' -f1)}"
mkdir -p "$run_records"
export CORVANE_STANDIN_LOG="${CORVANE_STANDIN_LOG:-$run_records/standins.log}"
export PYNET_LOG="${PYNET_LOG:-$run_records/agent.log}"
export CORVANE_CARD_SCRIPT_LOG="${CORVANE_CARD_SCRIPT_LOG:-$run_records/upnetcard.log}"
echo "The stand-ins of reboot, shutdown, init, date, hwclock, killall, the network tools and the desktop notice record their calls in $CORVANE_STANDIN_LOG."
# Monitors run side by side on this machine: each run's screen share gets
# System V keys of its own, made from its install folder (the device makes
# them from /tmp).
export CORVANE_VIDEO_KEY_FOLDER="$inst"
# The device keeps its share across restarts; a run removes its own at exit.
read -r _shm_key _sem_key < <(/usr/bin/python3 -c 'import ctypes, sys
ftok = ctypes.CDLL(None).ftok
print(*("0x%08x" % (ftok(sys.argv[1].encode(), n) & 0xffffffff) for n in (1000, 2000)))' "$inst")
at_exit "ipcrm -M $_shm_key -S $_sem_key 2>/dev/null"
# Qt wants a private runtime folder; a login session gives one (in memory),
# a shell started some other way may not: one is made in memory (/dev/shm)
# where the machine has that, else in the temporary folder.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  runtime_parent="${TMPDIR:-/tmp}"
  [ -d /dev/shm ] && [ -w /dev/shm ] && runtime_parent=/dev/shm
  XDG_RUNTIME_DIR="$(mktemp -d "$runtime_parent/corvane-runtime.XXXXXX")"
  export XDG_RUNTIME_DIR
  at_exit "rm -rf '$XDG_RUNTIME_DIR'"
fi
# The run's own records: the monitor's process id, a restart or power-off it
# asked for, the process ids of the stand-in agent and video programs. They
# live in the runtime folder, not in the install folder: a full install disk
# would refuse them (and the run could not end what it started) and one that
# stalls would hold the start.
run_state="$(mktemp -d "$XDG_RUNTIME_DIR/corvane-run.XXXXXX")"
at_exit "rm -rf '$run_state'"
# The development machine's mark: the start-up neither starts the network-card
# script nor waits the device's fixed 15 s for its cameras.
export QT_QPA_PLATFORM_PLUGIN_PATH=/opt/Qt5.15.7/plugins/platforms

# The program aborts on a display it cannot open.
virtual_display_why=""
if [ "${CORVANE_VIRTUAL_DISPLAY:-0}" = 1 ]; then
  virtual_display_why="CORVANE_VIRTUAL_DISPLAY=1"
elif [ -z "${DISPLAY:-}" ]; then
  virtual_display_why="No display"
elif ! timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; then
  virtual_display_why="The display $DISPLAY cannot be reached"
fi
if [ -n "$virtual_display_why" ]; then
  n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$virtual_display_why: starting the virtual display Xvfb :$n (1920x1080). The monitor runs there, out of sight."
  # A session of its own: Ctrl-C reaches the program, which saves its data
  # while the display is still there; the clean-up ends the display after.
  setsid Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  at_exit "kill $xvfb_pid 2>/dev/null"
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$n"
  every="${CORVANE_SCREENSHOT_SECONDS:-5}"
  [ -d "$inst/screenshots" ] || mkdir -p "$inst/screenshots"
  "$build/bin/xshot" --every "$every" --keep 20 "$inst/screenshots" >/dev/null 2>&1 &
  at_exit "kill $! 2>/dev/null"
  echo "Screenshots of the virtual display every $every s: $inst/screenshots/screen-latest.png (and the last 20)."
fi

if [ -d "$root/scripts/run.d" ]; then
  for step in "$root"/scripts/run.d/*.sh; do
    [ -e "$step" ] || continue
    # shellcheck source=/dev/null
    . "$step"
  done
fi

# The restart and power-off stand-ins end the monitor recorded here and leave
# what was asked for (tests/support/standin-power.sh).
export CORVANE_RUN_DEVICE="$run_state"

# A monitor that has asked for a restart or power-off ends once its last
# thread has: one the disk holds (a write to a disk that stalls) keeps the
# process until the disk lets it go. Said after 2 s, rather than the run
# standing silently; ended with the monitor.
say_monitor_end_waits() {
  local pid request asked=0 held
  while :; do
    sleep 1 &
    wait $! || :
    request="$(cat "$CORVANE_RUN_DEVICE/power-request" 2>/dev/null || true)"
    [ -n "$request" ] || continue
    asked=$((asked + 1))
    [ "$asked" = 2 ] || continue
    pid="$(cat "$CORVANE_RUN_DEVICE/monitor.pid" 2>/dev/null || true)"
    held=""
    grep -qs '^[0-9]* (.*) D' /proc/"$pid"/task/*/stat && held=": a thread of it waits for the disk of $inst"
    echo "run: the monitor asked for $request; waiting for the old monitor to end$held. It ends once the disk lets it go." >&2
  done
}

# The monitor starts again only once its install folder's disk takes writes
# (its start writes there; the run's own copy of its output too): a probe
# (the output folder's time stamp) tells it, and a wait of more than 2 s is
# said, and its end.
wait_for_the_disk() {
  touch cnt_net/workspace/log_stdout 2>/dev/null &
  local probe=$! waited=0
  while kill -0 "$probe" 2>/dev/null; do
    sleep 0.5 &
    wait $! || :
    waited=$((waited + 1))
    [ "$waited" = 4 ] && echo "run: waiting for the disk of $inst: it takes no writes; the monitor starts again once it does." >&2
  done
  wait "$probe" 2>/dev/null || :
  [ "$waited" -lt 4 ] || echo "run: the disk of $inst takes writes again." >&2
}

cd "$inst"
[ -d cnt_net/workspace/log_stdout ] || mkdir -p cnt_net/workspace/log_stdout
# The monitor's own waits for the disk are its own to tell (screen and log).
kill "$disk_waits_pid" 2>/dev/null || true
wait "$disk_waits_pid" 2>/dev/null || true
disk_waits_pid=""
while :; do
  rm -f "$CORVANE_RUN_DEVICE/power-request"
  out="cnt_net/workspace/log_stdout/stdout_$(/bin/date +%Y%m%d_%H%M%S).txt"
  echo "Starting the monitor (display $DISPLAY); its diagnostic log is in $inst/cnt_net/workspace/log/. Ctrl-C ends it."
  say_monitor_end_waits &
  end_waits_pid=$!
  [ -n "${end_waits_cleanup:-}" ] || at_exit '[ -z "$end_waits_pid" ] || kill "$end_waits_pid" 2>/dev/null'
  end_waits_cleanup=1
  set +e
  # In the foreground, so that Ctrl-C reaches it; its process id is recorded
  # first by the shell that then becomes the program. A runtime folder too
  # full for the record still starts the monitor (the restart stand-ins then
  # cannot end it).
  sh -c 'echo $$ >"$CORVANE_RUN_DEVICE/monitor.pid" || echo "run: the monitor'"'"'s process id could not be recorded" >&2
         exec ./Corvane "$@"' ./Corvane "$@" \
    > >(trap '' INT; exec tee -a "$out") 2>&1
  status=$?
  set -e
  kill "$end_waits_pid" 2>/dev/null || true
  wait "$end_waits_pid" 2>/dev/null || true
  end_waits_pid=""
  rm -f "$CORVANE_RUN_DEVICE/monitor.pid"
  case "$(cat "$CORVANE_RUN_DEVICE/power-request" 2>/dev/null || true)" in
    reboot)
      echo "The monitor asked for a restart (reboot) and has ended (exit status $status): starting it again on $inst, as the device restarts."
      wait_for_the_disk
      ;;
    poweroff)
      echo "The monitor asked to power off and has ended (exit status $status): the run ends, as the device powers off."
      exit 0
      ;;
    *)
      exit "$status"
      ;;
  esac
done
