#!/usr/bin/python3
"""An independent peer of the camera management protocol, standard library
only, built from the protocol's message tables: 8-byte headers with
big-endian fields (commands: key 0x42, flags 0x11, code, payload length,
request id 1; acknowledgements: status 0, code, length, id 1), payload
addresses in network order, sub-command and time little-endian.

Commands arrive on stdin, one JSON object per line; events leave on stdout,
one JSON object per line:
  {"cmd":"listen","port":P}                 -> {"event":"listening","port":P}
      every datagram then: {"event":"recv","port":P,"src":A,"sport":S,"hex":H}
  {"cmd":"send","from":A,"port":P,"hex":H,"repeat":R}
      R datagrams (default 1), back to back, to 255.255.255.255:P out of A
  {"cmd":"build","what":W,...}              -> {"event":"built","hex":H}
      W: discover | forceip (ip, mask, gw, id) | time (sub, ms: a number or its decimal text)
  {"cmd":"device","id":I,"interfaces":[{"ip","mask","gw","mac"}...]}
      acts as a camera: answers discovery out of every interface, force IP
      for its id (event "forceip"), time commands (event "time"); with
      "only": [A...] it answers discovery from those addresses only; with
      "forceip_acks": false it takes force IP without acknowledging it
  {"cmd":"rawudp","ifname":N,"src":A,"port":P,"hex":H,"badsum":true}
      one Ethernet broadcast frame holding the datagram, sent raw
  {"cmd":"flood","from":A,"count":N}      N discovery acknowledgements, each with an id of its own
  {"cmd":"junk","from":A,"to":T,"port":P,"count":N,"size":S}
      N datagrams of S bytes 0x5a to T (default 255.255.255.255):P out of A -> {"event":"sent"}
  {"cmd":"quit"}
An interface of the device may carry "advertise": the address its
acknowledgements report instead of the one they are sent from.
"""
import socket
import struct
import threading
import time

from peerio import commands, emit




def addr(text):
    return socket.inet_aton(text)


def text_field(text, size):
    raw = text.encode("latin-1")[:size]
    return raw + b"\0" * (size - len(raw))


def command(code, payload):
    return struct.pack(">BBHHH", 0x42, 0x11, code, len(payload), 1) + payload


def ack(code, payload):
    return struct.pack(">HHHH", 0, code, len(payload), 1) + payload


def discover_cmd():
    return command(0x0002, b"")


def forceip_cmd(ip, mask, gw, dev_id):
    return command(0x0004, b"\0" * 12 + addr(ip) + addr(mask) + addr(gw) + text_field(dev_id, 32))


def time_cmd(sub, ms):
    return command(0x0082, struct.pack("<II", sub, 0) + struct.pack("<q", ms))


def mac_bytes(text):
    return bytes(int(p, 16) for p in text.split(":"))


def discover_ack(iface, requester, dev_id):
    own = iface.get("advertise", iface["ip"])
    payload = (mac_bytes(iface["mac"]) + b"\0\0" + addr(requester) + addr(own) + addr(iface["mask"])
               + addr(iface["gw"]) + text_field("GEV", 32) + text_field("peer model", 32)
               + text_field("V2.8.6 180210 143913", 32) + text_field("peer camera", 48)
               + text_field(dev_id, 32) + b"\0" * 16)
    assert len(payload) == 216
    return ack(0x0003, payload)


def forceip_ack(iface, requester, dev_id):
    payload = (mac_bytes(iface["mac"]) + b"\0\0" + addr(requester) + addr(iface["ip"]) + addr(iface["mask"])
               + addr(iface["gw"]) + text_field(dev_id, 32))
    return ack(0x0005, payload)


def send_from(src, port, data):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((src, 0))
    s.sendto(data, ("255.255.255.255", port))
    s.close()


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def raw_udp(ifname, src, port, data, badsum):
    udp_len = 8 + len(data)
    ip_hdr = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + udp_len, 1, 0, 64, 17, 0, addr(src),
                         addr("255.255.255.255"))
    ip_hdr = ip_hdr[:10] + struct.pack("!H", checksum(ip_hdr)) + ip_hdr[12:]
    pseudo = addr(src) + addr("255.255.255.255") + struct.pack("!BBH", 0, 17, udp_len)
    udp = struct.pack("!HHHH", 40000, port, udp_len, 0) + data
    good = checksum(pseudo + udp) or 0xFFFF
    udp = udp[:6] + struct.pack("!H", (good ^ 0x5A5A) if badsum else good) + udp[8:]
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    s.bind((ifname, 0))
    own_mac = s.getsockname()[4]
    s.send(b"\xff" * 6 + own_mac + b"\x08\x00" + ip_hdr + udp)
    s.close()


