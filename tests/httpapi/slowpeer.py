#!/usr/bin/python3
"""Hostile peers for the HTTP API port, with a canary client measuring how long
an ordinary request waits meanwhile.

    slowpeer.py <port> <scenario> [--seconds S] [--canary-path P] [--canary-body B] [--big-path P]
                [--canary-from A] [--canary-every S] [--canary-limit S] [--no-canary] [--every S]
                [--no-reopen] [--stdin-stop] [--head-only] [--cheap-path P] [--picture-path P]
                [--picture-body B] [--churn N] [--churn-every S] [--canary-keepalive]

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
  many       one connection from each of 200 addresses (127.0.2.1 to
             127.0.2.200) that sends nothing and is reopened the moment the
             server closes it
  keepalive-many
             one keep-alive connection from each of 128 addresses (127.0.3.1
             to 127.0.3.128), each sending a cheap request (--cheap-path, an
             empty JSON object) every 9.5 s, on beats spread over that time
             (a connection reopened sends at once)
  slowread   32 connections from each of 127.0.0.2 to 127.0.0.5, each with a
             receive buffer of 4 KB, asking for a picture (--picture-path,
             --picture-body) and then reading 8 KB of the answer every 20 s
  rateread   the same connections and asks, each reading 1280 bytes of the
             answer every quarter second on a fixed schedule: 5 KB a second,
             just above the body rate
  rateread-32x4, rateread-64x2, rateread-128x1
             the readers of rateread from 32 addresses with 4 connections
             each, 64 with 2 or 128 with 1 (127.0.4.1 on)

Beside any scenario, --churn N adds N hosts (127.0.5.1 on) that each connect
and drop the connection at once, again every --churn-every seconds (0.075:
about 13 connects a second).

A peer the server closes is reopened a second later (reconnect, slowhead,
slowbody, many, keepalive-many, slowread and the rateread ones: at once). The canary
asks from 127.0.0.9 (--canary-from) on a fixed schedule, every half second
(--canary-every) whatever became of the asks before, each on a new connection
with its request (a JSON body of 100 bytes); an ask not answered within 1 s
(--canary-limit) is given up and counted with its wait as it then stood.
Printed: one JSON line with the canary's waits (ms), statuses ("refused"
when the server closed without an answer, "timeout" when none came in time)
and when (s after its start) the first ten asks not answered were made,
and what the peers saw: how many the server closed, the status of the first
answer each of those got ("none" without one), how long the longest and the
shortest of them lived, and how many were still open at the end.

For tests: --every sets the pace of the trickling scenarios, --no-reopen ends
the run once the server has closed every peer (or after S seconds),
--stdin-stop ends it when standard input closes, --no-canary runs the peers
alone, and "unknown" sends no body byte at all with --head-only.
"""

import argparse
import json
import select
import socket
import threading
import time

import sys

