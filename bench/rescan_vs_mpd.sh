#!/usr/bin/env bash
# The rescan of a library beside MPD's: the whole `kestrovpx --no-gui` run
# that refreshes its source (start, the refresh, the library-updated notice,
# the stop) against `mpc update --wait` on a running MPD over the same
# folder, first with nothing changed, then with CHANGED percent of the files
# changed in place before each round.
#
#   bench/rescan_vs_mpd.sh [-n RUNS] [-s SONGS] [-c CHANGED] [-w WORKDIR]
#
# Makes SONGS (default 5000) tagged FLAC files once (half a second each, 20 to
# an album, 100 to an artist; kept in WORKDIR, default
# $TMPDIR/kestrov-rescan-bench, for the next run), lets each tool scan them
# once, then times RUNS (default 5) rescans of each, in turn, so that a change
# in the machine's load falls on both alike. Each figure is the median wall
# time with the least and the most; the ratio is the player's over MPD's in
# the same round, median and range. The player's own figure beside it is its
# log's time from the start's answer to the library-updated notice.
#
# The changed rounds (CHANGED, default 1; 0 leaves them out): before each
# round a share of the files, others each round, gets a new title (mutagen,
# as a tag editor writes it: new bytes, and a modification time of the
# round's own), which both tools then take in: the round checks that the
# player's library (sqlite3) and MPD's database (mpc search) hold every new
# title, so both did the same work.
#
# MPD runs as this user with a configuration of its own in WORKDIR (a Unix
# socket, no audio output, no automatic update) and is stopped at the end.
# KESTROVPX names the player to measure; by default the one scripts/play.sh
# builds (build/run/app/mp/linux/kestrovpx), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
songs=5000
changed=1
work="${TMPDIR:-/tmp}/kestrov-rescan-bench"
while getopts "n:s:c:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) songs=$OPTARG ;;
    c) changed=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SONGS] [-c CHANGED] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs" -s "$songs"
[[ $changed =~ ^([0-9]|[1-9][0-9]|100)$ ]] || { echo "$0: -c: '$changed' is not a percentage" >&2; exit 1; }
bench_needs_tools sox mpd mpc sqlite3

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx

music=$work/music-$songs
mkdir -p "$work"
if [ ! -f "$music/.complete" ]; then
  rm -rf "$music"
  /usr/bin/python3 - "$music" "$songs" <<'PY'
import os, shutil, subprocess, sys
from mutagen.flac import FLAC
out, n = sys.argv[1], int(sys.argv[2])
os.makedirs(out)
base = os.path.join(out, ".base.flac")
subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", base, "synth", "0.5", "sine",
                "440"], check=True)
