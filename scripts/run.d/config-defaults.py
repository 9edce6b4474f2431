#!/usr/bin/python3
"""Sets keys of a JSON configuration file that it does not hold yet:
config-defaults.py FILE KEY=JSON-VALUE ... (the file is replaced whole)."""
import json
import os
import sys

path = sys.argv[1]
try:
    with open(path) as f:
        config = json.load(f)
except (OSError, ValueError):
    config = {}
if not isinstance(config, dict):
    config = {}
changed = False
for item in sys.argv[2:]:
    key, _, value = item.partition("=")
    if key not in config:
        config[key] = json.loads(value)
        changed = True
if changed:
    with open(path + ".tmp", "w") as f:
        json.dump(config, f, indent=4)
    os.replace(path + ".tmp", path)
