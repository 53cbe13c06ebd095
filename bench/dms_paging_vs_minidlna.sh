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
for v in "$runs" "$songs" "$page"; do
  [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "$0: '$v' is not a whole number above 0" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "$0: the namespace needs root" >&2; exit 1; }
for tool in sox /usr/sbin/minidlnad unshare ip; do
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
subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", base, "synth", "0.25", "sine",
                "440"], check=True)
for i in range(n):
    folder = os.path.join(out, f"Part {i // 100:03d}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"Song {i:05d}.flac")
    shutil.copyfile(base, path)
    tags = FLAC(path)
    tags["title"], tags["artist"], tags["album"] = f"Song {i:05d}", "Bench Artist", "Bench Album"
    tags["tracknumber"], tags["genre"] = str(i % 99 + 1), "Bench"
    tags.save()
os.remove(base)
open(os.path.join(out, ".complete"), "w").close()
PY
fi

cat > "$work/pager.py" <<'PY'
import sys, time, urllib.request, xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

NS = {"didl": "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"}

def browse(url, oid, start, count):
    body = ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/'
            'soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            f'<ObjectID>{escape(oid)}</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>'
            f'<Filter>*</Filter><StartingIndex>{start}</StartingIndex>'
            f'<RequestedCount>{count}</RequestedCount><SortCriteria></SortCriteria>'
            '</u:Browse></s:Body></s:Envelope>').encode()
    request = urllib.request.Request(url, data=body, headers={
        "Content-Type": 'text/xml; charset="utf-8"',
        "SOAPACTION": '"urn:schemas-upnp-org:service:ContentDirectory:1#Browse"'})
    with urllib.request.urlopen(request, timeout=60) as reply:
        envelope = ET.fromstring(reply.read())
    out = {}
    for e in envelope.iter():
        tag = e.tag.split("}")[-1]
        if tag in ("Result", "NumberReturned", "TotalMatches"):
            out[tag] = e.text or ""
    didl = ET.fromstring(out["Result"]) if out.get("Result") else None
    return didl, int(out["NumberReturned"]), int(out["TotalMatches"])

def find(url, songs):
    # Breadth first through small containers, for one holding every song.
    queue = [("0", 0)]
    while queue:
        oid, depth = queue.pop(0)
        didl, _, total = browse(url, oid, 0, 0 if depth == 0 else 50)
        if total == songs and depth > 0:
            return oid
        if depth >= 3 or total > 50 or didl is None:
            continue
        for c in didl.findall("didl:container", NS):
            queue.append((c.get("id"), depth + 1))
    return None

def walk(url, oid, page, songs):
    start = pages = items = 0
    while True:
        didl, returned, total = browse(url, oid, start, page)
        pages += 1
        items += len(didl.findall("didl:item", NS)) if didl is not None else 0
        start += returned
        if returned == 0 or start >= total:
            break
    if items != songs:
        raise SystemExit(f"{url} {oid}: {items} items in {pages} pages, not {songs}")
    return pages

mode, url, songs = sys.argv[1], sys.argv[2], int(sys.argv[3])
if mode == "find":
    print(find(url, songs) or "")
else:
    oid, page = sys.argv[4], int(sys.argv[5])
    t = time.monotonic()
    pages = walk(url, oid, page, songs)
    print(f"{time.monotonic() - t:.4f} {pages}")
PY

# Everything below runs in a network namespace of its own: one end of a
# veth pair named as a wired interface, multicast on it, and loopback.
export root work music songs page runs player
exec unshare --net bash -euo pipefail -c '
ip link set lo up
ip link add en9 type veth peer name en8
ip link set en8 up
ip link set en9 multicast on up
ip addr add 10.97.0.1/24 dev en9
ip route add 224.0.0.0/4 dev en9
addr=10.97.0.1

dlna=$work/minidlna-$songs
rm -rf "$dlna"; mkdir -p "$dlna/db" "$dlna/logs"
printf "media_dir=A,%s\nnetwork_interface=en9\nport=8200\nfriendly_name=Bench\ndb_dir=%s/db\nlog_dir=%s/logs\ninotify=no\n" \
  "$music" "$dlna" "$dlna" > "$dlna/minidlna.conf"
/usr/sbin/minidlnad -S -f "$dlna/minidlna.conf" -P "$dlna/minidlna.pid" > "$dlna/out.txt" 2>&1 &
dlna_pid=$!

home=$work/player-$songs
rm -rf "$home"; mkdir -p "$home/config" "$home/data" "$home/cache"
echo "await \"bench: the walks are done\"" > "$work/steps.txt"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
  LP_NUM_THREADS=0 "$player" --no-gui --music "$music" --audio null --net-if en9 \
  --setting UPnPDMS=1 --script "$work/steps.txt" --run-ms 3600000 --log "$work/player.log" \
  > "$work/player.out" 2>&1 &
player_pid=$!
trap "kill $player_pid $dlna_pid 2>/dev/null || true" EXIT

# Both scanned (bounded: ten minutes).
for _ in $(seq 6000); do
  if grep -q "ui message DB_UPDATED" "$work/player.log" 2>/dev/null &&
     grep -q "own devices: http://" "$work/player.log" 2>/dev/null &&
     grep -q "Scanning $music finished" "$dlna/logs/minidlna.log" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
own=http://$addr:49559/dms/ContentDirectory/control
other=http://$addr:8200/ctl/ContentDir
own_id=$(/usr/bin/python3 "$work/pager.py" find "$own" "$songs")
other_id=$(/usr/bin/python3 "$work/pager.py" find "$other" "$songs")
[ -n "$own_id" ] || { echo "no container of $songs songs on the own server" >&2; exit 1; }
[ -n "$other_id" ] || { echo "no container of $songs songs on minidlna" >&2; exit 1; }

echo "load: $(uptime)"
echo "containers: own \"$own_id\", minidlna \"$other_id\"; songs $songs, RequestedCount $page"
own_times=() other_times=() ratios=()
for round in $(seq "$runs"); do
  read -r o pages_o < <(/usr/bin/python3 "$work/pager.py" walk "$own" "$songs" "$own_id" "$page")
  read -r m pages_m < <(/usr/bin/python3 "$work/pager.py" walk "$other" "$songs" "$other_id" "$page")
  own_times+=("$o") other_times+=("$m") ratios+=("$(echo "$o / $m" | bc -l)")
done
summary() { printf "%s\n" "$@" | sort -g | awk "{v[NR]=\$1} END {printf \"%.3f (%.3f to %.3f)\", v[int((NR+1)/2)], v[1], v[NR]}"; }
echo "pages: own $pages_o, minidlna $pages_m"
echo "own media server: $(summary "${own_times[@]}") s"
echo "minidlna:         $(summary "${other_times[@]}") s"
echo "ratio:            $(summary "${ratios[@]}")"
echo "load: $(uptime)"
'
