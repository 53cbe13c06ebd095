# Sourced by the benchmarks that page through the player's own media server
# beside minidlna (bench/dms_paging_vs_minidlna.sh,
# bench/dms_containers_vs_minidlna.sh); `$root` is the checkout.
#
# dms_make_music WORK SONGS: makes SONGS tagged FLAC files once (a quarter
# second each, one artist and one album, so that each server has containers
# holding them all) in WORK/music-SONGS, kept for the next run; sets $music.
#
# dms_serve PLAYER: inside a network namespace of its own (one end of a veth
# pair named as a wired interface, multicast on it, and loopback), starts
# minidlna and PLAYER (`--no-gui --setting UPnPDMS=1`) on $music, waits for
# both scans (ten minutes at most) and sets $own and $other to the two
# ContentDirectory control addresses; both servers are stopped by pid at the
# shell's exit. Uses $work and $songs.

dms_make_music() {
  local work=$1 songs=$2
  music=$work/music-$songs
  mkdir -p "$work"
  [ -f "$music/.complete" ] && return 0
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
}

dms_serve() {
  local player=$1
  ip link set lo up
  ip link add en9 type veth peer name en8
  ip link set en8 up
  ip link set en9 multicast on up
  ip addr add 10.97.0.1/24 dev en9
  ip route add 224.0.0.0/4 dev en9
  local addr=10.97.0.1

  local dlna=$work/minidlna-$songs
  rm -rf "$dlna"; mkdir -p "$dlna/db" "$dlna/logs"
  printf "media_dir=A,%s\nnetwork_interface=en9\nport=8200\nfriendly_name=Bench\ndb_dir=%s/db\nlog_dir=%s/logs\ninotify=no\n" \
    "$music" "$dlna" "$dlna" > "$dlna/minidlna.conf"
  /usr/sbin/minidlnad -S -f "$dlna/minidlna.conf" -P "$dlna/minidlna.pid" > "$dlna/out.txt" 2>&1 &
  dlna_pid=$!

  local home=$work/player-$songs
  rm -rf "$home"; mkdir -p "$home/config" "$home/data" "$home/cache"
  echo "await \"bench: the walks are done\"" > "$work/steps.txt"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    LP_NUM_THREADS=0 "$player" --no-gui --music "$music" --audio null --net-if en9 \
    --setting UPnPDMS=1 --script "$work/steps.txt" --run-ms 3600000 --log "$work/player.log" \
    > "$work/player.out" 2>&1 &
  player_pid=$!
  trap "kill $player_pid $dlna_pid 2>/dev/null || true" EXIT

  local _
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
}

# The median of the numbers given, with the least and the most.
dms_summary() {
  printf "%s\n" "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.3f (%.3f to %.3f)", v[int((NR+1)/2)], v[1], v[NR]}'
}
