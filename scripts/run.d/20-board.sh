# The I/O board: the simulator on a pseudo-terminal. The program opens the
# terminal's link as its serial device (CORVANE_IO_DEVICE) in place of
# "/dev/ttyS<n>", so the machine's own serial ports stay untouched. The link
# lives outside the install folder: on a development machine Qt looks through
# the program's folder for plug-ins and would block reading a terminal there.
# A driver closes input 1 (mould open) for 300 ms every few seconds: one mould
# cycle each time; while the simulator is stopped it keeps trying, so the
# cycles go on once it is back. Sourced by scripts/run.sh.
board_dir="$(mktemp -d "${TMPDIR:-/tmp}/corvane-board.XXXXXX")"
at_exit "rm -rf '$board_dir'"
board_link="$board_dir/ttyS-board"
export BOARDSIM_CONTROL="$board_dir/boardsim.ctl"
# A session of its own: Ctrl-C of the run ends the program first, the board after.
setsid "$build/bin/boardsim" serve --link "$board_link" --control "$BOARDSIM_CONTROL" >"$board_dir/boardsim.out" 2>&1 &
board_pid=$!
at_exit "kill $board_pid 2>/dev/null"
# A simulator started again by hand on the same control socket ends with the run too.
at_exit "'$build/bin/boardsim' --control '$BOARDSIM_CONTROL' quit >/dev/null 2>&1"
for _ in $(seq 1 100); do
  [ -S "$BOARDSIM_CONTROL" ] && [ -e "$board_link" ] && break
  kill -0 "$board_pid" 2>/dev/null || { echo "the board simulator did not start:" >&2; cat "$board_dir/boardsim.out" >&2; exit 1; }
  sleep 0.1
done
export CORVANE_IO_DEVICE="$board_link"

cycle_seconds="${CORVANE_RUN_CYCLE_SECONDS:-4}"
if [ "$cycle_seconds" != 0 ]; then
  (
    while sleep "$cycle_seconds"; do
      "$build/bin/boardsim" pulse 1 300 >/dev/null 2>&1 || :
    done
  ) &
  at_exit "kill $! 2>/dev/null"
fi
echo "I/O board: simulator on $board_link; a mould cycle every $cycle_seconds s (input 1 closed for 300 ms)."
echo "  what the board drives:  BOARDSIM_CONTROL=$BOARDSIM_CONTROL $build/bin/boardsim outputs"
echo "  the safe door, closed for 300 ms (re-checks an alarm), then open (alarm output 3 off):"
echo "    BOARDSIM_CONTROL=$BOARDSIM_CONTROL $build/bin/boardsim pulse 2 300"
echo "  the board's link lost and back (the status strip, Modbus and the API say so after 1 s):"
echo "    BOARDSIM_CONTROL=$BOARDSIM_CONTROL $build/bin/boardsim fault dead 1   (and: fault dead 0)"
echo "    or stop the simulator (kill $board_pid) and start it again:"
echo "    $build/bin/boardsim serve --link $board_link --control $BOARDSIM_CONTROL &"
