#!/usr/bin/python3
"""Hostile peers for the HTTP API port, with a canary client measuring how long
an ordinary request waits meanwhile.

    slowpeer.py <port> <scenario> [--seconds S] [--canary-path P] [--canary-body B] [--big-path P]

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

A peer the server closes is reopened a second later. The canary sends its
request (a JSON body of 100 bytes) from 127.0.0.9 on a new connection every
half second and waits up to 120 s for the answer. Printed: one JSON line with the
canary's waits (ms) and statuses ("refused" when the server closed without an
answer, "timeout" when none came) and what the peers saw.
"""

import argparse
import json
import selectors
import socket
import threading
import time

HOST = "127.0.0.1"
CANARY_FROM = "127.0.0.9"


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
    def __init__(self, port, path, body, stop):
        super().__init__(daemon=True)
        self.port, self.path, self.body, self.stop = port, path, body.encode(), stop
        self.waits, self.statuses = [], {}

    def run(self):
        n = 0
        while not self.stop.is_set():
            n += 1
            t0 = time.monotonic()
            try:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.bind((CANARY_FROM, 0))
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
    """Many non-blocking connections on one selector; each feeds its bytes
    at its own pace and is reopened when the server closes it."""

    def __init__(self, port):
        self.port = port
        self.sel = selectors.DefaultSelector()
        self.conns = {}
        self.opened = 0
        self.closed_by_server = 0
        self.refused_at_once = 0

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
        state = {"spec": spec, "sent": 0, "next": time.monotonic(), "born": time.monotonic()}
        self.conns[s] = state
        self.sel.register(s, selectors.EVENT_READ, state)

    def drop(self, s):
        state = self.conns.pop(s)
        self.sel.unregister(s)
        s.close()
        self.closed_by_server += 1
        if time.monotonic() - state["born"] < 0.5:
            self.refused_at_once += 1
        state["spec"]["reopen_at"] = time.monotonic() + 1.0
        self.pending.append(state["spec"])

    def run(self, specs, seconds, stop):
        self.pending = list(specs)
        end = time.monotonic() + seconds
        while time.monotonic() < end and not stop.is_set():
            now = time.monotonic()
            keep = []
            for spec in self.pending:
                if spec.get("reopen_at", 0) <= now:
                    self.open(spec)
                else:
                    keep.append(spec)
            self.pending = keep
            for key, _ in self.sel.select(timeout=0.05):
                s = key.fileobj
                try:
                    data = s.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    self.drop(s)
            for s, state in list(self.conns.items()):
                spec = state["spec"]
                feed = spec["feed"]
                if feed is None or state["next"] > now:
                    continue
                chunk = feed(state["sent"])
                try:
                    n = s.send(chunk)
                    state["sent"] += n
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    self.drop(s)
                    continue
                state["next"] = now + spec["every"]
        for s in list(self.conns):
            s.close()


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("scenario", choices=["none", "slowloris", "idle", "idle-many", "hogs", "bigjson"])
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--canary-path", default="/v18/http/echo")
    ap.add_argument("--canary-body", default='{"canary":"%s"}' % ("c" * 86))
    ap.add_argument("--big-path")
    a = ap.parse_args()

    stop = threading.Event()
    canary = Canary(a.port, a.canary_path, a.canary_body, stop)
    result = {"scenario": a.scenario, "seconds": a.seconds}
    flood = Flood(a.port)
    specs = []
    if a.scenario == "slowloris":
        specs = [{"from": addr, "feed": endless_head, "every": 1.0}
                 for addr in ("127.0.0.2", "127.0.0.3") for _ in range(64)]
    elif a.scenario.startswith("idle"):
        addresses = 8 if a.scenario == "idle-many" else 2
        specs = [{"from": "127.0.1.%d" % (i % addresses + 1), "feed": None, "every": 1.0} for i in range(2000)]
    elif a.scenario == "hogs":
        specs = [{"from": "127.0.0.5", "feed": hog_feed(20971519), "every": 20.0} for _ in range(12)]
        specs.append({"from": "127.0.0.5", "feed": hog_feed(16777200), "every": 20.0})
    big_seen = {}
    big = []
    if a.scenario == "bigjson":
        big = [threading.Thread(target=big_json_client, args=(a.port, a.big_path or a.canary_path, stop, big_seen), daemon=True)
               for _ in range(4)]
    for t in big:
        t.start()
    if specs:
        # the peers first take their places
        threading.Timer(2.0, canary.start).start()
        flood.run(specs, a.seconds, stop)
    else:
        canary.start()
        stop.wait(a.seconds)
    stop.set()
    canary.join(130)
    for t in big:
        t.join(130)
    result["canary"] = canary.summary()
    if specs:
        result["peers"] = {"opened": flood.opened, "closed_by_server": flood.closed_by_server,
                           "closed_within_500ms": flood.refused_at_once}
    if big:
        result["bigjson"] = big_seen
    print(json.dumps(result))


if __name__ == "__main__":
    main()
