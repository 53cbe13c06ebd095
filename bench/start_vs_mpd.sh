#!/usr/bin/env bash
# How soon the player's core is up beside how soon MPD answers: the wall time
# from the exec of `kestrovpx --no-gui` to its log's "APP_Start answered"
# line, against the exec of `mpd --no-daemon` to its first "OK MPD" greeting
# on its socket, both cold (a fresh home, a fresh MPD state and database, an
# empty music folder each time) and, for the player, warm (the home the cold
# start left).
#
#   bench/start_vs_mpd.sh [-n RUNS] [-w WORKDIR]
#
# RUNS rounds (default 7), each a cold and a warm start of the player and a
# cold start of MPD, in turn, so that a change in the machine's load falls on
# all alike. Each figure is the median with the least and the most; beside
# the player's start its processor time to the end of a run of 300 ms
# (user + sys). The log's stamps are CLOCK_MONOTONIC milliseconds, the clock
# the exec's own stamp is read from.
#
# KESTROVPX names the player to measure; by default the one scripts/play.sh
# builds (build/run/app/mp/linux/kestrovpx), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=7
work="${TMPDIR:-/tmp}/kestrov-start-bench"
while getopts "n:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs"
command -v mpd > /dev/null || { echo "$0: mpd is missing (scripts/install-deps.sh)" >&2; exit 1; }

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx
mkdir -p "$work"

echo "load: $(uptime)"
/usr/bin/python3 - "$player" "$work" "$runs" <<'PY'
import os, re, shutil, socket, statistics, subprocess, sys, time

player, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = re.compile(r"^\[(\d+)\.(\d{3})\] (.*)$")
now = lambda: time.clock_gettime(time.CLOCK_MONOTONIC)

def player_start(fresh):
    home = os.path.join(work, "player-home")
    if fresh:
        shutil.rmtree(home, ignore_errors=True)
    for sub in ("config", "data", "cache"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    log = os.path.join(home, "host.log")
    if os.path.exists(log):
        os.remove(log)
    env = {"HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
           "XDG_CACHE_HOME": home + "/cache", "LANG": "en_US.UTF-8", "PATH": "/usr/bin:/bin"}
    began = now()
    child = subprocess.Popen([player, "--no-gui", "--audio", "null", "--run-ms", "300", "--log", log],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    first = called = answered = None
    with open(log, errors="replace") as f:
        for line in f:
            m = stamp.match(line.rstrip("\n"))
            if not m:
                continue
            at = int(m.group(1)) + int(m.group(2)) / 1000.0
            if first is None:
                first = at
            if called is None and m.group(3).startswith("APP_Start("):
                called = at
            if "APP_Start answered 1" in m.group(3):
                answered = at
                break
    if os.waitstatus_to_exitcode(status) != 0 or answered is None or called is None:
        sys.exit(f"the player's start ended with {status} without its answer: see {log}")
    return ((answered - began) * 1000.0, (usage.ru_utime + usage.ru_stime) * 1000.0,
            (first - began) * 1000.0, (answered - called) * 1000.0)

def mpd_start():
    state = os.path.join(work, "mpd")
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(os.path.join(state, "music"))
    sock = os.path.join(state, "socket")
    conf = os.path.join(state, "mpd.conf")
    with open(conf, "w") as f:
        f.write(f'music_directory "{state}/music"\ndb_file "{state}/db"\n'
                f'state_file "{state}/state"\nbind_to_address "{sock}"\n'
                'auto_update "no"\nzeroconf_enabled "no"\n'
                'audio_output {\n  type "null"\n  name "none"\n}\n')
    began = now()
    child = subprocess.Popen(["mpd", "--no-daemon", conf], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    ready = None
    try:
        # Bounded: 10 s of tries, a millisecond apart.
        for _ in range(10000):
            try:
                with socket.socket(socket.AF_UNIX) as s:
                    s.connect(sock)
                    if s.recv(64).startswith(b"OK MPD"):
                        ready = now()
                        break
            except OSError:
                time.sleep(0.001)
    finally:
        child.terminate()
        child.wait()
    if ready is None:
        sys.exit("MPD did not answer on its socket within 10 s")
    return (ready - began) * 1000.0

figures = {}
for _ in range(runs):
    for name, run in (("player cold", lambda: player_start(True)),
                      ("player warm", lambda: player_start(False)), ("mpd cold", mpd_start)):
        value = run()
        if isinstance(value, tuple):
            for key, v in zip(("", " cpu", " host", " core"), value):
                figures.setdefault(name + key, []).append(v)
        else:
            figures.setdefault(name, []).append(value)

print(f"rounds: {runs}, milliseconds from the exec: median (least to most)")
for name, label in (("player cold", "kestrovpx cold, to its start's answer"),
                    ("player warm", "kestrovpx warm, to its start's answer"),
                    ("mpd cold", "mpd cold, to its greeting"),
                    ("player cold host", "kestrovpx cold, to its first log line"),
                    ("player cold core", "kestrovpx cold, APP_Start to its answer"),
                    ("player warm host", "kestrovpx warm, to its first log line"),
                    ("player warm core", "kestrovpx warm, APP_Start to its answer"),
                    ("player cold cpu", "kestrovpx cold, CPU of a 300 ms run"),
                    ("player warm cpu", "kestrovpx warm, CPU of a 300 ms run")):
    v = figures[name]
    print(f"  {label:<40} {statistics.median(v):7.1f} ({min(v):.1f} to {max(v):.1f})")
PY
echo "load: $(uptime)"
