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
# A folder is made only when it is missing, and a mode set only when it
# differs: on a folder that is there both are writes all the same, which a
# disk that stalls holds (a start then stood silently before the program).
[ -d "$dest" ] || mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"

# Every start of the run command lays the folder out again, also on a full
# disk. A file already in place with the same content is left alone (its
# mode set when that differs), so an unchanged build writes nothing there; a
# changed one is copied beside its place and renamed over it, so that a copy
# the disk refuses leaves the installed file whole and the lay-out fails.
# put_file MODE SOURCE TARGET TARGET_MODE: MODE as chmod takes it (octal),
# TARGET_MODE the target's as it stands ("" when there is none).
put_file() {
  local mode="$1" src="$2" dst="$3" have="$4" tmp
  if [ -L "$src" ]; then
    if [ -L "$dst" ] && [ "$(readlink "$src")" = "$(readlink "$dst")" ]; then
      return 0
    fi
    cp -P -f "$src" "$dst"
    return
  fi
  if [ -n "$have" ] && [ ! -L "$dst" ] && cmp -s "$src" "$dst"; then
    [ "$have" = "$mode" ] || chmod "$mode" "$dst"
    return
  fi
  tmp="${dst%/*}/.${dst##*/}.layout-$$"
  if cp -p --reflink=auto "$src" "$tmp" && chmod "$mode" "$tmp" && mv -f "$tmp" "$dst"; then
    return 0
  fi
  rm -f "$tmp"
  echo "layout-install: $dst not replaced (the old one is kept)" >&2
  return 1
}

# put MODE SOURCE TARGET: one file.
put() {
  local have=""
  [ -f "$3" ] && have="$(stat -c %a "$3")"
  put_file "$1" "$2" "$3" "$have"
}

# put_tree SOURCE TARGET: the source folder's files and links put into the
# target folder (made when missing) with the source's modes and times (as
# cp -a); other files there are kept.
put_tree() {
  local src="$1" dst="$2" mode rel
  local -A have=()
  [ -d "$dst" ] || mkdir -p "$dst"
  while IFS= read -r -d '' rel; do
    have["${rel#* }"]="${rel%% *}"
  done < <(cd "$dst" && find . -mindepth 1 -type f -printf '%m %P\0')
  while IFS= read -r -d '' rel; do
    mode="${rel%% *}"
    rel="${rel#* }"
    if [ -d "$src/$rel" ] && [ ! -L "$src/$rel" ]; then
      [ -d "$dst/$rel" ] || mkdir -p "$dst/$rel"
    else
      put_file "$mode" "$src/$rel" "$dst/$rel" "${have[$rel]:-}" || return 1
    fi
  done < <(cd "$src" && find . -mindepth 1 -printf '%m %P\0')
}

put 755 "$build/bin/Corvane" "$dest/Corvane"

# Shared libraries (libQURT.so.1, the camera interface) beside the binary,
# where the camera plug-ins look for them; version links stay links.
for lib in "$build"/lib/*.so*; do
  [ -e "$lib" ] || continue
  put 755 "$lib" "$dest/${lib##*/}"
done

# Camera plug-ins and their configuration, copied (not linked). A
# configuration already there is the install folder's own (the run command
# writes its cameras into it) and is kept.
if [ -d "$build/bin/Plugins/Cameras" ]; then
  for d in "$dest/Plugins" "$dest/Plugins/Cameras"; do
    [ -d "$d" ] && [ "$(stat -c %a "$d")" = 755 ] || install -d -m 0755 "$d"
  done
  for f in "$build"/bin/Plugins/Cameras/*; do
    [ -f "$f" ] || continue
    case "$f" in
      *.so) put 755 "$f" "$dest/Plugins/Cameras/${f##*/}" ;;
      *) [ -e "$dest/Plugins/Cameras/${f##*/}" ] || put 644 "$f" "$dest/Plugins/Cameras/${f##*/}" ;;
    esac
  done
fi

# Pictures and translator files.
for d in images Translator; do
  if [ -d "$build/$d" ]; then
    put_tree "$build/$d" "$dest/$d"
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
    put_tree "$entry" "$dest/$name"
  done
fi

# A new install folder starts from the factory databases; an existing one
# keeps its own.
for db in PARAM.db SN.db ResStatisticsNULL.db; do
  if [ -f "$dest/paraGroup/default/$db" ] && [ ! -f "$dest/$db" ]; then
    put 644 "$dest/paraGroup/default/$db" "$dest/$db"
  fi
done

# The face login's landmark model from Debian's libdlib-data. The face
# descriptor network is not packaged: face login needs
# "dlib_face_recognition_resnet_model_v1.dat" put into the folder by hand.
landmarks=/usr/share/dlib/shape_predictor_68_face_landmarks.dat
if [ -f "$landmarks" ]; then
  put 644 "$landmarks" "$dest/${landmarks##*/}"
fi

[ -d "$dest/cnt_net/workspace" ] || mkdir -p "$dest/cnt_net/workspace"

# The processors whose display cannot be switched through the front panel: a
# new install folder gets the factory list (none); an existing list is kept.
if [ ! -e "$dest/config.json" ]; then
  put 644 "$root/data/factory/config.json" "$dest/config.json"
fi

# Outside programs the build provides (stand-ins on this machine) under
# <build>/cnt_net/, e.g. the statistics export program.
if [ -d "$build/cnt_net" ]; then
  put_tree "$build/cnt_net" "$dest/cnt_net"
fi
echo "$dest"