for i in range(n):
    artist, album, track = i // 100, i // 20, i % 20 + 1
    folder = os.path.join(out, f"Artist {artist:03d}", f"Album {album:04d}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"{track:02d} Song {i:05d}.flac")
    shutil.copyfile(base, path)
    tags = FLAC(path)
    tags["title"], tags["artist"], tags["album"] = f"Song {i:05d}", f"Artist {artist:03d}", f"Album {album:04d}"
    tags["tracknumber"], tags["date"] = str(track), str(1990 + album % 30)
    tags["genre"] = ["Rock", "Jazz", "Folk"][album % 3]
    tags.save()
os.remove(base)
open(os.path.join(out, ".complete"), "w").close()
PY
fi

# The player's own home: the first run scans, the later ones refresh.
home=$work/player-$songs
steps=$work/await-update.txt
echo 'await "ui message DB_UPDATED"' > "$steps"
run_player() {
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    LP_NUM_THREADS=0 "$player" --no-gui --music "$music" --audio null --loop off \
    --script "$steps" --run-ms 120000 > "$work/player.log" 2>&1
}
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/cache"
run_player

mpd_dir=$work/mpd-$songs
rm -rf "$mpd_dir"
mkdir -p "$mpd_dir"
cat > "$mpd_dir/mpd.conf" <<EOF
music_directory "$music"
db_file "$mpd_dir/db"
log_file "$mpd_dir/log"
pid_file "$mpd_dir/pid"
state_file "$mpd_dir/state"
bind_to_address "$mpd_dir/socket"
auto_update "no"
zeroconf_enabled "no"
audio_output {
  type "null"
  name "none"
}
EOF
mpd "$mpd_dir/mpd.conf" 2> "$mpd_dir/start.txt" || { cat "$mpd_dir/start.txt" >&2; exit 1; }
trap 'kill "$(cat "$mpd_dir/pid" 2>/dev/null)" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -S "$mpd_dir/socket" ] && break; sleep 0.1; done
mpc -q -h "$mpd_dir/socket" update --wait

seconds() { date +%s.%N; }
summary() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.3f (%.3f to %.3f)", v[int((NR+1)/2)], v[1], v[NR]}'; }
# The player's log: seconds from the start's answer to the library-updated
# notice.
notice_time() {
  awk -F'[][]' '/APP_Start answered/ && !s {s=$2} /ui message DB_UPDATED/ && s && !e {e=$2}
    END {if (!e) exit 1; printf "%.3f\n", e - s}' "$work/player.log"
}
# Each run's changes are its own: titles end in "edit STAMP-ROUND", and a
# changed file's time is STAMP less a day plus the round, so no earlier run
# left a file with that title or that time.
stamp=$(date +%s)
# Gives one file in every 100/CHANGED (in path order, another offset each
# round) a new title for round $1 and the round's own modification time;
# prints how many it changed.
change_files() {
  /usr/bin/python3 - "$music" "$changed" "$stamp" "$1" <<'PY'
import glob, os, sys
from mutagen.flac import FLAC
music, percent, stamp, round_ = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
step = max(1, round(100 / percent))
files = sorted(glob.glob(os.path.join(music, "*", "*", "*.flac")))
when = stamp - 86400 + round_
n = 0
for i, path in enumerate(files):
    if i % step != (round_ - 1) % step:
        continue
    tags = FLAC(path)
    tags["title"] = "Song %05d edit %d-%d" % (i, stamp, round_)
    tags.save()
    os.utime(path, (when, when))
    n += 1
print(n)
PY
}
# Times one round of each tool, in turn; with a round number, after that
# round's changes, and checks that both took every one.
time_round() {
  local start end p m want=""
  if [ -n "${1:-}" ]; then want=$(change_files "$1"); fi
  start=$(seconds); run_player; end=$(seconds)
  p=$(echo "$end - $start" | bc -l)
  start=$(seconds); mpc -q -h "$mpd_dir/socket" update --wait; end=$(seconds)
  m=$(echo "$end - $start" | bc -l)
  grep -q "DB_UPDATED" "$work/player.log" || { echo "$0: the player's refresh did not end" >&2; exit 1; }
  if [ -n "$want" ]; then
    local db=$home/data/kestrovpx/Documents/KestrovPX/kestrovpx.db took mpd_took
    took=$(sqlite3 "$db" "SELECT count(*) FROM plist_music_details WHERE title LIKE '% edit $stamp-$1'")
    mpd_took=$(mpc -h "$mpd_dir/socket" -f '%title%' search title "edit $stamp-$1" | grep -c "edit $stamp-$1$" || true)
    [ "$took" = "$want" ] && [ "$mpd_took" = "$want" ] || {
      echo "$0: round $1: $want files changed, the player took $took, MPD $mpd_took" >&2; exit 1; }
  fi
  player_times+=("$p") mpd_times+=("$m") ratios+=("$(echo "$p / $m" | bc -l)")
  notices+=("$(notice_time)")
}
report() {
  echo "$1"
  echo "  kestrovpx whole run:        $(summary "${player_times[@]}") s"
  echo "  start's answer to notice:   $(summary "${notices[@]}") s"
  echo "  mpc update --wait:          $(summary "${mpd_times[@]}") s"
  echo "  ratio (whole run / MPD):    $(summary "${ratios[@]}")"
}

echo "load: $(uptime)"
echo "songs: $songs, rounds: $runs"
player_times=() mpd_times=() ratios=() notices=()
for round in $(seq "$runs"); do time_round; done
report "nothing changed:"
if [ "$changed" -gt 0 ]; then
  player_times=() mpd_times=() ratios=() notices=()
  for round in $(seq "$runs"); do time_round "$round"; done
  report "$changed % changed in place before each round (both take the changes):"
fi
echo "load: $(uptime)"
