#!/usr/bin/env bash
# What a drawn frame costs (the core's frame and the present) while the
# screen moves: the main screen with a song playing (its meters and plot
# animate), a fling of the songs list and a drag of an equaliser slider, at
# each size asked, in a window under Xvfb (or headless, where only pictures
# are drawn to be seen: a frame there is mostly the core's own work). The
# player logs the cost of each frame its script's frames steps drew; this
# script reads them and prints each case's percentiles.
#
#   bench/frame_times.sh [-n RUNS] [-s SIZES] [-k CASES] [-m MODE] [-c CPUS] [-x CPU] [-w WORKDIR]
#
# RUNS rounds (default 5) of one start per size and case, after one start of
# each not counted (it fills the home's shader cache and the library's
# caches). SIZES: "480x800 1080x1920" unless given; CASES: "main fling eq";
# MODE: window (default) or headless. CPUS (taskset's list) pins the player,
# CPU pins Xvfb; unpinned unless given. Each figure is the median over the
# rounds of one start's percentile, with the least and the most of them.
#
# KESTROVPX names the player to measure; by default the one scripts/play.sh
# builds (build/run/app/mp/linux/kestrovpx), built here when missing.
# LP_NUM_THREADS is passed on when set (llvmpipe's rasteriser threads; by
# default llvmpipe starts one a core the player may run on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
sizes="480x800 1080x1920"
cases="main fling eq"
mode=window
cpus=""
xcpu=""
work="${TMPDIR:-/tmp}/kestrov-frame-times-bench"
while getopts "n:s:k:m:c:x:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) sizes=$OPTARG ;;
    k) cases=$OPTARG ;;
    m) mode=$OPTARG ;;
    c) cpus=$OPTARG ;;
    x) xcpu=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SIZES] [-k CASES] [-m MODE] [-c CPUS] [-x CPU] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs"
for size in $sizes; do
  [[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "$0: -s: '$size' is not WIDTHxHEIGHT" >&2; exit 1; }
done
for c in $cases; do
  case $c in
    main|fling|eq) ;;
    *) echo "$0: -k: '$c' is none of main, fling, eq" >&2; exit 1 ;;
  esac
done
case $mode in
  window) command -v Xvfb > /dev/null || { echo "$0: Xvfb is missing (scripts/install-deps.sh --tests)" >&2; exit 1; } ;;
  headless) ;;
  *) echo "$0: -m: '$mode' is neither window nor headless" >&2; exit 1 ;;
esac
[[ -z $cpus || $cpus =~ ^[0-9,-]+$ ]] || { echo "$0: -c: '$cpus' is not a CPU list" >&2; exit 1; }
[[ -z $xcpu || $xcpu =~ ^[0-9,-]+$ ]] || { echo "$0: -x: '$xcpu' is not a CPU list" >&2; exit 1; }
bench_needs_tools sox flac

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx
mkdir -p "$work"

echo "load: $(uptime)"
/usr/bin/python3 - "$player" "$work" "$runs" "$sizes" "$cases" "$mode" "$cpus" "$xcpu" <<'PY'
import os, re, shutil, signal, statistics, subprocess, sys

player, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sizes, cases, mode = sys.argv[4].split(), sys.argv[5].split(), sys.argv[6]
cpus, xcpu = sys.argv[7], sys.argv[8]
costs_line = re.compile(r"^\[[0-9.]+\] script line (\d+): frame costs \(ms\):(.*)$")
box_of = re.compile(r'\bbox=(-?\d+),(-?\d+),(-?\d+),(-?\d+)')
hit_of = re.compile(r'\bhit=(-?\d+),(-?\d+),(-?\d+),(-?\d+)')

def pinned(argv, cpu_list):
    return (["taskset", "-c", cpu_list] + argv) if cpu_list else argv

