# The HTTP API's port: 10100, the device's, when it is free here; else the
# first free port from 11100. The run's install folder gets the API switched
# on ("device_workapifunc" in cnt_net/config.json) unless that folder already
# says otherwise. Sourced by scripts/run.sh after 40-modbus.sh (choose_port).
if [ -z "${CORVANE_API_PORT:-}" ]; then
  CORVANE_API_PORT="$(choose_port 10100 11100)"
fi
export CORVANE_API_PORT
[ -d "$inst/cnt_net" ] || mkdir -p "$inst/cnt_net"
/usr/bin/python3 "$root/scripts/run.d/config-defaults.py" "$inst/cnt_net/config.json" device_workapifunc=true
echo "HTTP API: port $CORVANE_API_PORT. Counters and run state:"
echo "  curl -s -X POST http://127.0.0.1:$CORVANE_API_PORT/v18/http/get_product_infos"
