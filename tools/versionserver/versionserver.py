#!/usr/bin/env python3
"""Stand-in version server: serves a folder's "monitor/" tree over HTTP with
directory listings in the shape the device's version server gives (an
autoindex page: one "\\r\\n"-ended line per entry, folders first, then the
date and size columns), and the packages in it.

    versionserver.py --root DIR [--port 0] [--bind 127.0.0.1] [switches]
    versionserver.py --make-fixture DIR    lay out a small tree under DIR/monitor/

Switches (for tests of the monitor's failure handling):
    --delay S        wait S seconds before every answer
    --not-found      answer every request with 404
    --same-page      answer every listing with the base listing
    --truncate       packages: announce the whole length, send half, close
    --short          packages: the first half only, announced as such (the
                     listing still gives the whole size)
    --slow N         packages: send N bytes a second
    --not-xml        listings as HTML that is no XML document
    --redirect       packages: "302 Found" to the base listing, body "moved"
    --self-redirect  packages: "302 Found" to the package itself, no body
    --html           packages: "200 OK" with an HTML error page
    --wrong-magic    packages: their first 4 bytes replaced by a ZIP header
    --no-length      packages: no Content-Length, the body ends with the
                     connection; listings give no size ("-")
    --size N         packages: N bytes, as fast as the connection takes them;
                     listings give N too. A ".gz" name gets a whole tar.gz of
                     exactly N bytes (one member of zeros in stored blocks),
                     any other name the file's own bytes, then zeros
    --magic-html     packages: "200 OK" with gzip's two leading bytes and then
                     an HTML error page (listings give its size)
    --bad-trailer    ".gz" packages: the file with its gzip trailer's CRC-32
                     changed
    --cut-tar        ".tar.gz" packages: a whole gzip of the file's tar cut to
                     half of its blocks before the end-of-archive blocks
                     (listings give its size)

Prints "PORT <n>" on its first line once it listens; logs each request as
"GET <path>" on standard output. Standard library only.
"""

import argparse
import gzip
import html
import http.server
import os
import socketserver
import sys
import tarfile
import io
import time
import urllib.parse
import zlib

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def listing_line(name, is_dir, mtime, size):
    shown = name + ("/" if is_dir else "")
    t = time.gmtime(mtime)
    date = "%02d-%s-%04d %02d:%02d" % (t.tm_mday, MONTHS[t.tm_mon - 1], t.tm_year, t.tm_hour, t.tm_min)
    href = urllib.parse.quote(name) + ("/" if is_dir else "")
    pad = " " * max(1, 51 - len(shown))
    size_text = "-" if is_dir or size is None else str(size)
    return '<a href="%s">%s</a>%s%s %19s\r\n' % (href, html.escape(shown, quote=True), pad, date, size_text)


