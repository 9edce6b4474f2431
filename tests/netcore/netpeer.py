#!/usr/bin/python3
"""An independent peer of the network-core protocol, standard library only.

It speaks the wire format as the protocol describes it: a head of
"\r\n"-separated lines ended by an empty line, a body of exactly
Content-Length bytes, and multipart bodies whose boundary lines are the bare
boundary text (no leading "--"), which is why the multipart body is cut by
hand here instead of with a standard parser.

Commands arrive on stdin, one JSON object per line; events leave on stdout,
one JSON object per line:
  {"cmd":"listen"}                      -> {"event":"listening","port":P}
  {"cmd":"connect","port":P}            -> {"event":"connected","conn":K}
  {"cmd":"send","conn":K,"bytes_b64":..., "chunk":N}   raw bytes, N at a time
  {"cmd":"message","conn":K, ...}       a message built here (see build_message)
  {"cmd":"autoreply","on":true}         answer every request with a JSON response
  {"cmd":"close","conn":K}
  {"cmd":"quit"}
Every framed message received is reported as {"event":"message", ...} with
its first line, head lines, body length and, by content type, the decoded
JSON or the multipart parts.
"""
import base64
import hashlib
import json
import socket
import sys
import threading

out_lock = threading.Lock()
conns = {}
conns_lock = threading.Lock()
next_conn = [0]
autoreply = [False]


def emit(obj):
    with out_lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


def split_head(head_bytes):
    lines = head_bytes.split(b"\r\n")
    first = lines[0].decode("utf-8", "replace")
    headers = []
    for line in lines[1:]:
        text = line.decode("utf-8", "replace")
        name, sep, value = text.partition(": ")
        headers.append([name, value if sep else None])
    return first, headers


def header(headers, name):
    for k, v in headers:
        if k == name:
            return v
    return None


def parse_multipart(body, boundary):
    """Cuts a body of boundary-line-delimited parts; reports structure errors."""
    line = boundary + b"\r\n"
    errors = []
    parts = []
    if not body.startswith(line):
        errors.append("body does not start with the boundary line")
        return parts, errors
    if not body.endswith(line):
        errors.append("body does not end with the boundary line")
    pos = len(line)
    while pos < len(body):
        head_end = body.find(b"\r\n\r\n", pos)
        if head_end < 0:
            errors.append("part without head end at %d" % pos)
            break
        head_lines = body[pos:head_end].split(b"\r\n")
        name = None
        ctype = None
        for hl in head_lines:
            t = hl.decode("utf-8", "replace")
            if t.startswith("Content-Disposition: form-data; name=\""):
                name = t[len("Content-Disposition: form-data; name=\""):]
                if name.endswith("\""):
                    name = name[:-1]
                else:
                    errors.append("name not quoted: " + t)
            elif t.startswith("Content-Type: "):
                ctype = t[len("Content-Type: "):]
            else:
                errors.append("unexpected part head line: " + t)
        data_start = head_end + 4
        data_end = body.find(b"\r\n" + line, data_start)
        if data_end < 0:
            errors.append("part %s not closed" % name)
            break
        data = body[data_start:data_end]
        part = {"name": name, "content_type": ctype, "length": len(data),
                "sha256": hashlib.sha256(data).hexdigest()}
        if ctype == "application/json":
            try:
                part["json"] = json.loads(data.decode("utf-8"))
            except ValueError as e:
                errors.append("part %s: bad JSON: %s" % (name, e))
        parts.append(part)
        pos = data_end + 2 + len(line)
    return parts, errors


def describe(conn_id, head_bytes, body):
    first, headers = split_head(head_bytes)
    ev = {"event": "message", "conn": conn_id, "first_line": first, "headers": headers,
          "head_b64": base64.b64encode(head_bytes).decode(),
          "body_len": len(body), "sha256": hashlib.sha256(body).hexdigest()}
    if len(body) <= 4096:
        ev["body_b64"] = base64.b64encode(body).decode()
    ctype = header(headers, "Content-Type") or ""
    if ctype.startswith("application/json"):
        try:
            ev["json"] = json.loads(body.decode("utf-8"))
        except ValueError as e:
            ev["json_error"] = str(e)
    elif ctype.startswith("multipart/form-data"):
        marker = ";boundary="
        if marker in ctype:
            boundary = ctype.split(marker, 1)[1].encode()
            ev["boundary"] = boundary.decode()
            ev["parts"], ev["multipart_errors"] = parse_multipart(body, boundary)
        else:
            ev["multipart_errors"] = ["no boundary in Content-Type"]
    return ev, first, headers


def reader(conn_id, sock):
    buf = b""
    while True:
        try:
            chunk = sock.recv(1 << 20)
        except OSError:
            chunk = b""
        if not chunk:
            emit({"event": "closed", "conn": conn_id})
            return
        buf += chunk
        while True:
            end = buf.find(b"\r\n\r\n")
            if end < 0:
                break
            head = buf[:end]
            _, headers = split_head(head)
            length = int(header(headers, "Content-Length") or "0")
            if len(buf) < end + 4 + length:
                break
            body = buf[end + 4:end + 4 + length]
            buf = buf[end + 4 + length:]
            ev, first, headers = describe(conn_id, head, body)
            emit(ev)
            if autoreply[0] and not first.startswith("HTTP/1.1"):
                target = first.split(" ")[1] if len(first.split(" ")) > 2 else ""
                reply = build_message({"status": 200, "task_id": header(headers, "User-Agent") or "",
                                       "json": {"code": 0, "msg": "OK", "result": {"peer_saw": target}}})
                send_all(conn_id, reply, 0)


