#!/usr/bin/python3
"""Raw-socket peer of a listening reactor (standard library only): crafted
messages that once broke the network core, and a seeded fuzzer. Prints one
JSON object with what it saw. The server answers "/ping" (and every other
known URL) with a JSON answer carrying the request's User-Agent.

  rawpeer.py picture PORT            crafted picture sizes, then a ping on the
                                     same connection
  rawpeer.py length PORT VALUE       a Content-Length VALUE with a request
                                     hidden in the body
  rawpeer.py agents PORT COUNT SIZE  COUNT requests with SIZE-character
                                     User-Agents, one connection
  rawpeer.py idle PORT COUNT [CLOSED]
                                     COUNT idle connections; reports how many
                                     the server closed (waiting up to 10 s for
                                     CLOSED of them); waits for "go" lines on
                                     stdin between its steps
  rawpeer.py bodies PORT COUNT DECLARED SENT
                                     COUNT connections, each declaring a body
                                     of DECLARED bytes and sending SENT; after
                                     "go" reports how many the server closed
  rawpeer.py gated-ping PORT         prints "ready", waits for "go" on stdin,
                                     then connects and pings
  rawpeer.py pipelined PORT [URL]    two requests (pings) and a broken head in
                                     one send
  rawpeer.py smuggle PORT KIND       a head whose body length is ambiguous,
                                     with a request hidden behind it
  rawpeer.py fin PORT                a ping followed at once by the end of
                                     the stream
  rawpeer.py flood PORT COUNT END    COUNT never answered requests in one
                                     send; after "go" on stdin the peer ends
                                     the connection: END "close" or "reset"
  rawpeer.py hogs PORT               13 heads declaring 256 MiB in all and no
                                     body byte, then a small body on another
                                     connection; waits for "go" and reports
                                     which heads the server closed
  rawpeer.py fuzz PORT SEED COUNT    COUNT seeded malformed exchanges while a
                                     well-behaved connection pings every 100 ms
"""
import json
import random
import select
import socket
import struct
import sys
import threading
import time

BOUNDARY = b"------------------------tcpservreactor"


def out(obj):
    print(json.dumps(obj), flush=True)


def connect(port, timeout=10):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def request(url, task_id, body=b"", content_type=None, length=None):
    head = "POST %s HTTP/1.1\r\nHOST: 127.0.0.1:0\r\nUser-Agent: %s\r\n" % (url, task_id)
    if content_type:
        head += "Content-Type: %s\r\n" % content_type
    head += "Content-Length: %s\r\n\r\n" % (len(body) if length is None else length)
    return head.encode() + body


def part(name, ctype, data):
    return (BOUNDARY + b"\r\nContent-Disposition: form-data; name=\"" + name + b"\"\r\nContent-Type: " + ctype
            + b"\r\n\r\n" + data + b"\r\n")


def picture_body(channels, width, height, data, key=b"k"):
    info = (b'{"channels":%d,"data_type":"data_type","datakey":"%s","size_height":%d,"size_width":%d}'
            % (channels, key, height, width))
    return part(key + b"-info", b"application/json", info) + part(key, b"application/octet-stream", data) + BOUNDARY + b"\r\n"


