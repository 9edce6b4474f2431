#!/usr/bin/env bash
# Builds the network-core and HTTP reactor tests with ThreadSanitizer in build-tsan/ and runs
# them once. Qt's library is not instrumented; tsan.supp names the Qt
# hand-overs the tool cannot see. Exit status: 0 when every test passed
# without a report.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TSAN_BUILD_DIR:-$root/build-tsan}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON || exit 1
fi
tests="${TSAN_TESTS:-tst_netcore_threads tst_netcore_reactor tst_netcore_exchange tst_netcore_curl tst_netcore_writer tst_netcore_reader tst_netcore_framer tst_netcore_load tst_netcore_faults tst_netcore_fuzz tst_udpreactor tst_webskt tst_httpreactor}"
cmake --build "$build" -j"${JOBS:-4}" --target $tests || exit 1
status=0
for t in $tests; do
  log="$build/$t.tsan.log"
  CORVANE_SOURCE_DIR="$root" QT_QPA_PLATFORM=offscreen PATH="$root/tests/support/bin:$PATH" \
    CORVANE_FUZZ_COUNT=400 TSAN_OPTIONS="suppressions=$root/tests/netcore/tsan.supp history_size=7 halt_on_error=0" \
    "$build/bin/$t" > "$log" 2>&1
  rc=$?
  reports=$(grep -c 'WARNING: ThreadSanitizer' "$log")
  echo "$t: exit $rc, $reports reports, $(grep -E '^Totals' "$log")"
  [ "$rc" -eq 0 ] && [ "$reports" -eq 0 ] || status=1
done
exit $status