def start_xvfb():
    # A display of its own, found free by Xvfb itself (-displayfd), stopped by pid;
    # a screen large enough for the tallest window asked.
    wide = max(int(s.split("x")[0]) for s in sizes) + 64
    tall = max(int(s.split("x")[1]) for s in sizes) + 64
    read, write = os.pipe()
    xvfb = subprocess.Popen(pinned(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                    f"{wide}x{tall}x24", "-nolisten", "tcp"], xcpu),
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()

home = os.path.join(work, "home")
music = os.path.join(work, "music")

def environment(display):
    env = {"HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
           "XDG_CACHE_HOME": home + "/cache", "MESA_SHADER_CACHE_DIR": home + "/shaders",
           "LANG": "en_US.UTF-8", "PATH": "/usr/bin:/bin"}
    if "LP_NUM_THREADS" in os.environ:
        env["LP_NUM_THREADS"] = os.environ["LP_NUM_THREADS"]
    if display:
        env["DISPLAY"] = display
    return env

def run(args, script, log, display, surface):
    with open(script + ".steps", "w") as f:
        f.write(script_text[script])
    if os.path.exists(log):
        os.remove(log)
    argv = [player] + surface + ["--audio", "null", "--music", music, "--script",
                                  script + ".steps", "--run-ms", "120000", "--log", log] + args
    done = subprocess.run(pinned(argv, cpus), cwd=home + "/cwd", env=environment(display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} ended with {done.returncode}: see {log}")

script_text = {}

def drag(x0, x1, y, w):
    # A quick finger's drag along the row y: the first three moves come with
    # the press, then one a frame (as the run tests' drags go).
    step = (-34 if x1 < x0 else 34) * w // 480
    s = f"down {x0} {y}\n"
    moves = 0
    x = x0 + (-20 if step < 0 else 20) * w // 480
    while (x >= x1) if step < 0 else (x <= x1):
        s += f"move {x} {y}\n"
        moves += 1
        if moves >= 3:
            s += "frames 1\n"
        x += step
    return s + f"up {x1} {y}\nframes 3\n"

def centre(tree, pattern, which=hit_of):
    for line in open(tree):
        if re.search(pattern, line) and " shown=1 " in line:
            m = which.search(line)
            x0, y0, x1, y1 = map(int, m.groups())
            return (x0 + x1) // 2, (y0 + y1) // 2
    sys.exit(f"nothing shown matches {pattern} in {tree}")

def places(size, display, surface):
    # Where the songs row of the library's first list and the first
    # equaliser slider's thumb are at this size, from the object trees.
    w, h = map(int, size.split("x"))
    name = os.path.join(work, f"places-{size}")
    script_text[name] = (f"frames 30\ndump {name}-main.txt\n" +
                         drag(420 * w // 480, 60 * w // 480, h // 2, w) +
                         f"frames 30\ndump {name}-top.txt\n")
    run([], name, name + ".log", display, surface)
    songs = centre(name + "-top.txt", r'label .*text="Songs"', box_of)
    thumb = centre(name + "-main.txt", r'slider name="Sld\[EQ-1\]"')
    return songs, thumb

def scripts(size, songs, thumb):
    # Each case's script and the script lines whose frames count.
    w, h = map(int, size.split("x"))
    made = {}
    playing = 'await "now playing: state 1"\nframes 60\n'
    if "main" in cases:
        s = playing + "frames 300\n"
        made["main"] = (s, {3})
    if "fling" in cases:
        s = playing + drag(420 * w // 480, 60 * w // 480, h // 2, w)
        s += f"frames 30\ndown {songs[0]} {songs[1]}\nframes 12\nup {songs[0]} {songs[1]}\nframes 60\n"
        counted = set()
        x = w // 2
        for _ in range(3):
            s += f"down {x} {h * 4 // 5}\n"
            for k in range(1, 6):
                s += f"move {x} {h * 4 // 5 - k * h // 10}\n"
                counted.add(s.count("\n") + 1)
                s += "frames 1\n"
            s += f"up {x} {h * 3 // 10}\n"
            counted.add(s.count("\n") + 1)
            s += "frames 90\n"
        made["fling"] = (s, counted)
    if "eq" in cases:
        s = playing + f"down {thumb[0]} {thumb[1]}\n"
        counted = set()
        y = thumb[1]
        step = max(1, 6 * h // 800)
        for k in range(120):
            y += -step if (k // 30) % 2 == 0 else step
            s += f"move {thumb[0]} {y}\n"
            counted.add(s.count("\n") + 1)
            s += "frames 1\n"
        s += f"up {thumb[0]} {y}\nframes 10\n"
        made["eq"] = (s, counted)
    return made

def frame_costs(log, counted):
    costs = []
    for line in open(log, errors="replace"):
        m = costs_line.match(line.rstrip("\n"))
        if m and int(m.group(1)) in counted:
            costs += [float(v) for v in m.group(2).split()]
    return costs

def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]

# The music: forty 60-second stereo FLAC files of pink noise (sox), one
# library scanned by a first start without a surface.
if not os.path.isdir(music):
    os.makedirs(music)
    first = os.path.join(music, "00.flac")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", first, "synth", "60",
                    "pinknoise", "vol", "0.3"], check=True)
    for i in range(1, 40):
        shutil.copyfile(first, os.path.join(music, f"{i:02}.flac"))
shutil.rmtree(home, ignore_errors=True)
for sub in ("config", "data", "cache", "shaders", "cwd"):
    os.makedirs(os.path.join(home, sub), exist_ok=True)
with open(os.path.join(home, ".asoundrc"), "w") as f:
    f.write("pcm.!default { type null }\n")
first_start = os.path.join(work, "first")
with open(first_start + ".steps", "w") as f:
    f.write('await "ui message DB_UPDATED"\n')
subprocess.run([player, "--no-gui", "--audio", "null", "--music", music, "--script",
                first_start + ".steps", "--run-ms", "60000", "--log", first_start + ".log"],
               cwd=home + "/cwd", env=environment(None), stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL, check=True)

xvfb, display = start_xvfb() if mode == "window" else (None, None)
try:
    plans = {}
    for size in sizes:
        surface = ["--window", size] if mode == "window" else ["--headless", "--size", size]
        songs, thumb = places(size, display, surface)
        for case, (text, counted) in scripts(size, songs, thumb).items():
            name = os.path.join(work, f"{case}-{size}")
            script_text[name] = text
            plans[(size, case)] = (name, counted, surface)
    figures = {}
    for round_ in range(runs + 1):
        for (size, case), (name, counted, surface) in plans.items():
            log = name + ".log"
            run([], name, log, display, surface)
            costs = frame_costs(log, counted)
            if not costs:
                sys.exit(f"no frame costs of {case} at {size} in {log}")
            if round_ == 0:
                continue  # the start that warms the caches
            f = figures.setdefault((size, case), {"frames": [], "p50": [], "p90": [], "p99": [], "most": []})
            f["frames"].append(len(costs))
            for p in (50, 90, 99):
                f[f"p{p}"].append(percentile(costs, p))
            f["most"].append(max(costs))
finally:
    if xvfb is not None:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait()

print(f"{mode}, rounds: {runs}, player on CPUs {cpus or 'any'}, Xvfb on {xcpu or 'any'}, "
      f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', 'unset')}")
print("milliseconds a drawn frame: the median of the rounds' figure (least to most)")
for (size, case), f in figures.items():
    line = f"{size:>10} {case:<6} frames {statistics.median(f['frames']):5.0f}"
    for key in ("p50", "p90", "p99", "most"):
        v = f[key]
        line += f"  {key} {statistics.median(v):6.2f} ({min(v):.2f}-{max(v):.2f})"
    print(line)
PY
echo "load: $(uptime)"
