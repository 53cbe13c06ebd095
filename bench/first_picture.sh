#!/usr/bin/env bash
# How soon a start shows something and how soon it shows the picture it
# settles on: the wall time from the exec of `kestrovpx --shot` at 480x800
# to its log's "first frame drawn" and "first steady frame" lines, headless
# and in a window under Xvfb: cold (a fresh home and an empty Mesa shader
# cache: a first start on a new machine), second (the home and the cache the
# cold start left: the first start shows the language choice, so the main
# screen's shaders are compiled now) and warm (after those two).
#
#   bench/first_picture.sh [-n RUNS] [-s SIZE] [-m MODES] [-w WORKDIR]
#
# RUNS rounds (default 5), each a cold, a second and a warm start per mode (MODES,
# default "headless window"). Each figure is the median with the least and
# the most; beside them the start's processor time (user + sys) and the
# whole run to its picture's write. The log's stamps are CLOCK_MONOTONIC
# milliseconds, the clock the exec's own stamp is read from.
#
# KESTROVPX names the player to measure; by default the one scripts/play.sh
# builds (build/run/app/mp/linux/kestrovpx), built here when missing.
# LP_NUM_THREADS is passed on when set (llvmpipe's rasteriser threads).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
size=480x800
modes="headless window"
work="${TMPDIR:-/tmp}/kestrov-first-picture-bench"
while getopts "n:s:m:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) size=$OPTARG ;;
    m) modes=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SIZE] [-m MODES] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs"
[[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "$0: -s: '$size' is not WIDTHxHEIGHT" >&2; exit 1; }
for mode in $modes; do
  case $mode in
    headless) ;;
    window) command -v Xvfb > /dev/null || { echo "$0: Xvfb is missing (scripts/install-deps.sh --tests)" >&2; exit 1; } ;;
    *) echo "$0: -m: '$mode' is neither headless nor window" >&2; exit 1 ;;
  esac
done

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx
mkdir -p "$work"

echo "load: $(uptime)"
/usr/bin/python3 - "$player" "$work" "$runs" "$size" "$modes" <<'PY'
import os, re, shutil, signal, statistics, subprocess, sys, time

player, work, runs, size, modes = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5].split()
stamp = re.compile(r"^\[(\d+)\.(\d{3})\] (.*)$")

def start_xvfb():
    # A display of its own, found free by Xvfb itself (-displayfd), stopped by pid.
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()

def sandbox(name, fresh):
    home = os.path.join(work, name)
    if fresh:
        shutil.rmtree(home, ignore_errors=True)
    for sub in ("config", "data", "cache", "shaders", "cwd"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    return home

def one_start(home, mode, state, display):
    log = os.path.join(home, "host.log")
    if os.path.exists(log):
        os.remove(log)
    shot = os.path.join(home, f"shot-{state}.png")
    env = {"HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
           "XDG_CACHE_HOME": home + "/cache", "MESA_SHADER_CACHE_DIR": home + "/shaders",
           "LANG": "en_US.UTF-8", "PATH": "/usr/bin:/bin"}
    if "LP_NUM_THREADS" in os.environ:
        env["LP_NUM_THREADS"] = os.environ["LP_NUM_THREADS"]
    argv = [player, "--shot", shot, "--audio", "null", "--run-ms", "60000", "--log", log]
    if mode == "headless":
        argv[1:1] = ["--headless", "--size", size]
    else:
        argv[1:1] = ["--window", size]
        env["DISPLAY"] = display
    began = time.clock_gettime(time.CLOCK_MONOTONIC)
    child = subprocess.Popen(argv, cwd=home + "/cwd", env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    ended = time.clock_gettime(time.CLOCK_MONOTONIC)
    marks = {}
    with open(log, errors="replace") as f:
        for line in f:
            m = stamp.match(line.rstrip("\n"))
            if not m:
                continue
            at = int(m.group(1)) + int(m.group(2)) / 1000.0
            text = m.group(3)
            for key, part in (("first", "first frame drawn"), ("steady", "first steady frame"),
                              ("shot", "written to " + shot)):
                if key not in marks and part in text:
                    marks[key] = (at - began) * 1000.0
    if os.waitstatus_to_exitcode(status) != 0 or len(marks) != 3:
        sys.exit(f"{mode} start in {home} ended with {status} and marks {sorted(marks)}: see {log}")
    marks["cpu"] = (usage.ru_utime + usage.ru_stime) * 1000.0
    marks["run"] = (ended - began) * 1000.0
    return marks

xvfb, display = (start_xvfb() if "window" in modes else (None, None))
try:
    figures = {}
    for _ in range(runs):
        for mode in modes:
            for state in ("cold", "second", "warm"):
                home = sandbox(f"{mode}-home", state == "cold")
                for key, value in one_start(home, mode, state, display).items():
                    figures.setdefault((mode, state, key), []).append(value)
finally:
    if xvfb is not None:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait()

print(f"size {size}, rounds: {runs}, milliseconds from the exec: median (least to most)")
names = {"first": "first frame", "steady": "first steady frame", "shot": "picture written",
         "cpu": "processor time", "run": "whole run"}
for mode in modes:
    for state in ("cold", "second", "warm"):
        print(f"{mode} {state}:")
        for key in ("first", "steady", "shot", "cpu", "run"):
            v = figures[(mode, state, key)]
            print(f"  {names[key]:<20} {statistics.median(v):7.0f} ({min(v):.0f} to {max(v):.0f})")
PY
echo "load: $(uptime)"
