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
mkdir -p "$CORVANE_ADMIN_ROOT/root"
vs_out="$(mktemp "${TMPDIR:-/tmp}/corvane-versionserver.XXXXXX")"
at_exit "rm -f '$vs_out'"
setsid /usr/bin/python3 "$root/tools/versionserver/versionserver.py" --root "$vs_tree" >"$vs_out" 2>&1 &
vs_pid=$!
at_exit "kill $vs_pid 2>/dev/null"
vs_port=""
for _ in $(seq 1 100); do
  vs_port="$(sed -n 's/^PORT //p' "$vs_out" | head -n 1)"
  [ -n "$vs_port" ] && break
  kill -0 "$vs_pid" 2>/dev/null || { echo "the version server did not start:" >&2; cat "$vs_out" >&2; exit 1; }
  sleep 0.1
done
[ -n "$vs_port" ] || { echo "the version server did not start" >&2; exit 1; }
export CORVANE_VERSION_SERVER="http://127.0.0.1:$vs_port"
echo "Version server stand-in: $CORVANE_VERSION_SERVER/monitor/ serving $vs_tree/monitor/."
echo "  backups of a download: $CORVANE_ADMIN_ROOT/root; the staged package: $inst/newupdate.*"