def add_conn(sock):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    with conns_lock:
        next_conn[0] += 1
        cid = next_conn[0]
        conns[cid] = sock
    threading.Thread(target=reader, args=(cid, sock), daemon=True).start()
    return cid


def acceptor(server):
    while True:
        try:
            sock, _ = server.accept()
        except OSError:
            return
        cid = add_conn(sock)
        emit({"event": "accepted", "conn": cid})


def build_message(wanted):
    """A message in the protocol's own form.

    wanted: "method"/"url" for a request or "status" for a response; "task_id";
    one body of: "json" (object), "parts" (multipart: list of
    {"name","json"} or {"name","image":{"w","h","c","seed"}} or
    {"name","raw_b64","content_type"}), "file_b64" (octet stream).
    """
    if "url" in wanted:
        first = "%s %s HTTP/1.1" % (wanted.get("method", "POST"), wanted["url"])
    else:
        first = "HTTP/1.1 %d OK" % wanted.get("status", 200)
    ctype = None
    body = b""
    if "json" in wanted:
        ctype = "application/json"
        body = json.dumps(wanted["json"], separators=(",", ":")).encode()
    elif "parts" in wanted:
        boundary = wanted.get("boundary", "------------------------tcpservreactor").encode()
        line = boundary + b"\r\n"
        pieces = []
        for p in wanted["parts"]:
            if "json" in p:
                pieces.append(line + b'Content-Disposition: form-data; name="' + p["name"].encode()
                              + b'"\r\nContent-Type: application/json\r\n\r\n'
                              + json.dumps(p["json"], separators=(",", ":")).encode() + b"\r\n")
            elif "image" in p:
                im = p["image"]
                data = bytes((im.get("seed", 0) + i) % 251 for i in range(im["w"] * im["h"] * im["c"]))
                data = data[:im.get("data_len", len(data))]
                desc = {"channels": im.get("desc_c", im["c"]), "data_type": "data_type", "datakey": p["name"],
                        "size_height": im.get("desc_h", im["h"]), "size_width": im.get("desc_w", im["w"])}
                pieces.append(line + b'Content-Disposition: form-data; name="' + p["name"].encode()
                              + b'-info"\r\nContent-Type: application/json\r\n\r\n'
                              + json.dumps(desc, separators=(",", ":")).encode() + b"\r\n")
                pieces.append(line + b'Content-Disposition: form-data; name="' + p["name"].encode()
                              + b'"\r\nContent-Type: application/octet-stream\r\n\r\n' + data + b"\r\n")
            else:
                pieces.append(line + b'Content-Disposition: form-data; name="' + p["name"].encode()
                              + b'"\r\nContent-Type: ' + p.get("content_type", "text/plain").encode()
                              + b"\r\n\r\n" + base64.b64decode(p["raw_b64"]) + b"\r\n")
        pieces.append(line)
        body = b"".join(pieces)
        ctype = "multipart/form-data;boundary=" + boundary.decode()
    elif "file_b64" in wanted:
        body = base64.b64decode(wanted["file_b64"])
        ctype = wanted.get("content_type", "application/octet-stream")
    elif "file_len" in wanted:
        body = bytes(i % 253 for i in range(wanted["file_len"]))
        ctype = wanted.get("content_type", "application/octet-stream")
    lines = [first, "HOST: 127.0.0.1:0", "User-Agent: " + wanted.get("task_id", "")]
    if ctype:
        lines.append("Content-Type: " + ctype)
    lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def send_all(cid, data, chunk):
    with conns_lock:
        sock = conns.get(cid)
    if sock is None:
        emit({"event": "error", "what": "no connection %s" % cid})
        return
    try:
        if chunk and chunk > 0:
            for i in range(0, len(data), chunk):
                sock.sendall(data[i:i + chunk])
        else:
            sock.sendall(data)
    except OSError as e:
        emit({"event": "error", "what": str(e)})


def main():
    for raw in sys.stdin:
        raw = raw.strip()
        if not raw:
            continue
        cmd = json.loads(raw)
        c = cmd["cmd"]
        if c == "listen":
            server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            server.bind(("127.0.0.1", 0))
            server.listen(64)
            threading.Thread(target=acceptor, args=(server,), daemon=True).start()
            emit({"event": "listening", "port": server.getsockname()[1]})
        elif c == "connect":
            sock = socket.create_connection(("127.0.0.1", cmd["port"]))
            emit({"event": "connected", "conn": add_conn(sock)})
        elif c == "send":
            send_all(cmd["conn"], base64.b64decode(cmd["bytes_b64"]), cmd.get("chunk", 0))
            emit({"event": "sent", "conn": cmd["conn"]})
        elif c == "message":
            send_all(cmd["conn"], build_message(cmd), cmd.get("chunk", 0))
            emit({"event": "sent", "conn": cmd["conn"]})
        elif c == "autoreply":
            autoreply[0] = bool(cmd.get("on", True))
            emit({"event": "ok"})
        elif c == "close":
            with conns_lock:
                sock = conns.pop(cmd["conn"], None)
            if sock:
                sock.shutdown(socket.SHUT_RDWR)
                sock.close()
            emit({"event": "ok"})
        elif c == "quit":
            break


if __name__ == "__main__":
    main()
