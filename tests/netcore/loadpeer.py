#!/usr/bin/python3
"""Many, slow and misbehaving peers of a listening reactor (asyncio, standard
library only). Prints one JSON object with what it saw.

  loadpeer.py many PORT N     N connections open at once, one request each
  loadpeer.py paused PORT     one reader of a big file that stops reading after
                              its first 64 KiB, then three pings on another
                              connection
  loadpeer.py stalled PORT    one reader of a big file that stops reading after
                              its first 64 KiB until a line comes on stdin,
                              then reads to the end of the connection
  loadpeer.py bounds PORT     three offenders (endless head, huge length,
                              no reading) and one well-behaved connection
"""
import asyncio
import json
import resource
import socket
import struct
import sys
import time


def raise_fd_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def request(url, task_id, body=b""):
    return ("POST %s HTTP/1.1\r\nHOST: 127.0.0.1:0\r\nUser-Agent: %s\r\nContent-Length: %d\r\n\r\n"
            % (url, task_id, len(body))).encode() + body


async def read_message(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    task_id = None
    for line in head.decode("utf-8", "replace").split("\r\n"):
        if line.startswith("Content-Length: "):
            length = int(line[len("Content-Length: "):])
        if line.startswith("User-Agent: "):
            task_id = line[len("User-Agent: "):]
    body = await reader.readexactly(length)
    return head, task_id, body


async def many(port, n):
    gate = asyncio.Semaphore(100)  # connects in flight; all stay open

    async def open_one(i):
        async with gate:
            return await asyncio.open_connection("127.0.0.1", port)

    conns = await asyncio.gather(*(open_one(i) for i in range(n)), return_exceptions=True)
    opened = [c for c in conns if not isinstance(c, BaseException)]
    for i, (_, w) in enumerate(opened):
        w.write(request("/ping", "c%d" % i))

    async def answer(i, r):
        try:
            head, task_id, body = await asyncio.wait_for(read_message(r), 60)
            return task_id == "c%d" % i and head.startswith(b"HTTP/1.1 200 OK") and json.loads(body)["code"] == 0
        except Exception:
            return False

    results = await asyncio.gather(*(answer(i, r) for i, (r, _) in enumerate(opened)))
    for _, w in opened:
        w.close()
    await asyncio.gather(*(w.wait_closed() for _, w in opened), return_exceptions=True)
    return {"opened": len(opened), "answered": sum(1 for x in results if x)}


def start_big_read(port):
    """A connection that asks for the big file and reads its first 64 KiB
    through a small receive buffer; the number of bytes read."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.settimeout(30)
    sock.connect(("127.0.0.1", port))
    sock.sendall(request("/big", "big"))
    received = 0
    while received < 64 * 1024:
        chunk = sock.recv(65536)
        if not chunk:
            break
        received += len(chunk)
    return sock, received


def read_blocking(sock, buf):
    """One whole message from a blocking socket: (task id, rest of buf), or
    (None, buf) when the stream ends first."""
    while True:
        end = buf.find(b"\r\n\r\n")
        if end >= 0:
            head = buf[:end].decode("utf-8", "replace").split("\r\n")
            length = next((int(l[16:]) for l in head if l.startswith("Content-Length: ")), 0)
            task_id = next((l[12:] for l in head if l.startswith("User-Agent: ")), None)
            if len(buf) >= end + 4 + length:
                return task_id, buf[end + 4 + length:]
        chunk = sock.recv(65536)
        if not chunk:
            return None, buf
        buf += chunk


def paused(port):
    big, received = start_big_read(port)
    # The server's paced write now waits on a reader that reads nothing.
    p = socket.create_connection(("127.0.0.1", port), timeout=30)
    answered = 0
    buf = b""
    for i in range(3):
        p.sendall(request("/ping", "p%d" % i))
        task_id, buf = read_blocking(p, buf)
        answered += task_id == "p%d" % i
    p.close()
    big.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    big.close()
    return {"received_before_pings": received, "pings_answered": answered}


def stalled(port):
    big, received = start_big_read(port)
    # Read nothing more until told (the server's guard has expired), then
    # read what is left: the connection ends before the file does.
    print(json.dumps({"step": "stalled"}), flush=True)
    sys.stdin.readline()
    closed = False
    try:
        while True:
            chunk = big.recv(1 << 20)
            if not chunk:
                closed = True
                break
            received += len(chunk)
    except (ConnectionResetError, socket.timeout):
        closed = True
    big.close()
    return {"received": received, "closed": closed}


async def closed_by_peer(r, timeout=30):
    try:
        while True:
            chunk = await asyncio.wait_for(r.read(1 << 20), timeout)
            if not chunk:
                return True
    except (ConnectionResetError, BrokenPipeError):
        return True
    except asyncio.TimeoutError:
        return False


async def bounds(port):
    result = {}
    # A head that never ends.
    r, w = await asyncio.open_connection("127.0.0.1", port)
    w.write(b"POST /x HTTP/1.1\r\nUser-Agent: endless\r\nX-Fill: " + b"a" * (70 * 1024))
    result["endless_head_closed"] = await closed_by_peer(r)
    # A declared body beyond the limit.
    r, w = await asyncio.open_connection("127.0.0.1", port)
    w.write(b"POST /x HTTP/1.1\r\nUser-Agent: huge\r\nContent-Length: 30000000\r\n\r\n")
    result["huge_length_closed"] = await closed_by_peer(r)
    # A peer that asks for much and reads nothing: it keeps asking until
    # the server drops it (its writes then fail).
    r, w = await asyncio.open_connection("127.0.0.1", port)
    sock = w.get_extra_info("socket")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    closed = False
    for i in range(5000):
        try:
            w.write(request("/fat", "f%d" % i))
            await asyncio.wait_for(w.drain(), 10)
        except (ConnectionResetError, BrokenPipeError):
            closed = True
            break
        except asyncio.TimeoutError:
            break
        if w.is_closing() or r.at_eof():
            closed = True
            break
        await asyncio.sleep(0.002)
    result["non_reader_closed"] = closed
    result["non_reader_requests"] = i + 1
    w.close()
    # A peer that goes away in the middle of a big file.
    r, w = await asyncio.open_connection("127.0.0.1", port)
    w.write(request("/big", "closer"))
    got = 0
    while got < 100 * 1024:
        chunk = await asyncio.wait_for(r.read(65536), 30)
        if not chunk:
            break
        got += len(chunk)
    sock = w.get_extra_info("socket")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    w.transport.abort()
    result["closer_read"] = got
    # A well-behaved peer is still served.
    r, w = await asyncio.open_connection("127.0.0.1", port)
    w.write(request("/ping", "good"))
    _, task_id, _ = await asyncio.wait_for(read_message(r), 30)
    result["good_answered"] = task_id == "good"
    w.close()
    return result


def main():
    raise_fd_limit()
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "many":
        out = asyncio.run(many(port, int(sys.argv[3])))
    elif mode == "paused":
        out = paused(port)
    elif mode == "stalled":
        out = stalled(port)
    else:
        out = asyncio.run(bounds(port))
    print(json.dumps(out), flush=True)


if __name__ == "__main__":
    main()
