#!/usr/bin/env python3
"""Compiles every layer probe as its area and passes only when each one fails
on its last include: the header its area must not see."""
import json
import os
import re
import shlex
import subprocess
import sys


def last_include(path):
    found = None
    with open(path) as f:
        for line in f:
            m = re.match(r'\s*#\s*include\s*[<"]([^>"]+)[>"]', line)
            if m:
                found = m.group(1)
    return found


def main():
    database, folder = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(database) as f:
        commands = {os.path.realpath(e["file"]): e for e in json.load(f)}
    probes = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".cpp"))
    if not probes:
        print("no probes")
        return 1
    failures = 0
    for probe in probes:
        name = os.path.basename(probe)
        header = last_include(probe)
        entry = commands.get(os.path.realpath(probe))
        if header is None or entry is None:
            print(f"{name}: {'no include' if header is None else 'no compile command (configure again)'}")
            failures += 1
            continue
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        # Nothing is written: the object goes nowhere, and a compiler cache is left out.
        args = [a for a in args if not a.endswith("ccache")]
        if "-o" in args:
            i = args.index("-o")
            args[i + 1] = os.devnull
        run = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
        missing = f"{header}: No such file or directory"
        if run.returncode == 0:
            print(f"{name}: compiled, but must not: its area sees {header}")
            failures += 1
        elif missing not in run.stderr:
            print(f"{name}: failed for another reason than {header} being out of sight:")
            print(run.stderr[:2000])
            failures += 1
        else:
            print(f"{name}: {header} is out of sight, as it must be")
    print(f"{len(probes) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