def listing_page(url_path, folder, opts):
    entries = []
    with os.scandir(folder) as it:
        for e in it:
            if e.name.startswith("."):
                continue
            st = e.stat()
            size = opts.size or st.st_size
            if not e.is_dir() and changes_body(opts):
                with open(e.path, "rb") as f:
                    size = len(changed_body(opts, e.name, f.read()))
            entries.append((not e.is_dir(), e.name, e.is_dir(), st.st_mtime, size))
    entries.sort()
    title = html.escape(url_path)
    head = "<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=utf-8><title>Index of %s</title></head>\r\n" if opts.not_xml \
        else "<html>\r\n<head><title>Index of %s</title></head>\r\n"
    out = [head % title, "<body>\r\n<h1>Index of %s</h1><hr><pre><a href=\"../\">../</a>\r\n" % title]
    for _, name, is_dir, mtime, size in entries:
        out.append(listing_line(name, is_dir, mtime, None if opts.no_length else size))
    out.append("</pre><hr></body>\r\n</html>\r\n")
    return "".join(out).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "versionserver"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, content_type="text/html; charset=utf-8", length=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        return body

    def do_GET(self):
        opts = self.server.opts
        print("GET " + self.path, flush=True)
        if opts.delay > 0:
            time.sleep(opts.delay)
        if opts.not_found:
            self.wfile.write(self.answer(404, b"<html><body>404 Not Found</body></html>\r\n"))
            return
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = [p for p in path.split("/") if p]
        if not parts or parts[0] != "monitor" or any(p in (".", "..") for p in parts):
            self.wfile.write(self.answer(404, b"<html><body>404 Not Found</body></html>\r\n"))
            return
        local = os.path.join(opts.root, *parts)
        if os.path.isdir(local) or (opts.same_page and path.endswith("/")):
            if opts.same_page:
                local, path = os.path.join(opts.root, "monitor"), "/monitor/"
            if not path.endswith("/"):
                self.send_response(301)
                self.send_header("Location", self.path + "/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.wfile.write(self.answer(200, listing_page(path, local, opts)))
            return
        if not os.path.isfile(local):
            self.wfile.write(self.answer(404, b"<html><body>404 Not Found</body></html>\r\n"))
            return
        if opts.redirect or opts.self_redirect:
            body = b"" if opts.self_redirect else b"moved"
            self.send_response(302)
            self.send_header("Location", self.path if opts.self_redirect else "/monitor/")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.wfile.write(body)
            return
        if opts.html:
            self.wfile.write(self.answer(200, b"<html><body>busy</body></html>\r\n"))
            return
        with open(local, "rb") as f:
            data = f.read()
        if opts.size:
            if local.endswith(".gz"):
                self.send_generated_tgz()
            else:
                self.send_generated(data)
            return
        data = changed_body(opts, local, data)
        if opts.wrong_magic:
            data = b"PK\x03\x04" + data[4:]
        if opts.short:
            data = data[: len(data) // 2]
        self.send_package(data)

    def send_generated(self, head):
        size = self.server.opts.size
        self.send_headers_200(size)
        head = head[:size]
        self.wfile.write(head)
        block = bytes(1 << 20)
        left = size - len(head)
        while left > 0:
            n = min(left, len(block))
            self.wfile.write(block[:n])
            left -= n
        self.wfile.flush()

    def send_generated_tgz(self):
        size = self.server.opts.size
        self.send_headers_200(size)
        for piece in generated_tgz(size):
            self.wfile.write(piece)
        self.wfile.flush()

    def send_headers_200(self, length):
        """A package's headers; without a length under --no-length."""
        if self.server.opts.no_length:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
        else:
            self.answer(200, b"", "application/octet-stream", length)

    def send_package(self, data):
        opts = self.server.opts
        self.send_headers_200(len(data))
        if opts.truncate:
            data = data[: len(data) // 2]
        if opts.slow > 0:
            step = max(1, opts.slow // 10)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.1)
        else:
            self.wfile.write(data)
        self.wfile.flush()


def changes_body(opts):
    return opts.magic_html or opts.bad_trailer or opts.cut_tar


def changed_body(opts, name, data):
    """The package's bytes as the switches that change them send them."""
    if opts.magic_html:
        return b"\x1f\x8b<html><body>502 Bad Gateway</body></html>\r\n"
    if opts.bad_trailer and name.endswith(".gz") and len(data) >= 8:
        return data[:-8] + bytes([data[-8] ^ 0xFF]) + data[-7:]
    if opts.cut_tar and name.endswith(".tar.gz"):
        try:
            tar = gzip.decompress(data)
        except (OSError, EOFError):
            return data
        blocks = len(tar) // 512
        while blocks > 0 and tar[(blocks - 1) * 512:blocks * 512] == bytes(512):
            blocks -= 1
        return gzip.compress(tar[:max(1, blocks // 2) * 512], mtime=0)
    return data


def tar_header(name, size):
    """A ustar header block of a regular file."""
    h = bytearray(512)
    h[0:len(name)] = name.encode()
    h[100:108] = b"0000644\0"
    h[108:116] = b"0000000\0"
    h[116:124] = b"0000000\0"
    h[124:136] = b"%011o\0" % size
    h[136:148] = b"%011o\0" % 0
    h[148:156] = b" " * 8
    h[156:157] = b"0"
    h[257:265] = b"ustar\x0000"
    h[148:156] = b"%06o\0 " % sum(h)
    return bytes(h)


STORED_MAX = 65535


def generated_tgz(size):
    """A whole tar.gz of exactly size bytes, in pieces: one member of zeros
    in deflate's stored blocks, the rest of the size in the gzip header's
    extra field (10 header bytes, 2 + x extra, 5 per block, 8 trailer)."""
    def total(tar_bytes):
        return 10 + 2 + tar_bytes + 5 * -(-tar_bytes // STORED_MAX) + 8
    data = max(0, (size - 2048) // 512 * 512)
    while data > 0 and total(1536 + data) > size - 4:
        data -= 512
    tar_bytes = 1536 + data
    extra = size - total(tar_bytes)
    if extra < 4 or extra > 65535:
        raise ValueError("no tar.gz of %d bytes" % size)
    yield b"\x1f\x8b\x08\x04" + b"\0\0\0\0" + b"\0\xff" + extra.to_bytes(2, "little") + \
        b"PD" + (extra - 4).to_bytes(2, "little") + bytes(extra - 4)
    head = tar_header("bin-VOV/payload", data)
    zeros = bytes(STORED_MAX)
    crc = 0
    done = 0
    while done < tar_bytes:
        n = min(STORED_MAX, tar_bytes - done)
        block = (head + zeros[: n - len(head)]) if done == 0 else zeros[:n]
        crc = zlib.crc32(block, crc)
        last = 1 if done + n == tar_bytes else 0
        yield bytes([last]) + n.to_bytes(2, "little") + (n ^ 0xFFFF).to_bytes(2, "little") + block
        done += n
    yield crc.to_bytes(4, "little") + (tar_bytes & 0xFFFFFFFF).to_bytes(4, "little")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_package(path, text):
    """A small real tar.gz with one text file; a ".rar" name gets the RAR
    signature and the text (there is no RAR writer here)."""
    blob = text.encode("utf-8")
    if path.endswith(".rar"):
        with open(path, "wb") as f:
            f.write(b"Rar!\x1a\x07\x01\x00" + blob)
        return
    with tarfile.open(path, "w:gz") as tar:
        info = tarfile.TarInfo("bin-VOV/VERSION")
        info.size = len(blob)
        info.mtime = int(time.time())
        tar.addfile(info, io.BytesIO(blob))


def make_fixture(root):
    """Three categories: two hold their packages in "V17/", one directly."""
    monitor = os.path.join(root, "monitor")
    tree = {
        os.path.join("正式版", "V17"): ("V17_18.0.2.3.tar.gz", "V17_18.0.3.0.tar.gz", "V17_18.1.0.0.tar.gz"),
        "测试版": ("V17_18.2.0.0-beta.rar", "v17_18.2.0.1-beta.rar"),
        os.path.join("旧版本", "V17"): ("V17_17.9.0.0.rar",),
    }
    for folder, packages in tree.items():
        os.makedirs(os.path.join(monitor, folder), exist_ok=True)
        for name in packages:
            make_package(os.path.join(monitor, folder, name), name)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root")
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--delay", type=float, default=0)
    ap.add_argument("--not-found", action="store_true")
    ap.add_argument("--same-page", action="store_true")
    ap.add_argument("--truncate", action="store_true")
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--redirect", action="store_true")
    ap.add_argument("--self-redirect", action="store_true")
    ap.add_argument("--html", action="store_true")
    ap.add_argument("--wrong-magic", action="store_true")
    ap.add_argument("--no-length", action="store_true")
    ap.add_argument("--size", type=int, default=0)
    ap.add_argument("--slow", type=int, default=0)
    ap.add_argument("--magic-html", action="store_true")
    ap.add_argument("--bad-trailer", action="store_true")
    ap.add_argument("--cut-tar", action="store_true")
    ap.add_argument("--not-xml", action="store_true")
    ap.add_argument("--make-fixture", metavar="DIR")
    opts = ap.parse_args()
    if opts.make_fixture:
        make_fixture(opts.make_fixture)
        return 0
    if not opts.root:
        ap.error("--root is needed")
    server = Server((opts.bind, opts.port), Handler)
    server.opts = opts
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
