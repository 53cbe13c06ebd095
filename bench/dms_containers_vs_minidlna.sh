#!/usr/bin/env bash
# Paging through two containers of the same SONGS tracks, "Songs" and
# "Artists → artist → album", on the player's own media server beside
# minidlna's "Music → All Music" and "Music → Artist → artist → album",
# each at RequestedCount 100 and 1000, asked by the same plain SOAP client
# (bench/dms_pager.py: BrowseDirectChildren, StartingIndex moved on by
# NumberReturned until TotalMatches) across the veth pair of a network
# namespace of their own:
#
#   bench/dms_containers_vs_minidlna.sh [-n RUNS] [-s SONGS] [-w WORKDIR]
#
# The files are those of bench/dms_paging_vs_minidlna.sh (one artist, one
# album; made once in WORKDIR, default $TMPDIR/kestrov-paging-bench). Each
# of RUNS rounds (default 5) walks every container at both page sizes on the
# own server and then on minidlna, so that a change in the machine's load
# falls on both alike. Each figure is the median wall time of a walk with
# the least and the most; the ratio is the player's over minidlna's in the
# same round. The CPU the own server used over all the walks, from
# /proc, is printed beside it. Root only (the namespace). KESTROVPX names
# the player to measure; by default the one scripts/play.sh builds
# (build/run/app/mp/linux/kestrovpx), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
songs=10000
work="${TMPDIR:-/tmp}/kestrov-paging-bench"
while getopts "n:s:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) songs=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SONGS] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs" -s "$songs"
bench_needs_root "the namespace needs root"
bench_needs_tools sox /usr/sbin/minidlnad unshare ip bc

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx

. "$root/bench/dms_servers.sh"
dms_make_music "$work" "$songs"

export root work music songs runs player
exec unshare --net bash -euo pipefail -c '
. "$root/bench/dms_servers.sh"
dms_serve "$player"
pager=$root/bench/dms_pager.py
# The containers by their titles on each server: "songs" and "album".
own_songs=$(/usr/bin/python3 "$pager" path "$own" Songs)
own_album=$(/usr/bin/python3 "$pager" path "$own" Artists "Bench Artist" "Bench Album")
other_songs=$(/usr/bin/python3 "$pager" path "$other" Music "All Music")
other_album=$(/usr/bin/python3 "$pager" path "$other" Music Artist "Bench Artist" "Bench Album")
for id in own_songs own_album other_songs other_album; do
  [ -n "${!id}" ] || { echo "no container for $id" >&2; exit 1; }
done
echo "load: $(uptime)"
echo "containers: own \"$own_songs\" and \"$own_album\"; minidlna \"$other_songs\" and \"$other_album\"; songs $songs"
cpu_ticks() { awk "{print \$14 + \$15}" "/proc/$player_pid/stat"; }
declare -A own_t other_t ratio
cpu_start=$(cpu_ticks)
own_wall=0
for round in $(seq "$runs"); do
  for case in "songs 100" "album 100" "songs 1000" "album 1000"; do
    read -r what page <<< "$case"
    oid=own_$what; mid=other_$what
    read -r o _ < <(/usr/bin/python3 "$pager" walk "$own" "$songs" "${!oid}" "$page")
    read -r m _ < <(/usr/bin/python3 "$pager" walk "$other" "$songs" "${!mid}" "$page")
    own_t[$case]+=" $o" other_t[$case]+=" $m" ratio[$case]+=" $(echo "$o / $m" | bc -l)"
    own_wall=$(echo "$own_wall + $o" | bc -l)
  done
done
cpu=$(echo "($(cpu_ticks) - $cpu_start) / $(getconf CLK_TCK)" | bc -l)
for case in "songs 100" "album 100" "songs 1000" "album 1000"; do
  read -r what page <<< "$case"
  printf "%-5s RequestedCount %-4s own %s s, minidlna %s s, ratio %s\n" "$what" "$page" \
    "$(dms_summary ${own_t[$case]})" "$(dms_summary ${other_t[$case]})" "$(dms_summary ${ratio[$case]})"
done
printf "own server CPU %.2f s in %.2f s of its walks\n" "$cpu" "$own_wall"
echo "load: $(uptime)"
'
