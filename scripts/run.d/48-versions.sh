# The version library (settings dialog, Advanced page, version button) lists
# and downloads packages from the stand-in version server on loopback, which
# serves "$inst/versionserver/monitor/" (a small tree made on the first run).
# A download backs the install folder up into "$CORVANE_ADMIN_ROOT/root"
# (default "$inst/admin-root/root", left out of the backup itself) in place
# of the device's "/root", and stages the package in the install folder as
# "newupdate.tar.gz" or ".rar"; nothing here applies it.
# Sourced by scripts/run.sh.
vs_tree="$inst/versionserver"
[ -d "$vs_tree/monitor" ] || /usr/bin/python3 "$root/tools/versionserver/versionserver.py" --make-fixture "$vs_tree"
export CORVANE_ADMIN_ROOT="${CORVANE_ADMIN_ROOT:-$inst/admin-root}"
[ -d "$CORVANE_ADMIN_ROOT/root" ] || mkdir -p "$CORVANE_ADMIN_ROOT/root"
# The port is chosen here rather than read back from the server's output:
# that output lives in the temporary folder, which a full disk refuses, and
# the run must start there too. Its log goes nowhere; what it says when it
# fails to start goes to the file when the disk takes it.
vs_port="$(choose_port 18480 18481)"
vs_out="$(mktemp "${TMPDIR:-/tmp}/corvane-versionserver.XXXXXX")"
at_exit "rm -f '$vs_out'"
setsid /usr/bin/python3 "$root/tools/versionserver/versionserver.py" --root "$vs_tree" --port "$vs_port" \
  >/dev/null 2>"$vs_out" &
vs_pid=$!
at_exit "kill $vs_pid 2>/dev/null"
for _ in $(seq 1 100); do
  port_free "$vs_port" || break
  kill -0 "$vs_pid" 2>/dev/null || { echo "the version server did not start:" >&2; cat "$vs_out" >&2; exit 1; }
  sleep 0.1
done
if port_free "$vs_port"; then
  echo "the version server did not start" >&2
  exit 1
fi
export CORVANE_VERSION_SERVER="http://127.0.0.1:$vs_port"
echo "Version server stand-in: $CORVANE_VERSION_SERVER/monitor/ serving $vs_tree/monitor/."
echo "  backups of a download: $CORVANE_ADMIN_ROOT/root; the staged package: $inst/newupdate.*"
