#!/usr/bin/python3
"""An independent UDP peer of the network-core message format, standard
library only: a head of "\r\n"-separated lines ended by an empty line, then
exactly Content-Length body bytes; one message may span datagrams.

Commands on stdin, events on stdout, one JSON object per line:
  {"cmd":"open","name":N}                   -> {"event":"opened","name":N,"port":P}
      every datagram the socket receives: {"event":"recv","name":N,"sport":S,"hex":H}
  {"cmd":"build","first":L,"task_id":T,"json":{...}}  -> {"event":"built","hex":H}
  {"cmd":"send","name":N,"port":P,"hex":H}  one datagram to 127.0.0.1:P -> {"event":"sent"}
  {"cmd":"autoreply","name":N}              answer every datagram on N with a JSON response
  {"cmd":"flood","prefix":X,"first":F,"count":C,"port":P,"hex":H}
      opens C sockets named XF .. X(F+C-1), one after the other, each sending
      one datagram to 127.0.0.1:P: H with "{i}" replaced by its number
      -> {"event":"flooded"}
  {"cmd":"quit"}
"""
import json
import socket
import threading

from peerio import commands, emit

socks = {}
autoreply = set()



def build(first, task_id, obj):
    body = json.dumps(obj, separators=(",", ":")).encode()
    lines = [first, "HOST: 127.0.0.1:0", "User-Agent: " + task_id, "Content-Type: application/json",
             "Content-Length: %d" % len(body)]
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def serve(name, s):
    while True:
        data, (_, sport) = s.recvfrom(70000)
        emit({"event": "recv", "name": name, "sport": sport, "hex": data.hex()})
        if name in autoreply:
            s.sendto(build("HTTP/1.1 200 OK", "reply-" + str(len(data)), {"got": len(data)}), ("127.0.0.1", sport))


def main():
    for cmd in commands():
        name = cmd["cmd"]
        if name == "open":
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("127.0.0.1", 0))
            socks[cmd["name"]] = s
            threading.Thread(target=serve, args=(cmd["name"], s), daemon=True).start()
            emit({"event": "opened", "name": cmd["name"], "port": s.getsockname()[1]})
        elif name == "build":
            emit({"event": "built", "hex": build(cmd["first"], cmd["task_id"], cmd["json"]).hex()})
        elif name == "send":
            socks[cmd["name"]].sendto(bytes.fromhex(cmd["hex"]), ("127.0.0.1", cmd["port"]))
            emit({"event": "sent"})
        elif name == "flood":
            template = bytes.fromhex(cmd["hex"])
            for i in range(cmd["first"], cmd["first"] + cmd["count"]):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.bind(("127.0.0.1", 0))
                socks[cmd["prefix"] + str(i)] = s
                s.sendto(template.replace(b"{i}", str(i).encode()), ("127.0.0.1", cmd["port"]))
            emit({"event": "flooded"})
        elif name == "autoreply":
            autoreply.add(cmd["name"])
            emit({"event": "autoreply"})


if __name__ == "__main__":
    main()
