#!/usr/bin/python3
"""Lists the registered tests that run without the build's private runtime
folder: Qt looks for one in every program that opens a display (offscreen
too) and, outside a login session, says so in the test's log.
   check-test-environment.py <ctest> <runtime folder>   (in the build folder)"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def environment(test):
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            return prop["value"]
    return []


def registered_tests(ctest):
    """The tests as ctest lists them, listed from a copy of the build's test
    files: ctest run in the build folder itself writes its own run's log over
    the LastTest.log of the run this check is part of."""
    with tempfile.TemporaryDirectory() as scratch:
        for folder, subfolders, files in os.walk("."):
            subfolders[:] = [d for d in subfolders if d != "Testing"]
            if "CTestTestfile.cmake" in files:
                os.makedirs(os.path.join(scratch, folder), exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), os.path.join(scratch, folder))
        listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=scratch, check=True, capture_output=True,
                                 text=True)
    return json.loads(listing.stdout)["tests"]


def main():
    ctest, runtime = sys.argv[1], sys.argv[2]
    tests = registered_tests(ctest)
    wanted = "XDG_RUNTIME_DIR=" + runtime
    missing = [t["name"] for t in tests if wanted not in environment(t)]
    for name in missing:
        print(f"{name}: no {wanted}")
    print(f"{len(tests)} tests, {len(missing)} without the runtime folder")
    return 1 if missing or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
