#!/usr/bin/env bash
# The rescan of a library in which nothing changed, beside MPD's: the whole
# `kestrovpx --no-gui` run that refreshes its source (start, the refresh, the
# library-updated notice, the stop) against `mpc update --wait` on a running
# MPD over the same folder.
#
#   bench/rescan_vs_mpd.sh [-n RUNS] [-s SONGS] [-w WORKDIR]
#
# Makes SONGS (default 5000) tagged FLAC files once (half a second each, 20 to
# an album, 100 to an artist; kept in WORKDIR, default
# $TMPDIR/kestrov-rescan-bench, for the next run), lets each tool scan them
# once, then times RUNS (default 5) rescans of each, in turn, so that a change
# in the machine's load falls on both alike. Each figure is the median wall
# time with the least and the most; the ratio is the player's over MPD's in
# the same round, median and range.
#
# MPD runs as this user with a configuration of its own in WORKDIR (a Unix
# socket, no audio output, no automatic update) and is stopped at the end.
# KESTROVPX names the player to measure; by default the one scripts/play.sh
# builds (build/run/app/mp/linux/kestrovpx), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
songs=5000
work="${TMPDIR:-/tmp}/kestrov-rescan-bench"
while getopts "n:s:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) songs=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SONGS] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$0: -n: '$runs' is not a whole number above 0" >&2; exit 1; }
[[ $songs =~ ^[1-9][0-9]*$ ]] || { echo "$0: -s: '$songs' is not a whole number above 0" >&2; exit 1; }
for tool in sox mpd mpc; do
  command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh --tests)" >&2; exit 1; }
done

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
echo "load: $(uptime)"
player_times=() mpd_times=() ratios=()
for round in $(seq "$runs"); do
  start=$(seconds); run_player; end=$(seconds)
  p=$(echo "$end - $start" | bc -l)
  start=$(seconds); mpc -q -h "$mpd_dir/socket" update --wait; end=$(seconds)
  m=$(echo "$end - $start" | bc -l)
  player_times+=("$p") mpd_times+=("$m") ratios+=("$(echo "$p / $m" | bc -l)")
done
grep -q "DB_UPDATED" "$work/player.log" || { echo "$0: the player's refresh did not end" >&2; exit 1; }
summary() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.3f (%.3f to %.3f)", v[int((NR+1)/2)], v[1], v[NR]}'; }
echo "songs: $songs, rounds: $runs"
echo "kestrovpx whole run: $(summary "${player_times[@]}") s"
echo "mpc update --wait:   $(summary "${mpd_times[@]}") s"
echo "ratio:               $(summary "${ratios[@]}")"
echo "load: $(uptime)"
