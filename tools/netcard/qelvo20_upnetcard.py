#!/usr/bin/env python3
"""Stand-in for the device's network-card script.

The monitor runs it as "python3 ./cnt_net/qelvo20_upnetcard.py" after writing
the two card files. It applies nothing to the machine: it only completes the
files as the device's script does and logs what it saw.

  * the wired file is written from the kernel's interfaces when it is absent
    (every interface without a "wireless" folder, static and empty);
  * missing "mac", "status" and "describe_netplan" of every card are filled
    from the interface's folder under /sys/class/net;
  * each run is logged as one JSON line: the mode, the card names of both
    files and a hash of each Wi-Fi password (never the password itself).

Names, network names and passwords are data here; nothing of them reaches a
shell or a path other than the interface folder (names with "/" are skipped).

Environment:
  CORVANE_ADMIN_ROOT       prefix of /etc/netplan/... (as for the monitor);
                           required outside the test sandbox, where the stand-in
                           refuses to write this machine's /etc
  CORVANE_SYS_CLASS_NET    the interface folders (default /sys/class/net)
  CORVANE_CARD_SCRIPT_MODE ok | hang | exit1 | delete | corrupt
                           (else the first word of "upnetcard.mode" beside
                           this script; default ok)
  CORVANE_CARD_SCRIPT_LOG  the log (default "upnetcard.log" beside this script)
"""

import hashlib
import json
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ.get("CORVANE_ADMIN_ROOT", "")
WIRED = ROOT + "/etc/netplan/netplan_prejson.txt"
WIFI = ROOT + "/etc/netplan/wifi_prejson.txt"
SYS_NET = os.environ.get("CORVANE_SYS_CLASS_NET", "/sys/class/net")
LOG = os.environ.get("CORVANE_CARD_SCRIPT_LOG", os.path.join(HERE, "upnetcard.log"))
MODES = ("ok", "hang", "exit1", "delete", "corrupt")


def mode():
    m = os.environ.get("CORVANE_CARD_SCRIPT_MODE", "")
    if not m:
        try:
            with open(os.path.join(HERE, "upnetcard.mode"), encoding="utf-8") as f:
                words = f.read().split()
                m = words[0] if words else ""
        except OSError:
            m = ""
    return m if m in MODES else "ok"


def read_cards(path):
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return None
    cards = doc.get("netcard_info") if isinstance(doc, dict) else None
    return [c for c in cards if isinstance(c, dict)] if isinstance(cards, list) else None


def write_cards(path, cards, owner_only):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".upnetcard-")
    try:
        os.fchmod(fd, 0o600 if owner_only else 0o644)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"netcard_info": cards}, f, indent=4, ensure_ascii=False)
            f.write("\n")
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def sys_value(name, key):
    if not isinstance(name, str) or not name or "/" in name or name in (".", ".."):
        return None
    try:
        with open(os.path.join(SYS_NET, name, key), encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return None


def interfaces():
    try:
        names = sorted(os.listdir(SYS_NET))
    except OSError:
        return []
    return [n for n in names if n != "lo"]


def complete(card):
    name = card.get("name")
    if "mac" not in card:
        card["mac"] = sys_value(name, "address") or ""
    if "status" not in card:
        card["status"] = sys_value(name, "operstate") or "unknown"
    if "describe_netplan" not in card and isinstance(name, str):
        # The monitor writes the description back with "(netplan)" joined in.
        describe = card.get("describe")
        suffix = "(" + name + ")"
        if isinstance(describe, str) and describe.endswith(suffix):
            card["describe"] = describe[: -len(suffix)]
        card["describe_netplan"] = name


def wired_from_kernel():
    cards = []
    for name in interfaces():
        if os.path.isdir(os.path.join(SYS_NET, name, "wireless")):
            continue
        cards.append({"name": name, "address": "", "netmask": "", "gateway": "", "dns": "",
                      "describe": "", "isdhcp": True, "iswifi": False, "ispriority": False})
    return cards


def password_hash(card):
    pw = card.get("passwd")
    if not isinstance(pw, str) or not pw:
        return ""
    return hashlib.sha256(pw.encode("utf-8")).hexdigest()[:16]


def log_run(m, wired, wifi):
    entry = {
        "time": time.strftime("%Y-%m-%dT%H:%M:%S"),
        "pid": os.getpid(),
        "mode": m,
        "wired": [c.get("name") for c in wired or []],
        "wifi": [c.get("name") for c in wifi or []],
        "wifi_password_sha256": {str(c.get("name")): password_hash(c) for c in wifi or []},
    }
    with open(LOG, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def main():
    # A stand-in never writes the /etc of the machine it runs on, unless that
    # /etc is the sandbox's own copy.
    if not ROOT and os.environ.get("CORVANE_SANDBOX") != "1":
        print("upnetcard stand-in: refused: CORVANE_ADMIN_ROOT is not set (this machine's /etc stays untouched)",
              file=sys.stderr)
        return 2
    m = mode()
    wired = read_cards(WIRED)
    wifi = read_cards(WIFI)
    log_run(m, wired, wifi)
    if m == "hang":
        while True:
            time.sleep(3600)
    if m == "exit1":
        print("upnetcard: failed (stand-in mode exit1)", file=sys.stderr)
        return 1
    if m == "delete":
        if os.path.exists(WIRED):
            os.unlink(WIRED)
        return 0
    if m == "corrupt":
        with open(WIRED, "w", encoding="utf-8") as f:
            f.write('{"netcard_info": [ {"name": ')
        return 0
    if wired is None:
        wired = wired_from_kernel()
    for card in wired:
        complete(card)
    write_cards(WIRED, wired, False)
    if wifi is not None:
        for card in wifi:
            complete(card)
        write_cards(WIFI, wifi, True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
