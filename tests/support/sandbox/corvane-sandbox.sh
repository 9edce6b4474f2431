#!/usr/bin/env bash
# Runs a command inside a throw-away sandbox for end-to-end tests of the whole
# program on a shared machine: private mount, network and process namespaces.
#
#   corvane-sandbox.sh [options] [--] COMMAND [ARGS...]
#       --tty N         serial port number n: pseudo-terminals go over /dev/ttyS<n>
#                       (default $CORVANE_SANDBOX_TTY_INDEX, else 0: the program's default port)
#       --pty PATH      bind PATH (a pseudo-terminal, or a link to one) over /dev/ttyS<n>
#                       before COMMAND starts
#       --board         start the board simulator (<build>/bin/boardsim serve) inside, bind
#                       its pseudo-terminal over /dev/ttyS<n>, export BOARDSIM_CONTROL,
#                       BOARDSIM_SLAVE and BOARDSIM_LINK
#       --install       lay out an install folder from the build on the sandbox's tmpfs,
#                       exported as CORVANE_SANDBOX_INSTALL
#       --build DIR     the build folder for --board and --install (default $CORVANE_BUILD_DIR)
#   corvane-sandbox.sh --check
#       exit 0 when a sandbox can be made here, else 77 with the reason
#   corvane-sandbox.sh --bind-tty PATH [N]
#       inside a sandbox only: bind PATH over /dev/ttyS<n>, replacing an earlier bind
#   corvane-sandbox.sh --unbind-tty [N]
#       inside a sandbox only: take the bind off /dev/ttyS<n> again
#
# Inside, COMMAND finds: only the loopback interface (up), a fresh tmpfs on /tmp
# (TMPDIR=/tmp, so temporary install folders live there), a copy-on-write /etc
# (writes such as /etc/netplan/... stay inside), empty tmpfs over /mnt, /media and
# the serial lock folder, the outside-program stand-ins first on PATH, and
# CORVANE_SANDBOX=1. Ports (502, 10100, ...) bind in the private network only.
# Everything, including processes left running, ends with COMMAND.
#
# Exit status: COMMAND's, 77 when no sandbox can be made here (not root and no
# user namespaces, unshare refused): the caller skips, it does not fail.
set -euo pipefail
# ip, mount and friends live in sbin, which an ordinary user's PATH may lack.
PATH="$PATH:/usr/sbin:/sbin"

self="$(readlink -f "$0")"
here="$(dirname "$self")"
root="$(cd "$here/../../.." && pwd)"
SKIP=77

die() { echo "corvane-sandbox: $*" >&2; exit 1; }
skip() { echo "corvane-sandbox: SKIP: $*" >&2; exit $SKIP; }

ns_of() { readlink "/proc/$1/ns/$2"; }

# True only inside a sandbox made by this script: the marker is set, the mount
# and network namespaces are not the ones the sandbox was started from, and the
# first process of this process namespace is this script's inside part (the
# namespaces are made together, so that holds nowhere else).
inside_sandbox() {
  [ "${CORVANE_SANDBOX:-}" = 1 ] && [ -n "${CORVANE_SANDBOX_HOST_MNTNS:-}" ] &&
    [ "$(ns_of self mnt)" != "$CORVANE_SANDBOX_HOST_MNTNS" ] &&
    [ "$(ns_of self net)" != "${CORVANE_SANDBOX_HOST_NETNS:-}" ] &&
    grep -qxz -- --corvane-sandbox-inner /proc/1/cmdline 2>/dev/null
}

is_bound() { awk -v d="$1" '$5 == d { found = 1 } END { exit !found }' /proc/self/mountinfo; }

unbind_tty() {
  local n="$1" dst
  inside_sandbox || die "refused: not inside a sandbox (the machine's serial ports stay untouched)"
  [[ "$n" =~ ^[0-9]+$ ]] || die "bad serial port number: $n"
  dst="/dev/ttyS$n"
  while is_bound "$dst"; do
    umount -l "$dst" || die "cannot take the bind off $dst"
  done
}

