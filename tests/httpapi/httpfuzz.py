#!/usr/bin/python3
"""Seeded raw-socket fuzzer for the HTTP API port.

    httpfuzz.py <port> <seed> <cases> [<path>]

Sends malformed and hostile requests (bad request lines, bad, negative and huge
Content-Length values, chunk garbage, NUL bytes, thousands of headers, slow
heads, early closes, random bytes) mixed with well-formed ones, on several
connections at once from four client addresses (the server bounds the
connections of one address, and a connection closed right after a partial
request may hold its place until its head or body deadline). Every well-formed request must be answered with 200;
at the end a normal request must still be answered. Exit code 0 when so;
the seed reproduces a run.
"""

import random
import socket
import sys
import threading
import time

HOST = "127.0.0.1"


def connect(port, source=None, timeout=5.0):
    s = socket.create_connection((HOST, port), timeout=timeout, source_address=(source, 0) if source else None)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_response(s, deadline=10.0):
    """One response framed by Content-Length; None when the server closed or
    nothing came in time."""
    s.settimeout(deadline)
    buf = b""
    try:
        while b"\r\n\r\n" not in buf:
            chunk = s.recv(65536)
            if not chunk:
                return None
            buf += chunk
        head, _, rest = buf.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(rest) < length:
            chunk = s.recv(65536)
            if not chunk:
                return None
            rest += chunk
        status = int(head.split(b" ")[1])
        return status, head, rest[:length]
    except (socket.timeout, ConnectionError, ValueError, IndexError):
        return None


def drain(s, seconds=0.5):
    s.settimeout(seconds)
    try:
        while s.recv(65536):
            pass
    except (socket.timeout, ConnectionError, OSError):
        pass


def good_request(rng, path):
    body = b'{"n":%d}' % rng.randrange(1 << 30)
    return (b"POST " + path.encode() + b"?i=%d HTTP/1.1\r\nHost: x\r\nUser-Agent: fuzz\r\n"
            b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (rng.randrange(1000), len(body)) + body)


def random_bytes(rng, n):
    return bytes(rng.randrange(256) for _ in range(n))