HOST = "127.0.0.1"
FOUR_ADDRESSES = ["127.0.0.%d" % n for n in range(2, 6)]
# the readers' addresses and connections per address of each reading scenario
READERS = {"slowread": (FOUR_ADDRESSES, 32), "rateread": (FOUR_ADDRESSES, 32),
           "rateread-32x4": (["127.0.4.%d" % n for n in range(1, 33)], 4),
           "rateread-64x2": (["127.0.4.%d" % n for n in range(1, 65)], 2),
           "rateread-128x1": (["127.0.4.%d" % n for n in range(1, 129)], 1)}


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
    """Asks on a fixed schedule, each ask on a thread of its own, so that a
    slow answer never thins out the asks that follow it."""

    def __init__(self, port, path, body, stop, source, every, limit, keepalive=False):
        super().__init__(daemon=True)
        self.port, self.path, self.body, self.stop, self.source = port, path, body.encode(), stop, source
        self.every, self.limit, self.keepalive = every, limit, keepalive
        self.sock = None
        self.own_connection = 0
        self.found_closed = 0
        self.waits, self.statuses, self.missed_at = [], {}, []
        self.lock = threading.Lock()
        self.asks = []
        self.start_time = None

    def note(self, t0, status):
        with self.lock:
            self.waits.append((time.monotonic() - t0) * 1000.0)
            self.statuses[str(status)] = self.statuses.get(str(status), 0) + 1
            if status != 200:
                self.missed_at.append(round(t0 - self.start_time, 1))

    def connection_closed(self):
        """Whether the server has closed the kept connection (its end, or a
        reset, waits to be read)."""
        try:
            readable, _, _ = select.select([self.sock], [], [], 0)
            return bool(readable) and not self.sock.recv(1, socket.MSG_PEEK)
        except OSError:
            return True

    def ask_kept(self, n):
        """One ask on the kept connection; a new one when it was closed."""
        t0 = time.monotonic()
        own = self.sock is not None and not self.connection_closed()
        status = "refused"
        try:
            if not own:
                if self.sock is not None:
                    self.sock.close()
                    self.found_closed += 1
                self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                self.sock.bind((self.source, 0))
                self.sock.settimeout(self.limit)
                self.sock.connect((HOST, self.port))
            self.sock.sendall(request(self.path, self.body, "canary%d" % n))
            status = read_response(self.sock, self.limit - (time.monotonic() - t0))
        except socket.timeout:
            status = "timeout"
        except OSError:
            status = "refused"
        if status == 200 and own:
            self.own_connection += 1
        if status != 200 and self.sock is not None:
            self.sock.close()
            self.sock = None
        self.note(t0, status)

    def ask(self, n):
        t0 = time.monotonic()
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((self.source, 0))
            s.settimeout(self.limit)
            s.connect((HOST, self.port))
            s.sendall(request(self.path, self.body, "canary%d" % n))
            status = read_response(s, self.limit - (time.monotonic() - t0))
            s.close()
        except socket.timeout:
            status = "timeout"
        except OSError:
            status = "refused"
        self.note(t0, status)

    def run(self):
        start = self.start_time = time.monotonic()
        n = 0
        while not self.stop.is_set():
            if self.keepalive:
                self.ask_kept(n)
            else:
                t = threading.Thread(target=self.ask, args=(n,), daemon=True)
                t.start()
                self.asks.append(t)
            n += 1
            self.stop.wait(max(0.0, start + n * self.every - time.monotonic()))

    def finish(self):
        if self.ident is not None:
            self.join(self.limit + 10)
        for t in self.asks:
            t.join(self.limit + 10)

    def summary(self):
        with self.lock:
            w = sorted(self.waits)
            kept = {"own_connection": self.own_connection, "found_closed": self.found_closed} if self.keepalive else {}
            statuses = dict(self.statuses)
            missed_at = sorted(self.missed_at)[:10]
        if not w:
            return {"count": 0}
        return dict({"count": len(w), "p50_ms": round(w[len(w) // 2], 1),
                     "p99_ms": round(w[min(len(w) - 1, int(len(w) * 0.99))], 1), "max_ms": round(w[-1], 1),
                     "statuses": statuses, "missed_at_s": missed_at}, **kept)


class Flood:
    """Many non-blocking connections on one poll; each sends the "fast" bytes
    as fast as the socket takes them, then feeds its bytes at its own pace,
    and is reopened when the server closes it (unless reopen is None). A
    connection reads what comes as it comes, or, given "read" (bytes, every),
    only that many bytes at that pace; it then learns of the
    server's close at once only when the server resets it or when the end
    follows an answer short enough for its receive buffer."""

    def __init__(self, port, reopen):
        self.port = port
        self.reopen = reopen
        self.poll = select.poll()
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
        if spec.get("rcvbuf"):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, spec["rcvbuf"])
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
        now = time.monotonic()
        state = {"spec": spec, "sock": s, "sent": 0, "next": now + spec.pop("first", 0.0), "born": now, "got": b"",
                 "fast": memoryview(fast) if fast else None, "next_read": now}
        self.conns[s.fileno()] = state
        self.poll.register(s, select.POLLRDHUP if spec.get("read") else select.POLLIN)

    def drop(self, state):
        s = state["sock"]
        if self.conns.pop(s.fileno(), None) is None:
            return
        self.poll.unregister(s)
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

    def receive(self, state, size):
        """Reads up to size bytes; False when the server has closed."""
        try:
            data = state["sock"].recv(size)
        except (BlockingIOError, InterruptedError):
            return True
        except OSError:
            data = b""
        if not data:
            self.drop(state)
            return False
        if len(state["got"]) < 64:
            state["got"] += data[:64]
        return True

    def send_fast(self, state):
        """Sends what the socket takes of the fast bytes; False when they are
        all gone."""
        fast = state["fast"]
        if fast is None or state["sent"] >= len(fast):
            return False
        try:
            state["sent"] += state["sock"].send(fast[state["sent"]:])
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            self.drop(state)
        return True

    def feed(self, state, now):
        spec = state["spec"]
        feed = spec.get("feed")
        if feed is None or state["next"] > now:
            return
        chunk = feed(state["sent"])
        try:
            state["sent"] += state["sock"].send(chunk)
        except (BlockingIOError, InterruptedError):
            return  # not connected yet: again at the next pass
        except OSError:
            self.drop(state)
            return
        state["next"] = now + spec["every"]

    def read_slowly(self, state, now):
        size, every = state["spec"]["read"]
        if state["next_read"] <= now and self.receive(state, size):
            # on a fixed schedule the pace holds however late the passes come
            state["next_read"] = (state["next_read"] if state["spec"].get("schedule") else now) + every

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
            for fd, events in self.poll.poll(1 if busy else 50):
                state = self.conns.get(fd)
                if state is None:
                    continue
                if state["spec"].get("read"):
                    if events & (select.POLLERR | select.POLLHUP):
                        self.drop(state)  # reset by the server
                    elif events & select.POLLRDHUP:
                        # closed after a short answer that fits the buffer
                        while self.receive(state, 65536):
                            pass
                else:
                    self.receive(state, 65536)
            busy = False
            for state in list(self.conns.values()):
                if self.send_fast(state):
                    busy = True
                elif state["sock"].fileno() in self.conns:
                    self.feed(state, now)
                    if state["spec"].get("read") and state["sock"].fileno() in self.conns:
                        self.read_slowly(state, now)
        for state in list(self.conns.values()):
            state["sock"].close()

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


CHURN_LOCK = threading.Lock()


def churning_host(port, source, every, stop, seen):
    """Connects and drops the connection at once, again and again."""
    while not stop.is_set():
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((source, 0))
            s.connect((HOST, port))
            s.close()
            what = "connects"
        except OSError:
            what = "failed"
        with CHURN_LOCK:
            seen[what] = seen.get(what, 0) + 1
        stop.wait(every)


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
    if a.scenario == "many":
        return [{"from": "127.0.2.%d" % n, "feed": None, "every": 1.0} for n in range(1, 201)]
    if a.scenario == "keepalive-many":
        cheap = request(a.cheap_path, b"{}", "keepalive")
        every = a.every or 9.5
        # each on a beat of its own; a connection reopened asks at once
        return [{"from": "127.0.3.%d" % n, "feed": lambda sent: cheap, "every": every, "first": every * n / 128}
                for n in range(1, 129)]
    if a.scenario in READERS:
        ask = request(a.picture_path, a.picture_body.encode(), a.scenario)
        at_rate = a.scenario.startswith("rateread")
        read = (1280, a.every or 0.25) if at_rate else (8192, a.every or 20.0)
        addresses, each = READERS[a.scenario]
        return [{"from": addr, "fast": ask, "rcvbuf": 4096, "read": read, "schedule": at_rate}
                for addr in addresses for _ in range(each)]
    return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("scenario", choices=["none", "slowloris", "idle", "idle-many", "hogs", "bigjson",
                                         "reconnect", "slowhead", "slowbody", "unknown", "many",
                                         "keepalive-many"] + list(READERS))
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--canary-path", default="/v18/http/echo")
    ap.add_argument("--canary-body", default='{"canary":"%s"}' % ("c" * 86))
    ap.add_argument("--canary-from", default="127.0.0.9")
    ap.add_argument("--canary-every", type=float, default=0.5)
    ap.add_argument("--canary-limit", type=float, default=1.0)
    ap.add_argument("--cheap-path", default="/v18/http/get_product_infos")
    ap.add_argument("--picture-path", default="/v18/http/get_detected_picture")
    ap.add_argument("--picture-body", default='{"camera_index":0,"detect_index":0,"detect_result":false,'
                                              '"picture_name":"big.jpg"}')
    ap.add_argument("--no-canary", action="store_true")
    ap.add_argument("--big-path")
    ap.add_argument("--every", type=float)
    ap.add_argument("--no-reopen", action="store_true")
    ap.add_argument("--stdin-stop", action="store_true")
    ap.add_argument("--head-only", action="store_true")
    ap.add_argument("--churn", type=int, default=0)
    ap.add_argument("--churn-every", type=float, default=0.075)
    ap.add_argument("--canary-keepalive", action="store_true")
    a = ap.parse_args()

    stop = threading.Event()
    if a.stdin_stop:
        def wait_for_stdin():
            sys.stdin.read()
            stop.set()
        threading.Thread(target=wait_for_stdin, daemon=True).start()
    canary = Canary(a.port, a.canary_path, a.canary_body, stop, a.canary_from, a.canary_every, a.canary_limit,
                    a.canary_keepalive)
    result = {"scenario": a.scenario, "seconds": a.seconds}
    at_once = a.scenario in ("reconnect", "slowhead", "slowbody", "many", "keepalive-many") or a.scenario in READERS
    flood = Flood(a.port, None if a.no_reopen else (0.0 if at_once else 1.0))
    specs = flood_specs(a)
    big_seen = {}
    clients = []
    if a.scenario == "bigjson":
        clients = [threading.Thread(target=big_json_client, args=(a.port, a.big_path or a.canary_path, stop, big_seen),
                                    daemon=True) for _ in range(4)]
    churn_seen = {}
    clients += [threading.Thread(target=churning_host, args=(a.port, "127.0.5.%d" % n, a.churn_every, stop, churn_seen),
                                 daemon=True) for n in range(1, a.churn + 1)]
    for t in clients:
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
        canary.finish()
        result["canary"] = canary.summary()
    if specs:
        result["peers"] = flood.summary()
    if a.scenario == "bigjson":
        result["bigjson"] = big_seen
    if a.churn:
        result["churn"] = churn_seen
    print(json.dumps(result))


if __name__ == "__main__":
    main()
