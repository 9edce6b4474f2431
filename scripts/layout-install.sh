#!/usr/bin/env bash
# Lays out an install folder from a build: layout-install.sh <build folder> <install folder>
# The program runs with the install folder as its working directory; every
# relative path it uses ("./images/", "./Translator/", "./cnt_net/", ...) is
# resolved there. Parts that a build does not have (yet) are skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
dest="${2:?install folder}"

[ -x "$build/bin/Corvane" ] || { echo "layout-install: $build/bin/Corvane is not built" >&2; exit 1; }
# The program runs as root and loads code from here: what it runs is writable
# by its owner only, whatever umask the build ran under (the camera loader
# skips a plug-in that group or others may rewrite).
umask 022
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"

install -m 0755 "$build/bin/Corvane" "$dest/Corvane"

# Shared libraries (libQURT.so.1, the camera interface) beside the binary,
# where the camera plug-ins look for them; version links stay links.
for lib in "$build"/lib/*.so*; do
  [ -e "$lib" ] || continue
  if [ -L "$lib" ]; then
    cp -P -f "$lib" "$dest/"
  else
    install -m 0755 "$lib" "$dest/"
  fi
done

# Camera plug-ins and their configuration, copied (not linked).
if [ -d "$build/bin/Plugins/Cameras" ]; then
  install -d -m 0755 "$dest/Plugins" "$dest/Plugins/Cameras"
  for f in "$build"/bin/Plugins/Cameras/*; do
    [ -f "$f" ] || continue
    case "$f" in
      *.so) install -m 0755 "$f" "$dest/Plugins/Cameras/" ;;
      *) install -m 0644 "$f" "$dest/Plugins/Cameras/" ;;
    esac
  done
fi

# Pictures and translator files.
for d in images Translator; do
  if [ -d "$build/$d" ]; then
    mkdir -p "$dest/$d"
    cp -a "$build/$d/." "$dest/$d/"
  fi
done

# Installed data built under <build>/data (factory databases under
# paraGroup/default/, ...): every output folder there, not the build's own
# sub-folders of data/.
if [ -d "$build/data" ]; then
  for entry in "$build"/data/*; do
    name="$(basename "$entry")"
    [ -d "$entry" ] || continue
    [ "$name" = CMakeFiles ] && continue
    [ -d "$root/data/$name" ] && continue
    mkdir -p "$dest/$name"
    cp -a "$entry/." "$dest/$name/"
  done
fi

# A new install folder starts from the factory databases; an existing one
# keeps its own.
for db in PARAM.db SN.db ResStatisticsNULL.db; do
  if [ -f "$dest/paraGroup/default/$db" ] && [ ! -f "$dest/$db" ]; then
    cp "$dest/paraGroup/default/$db" "$dest/$db"
  fi
done

# The face login's landmark model from Debian's libdlib-data. The face
# descriptor network is not packaged: face login needs
# "dlib_face_recognition_resnet_model_v1.dat" put into the folder by hand.
landmarks=/usr/share/dlib/shape_predictor_68_face_landmarks.dat
if [ -f "$landmarks" ]; then
  cp -u --reflink=auto "$landmarks" "$dest/"
fi

mkdir -p "$dest/cnt_net/workspace"

# The processors whose display cannot be switched through the front panel: a
# new install folder gets the factory list (none); an existing list is kept.
if [ ! -e "$dest/config.json" ]; then
  install -m 0644 "$root/data/factory/config.json" "$dest/config.json"
fi

# Outside programs the build provides (stand-ins on this machine) under
# <build>/cnt_net/, e.g. the statistics export program.
if [ -d "$build/cnt_net" ]; then
  cp -a "$build/cnt_net/." "$dest/cnt_net/"
fi
echo "$dest"
