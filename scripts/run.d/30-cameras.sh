# Simulated cameras: the install folder's Plugins/Cameras holds the simulated
# camera plug-ins and their configuration (two moving virtual cameras unless
# simcameras.json there says otherwise). Sourced by scripts/run.sh.
cams="$inst/Plugins/Cameras"
if [ -d "$cams" ]; then
  [ -f "$cams/simcameras.json" ] || cp "$root/Plugins/Cameras/simcameras.json" "$cams/simcameras.json"
  echo "Simulated cameras: $cams/simcameras.json; control them with"
  echo "  $build/bin/simcamctl -d $cams list|state|frame|trigger|snap|lose|restore|temp ... <serial>"
fi
