#!/usr/bin/env bash
# What opening a large play list costs the window: a list of ENTRIES lines
# naming FILES tagged FLAC files (made here by sox and flac, outside the
# library: each is read for its tags), opened by the headless player's
# script (`open`) while its frames are counted. Prints, for each start, the
# longest frame, how many frames took more than 50 and 100 ms, and the
# frame costs summed over the step (the main thread's work for the list and
# the drawing), then the medians.
#
#   bench/big_list_frames.sh [-e ENTRIES] [-f FILES] [-n RUNS] [-c CPUS] [-w WORKDIR]
#
# ENTRIES 20000, FILES 20 and RUNS 3 unless given. CPUS (taskset's list)
# pins the player. KESTROVPX names the player to measure; by default the
# one scripts/play.sh builds (build/run/app/mp/linux/kestrovpx), built here
# when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
entries=20000
files=20
runs=3
cpus=""
work="${TMPDIR:-/tmp}/kestrov-big-list-bench"
while getopts "e:f:n:c:w:" opt; do
  case $opt in
    e) entries=$OPTARG ;;
    f) files=$OPTARG ;;
    n) runs=$OPTARG ;;
    c) cpus=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-e ENTRIES] [-f FILES] [-n RUNS] [-c CPUS] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -e "$entries" -f "$files" -n "$runs"
[[ -z $cpus || $cpus =~ ^[0-9,-]+$ ]] || { echo "$0: -c: '$cpus' is not a CPU list" >&2; exit 1; }
bench_needs_tools sox flac

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx
player=$(realpath "$player")
mkdir -p "$work/music"
for ((i = 1; i <= files; i++)); do
  f="$work/music/track$i.flac"
  [ -f "$f" ] && continue
  sox -q -n -r 44100 -b 16 -c 2 "$work/music/track$i.wav" synth "$((i % 7 + 2))" sine "$((110 * i))" vol 0.3
  flac -s -f --tag=TITLE="Track $i" --tag=ARTIST="Bench" -o "$f" "$work/music/track$i.wav"
  rm "$work/music/track$i.wav"
done
list="$work/list-$entries.m3u"
for ((i = 0; i < entries; i++)); do echo "$work/music/track$((i % files + 1)).flac"; done > "$list"

echo "load: $(uptime)"
/usr/bin/python3 - "$player" "$work" "$runs" "$list" "$cpus" <<'PY'
import os, re, shutil, statistics, subprocess, sys

player, work, runs, listfile, cpus = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
costs_line = re.compile(r"^\[[0-9.]+\] script line 3: frame costs \(ms\):(.*)$")
home = os.path.join(work, "home")
script = os.path.join(work, "steps.txt")
with open(script, "w") as f:
    f.write(f'frames 30\nopen "{listfile}"\nframes 600\n')
rows = []
for run in range(runs):
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home + "/cwd")
    env = {"HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
           "XDG_CACHE_HOME": home + "/cache", "MESA_SHADER_CACHE_DIR": home + "/shaders",
           "LANG": "en_US.UTF-8", "PATH": "/usr/bin:/bin"}
    if "LP_NUM_THREADS" in os.environ:
        env["LP_NUM_THREADS"] = os.environ["LP_NUM_THREADS"]
    log = os.path.join(work, "player.log")
    if os.path.exists(log):
        os.remove(log)
    argv = [player, "--headless", "--size", "480x800", "--audio", "null", "--script", script,
            "--run-ms", "180000", "--log", log]
    if cpus:
        argv = ["taskset", "-c", cpus] + argv
    done = subprocess.run(argv, cwd=home + "/cwd", env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} ended with {done.returncode}: see {log}")
    frames = []
    with open(log, errors="replace") as f:
        for line in f:
            m = costs_line.match(line.rstrip("\n"))
            if m:
                frames += [float(x) for x in m.group(1).split()]
    if not frames:
        sys.exit(f"no frame costs in {log}")
    row = (max(frames), sum(1 for x in frames if x > 50), sum(1 for x in frames if x > 100),
           sum(frames))
    rows.append(row)
    print(f"run {run + 1}: longest {row[0]:.2f} ms, {row[1]} frames > 50 ms, "
          f"{row[2]} > 100 ms, costs summed {row[3]:.0f} ms over {len(frames)} frames")
med = [statistics.median(r[i] for r in rows) for i in range(4)]
print(f"median: longest {med[0]:.2f} ms, {med[1]:.0f} frames > 50 ms, {med[2]:.0f} > 100 ms, "
      f"costs summed {med[3]:.0f} ms")
PY