class Reader:
    """Reads whole messages (framed by Content-Length) from a socket."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.eof = False

    def message(self, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                head = self.buf[:end].decode("utf-8", "replace")
                length = 0
                task_id = None
                for line in head.split("\r\n"):
                    if line.startswith("Content-Length: "):
                        length = int(line[16:])
                    if line.startswith("User-Agent: "):
                        task_id = line[12:]
                if len(self.buf) >= end + 4 + length:
                    body = self.buf[end + 4:end + 4 + length]
                    self.buf = self.buf[end + 4 + length:]
                    return head, task_id, body
            left = deadline - time.monotonic()
            if left <= 0 or self.eof:
                return None
            self.read_some(left)

    def read_some(self, timeout):
        """Reads what arrives within the time; False when nothing did."""
        r, _, _ = select.select([self.sock], [], [], max(0, timeout))
        if not r:
            return False
        try:
            chunk = self.sock.recv(1 << 16)
        except (ConnectionResetError, OSError):
            chunk = b""
        if not chunk:
            self.eof = True
        self.buf += chunk
        return True

    def closed(self, timeout=10):
        """True when the server closes the connection within the time."""
        deadline = time.monotonic() + timeout
        while not self.eof:
            left = deadline - time.monotonic()
            if not self.read_some(left) and left <= 0:
                return False
        return True


def ping(sock, reader, task_id, timeout=10):
    sock.sendall(request("/ping", task_id))
    got = reader.message(timeout)
    return got is not None and got[1] == task_id


def cmd_picture(port):
    s = connect(port)
    r = Reader(s)
    # The product 5 x 2147418113 x 1718039348 wraps in 64 bits to the 4 bytes sent.
    s.sendall(request("/pic", "pic", picture_body(5, 2147418113, 1718039348, b"\x01\x02\x03\x04"),
                      "multipart/form-data;boundary=" + BOUNDARY.decode()))
    answer = r.message()
    return {"pic_answered": answer is not None and answer[1] == "pic", "ping_answered": ping(s, r, "after-pic")}


def cmd_length(port, value):
    s = connect(port)
    r = Reader(s)
    hidden = request("/hidden", "hidden")
    s.sendall(request("/outer", "outer", length=value) + hidden)
    try:
        s.sendall(hidden)
    except OSError:
        pass
    answers = []
    while True:
        m = r.message(10)
        if m is None:
            break
        answers.append(m[1])
    return {"closed": r.eof, "answers": answers}


def cmd_agents(port, count, size):
    s = connect(port)
    r = Reader(s)
    answered = 0
    window = 32
    sent = 0
    while answered < count:
        while sent < count and sent - answered < window:
            agent = ("%d-" % sent) + "a" * (size - 8) + ("%07d" % sent)
            s.sendall(request("/ping", agent[:size]))
            sent += 1
        if r.message(30) is None:
            break
        answered += 1
    return {"answered": answered}


def open_many(port, count):
    socks = []
    for i in range(count):
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.settimeout(10)
            s.connect(("127.0.0.1", port))
            socks.append(s)
        except OSError:
            break
    return socks


def count_closed(readers, timeout, at_least=0):
    """Waits until at least at_least closes have come and then no more
    arrive for a short while (or the time is up); the number of connections
    the server closed. A busy server may pause longer than that while
    between closes: a caller that knows how many must come says so."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        open_ones = [rd for rd in readers if not rd.eof]
        if not open_ones:
            break
        short = len(readers) - len(open_ones) < at_least
        wait = max(0, deadline - time.monotonic()) if short else 0.5
        r, _, _ = select.select([rd.sock for rd in open_ones], [], [], wait)
        if not r:
            break
        for rd in open_ones:
            if rd.sock in r:
                rd.closed(0)
    return sum(1 for rd in readers if rd.eof)


def wait_go():
    line = sys.stdin.readline()
    return line.strip() == "go"


def cmd_idle(port, count, expect_closed):
    socks = open_many(port, count)
    readers = [Reader(s) for s in socks]
    # Connections beyond the cap are closed at once.
    closed_at_once = count_closed(readers, 10, expect_closed)
    out({"step": "opened", "opened": len(socks), "closed": closed_at_once})
    wait_go()
    # The server's idle time-out has passed: every idle one goes.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not all(rd.eof for rd in readers):
        count_closed(readers, 1)
    closed = sum(1 for rd in readers if rd.eof)
    for x in socks:
        x.close()
    # The server lets go of the closed sessions on its own loop: the fresh
    # client comes once the test has seen them gone.
    out({"step": "closed", "closed": closed})
    wait_go()
    s = connect(port)
    fresh = ping(s, Reader(s), "fresh")
    s.close()
    return {"step": "done", "fresh_answered": fresh}


def cmd_bodies(port, count, declared, sent):
    socks = open_many(port, count)
    readers = [Reader(s) for s in socks]
    for i, s in enumerate(socks):
        try:
            s.sendall(request("/body", "body%d" % i, length=declared))
            s.sendall(b"b" * sent)
        except OSError:
            pass
    # The server may still be reading what was sent: the test says when it
    # has decided on every body.
    out({"step": "sent", "opened": len(socks)})
    wait_go()
    out({"step": "counted", "closed": count_closed(readers, 10)})
    wait_go()
    for x in socks:
        x.close()
    return {"step": "done"}


