#!/usr/bin/python3
"""An independent WebSocket peer (Debian's python3-websockets) for the
JSON message end points: a server, clients, or both.

Commands on stdin, events on stdout, one JSON object per line:
  {"cmd":"serve"}                  -> {"event":"serving","port":P}
      each connection it accepts:  {"event":"accepted","conn":K}
  {"cmd":"connect","port":P}       -> {"event":"connected","conn":K} or {"event":"connect_failed"}
  {"cmd":"send","conn":K,"text":T} one text frame ("size":N instead: N times "x")
  {"cmd":"close","conn":K}
  {"cmd":"freeze"}                 the server's connections stop reading: no more pongs
  {"cmd":"quit"}
Every text frame received: {"event":"msg","conn":K,"text":T}; a connection
that ends: {"event":"closed","conn":K,"code":C}.
"""
import asyncio
import threading

import websockets

from peerio import commands, emit

conns = {}
served = []
next_conn = [0]



def register(ws):
    next_conn[0] += 1
    conns[next_conn[0]] = ws
    return next_conn[0]


async def pump(cid, ws):
    try:
        async for message in ws:
            if isinstance(message, str):
                emit({"event": "msg", "conn": cid, "text": message})
    except websockets.ConnectionClosed:
        pass
    emit({"event": "closed", "conn": cid, "code": ws.close_code})


async def accept(ws, *_path):
    cid = register(ws)
    served.append(ws)
    emit({"event": "accepted", "conn": cid})
    await pump(cid, ws)


async def handle(cmd):
    name = cmd["cmd"]
    if name == "serve":
        server = await websockets.serve(accept, "127.0.0.1", 0, ping_interval=None, max_size=None)
        emit({"event": "serving", "port": server.sockets[0].getsockname()[1]})
    elif name == "connect":
        try:
            ws = await websockets.connect("ws://127.0.0.1:%d" % cmd["port"], ping_interval=None, max_size=None)
        except OSError:
            emit({"event": "connect_failed"})
            return
        cid = register(ws)
        emit({"event": "connected", "conn": cid})
        asyncio.ensure_future(pump(cid, ws))
    elif name == "send":
        text = cmd["text"] if "text" in cmd else "x" * cmd["size"]
        try:
            await conns[cmd["conn"]].send(text)
        except websockets.ConnectionClosed:
            pass
        emit({"event": "sent"})
    elif name == "close":
        await conns[cmd["conn"]].close()
    elif name == "freeze":
        for ws in served:
            ws.transport.pause_reading()
        emit({"event": "frozen"})


def main():
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    threading.Thread(target=loop.run_forever, daemon=True).start()
    for cmd in commands():
        asyncio.run_coroutine_threadsafe(handle(cmd), loop).result()


if __name__ == "__main__":
    main()
