#!/usr/bin/env bash
# For shell tests: lays out a fresh temporary install folder from a build and
# prints its path. The caller removes it when done.
#   make-install-folder.sh [build folder]   (default: $CORVANE_BUILD_DIR, else ./build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${CORVANE_BUILD_DIR:-$root/build}}"
dest="$(mktemp -d "${TMPDIR:-/tmp}/corvane-install.XXXXXX")"
"$root/scripts/layout-install.sh" "$build" "$dest" >/dev/null
echo "$dest"
