#!/usr/bin/env bash
# A first scan of an FTP source of many small files beside curl fetching the
# same files, both from vsftpd over TLS (AUTH TLS, the data connections
# private) on the loopback of a private network namespace (root only: the
# benchmark makes the namespace itself, and vsftpd and the player run in it):
#
#   bench/ftp_scan_vs_curl.sh [-n RUNS] [-s SONGS] [-w WORKDIR]
#
# Makes SONGS (default 200) tagged FLAC files once (one second of noise each,
# 20 to a folder; kept in WORKDIR, default $TMPDIR/kestrov-ftp-scan-bench),
# then times RUNS (default 3) rounds, each of: the whole `kestrovpx --no-gui`
# run whose first scan of "ftp://anonymous:x@127.0.0.1:2121/music" ends in the
# library-updated notice (a fresh library each round), and one `curl` that
# fetches every file on one logged-in connection, as it comes and with its
# timer for a second address at 5 ms (libcurl 7.88 waits out that timer,
# 200 ms, at each file over TLS). Each figure is the median
# wall time with the least and the most, per file too; the player's logins
# are vsftpd's "OK LOGIN" lines of its run, and its library must hold every
# song. Each round then times the same run again over the library it made
# (the refresh of an unchanged source: its listings, vsftpd's MLSD and LIST
# commands, are counted), and the library must still hold every song.
#
# KESTROVPX names the player to measure; by default the one scripts/play.sh
# builds (build/run/app/mp/linux/kestrovpx), built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
runs=3
songs=200
work="${TMPDIR:-/tmp}/kestrov-ftp-scan-bench"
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
bench_needs_tools sox flac curl openssl sqlite3 unshare /usr/sbin/vsftpd

player=${KESTROVPX:-$root/build/run/app/mp/linux/kestrovpx}
. "$root/bench/release_build.sh"
[ -x "$player" ] || release_build kestrovpx

# The served tree (vsftpd's anonymous root must not be writable by it).
srv=$work/srv-$songs
if [ ! -f "$work/.complete-$songs" ]; then
  rm -rf "$srv"
  mkdir -p "$srv/music"
  sox -R -n -r 44100 -b 16 -c 2 "$work/noise.wav" synth 1 whitenoise vol 0.3
  for i in $(seq 1 "$songs"); do
    folder=$srv/music/folder$((i / 20))
    mkdir -p "$folder"
    flac -s -f -T "TITLE=Song $i" -T "ALBUM=Album $((i / 20))" -T "ARTIST=Bench" \
      -o "$folder/$i.flac" "$work/noise.wav"
  done
  rm -f "$work/noise.wav"
  touch "$work/.complete-$songs"
fi
chmod -R a+rX,go-w "$srv"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
mkdir -p /run/vsftpd/empty
cat > "$work/vsftpd.conf" <<EOF
listen=YES
listen_address=127.0.0.1
listen_port=2121
background=NO
anonymous_enable=YES
anon_root=$srv
no_anon_password=YES
local_enable=NO
write_enable=NO
secure_chroot_dir=/run/vsftpd/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=NO
rsa_cert_file=$work/tls.pem
rsa_private_key_file=$work/tls.key
pasv_enable=YES
pasv_min_port=30000
pasv_max_port=30999
max_clients=0
max_per_ip=0
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=$work/vsftpd.log
EOF
(cd "$srv" && find music -name '*.flac' | sort) > "$work/files.txt"
echo 'await "ui message DB_UPDATED"' > "$work/steps.txt"

# One player run over the source, its output in $work/LOG; sets $start and
# $end around it. The home is the round's: a second run refreshes.
player_run() {
  start=$(date +%s.%N)
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    LP_NUM_THREADS=0 "$player" --no-gui --music "ftp://anonymous:x@127.0.0.1:2121/music" \
    --ca-file "$work/tls.pem" --audio null --loop off --script "$work/steps.txt" \
    --run-ms 900000 > "$work/$1" 2>&1 || true
  end=$(date +%s.%N)
}

