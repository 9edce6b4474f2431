# The HTTP API's port: 10100, the device's, when it is free here; else the
# first free port from 11100. The run's install folder gets the API switched
# on ("device_workapifunc" in cnt_net/config.json) unless that folder already
# says otherwise. Sourced by scripts/run.sh.
api_port_free() { ! ss -ltnH "sport = :$1" 2>/dev/null | grep -q .; }
if [ -z "${CORVANE_API_PORT:-}" ]; then
  CORVANE_API_PORT=10100
  if ! api_port_free 10100; then
    CORVANE_API_PORT=11100
    while ! api_port_free "$CORVANE_API_PORT"; do CORVANE_API_PORT=$((CORVANE_API_PORT + 1)); done
  fi
fi
export CORVANE_API_PORT
mkdir -p "$inst/cnt_net"
/usr/bin/python3 - "$inst/cnt_net/config.json" <<'PY'
import json, os, sys
path = sys.argv[1]
try:
    with open(path) as f:
        config = json.load(f)
except (OSError, ValueError):
    config = {}
if not isinstance(config, dict):
    config = {}
if "device_workapifunc" not in config:
    config["device_workapifunc"] = True
    with open(path + ".tmp", "w") as f:
        json.dump(config, f, indent=4)
    os.replace(path + ".tmp", path)
PY
echo "HTTP API: port $CORVANE_API_PORT. Counters and run state:"
echo "  curl -s -X POST http://127.0.0.1:$CORVANE_API_PORT/v18/http/get_product_infos"
