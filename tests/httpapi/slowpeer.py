#!/usr/bin/python3
"""Hostile peers for the HTTP API port, with a canary client measuring how long
an ordinary request waits meanwhile.

    slowpeer.py <port> <scenario> [--seconds S] [--canary-path P] [--canary-body B] [--big-path P]
                [--canary-from A] [--no-canary] [--every S] [--no-reopen] [--stdin-stop] [--head-only]

Scenarios (each keeps its pressure up for S seconds, reopening what the
server closes):
  none       nothing but the canary (the reference)
  slowloris  64 connections from each of 127.0.0.2 and 127.0.0.3, each sending
             one byte of an endless head a second
  idle       2000 connections from two addresses that send nothing
  idle-many  the same from eight addresses (together more than the total)
  hogs       12 heads declaring 20971519 bytes and one declaring 16777200,
             each sending one body byte every 20 s
  bigjson    four clients sending 20 MB JSON bodies to the canary's path (or
             --big-path), one after the other on each client
  reconnect  32 connections from each of 127.0.0.2 to 127.0.0.5 that send
             nothing and are reopened the moment the server closes them
  slowhead   the same connections, each sending one byte of an endless head
             a second
  slowbody   the same connections, each sending the head "POST
             /v18/http/get_product_infos" declaring 60000 bytes and then one
             body byte every 20 s
  unknown    13 heads to /v18/http/nope (no route) declaring 20971519 bytes,
             each sending all of the body but its last byte at once and then
             one byte every 20 s

A peer the server closes is reopened a second later (reconnect, slowhead and
slowbody: at once). The canary sends its request (a JSON body of 100 bytes)
from 127.0.0.9 (--canary-from) on a new connection every half second and waits
up to 120 s for the answer. Printed: one JSON line with the canary's waits (ms)
and statuses ("refused" when the server closed without an answer, "timeout"
when none came) and what the peers saw: how many the server closed, the status
of the first answer each of those got ("none" without one), how long the
longest and the shortest of them lived, and how many were still open at the end.

For tests: --every sets the pace of the trickling scenarios, --no-reopen ends
the run once the server has closed every peer (or after S seconds),
--stdin-stop ends it when standard input closes, --no-canary runs the peers
alone, and "unknown" sends no body byte at all with --head-only.
"""

import argparse
import json
import selectors
import socket
import threading
import time

import sys

HOST = "127.0.0.1"
FOUR_ADDRESSES = ["127.0.0.%d" % n for n in range(2, 6)]


def read_response(s, timeout):
    """Status of one response framed by Content-Length; "refused" when the
    server closed first, "timeout" when nothing came in time."""
    end = time.monotonic() + timeout
    buf = b""
    try:
        while True:
            head_end = buf.find(b"\r\n\r\n")
            if head_end >= 0:
                head = buf[:head_end]
                length = 0
                for line in head.split(b"\r\n")[1:]:
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value.strip())
                if len(buf) - head_end - 4 >= length:
                    return int(head.split(b" ")[1])
            left = end - time.monotonic()
            if left <= 0:
                return "timeout"
            s.settimeout(left)
            chunk = s.recv(65536)
            if not chunk:
                return "refused"
            buf += chunk
    except socket.timeout:
        return "timeout"
    except OSError:
        return "refused"