def answers_until_closed(sock, timeout=10, last=None):
    """The task ids of every answer until the server ends the connection,
    the answer to the task id last has come, or the time is up; whether the
    server ended it, and whether with a reset."""
    r = Reader(sock)
    got = []
    reset = False
    deadline = time.monotonic() + timeout
    while not r.eof and time.monotonic() < deadline and (last is None or last not in got):
        m = r.message(max(0, deadline - time.monotonic()))
        if m is not None:
            got.append(m[1])
    try:
        sock.recv(1)
    except ConnectionResetError:
        reset = True
    except OSError:
        pass
    return {"answers": got, "closed": r.eof, "reset": reset}


def cmd_pipelined(port, url):
    s = connect(port)
    s.sendall(request(url, "ok1") + request(url, "ok2")
              + b"POST /ping HTTP/1.1\r\nUser-Agent: bad\r\nContent-Length: 12x\r\n\r\n")
    return answers_until_closed(s)


def smuggled(kind):
    hidden = b"POST /hidden HTTP/1.1\r\nUser-Agent: hidden-request\r\nContent-Length: 00\r\n\r\n"
    assert len(hidden) == 73
    if kind == "chunked":
        return (b"POST /outer HTTP/1.1\r\nUser-Agent: outer\r\nTransfer-Encoding: chunked\r\n\r\n"
                + b"49\r\n" + hidden + b"\r\n0\r\n\r\n")
    if kind == "two-lengths":
        return (b"POST /outer HTTP/1.1\r\nUser-Agent: outer\r\nContent-Length: 73\r\nContent-Length: 0\r\n\r\n"
                + hidden)
    if kind == "same-lengths":  # agreeing duplicates: one body of 73 bytes
        return (b"POST /outer HTTP/1.1\r\nUser-Agent: outer\r\nContent-Length: 73\r\nContent-Length: 73\r\n\r\n"
                + hidden)
    if kind == "note":  # the text in another field's value is no length
        return (b"POST /outer HTTP/1.1\r\nUser-Agent: outer\r\nContent-Length: 73\r\nX-Note: Content-Length: 0\r\n\r\n"
                + hidden)
    if kind == "task-id":  # nor is it in the task id
        return b"POST /outer HTTP/1.1\r\nContent-Length: 0\r\nUser-Agent: outer-Content-Length-7\r\n\r\n"
    raise ValueError(kind)


def cmd_smuggle(port, kind):
    s = connect(port)
    s.sendall(smuggled(kind) + request("/ping", "after"))
    return answers_until_closed(s, last="after")


def cmd_fin(port):
    s = connect(port)
    s.sendall(request("/ping", "fin"))
    s.shutdown(socket.SHUT_WR)
    return answers_until_closed(s)


def cmd_flood(port, count, end):
    s = connect(port)
    s.sendall(b"".join(request("/silent", "flood%d" % i) for i in range(count)))
    out({"step": "sent"})
    wait_go()
    if end == "reset":
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()
    return {"step": "ended"}


def cmd_hogs(port):
    hogs = [connect(port) for _ in range(13)]
    for i, x in enumerate(hogs):
        length = 16777216 if i == 12 else 20971520
        x.sendall(b"POST /echo HTTP/1.1\r\nUser-Agent: hog%d\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n"
                  % (i, length))
    readers = [Reader(x) for x in hogs]
    s = connect(port)
    s.sendall(request("/body", "small", b"payload", "text/plain"))
    got = Reader(s).message()
    out({"step": "sent", "small_answered": got is not None and got[1] == "small",
         "hogs_closed": count_closed(readers, 1)})
    wait_go()
    closed = count_closed(readers, 20)
    for x in hogs + [s]:
        x.close()
    return {"step": "done", "hogs_closed": closed}


# ---- the fuzzer ------------------------------------------------------------------

