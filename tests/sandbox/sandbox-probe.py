#!/usr/bin/python3
# Runs inside the sandbox and takes what the program would take there: a
# pseudo-terminal over the serial device, the Modbus and HTTP ports, files in
# the network configuration, mount and lock folders, and a process left running.
# Prints "ready <socket inodes...>" and holds all of it until a line on stdin.
#   sandbox-probe.py TOKEN     (the left-running process carries TOKEN as its name)
import os
import pty
import select
import socket
import subprocess
import sys
import tty

token = sys.argv[1]
script = os.environ["CORVANE_SANDBOX_SCRIPT"]
device = os.environ["CORVANE_SANDBOX_TTY"]
index = os.environ["CORVANE_SANDBOX_TTY_INDEX"]

master, slave = pty.openpty()
tty.setraw(master)
tty.setraw(slave)
subprocess.run([script, "--bind-tty", os.ttyname(slave), index], check=True)
port = os.open(device, os.O_RDWR | os.O_NOCTTY)
os.write(port, b"\x5f\x02\x00\x00\x61\xf5")
assert os.read(master, 6) == b"\x5f\x02\x00\x00\x61\xf5"

listeners = []
for number in (502, 10100):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", number))
    s.listen()
    listeners.append(s)

for path in ("/etc/netplan/01-sandbox-probe.yaml", "/mnt/sandbox-probe", "/media/sandbox-probe",
             "/run/lock/LCK..ttyS" + index):
    with open(path, "w") as f:
        f.write("written inside the sandbox\n")

# Left running on purpose: the sandbox must end it. Ready once it carries the token.
left = subprocess.Popen(["/bin/bash", "-c", 'exec -a "$0" sleep 600', token])
for _ in range(1000):
    with open("/proc/%d/cmdline" % left.pid, "rb") as f:
        if f.read().split(b"\0")[0] == token.encode():
            break
    select.select([], [], [], 0.01)
else:
    sys.exit("the left-running process did not start")

print("ready", " ".join(str(os.fstat(s.fileno()).st_ino) for s in listeners), flush=True)
sys.stdin.readline()