bind_tty() {
  local src="$1" n="$2" dst
  inside_sandbox || die "refused: not inside a sandbox (the machine's serial ports stay untouched)"
  [[ "$n" =~ ^[0-9]+$ ]] || die "bad serial port number: $n"
  dst="/dev/ttyS$n"
  src="$(readlink -f "$src")" || die "no such terminal: $1"
  [ -c "$src" ] || die "not a character device: $src"
  [ -e "$dst" ] || die "$dst does not exist here"
  # Replace an earlier bind (a re-opened simulator line has a new terminal).
  unbind_tty "$n"
  mount --bind "$src" "$dst" || die "cannot bind $src over $dst"
}

# ---- the namespace flags this machine allows ---------------------------
ns_flags() {
  local base=(--mount --net --pid --ipc --uts --fork --mount-proc --kill-child)
  local err
  if [ "$(id -u)" -eq 0 ]; then
    if err="$(unshare --mount --net --pid --ipc --uts --fork --mount-proc true 2>&1)"; then
      echo "${base[*]}"
      return 0
    fi
  fi
  # Not root (or root without the right): a user namespace maps us to root inside.
  if [ -z "${CORVANE_SANDBOX_NO_USERNS:-}" ] &&
    err="$(unshare --user --map-root-user --mount --net --pid --ipc --uts --fork --mount-proc true 2>&1)"; then
    echo "--user --map-root-user ${base[*]}"
    return 0
  fi
  echo "unshare is not permitted here (uid $(id -u)): ${err:-no user namespaces}" >&2
  return 1
}

# ---- inside: set the sandbox up, then run the command ------------------

# Replaces /dev (in this namespace) by a writable copy: copy-on-write where
# the machine allows it, else a tmpfs with every entry bound from the original.
private_dev() {
  local work="$1" subs s e name
  subs="$(awk '$5 ~ /^\/dev\/[^\/]+$/ { print $5 }' /proc/self/mountinfo | sort -u)"
  mkdir -p "$work/dev-upper" "$work/dev-work" "$work/dev-sub" "$work/dev-host"
  for s in $subs; do
    mkdir -p "$work/dev-sub/${s#/dev/}"
    mount --rbind "$s" "$work/dev-sub/${s#/dev/}" || die "cannot keep $s"
  done
  if mount -t overlay corvane-sandbox-dev \
    -o "lowerdir=/dev,upperdir=$work/dev-upper,workdir=$work/dev-work" /dev 2>/dev/null; then
    for s in $subs; do
      mount --move "$work/dev-sub/${s#/dev/}" "$s" || die "cannot restore $s"
    done
    return 0
  fi
  # No overlay on /dev here (e.g. in a user namespace).
  mount --rbind /dev "$work/dev-host" || die "cannot keep /dev"
  mount -t tmpfs -o mode=755 corvane-sandbox-dev /dev || die "no private /dev possible here"
  # Terminals come from a fresh terminal file system of its own (a bound ptmx
  # would not find its pts beside it).
  mkdir /dev/pts
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 corvane-sandbox-pts /dev/pts ||
    die "cannot make a terminal file system"
  ln -s pts/ptmx /dev/ptmx
  for e in "$work/dev-host"/* "$work/dev-host"/.[!.]*; do
    [ -e "$e" ] || [ -L "$e" ] || continue
    name="${e##*/}"
    if [ "$name" = pts ] || [ "$name" = ptmx ]; then
      continue
    elif [ -L "$e" ]; then
      cp -P "$e" "/dev/$name"
    elif [ -d "$e" ]; then
      mkdir -p "/dev/$name" && mount --rbind "$e" "/dev/$name"
    else
      touch "/dev/$name" && mount --bind "$e" "/dev/$name"
    fi || die "cannot carry /dev/$name over"
  done
}

