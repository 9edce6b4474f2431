"""The line protocol of the test peers: JSON commands on stdin, JSON events
on stdout, one object a line."""
import json
import sys
import threading

_out_lock = threading.Lock()


def emit(obj):
    with _out_lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


def commands():
    """The commands up to {"cmd":"quit"} or the end of stdin."""
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        cmd = json.loads(line)
        if cmd["cmd"] == "quit":
            return
        yield cmd
