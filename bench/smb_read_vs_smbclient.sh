#!/usr/bin/env bash
# The SMB client's read of a 200 MB file beside smbclient's "get" of the same
# file, over SMB1 (smbd taking NT1 only, read by the own SMB1 layer), SMB2
# (smbd capped at SMB2_10), SMB3 with encryption and signing required, and
# SMB3 against smbd's defaults, as medians of RUNS wall-clock times with their
# range and the ratio of the medians. The servers run in a private network
# namespace (10.99.0.2 to .5, the client at .1 across a veth pair, a generated passwd
# with the user kuser bound over /etc's there); nothing reaches the machine's
# own network. Needs root, smbd, smbclient, smbpasswd, ip and unshare.
#
#   bench/smb_read_vs_smbclient.sh [-n RUNS] [-b BENCH]
#
# BENCH is the benchmark program (default build/rel/app/mp/src/shares/
# mp_shares_bench, from a configure with -DKESTROV_BENCH=ON). Run it on cores
# of its own where the machine has them (taskset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench_options 5 "$root/build/rel/app/mp/src/shares/mp_shares_bench" mp_shares_bench "$@"
bench_needs_root "private network namespaces need root"
for tool in smbd smbclient smbpasswd ip unshare python3; do
  command -v $tool > /dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

if [ -z "${KESTROV_SMB_BENCH_INSIDE:-}" ]; then
  export KESTROV_SMB_BENCH_INSIDE=1
  exec unshare -n -m --propagation private "$0" -n "$runs" -b "$bench"
fi

dir=$(mktemp -d /tmp/kestrov-smb-bench-XXXXXX)
chmod 755 "$dir"
pids=()
stop() {
  # The smbd started here, then its helpers (samba-dcerpcd leaves smbd at
  # once): by pid, those naming this folder's configuration.
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || :; done
  for p in /proc/[0-9]*; do
    if tr '\0' ' ' 2> /dev/null < "$p/cmdline" | grep -q -- "--configfile=$dir/"; then
      kill "${p#/proc/}" 2> /dev/null || :
    fi
  done
  sleep 0.5
  ip netns del kbench 2> /dev/null || :
  rm -rf "$dir"
}
trap stop EXIT

ip link set lo up
mount -t tmpfs none /run
mkdir -p /run/netns
ip netns add kbench
ip link add kb0 type veth peer name kb1
ip link set kb1 netns kbench
ip addr add 10.99.0.1/29 dev kb0
ip link set kb0 up
ip netns exec kbench ip link set lo up
for a in 2 3 4 5; do ip netns exec kbench ip addr add 10.99.0.$a/29 dev kb1; done
ip netns exec kbench ip link set kb1 up

cp /etc/passwd "$dir/passwd"; cp /etc/group "$dir/group"
cp /etc/shadow "$dir/shadow" 2> /dev/null || : > "$dir/shadow"
echo 'kuser:x:1500:1500::/nonexistent:/bin/sh' >> "$dir/passwd"
echo 'kuser:x:1500:' >> "$dir/group"
echo "kuser:!:19000:0:99999:7:::" >> "$dir/shadow"
mount --bind "$dir/passwd" /etc/passwd
mount --bind "$dir/group" /etc/group
mount --bind "$dir/shadow" /etc/shadow

password=bench-$$-$RANDOM
printf '%s\n' "$password" > "$dir/password"
chmod 600 "$dir/password"
printf 'username = kuser\npassword = %s\ndomain = WORKGROUP\n' "$password" > "$dir/auth"
chmod 600 "$dir/auth"
mkdir -p "$dir/tree"
head -c 200M /dev/urandom > "$dir/tree/big.bin"
chmod -R a+rwX "$dir/tree"

for peer in "2 nt1 server min protocol = NT1
server max protocol = NT1
ntlm auth = ntlmv1-permitted" \
            "3 smb2 server max protocol = SMB2_10" \
            "4 smb3 server min protocol = SMB3_00
server smb encrypt = required
server signing = mandatory" \
            "5 smb3d server min protocol = SMB2_02"; do
  host=${peer%% *}; rest=${peer#* }; name=${rest%% *}; options=${rest#* }
  base="$dir/$name"
  mkdir -p "$base"/{lock,state,cache,private,ncalrpc,pid,bind}
  cat > "$base/smb.conf" << EOF
[global]
workgroup = WORKGROUP
interfaces = 10.99.0.$host/29
bind interfaces only = yes
smb ports = 445
passdb backend = tdbsam:$base/private/passdb.tdb
lock directory = $base/lock
state directory = $base/state
cache directory = $base/cache
private dir = $base/private
ncalrpc dir = $base/ncalrpc
pid directory = $base/pid
binddns dir = $base/bind
load printers = no
disable spoolss = yes
disable netbios = yes
log level = 0
$options
[music]
path = $dir/tree
read only = yes
EOF
  printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$base/smb.conf" -a -s kuser > /dev/null
  ip netns exec kbench setsid smbd --foreground --no-process-group -s "$base/smb.conf" > "$base/log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 200); do
    timeout 1 bash -c "exec 3<>/dev/tcp/10.99.0.$host/445" 2> /dev/null && break
    sleep 0.05
  done
done

# Median (least-most) of the numbers on stdin.
summary() { python3 -c '
import statistics, sys
v = sorted(float(x) for x in sys.stdin.read().split())
print("%.3f s (%.3f-%.3f)" % (statistics.median(v), v[0], v[-1]))'; }
median() { python3 -c 'import statistics, sys; print(statistics.median(float(x) for x in sys.stdin.read().split()))'; }

echo "load at the start: $(uptime)"
for target in "10.99.0.2 SMB1" "10.99.0.3 SMB2" "10.99.0.4 SMB3" "10.99.0.5 SMB3-defaults"; do
  host=${target% *}; label=${target#* }
  client=""; reference=""
  smb1=0; options=()
  if [ "$label" = SMB1 ]; then smb1=1; options=(--option='client min protocol=NT1'); fi
  for _ in $(seq 1 "$runs"); do
    # Interleaved, so a change in the machine's load falls on both sides.
    t0=$(date +%s.%N)
    smbclient "//$host/music" -A "$dir/auth" "${options[@]}" -c 'get big.bin /dev/null' > /dev/null 2>&1
    t1=$(date +%s.%N)
    reference+="$(python3 -c "print($t1 - $t0)") "
    t=$(KESTROV_SMB_BENCH_FILE="$host\\music\\big.bin" KESTROV_SMB_BENCH_USER=kuser \
        KESTROV_SMB_BENCH_PASSWORD_FILE="$dir/password" KESTROV_SMB_BENCH_SMB1=$smb1 HOME="$dir" \
        "$bench" --benchmark_repetitions=1 --benchmark_format=csv 2> /dev/null |
        awk -F, '/BM_SmbReadWholeFile/ {print $3 / 1000}')
    client+="$t "
  done
  echo "$label, 200 MB: client $(echo "$client" | summary), smbclient get $(echo "$reference" | summary)," \
    "ratio $(python3 -c "print('%.2f' % ($(echo "$client" | median) / $(echo "$reference" | median)))")"
done
echo "load at the end: $(uptime)"