def request(path, body, agent):
    return (b"POST " + path.encode() + b" HTTP/1.1\r\nHost: x\r\nUser-Agent: " + agent.encode()
            + b"\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


class Canary(threading.Thread):
    def __init__(self, port, path, body, stop, source):
        super().__init__(daemon=True)
        self.port, self.path, self.body, self.stop, self.source = port, path, body.encode(), stop, source
        self.waits, self.statuses = [], {}

    def run(self):
        n = 0
        while not self.stop.is_set():
            n += 1
            t0 = time.monotonic()
            try:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.bind((self.source, 0))
                s.settimeout(120)
                s.connect((HOST, self.port))
                s.sendall(request(self.path, self.body, "canary%d" % n))
                status = read_response(s, 120)
                s.close()
            except socket.timeout:
                status = "timeout"
            except OSError:
                status = "refused"
            self.waits.append((time.monotonic() - t0) * 1000.0)
            self.statuses[str(status)] = self.statuses.get(str(status), 0) + 1
            self.stop.wait(0.5)

    def summary(self):
        w = sorted(self.waits)
        if not w:
            return {"count": 0}
        return {"count": len(w), "p50_ms": round(w[len(w) // 2], 1), "p99_ms": round(w[min(len(w) - 1, int(len(w) * 0.99))], 1),
                "max_ms": round(w[-1], 1), "statuses": self.statuses}


class Flood:
    """Many non-blocking connections on one selector; each sends the
    "fast" bytes as fast as the socket takes them, then feeds its bytes at its
    own pace, and is reopened when the server closes it (unless reopen is
    None)."""

    def __init__(self, port, reopen):
        self.port = port
        self.reopen = reopen
        self.sel = selectors.DefaultSelector()
        self.conns = {}
        self.opened = 0
        self.closed_by_server = 0
        self.refused_at_once = 0
        self.statuses = {}
        self.longest_ms = 0.0
        self.shortest_ms = None

    def open(self, spec):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.bind((spec["from"], 0))
        try:
            s.connect((HOST, self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        self.opened += 1
        fast = spec.get("fast")
        state = {"spec": spec, "sent": 0, "next": time.monotonic(), "born": time.monotonic(), "got": b"",
                 "fast": memoryview(fast) if fast else None}
        self.conns[s] = state
        self.sel.register(s, selectors.EVENT_READ, state)

    def drop(self, s):
        state = self.conns.pop(s)
        self.sel.unregister(s)
        s.close()
        self.closed_by_server += 1
        lived = time.monotonic() - state["born"]
        self.longest_ms = max(self.longest_ms, lived * 1000.0)
        self.shortest_ms = lived * 1000.0 if self.shortest_ms is None else min(self.shortest_ms, lived * 1000.0)
        if lived < 0.5:
            self.refused_at_once += 1
        got = state["got"]
        status = got.split(b" ")[1].decode() if got.startswith(b"HTTP/1.1 ") and got.count(b" ") > 1 else "none"
        self.statuses[status] = self.statuses.get(status, 0) + 1
        if self.reopen is not None:
            state["spec"]["reopen_at"] = time.monotonic() + self.reopen
            self.pending.append(state["spec"])

    def send_fast(self, s, state):
        """Sends what the socket takes of the fast bytes; False when they are
        all gone."""
        fast = state["fast"]
        if fast is None or state["sent"] >= len(fast):
            return False
        try:
            state["sent"] += s.send(fast[state["sent"]:])
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            self.drop(s)
        return True

    def feed(self, s, state, now):
        spec = state["spec"]
        feed = spec["feed"]
        if feed is None or state["next"] > now:
            return
        chunk = feed(state["sent"])
        try:
            state["sent"] += s.send(chunk)
        except (BlockingIOError, InterruptedError):
            return  # not connected yet: again at the next pass
        except OSError:
            self.drop(s)
            return
        state["next"] = now + spec["every"]

    def run(self, specs, seconds, stop):
        self.pending = list(specs)
        end = time.monotonic() + seconds
        busy = False
        while time.monotonic() < end and not stop.is_set():
            if self.reopen is None and not self.pending and not self.conns:
                break
            now = time.monotonic()
            keep = []
            for spec in self.pending:
                if spec.get("reopen_at", 0) <= now:
                    self.open(spec)
                else:
                    keep.append(spec)
            self.pending = keep
            for key, _ in self.sel.select(timeout=0.001 if busy else 0.05):
                s = key.fileobj
                try:
                    data = s.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    self.drop(s)
                elif len(key.data["got"]) < 64:
                    key.data["got"] += data
            busy = False
            for s, state in list(self.conns.items()):
                if self.send_fast(s, state):
                    busy = True
                elif s in self.conns:
                    self.feed(s, state, now)
        for s in list(self.conns):
            s.close()

    def summary(self):
        return {"opened": self.opened, "closed_by_server": self.closed_by_server,
                "closed_within_500ms": self.refused_at_once, "statuses": self.statuses,
                "longest_ms": round(self.longest_ms, 1), "shortest_ms": round(self.shortest_ms or 0.0, 1),
                "open_at_end": len(self.conns)}


def endless_head(i):
    head = b"POST /slow HTTP/1.1\r\nHost: x\r\nUser-Agent: slow\r\n"
    if i < len(head):
        return head[i:i + 1]
    return b"X-Slow-%d: a\r\n" % i if (i - len(head)) % 12 == 0 else b"a"


def hog_feed(declared):
    head = (b"POST /v18/http/hog HTTP/1.1\r\nHost: x\r\nUser-Agent: hog\r\nContent-Type: text/plain\r\n"
            b"Content-Length: %d\r\n\r\n" % declared)

    def feed(sent):
        return head if sent == 0 else b"x"
    return feed


def slow_body_head(sent):
    head = (b"POST /v18/http/get_product_infos HTTP/1.1\r\nHost: x\r\nUser-Agent: slowbody\r\n"
            b"Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n")
    return head if sent == 0 else b" "


def unknown_path_specs(every, head_only):
    declared = 20971519
    head = (b"POST /v18/http/nope HTTP/1.1\r\nHost: x\r\nUser-Agent: nope\r\nContent-Type: text/plain\r\n"
            b"Content-Length: %d\r\n\r\n" % declared)
    fast = head if head_only else head + b"n" * (declared - 1)  # one copy for all of them
    feed = None if head_only else (lambda sent: b"n")
    return [{"from": "127.0.0.5", "fast": fast, "feed": feed, "every": every} for _ in range(13)]


def big_json_client(port, path, stop, seen):
    # about 20 MB of small numbers: the parse costs more than the bytes
    body = b'{"a":[' + b"0," * ((20000000 - 9) // 2) + b"0]}"
    while not stop.is_set():
        try:
            s = socket.create_connection((HOST, port), timeout=120)
            s.sendall(request(path, body, "bigjson"))
            status = read_response(s, 120)
            s.close()
        except OSError:
            status = "refused"
        seen[str(status)] = seen.get(str(status), 0) + 1


def flood_specs(a):
    if a.scenario == "slowloris":
        return [{"from": addr, "feed": endless_head, "every": a.every or 1.0}
                for addr in ("127.0.0.2", "127.0.0.3") for _ in range(64)]
    if a.scenario.startswith("idle"):
        addresses = 8 if a.scenario == "idle-many" else 2
        return [{"from": "127.0.1.%d" % (i % addresses + 1), "feed": None, "every": 1.0} for i in range(2000)]
    if a.scenario == "hogs":
        every = a.every or 20.0
        specs = [{"from": "127.0.0.5", "feed": hog_feed(20971519), "every": every} for _ in range(12)]
        specs.append({"from": "127.0.0.5", "feed": hog_feed(16777200), "every": every})
        return specs
    feeds = {"reconnect": (None, 1.0), "slowhead": (endless_head, 1.0), "slowbody": (slow_body_head, 20.0)}
    if a.scenario in feeds:
        feed, every = feeds[a.scenario]
        return [{"from": addr, "feed": feed, "every": a.every or every} for addr in FOUR_ADDRESSES for _ in range(32)]
    if a.scenario == "unknown":
        return unknown_path_specs(a.every or 20.0, a.head_only)
    return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("scenario", choices=["none", "slowloris", "idle", "idle-many", "hogs", "bigjson",
                                         "reconnect", "slowhead", "slowbody", "unknown"])
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--canary-path", default="/v18/http/echo")
    ap.add_argument("--canary-body", default='{"canary":"%s"}' % ("c" * 86))
    ap.add_argument("--canary-from", default="127.0.0.9")
    ap.add_argument("--no-canary", action="store_true")
    ap.add_argument("--big-path")
    ap.add_argument("--every", type=float)
    ap.add_argument("--no-reopen", action="store_true")
    ap.add_argument("--stdin-stop", action="store_true")
    ap.add_argument("--head-only", action="store_true")
    a = ap.parse_args()

    stop = threading.Event()
    if a.stdin_stop:
        def wait_for_stdin():
            sys.stdin.read()
            stop.set()
        threading.Thread(target=wait_for_stdin, daemon=True).start()
    canary = Canary(a.port, a.canary_path, a.canary_body, stop, a.canary_from)
    result = {"scenario": a.scenario, "seconds": a.seconds}
    at_once = a.scenario in ("reconnect", "slowhead", "slowbody")
    flood = Flood(a.port, None if a.no_reopen else (0.0 if at_once else 1.0))
    specs = flood_specs(a)
    big_seen = {}
    big = []
    if a.scenario == "bigjson":
        big = [threading.Thread(target=big_json_client, args=(a.port, a.big_path or a.canary_path, stop, big_seen), daemon=True)
               for _ in range(4)]
    for t in big:
        t.start()
    if specs:
        # the peers first take their places
        if not a.no_canary:
            threading.Timer(2.0, canary.start).start()
        flood.run(specs, a.seconds, stop)
    elif not a.no_canary:
        canary.start()
        stop.wait(a.seconds)
    stop.set()
    if not a.no_canary:
        if canary.ident is not None:
            canary.join(130)
        result["canary"] = canary.summary()
    if specs:
        result["peers"] = flood.summary()
    if big:
        result["bigjson"] = big_seen
    print(json.dumps(result))


if __name__ == "__main__":
    main()
