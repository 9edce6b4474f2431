#!/usr/bin/python3
"""Lists the registered tests that run without the build's private runtime
folder: Qt looks for one in every program that opens a display (offscreen
too) and, outside a login session, says so in the test's log.
   check-test-environment.py <ctest> <runtime folder>   (in the build folder)"""
import json
import subprocess
import sys


def environment(test):
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            return prop["value"]
    return []


def main():
    ctest, runtime = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--show-only=json-v1"], check=True, capture_output=True, text=True)
    tests = json.loads(listing.stdout)["tests"]
    wanted = "XDG_RUNTIME_DIR=" + runtime
    missing = [t["name"] for t in tests if wanted not in environment(t)]
    for name in missing:
        print(f"{name}: no {wanted}")
    print(f"{len(tests)} tests, {len(missing)} without the runtime folder")
    return 1 if missing or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
