#!/usr/bin/python3
"""Reads the monitor's run state, alarm, outputs, counters and results over
Modbus TCP (unit 1, function 03) and prints them; or, with function 16, clears an alarm (the safe
door closed for a moment through virtual input 2) or the counters.

usage: modbus-counters.py [HOST [PORT]] [--clear-alarm | --clear-counters]
"""
import sys
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.pdu import ExceptionResponse

# How long an answer is waited for.
TIMEOUT_S = 3


def u32(regs, at):
    return (regs[at] << 16) | regs[at + 1]


def main(argv):
    flags = [a for a in argv if a.startswith("--")]
    args = [a for a in argv if not a.startswith("--")]
    host = args[0] if args else "127.0.0.1"
    port = int(args[1]) if len(args) > 1 else 502
    client = ModbusTcpClient(host, port=port, timeout=TIMEOUT_S)
    if not client.connect():
        print(f"no Modbus server on {host}:{port}", file=sys.stderr)
        return 1
    try:
        if "--clear-counters" in flags:
            answer = client.write_registers(0, [1], slave=1)
            if isinstance(answer, ExceptionResponse):
                # The monitor refuses a clear that cannot land (the disk refuses it, or it
                # waited behind a write the disk holds).
                print("counters NOT cleared, refused by the monitor:", answer)
                return 1
            if answer.isError():
                # No answer in time: the disk may hold the clear's write, which may still land.
                print(f"no answer within {TIMEOUT_S} s: the clear may still land; read the counters to see",
                      file=sys.stderr)
                return 2
            print("counters cleared")
            return 0
        if "--clear-alarm" in flags:
            client.write_registers(11, [1], slave=1)
            time.sleep(0.3)
            client.write_registers(11, [0], slave=1)
            print("safe door opened and closed (virtual input 2)")
            return 0
        low = client.read_holding_registers(0, 110, slave=1)
        res = client.read_holding_registers(150, 30, slave=1)
        if low.isError() or res.isError():
            print("the server did not answer the read", file=sys.stderr)
            return 1
        r, q = low.registers, res.registers
        outputs = " ".join(f"{i + 1}:{r[10 + i]}" for i in range(8))
        print(f"detection {'running' if r[0] else 'stopped'}, alarm {r[1]} (0: none), group {r[2]}")
        print(f"outputs  {outputs}")
        print(f"cycles   {u32(r, 50)} judged, {u32(r, 52)} failed, {u32(r, 54)} good")
        for cam in range(8):
            at = 56 + 6 * cam
            if u32(r, at) == 0 and cam > 0:
                continue
            print(f"camera {cam + 1}: {u32(r, at)} cycles, {u32(r, at + 2)} failed, {u32(r, at + 4)} good, "
                  f"last result {'pass' if q[3 + 3 * cam] == 1 else 'fail' if q[3 + 3 * cam] == 2 else '-'}")
        print(f"last detect: {'pass' if q[0] == 1 else 'fail'}")
        return 0
    finally:
        client.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
