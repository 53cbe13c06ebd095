#!/usr/bin/env bash
# Paging through a container of SONGS tracks with ContentDirectory Browse
# (BrowseDirectChildren, RequestedCount PAGE, StartingIndex moved on by
# NumberReturned until TotalMatches), the player's own media server beside
# minidlna serving the same files, both in a network namespace of their own
# on one end of a veth pair, asked by the same Python client:
#
#   bench/dms_paging_vs_minidlna.sh [-n RUNS] [-s SONGS] [-p PAGE] [-w WORKDIR]
#
# Makes SONGS (default 10000) tagged FLAC files once (a quarter second each,
# one artist and one album, so that each server has a container holding them
# all; kept in WORKDIR, default $TMPDIR/kestrov-paging-bench, for the next
# run). Each server scans them; the client finds the container whose
# TotalMatches is SONGS, then times RUNS (default 5) walks through it on each
# server in turn, so that a change in the machine's load falls on both alike.
# Each figure is the median wall time with the least and the most; the ratio
# is the player's over minidlna's in the same round. Root only (the
# namespace). KESTROVPX names the player to measure; by default the one
# scripts/play.sh builds (build/run/app/mp/linux/kestrovpx), built here when
# missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=5
songs=10000
page=100
work="${TMPDIR:-/tmp}/kestrov-paging-bench"
while getopts "n:s:p:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    s) songs=$OPTARG ;;
    p) page=$OPTARG ;;
    w) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-s SONGS] [-p PAGE] [-w WORKDIR]" >&2; exit 1 ;;
  esac
done
bench_whole_numbers -n "$runs" -s "$songs" -p "$page"
bench_needs_root "the namespace needs root"
bench_needs_tools sox /usr/sbin/minidlnad unshare ip bc

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx

. "$root/bench/dms_servers.sh"
dms_make_music "$work" "$songs"

# Everything below runs in a network namespace of its own.
export root work music songs page runs player
exec unshare --net bash -euo pipefail -c '
. "$root/bench/dms_servers.sh"
dms_serve "$player"
pager=$root/bench/dms_pager.py
own_id=$(/usr/bin/python3 "$pager" find "$own" "$songs")
other_id=$(/usr/bin/python3 "$pager" find "$other" "$songs")
[ -n "$own_id" ] || { echo "no container of $songs songs on the own server" >&2; exit 1; }
[ -n "$other_id" ] || { echo "no container of $songs songs on minidlna" >&2; exit 1; }

echo "load: $(uptime)"
echo "containers: own \"$own_id\", minidlna \"$other_id\"; songs $songs, RequestedCount $page"
own_times=() other_times=() ratios=()
for round in $(seq "$runs"); do
  read -r o pages_o < <(/usr/bin/python3 "$pager" walk "$own" "$songs" "$own_id" "$page")
  read -r m pages_m < <(/usr/bin/python3 "$pager" walk "$other" "$songs" "$other_id" "$page")
  own_times+=("$o") other_times+=("$m") ratios+=("$(echo "$o / $m" | bc -l)")
done
summary() { dms_summary "$@"; }
echo "pages: own $pages_o, minidlna $pages_m"
echo "own media server: $(summary "${own_times[@]}") s"
echo "minidlna:         $(summary "${other_times[@]}") s"
echo "ratio:            $(summary "${ratios[@]}")"
echo "load: $(uptime)"
'