def hostile(rng, path):
    """One hostile byte string and whether it may be sent slowly."""
    p = path.encode()
    kind = rng.randrange(14)
    if kind == 0:  # bad request lines
        return rng.choice([b"GARBAGE\r\n\r\n", b"GET\r\n\r\n", b"GET " + p + b"\r\n\r\n",
                           b"GET " + p + b" HTTP/9.9\r\n\r\n", b"G\x00T " + p + b" HTTP/1.1\r\n\r\n",
                           b"GET " + b"/" * 70000 + b" HTTP/1.1\r\n\r\n", b" " * 100 + b"\r\n\r\n",
                           b"\r\n\r\n\r\n", b"GET " + p + b" HTTP/1.1\nHost: x\n\n"]), True
    if kind == 1:  # bad Content-Length
        cl = rng.choice([b"-1", b"abc", b"99999999999999999999999", b"1e3", b" 5", b"5, 6", b"0x10",
                         b"18446744073709551616", b"20971520", b"4294967296"])
        return b"POST " + p + b" HTTP/1.1\r\nHost: x\r\nContent-Length: " + cl + b"\r\n\r\nhello", True
    if kind == 2:  # conflicting lengths
        return (b"POST " + p + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 7\r\n"
                b"Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"), True
    if kind == 3:  # chunk garbage
        body = rng.choice([b"zz\r\nabc\r\n0\r\n\r\n", b"3\r\nabcdef\r\n", b"ffffffffffffffffff\r\nx",
                           b"-1\r\n\r\n", b"3;ext=\x00\r\nabc\r\n0\r\n\r\n", b"1\r\na", b"0\r\nX-Trailer: " + b"t" * 9000
                           + b"\r\n\r\n"])
        return (b"POST " + p + b" HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                b"Content-Type: application/json\r\n\r\n" + body), True
    if kind == 4:  # NUL bytes in the path, a header name and a value
        return rng.choice([b"GET " + p + b"\x00x HTTP/1.1\r\nHost: x\r\n\r\n",
                           b"GET " + p + b" HTTP/1.1\r\nHo\x00st: x\r\n\r\n",
                           b"GET " + p + b" HTTP/1.1\r\nHost: x\x00y\r\nUser-Agent: \x00\r\n\r\n"]), True
    if kind == 5:  # ten thousand headers
        return b"GET " + p + b" HTTP/1.1\r\n" + b"".join(b"X-H%d: v\r\n" % i for i in range(10000)) + b"\r\n", False
    if kind == 6:  # one enormous header
        return b"GET " + p + b" HTTP/1.1\r\nX-Big: " + b"a" * rng.choice([40000, 200000]) + b"\r\n\r\n", False
    if kind == 7:  # random bytes
        return random_bytes(rng, rng.randrange(1, 4000)), True
    if kind == 8:  # a declared body that never comes (the head only)
        return b"POST " + p + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\npart", True
    if kind == 9:  # JSON that is not JSON, and odd content types
        return (b"POST " + p + b" HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 9\r\n\r\n"
                + rng.choice([b'{"a":\xff\xfe}', b"[[[[[[[[[", b'{"a":"\x00"', b"nullnulln"])), True
    if kind == 10:  # percent signs and odd queries
        return (b"GET " + p + b"?%%%=%00&&==&a=%zz&" + b"k=v&" * 500 + b" HTTP/1.1\r\nHost: x\r\n\r\n"), True
    if kind == 11:  # expectation and upgrade requests
        return (b"POST " + p + b" HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: Upgrade\r\n"
                b"Upgrade: websocket\r\nContent-Length: 2\r\n\r\n{}"), True
    if kind == 12:  # HTTP/1.0 and absolute URIs
        return rng.choice([b"GET " + p + b" HTTP/1.0\r\n\r\n",
                           b"GET http://x" + p + b" HTTP/1.1\r\nHost: x\r\n\r\n",
                           b"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n",
                           b"HEAD " + p + b" HTTP/1.1\r\nHost: x\r\n\r\n"]), True
    # a well-formed request cut short
    req = good_request(rng, path)
    return req[: rng.randrange(1, len(req))], True


def hostile_case(rng, port, path, stats, source):
    data, may_be_slow = hostile(rng, path)
    try:
        s = connect(port, source)
    except OSError:
        stats["refused"] += 1
        return
    try:
        if may_be_slow and rng.random() < 0.1:  # slow head: a few bytes at a time
            for i in range(0, min(len(data), 60), 3):
                s.sendall(data[i:i + 3])
                time.sleep(0.01)
            if rng.random() < 0.5:
                return  # and gone
            s.sendall(data[60:])
        else:
            s.sendall(data)
        if rng.random() < 0.3:
            return  # early close
        drain(s, 0.3)
    except OSError:
        pass
    finally:
        s.close()


def good_case(rng, port, path, stats, source):
    """Well-formed requests on one keep-alive connection: each gets 200."""
    s = connect(port, source)
    try:
        for _ in range(rng.randrange(1, 4)):
            s.sendall(good_request(rng, path))
            r = read_response(s)
            if r is None or r[0] != 200:
                stats["bad_answers"].append(repr(r)[:200])
                return
            stats["good"] += 1
    finally:
        s.close()


def worker(port, seed, cases, path, stats, source):
    rng = random.Random(seed)
    for _ in range(cases):
        try:
            if rng.random() < 0.25:
                good_case(rng, port, path, stats, source)
            else:
                hostile_case(rng, port, path, stats, source)
        except OSError as e:
            stats["errors"].append(str(e))


def main():
    port, seed, cases = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    path = sys.argv[4] if len(sys.argv) > 4 else "/v18/http/echo"
    stats = {"good": 0, "refused": 0, "bad_answers": [], "errors": []}
    threads = [threading.Thread(target=worker, args=(port, seed * 100 + k, cases // 4, path, stats,
                                                     "127.0.0.%d" % (10 + k)))
               for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    s = connect(port)
    s.sendall(good_request(random.Random(seed), path))
    final = read_response(s)
    s.close()
    ok = final is not None and final[0] == 200 and not stats["bad_answers"]
    print("seed %d: %d well-formed answered, %d refused connections, final %s, bad answers %s, errors %d"
          % (seed, stats["good"], stats["refused"], final[0] if final else None, stats["bad_answers"][:3],
             len(stats["errors"])))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
