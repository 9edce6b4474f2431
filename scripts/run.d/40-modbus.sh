# The Modbus server's port: 502, the device's, when it is free here; else the
# first free port from 1502 (another program, or a second run, holds 502).
# Sourced by scripts/run.sh.
port_free() { ! ss -ltnH "sport = :$1" 2>/dev/null | grep -q .; }
if [ -z "${CORVANE_MODBUS_PORT:-}" ]; then
  CORVANE_MODBUS_PORT=502
  if ! port_free 502; then
    CORVANE_MODBUS_PORT=1502
    while ! port_free "$CORVANE_MODBUS_PORT"; do CORVANE_MODBUS_PORT=$((CORVANE_MODBUS_PORT + 1)); done
  fi
fi
export CORVANE_MODBUS_PORT
echo "Modbus TCP server: port $CORVANE_MODBUS_PORT (unit 1). Counters, alarm and outputs:"
echo "  /usr/bin/python3 $root/scripts/run.d/modbus-counters.py 127.0.0.1 $CORVANE_MODBUS_PORT"
echo "  clear the alarm and the counters: the same with --clear-alarm / --clear-counters"
