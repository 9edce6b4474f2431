#!/usr/bin/python3
"""Stand-in for a client program subscribed to the monitor's pushes.

One HTTP server per behaviour on 127.0.0.1 (port 0 unless given); the chosen
port is printed as the first line of standard output. With --servers N, N
servers of that behaviour, each on a port of its own, printed one a line.
Every POST is logged as one JSON line (the server's port, path, query,
headers, body in base64) before it is answered:

  ok     answers 200 {"code":0} at once
  slow   answers 200 after --delay seconds (default 5)
  never  reads the request and never answers (the connection stays open)
"""
import argparse
import base64
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

STOP = threading.Event()


def make_handler(behaviour, delay, log_path, lock):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length > 0 else b""
            parts = urlsplit(self.path)
            entry = {
                "t": time.time(),
                "port": self.server.server_address[1],
                "path": parts.path,
                "query": parts.query,
                "headers": {k: v for k, v in self.headers.items()},
                "body": base64.b64encode(body).decode("ascii"),
            }
            with lock, open(log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
            if behaviour == "never":
                STOP.wait()
                return
            if behaviour == "slow":
                STOP.wait(delay)
            reply = b'{"code":0}'
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

    return Handler


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--behaviour", choices=["ok", "slow", "never"], default="ok")
    ap.add_argument("--delay", type=float, default=5.0)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--servers", type=int, default=1)
    ap.add_argument("--log", required=True)
    a = ap.parse_args()
    handler = make_handler(a.behaviour, a.delay, a.log, threading.Lock())
    servers = []
    for i in range(max(1, a.servers)):
        server = ThreadingHTTPServer(("127.0.0.1", a.port if i == 0 else 0), handler)
        server.daemon_threads = True
        servers.append(server)
    print("\n".join(str(s.server_address[1]) for s in servers), flush=True)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    def stop():
        sys.stdin.read()
        STOP.set()
        for server in servers:
            server.shutdown()

    try:
        # Ends when the parent closes standard input or on a signal.
        threading.Thread(target=stop, daemon=True).start()
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    STOP.set()


if __name__ == "__main__":
    main()