# One round inside the namespace: vsftpd started and stopped by pid, the
# player's scan, then curl; prints "player-seconds logins rows curl-seconds".
round() {
  ip link set lo up
  /usr/sbin/vsftpd "$work/vsftpd.conf" & local server=$!
  for _ in $(seq 100); do (exec 3<> /dev/tcp/127.0.0.1/2121) 2> /dev/null && break; sleep 0.05; done
  local home=$work/home start end p c
  rm -rf "$home"
  mkdir -p "$home/config" "$home/data" "$home/cache"
  : > "$work/vsftpd.log"
  player_run player.log
  p=$(echo "$end - $start" | bc -l)
  local logins rows
  logins=$(grep -c "OK LOGIN" "$work/vsftpd.log" || true)
  rows=$(sqlite3 "$home/data/kestrovpx/Documents/KestrovPX/kestrovpx.db" \
    "SELECT count(*) FROM plist_music_details" 2> /dev/null || echo 0)
  # The refresh: the same run again over the library just scanned, nothing
  # changed on the server; it lists the folders and checks what it holds.
  : > "$work/vsftpd.log"
  player_run player-refresh.log
  local r listings rrows
  r=$(echo "$end - $start" | bc -l)
  listings=$(grep -cE '"(MLSD|LIST)( |")' "$work/vsftpd.log" || true)
  rrows=$(sqlite3 "$home/data/kestrovpx/Documents/KestrovPX/kestrovpx.db" \
    "SELECT count(*) FROM plist_music_details" 2> /dev/null || echo 0)
  local curl_args=() path
  while read -r path; do curl_args+=(-o /dev/null "ftp://127.0.0.1:2121/$path"); done < "$work/files.txt"
  start=$(date +%s.%N)
  curl -s --ssl-reqd --cacert "$work/tls.pem" -u anonymous:x "${curl_args[@]}" || true
  end=$(date +%s.%N)
  c=$(echo "$end - $start" | bc -l)
  # The same with libcurl's timer for a second address at 5 ms instead of
  # 200: libcurl 7.88 waits on an FTP data connection's TLS handshake alone
  # until that timer fires, while the reply it needs stands on the control
  # connection; this is what curl needs without that wait.
  start=$(date +%s.%N)
  curl -s --happy-eyeballs-timeout-ms 5 --ssl-reqd --cacert "$work/tls.pem" -u anonymous:x \
    "${curl_args[@]}" || true
  end=$(date +%s.%N)
  local q
  q=$(echo "$end - $start" | bc -l)
  kill "$server"
  wait "$server" 2> /dev/null || true
  echo "$p $logins $rows $c $q $r $listings $rrows"
}
export -f player_run round
export work player

summary() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.2f (%.2f to %.2f)", v[int((NR+1)/2)], v[1], v[NR]}'; }
echo "load at the start: $(uptime)"
echo "songs: $songs over TLS, rounds: $runs, player: $player"
player_times=() curl_times=() quick_times=() logins=() refresh_times=() listings=()
for _ in $(seq "$runs"); do
  read -r p l r c q f n fr < <(unshare -n bash -c round)
  [ "$r" = "$songs" ] || { echo "$0: the player's library holds $r of $songs songs" >&2; tail -20 "$work/player.log" >&2; exit 1; }
  [ "$fr" = "$songs" ] || { echo "$0: after the refresh the library holds $fr of $songs songs" >&2; tail -20 "$work/player-refresh.log" >&2; exit 1; }
  player_times+=("$p") curl_times+=("$c") quick_times+=("$q") logins+=("$l") refresh_times+=("$f") listings+=("$n")
done
per_file() { for t in "$@"; do echo "$t * 1000 / $songs" | bc -l; done; }
echo "load at the end: $(uptime)"
echo "  kestrovpx first scan:   $(summary "${player_times[@]}") s, $(summary $(per_file "${player_times[@]}")) ms a file, logins $(summary "${logins[@]}")"
echo "  kestrovpx refresh:      $(summary "${refresh_times[@]}") s, listings $(summary "${listings[@]}")"
echo "  curl, one connection:   $(summary "${curl_times[@]}") s, $(summary $(per_file "${curl_times[@]}")) ms a file"
echo "  the same, 5 ms timer:   $(summary "${quick_times[@]}") s, $(summary $(per_file "${quick_times[@]}")) ms a file"
