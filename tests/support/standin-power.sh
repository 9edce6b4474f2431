# Sourced by the restart and power-off stand-ins (reboot, poweroff, shutdown,
# init) after they have recorded their call.
#
# In a test nothing more happens. In the run command (scripts/run.sh sets
# CORVANE_RUN_DEVICE to a folder of its own) the stand-in does what the
# device's shutdown does to the monitor: it leaves the kind of the request
# ("reboot" or "poweroff") in that folder and ends the monitor whose process
# id the run recorded there with SIGTERM, which the monitor takes as a clean
# stop. The run command then starts the monitor again, or ends.
standin_power() {
  folder="${CORVANE_RUN_DEVICE:-}"
  [ -n "$folder" ] && [ -d "$folder" ] || return 0
  printf '%s\n' "$1" >"$folder/power-request"
  pid="$(cat "$folder/monitor.pid" 2>/dev/null || true)"
  case "$pid" in
    '' | *[!0-9]*) return 0 ;;
  esac
  kill -TERM "$pid" 2>/dev/null || true
}