def mutations(rnd):
    """One malformed exchange: a list of byte strings to send in turn, or
    None for an early close between them."""
    kind = rnd.randrange(14)
    tid = "f%d" % rnd.randrange(1 << 30)
    if kind == 0:  # bad request lines
        line = rnd.choice([b"GARBAGE", b"POST", b"POST  HTTP/1.1", b"HTTP/1.1", b" / HTTP/1.1", b"\x00\xff HTTP/1.1",
                           b"GET /ping?" + b"&" * rnd.randrange(1, 500) + b" HTTP/1.1", b"POST /ping HTTP/1.0"])
        return [line + b"\r\nUser-Agent: " + tid.encode() + b"\r\nContent-Length: 0\r\n\r\n"]
    if kind == 1:  # huge, negative, overflowing Content-Length
        value = rnd.choice(["2147483648", "4294967296", "99999999999", "-1", "-2147483649", "18446744073709551615",
                            "18446744073709551616", "1e9", "0x10", " ", "+3", "9" * rnd.randrange(20, 80)])
        return [request("/ping", tid, length=value) + request("/hidden", "hidden")]
    if kind == 2:  # picture descriptions with overflowing sizes
        c = rnd.choice([1, 3, 4, 5, 255, 2147483647, -1, 0])
        w = rnd.choice([1, 2, 65536, 2147418113, 2147483647, 4294967297, -5])
        h = rnd.choice([1, 3, 65536, 1718039348, 2147483647, 0])
        data = bytes(rnd.randrange(256) for _ in range(rnd.choice([0, 1, 4, 6, 12, 100])))
        body = picture_body(c, w, h, data)
        return [request("/ping", tid, body, "multipart/form-data;boundary=" + BOUNDARY.decode())]
    if kind == 3:  # NUL bytes anywhere
        m = bytearray(request("/ping", tid, b'{"a":1}', "application/json"))
        for _ in range(rnd.randrange(1, 6)):
            m[rnd.randrange(len(m))] = 0
        return [bytes(m)]
    if kind == 4:  # 10 000 head lines
        head = b"POST /ping HTTP/1.1\r\nUser-Agent: " + tid.encode() + b"\r\n"
        head += b"".join(b"X-%d: v\r\n" % i for i in range(10000))
        return [head + b"Content-Length: 0\r\n\r\n"]
    if kind == 5:  # a slow head, completed or left with an early close
        m = request("/ping", tid)
        pieces = []
        for i in range(0, len(m), rnd.randrange(1, 9)):
            pieces += [m[i:i + 8], b""]
        return pieces[:rnd.randrange(2, len(pieces))] + [None] if rnd.random() < 0.5 else pieces
    if kind == 6:  # pipelined halves
        a = request("/ping", tid + "a", b'{"x":1}', "application/json")
        b = request("/ping", tid + "b")
        both = a + b
        cut = rnd.randrange(1, len(both))
        return [both[:cut], both[cut:]]
    if kind == 7:  # early close in the middle of a body
        m = request("/ping", tid, b"x" * 5000, "application/octet-stream")
        return [m[:rnd.randrange(1, len(m))], None]
    if kind == 8:  # random bytes
        return [bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 3000)))]
    if kind == 9:  # bit flips in a valid multipart message
        body = picture_body(1, 2, 3, b"123456")
        m = bytearray(request("/ping", tid, body, "multipart/form-data;boundary=" + BOUNDARY.decode()))
        for _ in range(rnd.randrange(1, 8)):
            m[rnd.randrange(len(m))] ^= 1 << rnd.randrange(8)
        return [bytes(m)]
    if kind == 10:  # a very long User-Agent
        return [request("/ping", "u" * rnd.randrange(1000, 60000))]
    if kind == 11:  # an endless head
        return [b"POST /ping HTTP/1.1\r\nX-Fill: " + b"a" * 70000]
    if kind == 12:  # JSON that does not parse, odd content types
        ctype = rnd.choice(["application/json", "multipart/form-data", "multipart/form-data;boundary=", "image/jpeg",
                            "text/plain", "application/json; charset=\x00"])
        return [request("/ping", tid, b"{\"a\":" * rnd.randrange(1, 2000), ctype)]
    # many small messages in one write, one of them broken
    ms = [request("/ping", "%s-%d" % (tid, i)) for i in range(rnd.randrange(2, 50))]
    ms[rnd.randrange(len(ms))] = b"POST /x HTTP/1.1\r\nContent-Length: abc\r\n\r\n"
    return [b"".join(ms)]


