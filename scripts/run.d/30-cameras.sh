# Simulated cameras: the install folder's Plugins/Cameras holds the simulated
# camera plug-ins; their configuration for the run is written here (the
# install layout brings the plug-ins' default one): CORVANE_RUN_CAMERAS
# slowly moving cameras SIMV0001... (default 2, kept for the install folder).
# Sourced by scripts/run.sh.
cams="$inst/Plugins/Cameras"
run_cameras="${CORVANE_RUN_CAMERAS:-$(cat "$inst/.run-cameras" 2>/dev/null || echo 2)}"
case "$run_cameras" in
  [1-8]) ;;
  *) echo "CORVANE_RUN_CAMERAS must be 1 to 8" >&2; exit 1 ;;
esac
# Both files are written only when they change, beside their place first: a
# start on a full disk keeps them whole (an emptied one would stop every
# later start, or leave the program without cameras).
put_text() { # <file> <text>
  if [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; then
    return 0
  fi
  if printf '%s\n' "$2" >"$1.new" && mv -f "$1.new" "$1"; then
    return 0
  fi
  rm -f "$1.new"
  return 1
}
put_text "$inst/.run-cameras" "$run_cameras"

# One camera's frames: the generator's mould scene, a slow drift and a little
# noise; "defects" adds dark blobs (a failing part).
camera_frames() { # <seed> [defects JSON]
  printf '{"generator":{"seed":%s,"motion":3,"period":60,"noise":2%s}}' "$1" "${2:+,\"defects\":$2}"
}
put_text "$cams/simcameras.json" "$(
  printf '{"real":{"kind":1,"cameras":[]},"analog":{"kind":1,"cameras":[]},"virtual":{"kind":0,"cameras":['
  for ((c = 1; c <= run_cameras; c++)); do
    [ "$c" -gt 1 ] && printf ','
    printf '{"serial":"SIMV%04d","width":640,"height":480,"color":true,"fps":10,"frames":%s}' "$c" "$(camera_frames "$c")"
  done
  printf ']}}'
)"

simcamctl="$build/bin/simcamctl -d $cams"
echo "Simulated cameras: $run_cameras (SIMV0001 ...), configured in $cams/simcameras.json."
echo "  a failing part on camera 1 (a dark blob in its checked area):"
echo "    $simcamctl frame SIMV0001 '$(camera_frames 1 '[{"x":320,"y":240,"r":16,"value":0}]')'"
echo "  good parts again:"
echo "    $simcamctl frame SIMV0001 '$(camera_frames 1)'"
