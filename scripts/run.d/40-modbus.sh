# The Modbus server's port: 502, the device's, when it is free here; else the
# first free port from 1502 (another program, or a second run, holds 502).
# Sourced by scripts/run.sh.
port_free() { ! ss -ltnH "sport = :$1" 2>/dev/null | grep -q .; }
# The device's port when free, else the first free one from the second (also
# used by the later steps).
choose_port() {
  local p="$1"
  if ! port_free "$p"; then
    p="$2"
    while ! port_free "$p"; do p=$((p + 1)); done
  fi
  echo "$p"
}
if [ -z "${CORVANE_MODBUS_PORT:-}" ]; then
  CORVANE_MODBUS_PORT="$(choose_port 502 1502)"
fi
export CORVANE_MODBUS_PORT
echo "Modbus TCP server: port $CORVANE_MODBUS_PORT (unit 1). Counters, alarm and outputs:"
echo "  /usr/bin/python3 $root/scripts/run.d/modbus-counters.py 127.0.0.1 $CORVANE_MODBUS_PORT"
echo "  clear the alarm and the counters: the same with --clear-alarm / --clear-counters"