inner() {
  local n="$1" pty="$2" board="$3" install="$4" build="$5"
  shift 5

  mount --make-rprivate / || die "cannot make the mounts private"
  ip link set lo up || die "cannot bring up the loopback interface"

  # Private /tmp first: the other mounts keep their work folders there. A
  # checkout or build that itself lives under /tmp (a CI clone, say) is carried
  # over into the private /tmp at the same path.
  local keep=() p
  for p in "$root" "$build" "$(pwd -P)"; do
    p="$(readlink -f "$p" 2>/dev/null)" || continue
    case "$p" in /tmp/?*) keep+=("$p") ;; esac
  done
  if [ ${#keep[@]} -gt 0 ]; then
    mount -t tmpfs corvane-sandbox-hold /mnt || die "cannot hold /tmp"
    mkdir -p /mnt/tmp && mount --bind /tmp /mnt/tmp || die "cannot hold /tmp"
  fi
  mount -t tmpfs -o mode=1777 corvane-sandbox-tmp /tmp || die "cannot make a private /tmp"
  if [ ${#keep[@]} -gt 0 ]; then
    for p in "${keep[@]}"; do
      mountpoint -q "$p" 2>/dev/null && continue
      mkdir -p "$p" && mount --bind "/mnt$p" "$p" || die "cannot carry $p into the private /tmp"
    done
    umount /mnt/tmp && umount /mnt || die "cannot release the hold on /tmp"
  fi
  local work=/tmp/.corvane-sandbox d
  mkdir -p "$work/etc-upper" "$work/etc-work"
  if ! mount -t overlay corvane-sandbox-etc \
    -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" /etc 2>/dev/null; then
    # No overlay here: at least the network configuration stays inside.
    for d in /etc/netplan /etc/network; do
      if [ -d "$d" ]; then
        mount -t tmpfs corvane-sandbox-etc "$d" || die "cannot cover $d"
      fi
    done
  fi
  mkdir -p /etc/netplan 2>/dev/null || true
  # Empty folders over what the program (or the serial port's lock file) could
  # write outside its install folder.
  local done=" "
  for d in /mnt /media /run/lock /var/lock /root/bin-VOV; do
    d="$(readlink -f "$d" 2>/dev/null)" || continue
    if [ -d "$d" ] && [[ "$done" != *" $d "* ]]; then
      mount -t tmpfs -o mode=1777 corvane-sandbox-empty "$d" || die "cannot cover $d"
      done="$done$d "
    fi
  done

  # A machine without /dev/ttyS<n>: a private /dev gets a placeholder to bind
  # terminals over.
  if [ ! -e "/dev/ttyS$n" ]; then
    private_dev "$work"
    touch "/dev/ttyS$n"
  fi
  # A front-panel device, if the machine has one, must not see our requests.
  if [ -e /dev/led ]; then
    mount --bind /dev/null /dev/led || die "cannot cover /dev/led"
  fi

  export CORVANE_SANDBOX=1
  export CORVANE_SANDBOX_TTY_INDEX="$n"
  export CORVANE_SANDBOX_TTY="/dev/ttyS$n"
  export CORVANE_SANDBOX_SCRIPT="$self"
  export TMPDIR=/tmp
  export PATH="$root/tests/support/bin:$PATH"

  if [ -n "$pty" ]; then bind_tty "$pty" "$n"; fi

  if [ -n "$install" ]; then
    [ -n "$build" ] || die "--install needs --build or CORVANE_BUILD_DIR"
    export CORVANE_SANDBOX_INSTALL=/tmp/install
    "$root/scripts/layout-install.sh" "$build" "$CORVANE_SANDBOX_INSTALL" >/dev/null ||
      die "cannot lay out the install folder from $build"
    export CORVANE_STANDIN_LOG="$CORVANE_SANDBOX_INSTALL/standins.log"
  fi

  local boardpid=""
  if [ -n "$board" ]; then
    [ -x "$build/bin/boardsim" ] || die "no board simulator at $build/bin/boardsim"
    mkdir -p "$work/board"
    export BOARDSIM_CONTROL="$work/board/boardsim.ctl"
    coproc BOARD { exec "$build/bin/boardsim" serve --link "$work/board/tty" --control "$BOARDSIM_CONTROL"; }
    boardpid=$BOARD_PID
    local line slave=""
    while read -r -t 10 line <&"${BOARD[0]}"; do
      case "$line" in slave\ *) slave="${line#slave }" ;; control\ *) break ;; esac
    done
    [ -n "$slave" ] || die "the board simulator did not start"
    bind_tty "$slave" "$n"
    export BOARDSIM_SLAVE="$slave"
    # Follows the line across "boardsim fault reopen": bind it again with
    # "$CORVANE_SANDBOX_SCRIPT" --bind-tty "$BOARDSIM_LINK".
    export BOARDSIM_LINK="$work/board/tty"
  fi

  # The command is a child, not pid 1: it keeps ordinary signal behaviour (a
  # background job of a script would ignore SIGINT and SIGQUIT, and so would
  # the program it starts), and this shell passes on the signals that end a run.
  local pid rc
  env --default-signal=INT,QUIT "$@" <&0 &
  pid=$!
  trap 'kill -TERM $pid 2>/dev/null' TERM
  trap 'kill -INT $pid 2>/dev/null' INT
  trap 'kill -HUP $pid 2>/dev/null' HUP
  rc=0
  while :; do
    wait "$pid" && rc=0 || rc=$?
    # wait returns early (>128) when a trapped signal arrives; wait again.
    kill -0 "$pid" 2>/dev/null || break
  done
  if [ -n "$boardpid" ]; then kill -TERM "$boardpid" 2>/dev/null || true; fi
  return "$rc"
}

# ---- outside: parse, probe, enter --------------------------------------
n="${CORVANE_SANDBOX_TTY_INDEX:-0}"
pty=""
board=""
install=""
build="${CORVANE_BUILD_DIR:-}"
case "${1:-}" in
  --check)
    ns_flags >/dev/null || exit $SKIP
    exit 0 ;;
  --bind-tty)
    [ $# -ge 2 ] || die "usage: corvane-sandbox.sh --bind-tty PATH [N]"
    bind_tty "$2" "${3:-${CORVANE_SANDBOX_TTY_INDEX:-0}}"
    exit 0 ;;
  --unbind-tty)
    unbind_tty "${2:-${CORVANE_SANDBOX_TTY_INDEX:-0}}"
    exit 0 ;;
  --corvane-sandbox-inner)
    # Only as the first process of the fresh namespaces unshare made: run on the
    # machine itself, the set-up would cover its /tmp, /etc and /mnt.
    [ "$$" = 1 ] && [ -n "${CORVANE_SANDBOX_HOST_MNTNS:-}" ] &&
      [ "$(ns_of self mnt)" != "$CORVANE_SANDBOX_HOST_MNTNS" ] &&
      [ "$(ns_of self net)" != "${CORVANE_SANDBOX_HOST_NETNS:-}" ] ||
      die "refused: the inside part runs only in the namespaces the sandbox makes"
    shift
    inner "$@"
    exit $? ;;
esac
while [ $# -gt 0 ]; do
  case "$1" in
    --tty) n="${2:?--tty N}"; shift 2 ;;
    --pty) pty="${2:?--pty PATH}"; shift 2 ;;
    --board) board=1; shift ;;
    --install) install=1; shift ;;
    --build) build="${2:?--build DIR}"; shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || die "usage: corvane-sandbox.sh [--tty N] [--pty PATH] [--board] [--install] [--build DIR] [--] COMMAND [ARGS...]"
[[ "$n" =~ ^[0-9]+$ ]] || die "bad serial port number: $n"
[ -z "$build" ] || build="$(cd "$build" && pwd)" || die "no build folder $build"
if [ "${CORVANE_SANDBOX:-}" = 1 ] && inside_sandbox; then
  die "already inside a sandbox"
fi
flags="$(ns_flags)" || skip "cannot make private namespaces here; end-to-end sandbox tests are skipped"

export CORVANE_SANDBOX_HOST_MNTNS="$(ns_of self mnt)"
export CORVANE_SANDBOX_HOST_NETNS="$(ns_of self net)"
# shellcheck disable=SC2086
exec unshare $flags -- "$self" --corvane-sandbox-inner "$n" "$pty" "$board" "$install" "$build" "$@"
