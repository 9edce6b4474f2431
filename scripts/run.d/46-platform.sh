# The platform link against the stand-in agent: the run's install folder gets
# the link and the screen video switched on (unless it already says
# otherwise). The agent listens on 10431, the device's port, when it is free
# here, else on the first free port from 11431 (CORVANE_AGENT_PORT tells the
# monitor, PYNET_PORT the agent). The agent logs every message it receives.
# Sourced by scripts/run.sh after 45-api.sh (choose_port).
if [ -z "${CORVANE_AGENT_PORT:-}" ]; then
  CORVANE_AGENT_PORT="$(choose_port 10431 11431)"
fi
export CORVANE_AGENT_PORT
export PYNET_PORT="$CORVANE_AGENT_PORT"
/usr/bin/python3 "$root/scripts/run.d/config-defaults.py" "$inst/cnt_net/config.json" \
  device_worknetfunc=true device_workvideo=true devicename='"press-1"'
# The agent and every video program it starts record their process ids in
# the run's own records (PYNET_PIDS; in memory, where a full install disk
# cannot refuse them). The run's killall stand-in ends those of the name it is
# given, never anything else of that name on the machine: the monitor's
# restarts of the agent end the old agent and video program as on the device,
# and the run ends the last ones the same way.
export PYNET_PIDS="$run_state"
export CORVANE_KILLALL_PIDS="$run_state"
at_exit "CORVANE_STANDIN_LOG=/dev/null '$root/tests/support/bin/killall' pynet_monitor; CORVANE_STANDIN_LOG=/dev/null '$root/tests/support/bin/killall' hls_avmn"
echo "Platform agent stand-in: port $CORVANE_AGENT_PORT. Heartbeats and cycle reports it receives:"
echo "  tail -f $PYNET_LOG"