def pinger(port, stop, result):
    """The well-behaved session: a ping every 100 ms, each answered."""
    s = connect(port)
    r = Reader(s)
    sent = answered = 0
    worst = 0.0
    while not stop.is_set():
        t0 = time.monotonic()
        sent += 1
        if ping(s, r, "ping%d" % sent, timeout=30):
            answered += 1
        worst = max(worst, time.monotonic() - t0)
        stop.wait(0.1)
    s.close()
    result.update({"pings": sent, "pings_answered": answered, "worst_ping_s": round(worst, 3)})


def run_one(port, rnd, steps):
    s = connect(port)
    try:
        for piece in steps:
            if piece is None:  # an early close, with a reset
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                break
            if not piece:  # a pause
                time.sleep(0.002)
                continue
            s.sendall(piece)
            if rnd.random() < 0.3:
                time.sleep(rnd.random() * 0.02)
        # Read what comes for a moment, then leave.
        s.settimeout(0.02)
        try:
            while s.recv(1 << 16):
                pass
        except OSError:
            pass
    except OSError:
        pass
    finally:
        s.close()


def fuzz_worker(port, seed, count):
    rnd = random.Random(seed)
    for _ in range(count):
        run_one(port, rnd, mutations(rnd))


def cmd_fuzz(port, seed, count):
    """Four workers, each with its own sequence drawn from the seed."""
    stop = threading.Event()
    result = {}
    t = threading.Thread(target=pinger, args=(port, stop, result))
    t.start()
    # Heads that never end, a byte now and then: the idle time-out ends them.
    slow = [connect(port) for _ in range(20)]
    slow_readers = [Reader(x) for x in slow]
    for x in slow:
        x.sendall(b"POST /ping HTTP/1.1\r\nX-Slow: ")
    workers = [threading.Thread(target=fuzz_worker, args=(port, seed * 4 + i, count // 4 + (i < count % 4)))
               for i in range(4)]
    for w in workers:
        w.start()
    while any(w.is_alive() for w in workers):
        for w in workers:
            w.join(0.5)
        for rd in slow_readers:
            if not rd.eof:
                try:
                    rd.sock.sendall(b"s")
                except OSError:
                    rd.eof = True
    stop.set()
    t.join()
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not all(rd.eof for rd in slow_readers):
        count_closed(slow_readers, 1)
    result.update({"exchanges": count, "seed": seed, "slow_closed": sum(1 for rd in slow_readers if rd.eof)})
    for x in slow:
        x.close()
    return result


def cmd_gated_ping(port):
    out({"step": "ready"})
    wait_go()
    s = connect(port, timeout=30)
    return {"step": "done", "ping_answered": ping(s, Reader(s), "gated", timeout=30)}


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    args = sys.argv[3:]
    if mode == "picture":
        res = cmd_picture(port)
    elif mode == "length":
        res = cmd_length(port, args[0])
    elif mode == "agents":
        res = cmd_agents(port, int(args[0]), int(args[1]))
    elif mode == "idle":
        res = cmd_idle(port, int(args[0]), int(args[1]) if len(args) > 1 else 0)
    elif mode == "gated-ping":
        res = cmd_gated_ping(port)
    elif mode == "pipelined":
        res = cmd_pipelined(port, args[0] if args else "/ping")
    elif mode == "smuggle":
        res = cmd_smuggle(port, args[0])
    elif mode == "fin":
        res = cmd_fin(port)
    elif mode == "flood":
        res = cmd_flood(port, int(args[0]), args[1])
    elif mode == "hogs":
        res = cmd_hogs(port)
    elif mode == "bodies":
        res = cmd_bodies(port, int(args[0]), int(args[1]), int(args[2]))
    else:
        res = cmd_fuzz(port, int(args[0]), int(args[1]))
    out(res)


if __name__ == "__main__":
    main()