class Device:
    def __init__(self, dev_id, interfaces, only, forceip_acks):
        self.dev_id = dev_id
        self.interfaces = interfaces
        self.only = only
        self.forceip_acks = forceip_acks

    def handle(self, data, src):
        if len(data) < 8 or data[0] != 0x42:
            return
        code, length = struct.unpack(">HH", data[2:6])
        payload = data[8:8 + length]
        if code == 0x0002:
            if self.only and src not in self.only:
                return
            for iface in self.interfaces:
                send_from(iface["ip"], 10400, discover_ack(iface, src, self.dev_id))
        elif code == 0x0004 and len(payload) >= 56:
            ip, mask, gw = (socket.inet_ntoa(payload[o:o + 4]) for o in (12, 16, 20))
            dev_id = payload[24:56].split(b"\0")[0].decode("latin-1")
            emit({"event": "forceip", "ip": ip, "mask": mask, "gw": gw, "id": dev_id, "src": src})
            if dev_id == self.dev_id and self.forceip_acks:
                first = dict(self.interfaces[0], ip=ip, mask=mask, gw=gw)
                send_from(self.interfaces[0]["ip"], 10400, forceip_ack(first, src, self.dev_id))
        elif code == 0x0082 and len(payload) >= 16:
            sub, _zero, ms = struct.unpack("<IIq", payload[:16])
            emit({"event": "time", "sub": sub, "ms": ms, "src": src})


device = [None]


def listen(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("255.255.255.255", port))

    def run():
        while True:
            data, (src, sport) = s.recvfrom(65536)
            emit({"event": "recv", "port": port, "src": src, "sport": sport, "hex": data.hex()})
            if device[0] is not None and port == 3956:
                device[0].handle(data, src)

    threading.Thread(target=run, daemon=True).start()
    emit({"event": "listening", "port": port})


def build(cmd):
    what = cmd["what"]
    if what == "discover":
        return discover_cmd()
    if what == "forceip":
        return forceip_cmd(cmd["ip"], cmd["mask"], cmd["gw"], cmd["id"])
    return time_cmd(cmd["sub"], int(cmd["ms"]))  # a text for values a JSON number cannot hold


def main():
    for cmd in commands():
        name = cmd["cmd"]
        if name == "listen":
            listen(cmd["port"])
        elif name == "send":
            for _ in range(cmd.get("repeat", 1)):
                send_from(cmd["from"], cmd["port"], bytes.fromhex(cmd["hex"]))
            emit({"event": "sent"})
        elif name == "build":
            emit({"event": "built", "hex": build(cmd).hex()})
        elif name == "device":
            first = device[0] is None
            device[0] = Device(cmd["id"], cmd["interfaces"], cmd.get("only", []), cmd.get("forceip_acks", True))
            if first:
                listen(3956)
            else:
                emit({"event": "listening", "port": 3956})
        elif name == "rawudp":
            raw_udp(cmd["ifname"], cmd["src"], cmd["port"], bytes.fromhex(cmd["hex"]), cmd.get("badsum", False))
            emit({"event": "sent"})
        elif name == "flood":
            iface = {"ip": cmd["from"], "mask": "255.255.255.0", "gw": cmd["from"], "mac": "02:00:00:00:0f:01"}
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.bind((cmd["from"], 0))
            for i in range(cmd["count"]):
                s.sendto(discover_ack(iface, cmd["from"], "FLOOD_%026d" % i), ("255.255.255.255", 10400))
                if i % 200 == 199:
                    time.sleep(0.01)  # pace the sender so the receive buffer keeps up
            s.close()
            emit({"event": "sent"})
        elif name == "junk":
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.bind((cmd["from"], 0))
            junk = b"\x5a" * cmd["size"]
            to = (cmd.get("to", "255.255.255.255"), cmd["port"])
            for i in range(cmd["count"]):
                s.sendto(junk, to)
                if i % 100 == 99:
                    time.sleep(0.001)  # a fast sender, not one the receive buffer cannot follow
            s.close()
            emit({"event": "sent"})


if __name__ == "__main__":
    main()
