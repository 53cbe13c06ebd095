#!/usr/bin/env bash
# The player's SFTP stream file beside OpenSSH's sftp client, reading one
# 200 MB file from an sshd on the loopback of a private network namespace
# (root only; the server and its user live in a temporary folder, their
# passwd lines bound over the system's inside the namespace only):
#
#   bench/sftp_read_vs_sftp.sh [-b BENCH] [-r REPETITIONS]
#
# BENCH is mp_shares_bench from a configure with -DKESTROV_BENCH=ON (default
# build/rel/app/mp/src/shares/mp_shares_bench). Prints Google Benchmark's
# table; the ratio of the two real times is the comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_options.sh"
bench="$root/build/rel/app/mp/src/shares/mp_shares_bench"
reps=5
while getopts "b:r:" opt; do
  case $opt in
    b) bench=$OPTARG ;;
    r) reps=$OPTARG ;;
    *) echo "usage: $0 [-b BENCH] [-r REPETITIONS]" >&2; exit 1 ;;
  esac
done
[ -x "$bench" ] || { echo "$0: $bench is missing (cmake -DKESTROV_BENCH=ON)" >&2; exit 1; }
bench_needs_root "the namespace needs root"
dir=$(mktemp -d /tmp/kestrov-sftp-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/inner.sh" <<INNER
set -eu
D=$dir
ip link set lo up
mount -t tmpfs tmpfs /run
mkdir -p /run/sshd \$D/home
cp /etc/passwd \$D/passwd
echo "kuser:x:4242:4242::\$D/home:/bin/sh" >> \$D/passwd
mount --bind \$D/passwd /etc/passwd
head -c 200000000 /dev/urandom > \$D/big.bin
chmod 755 \$D; chmod 644 \$D/big.bin
ssh-keygen -q -t ed25519 -N '' -f \$D/host
ssh-keygen -q -t ed25519 -N '' -f \$D/user
cat > \$D/sshd.conf <<CONF
Port 2222
ListenAddress 127.0.0.1
HostKey \$D/host
UsePAM no
StrictModes no
AuthorizedKeysFile \$D/user.pub
Subsystem sftp internal-sftp
PidFile \$D/sshd.pid
CONF
/usr/sbin/sshd -D -e -f \$D/sshd.conf 2> \$D/sshd.log & pid=\$!
for i in \$(seq 1 100); do (exec 3<>/dev/tcp/127.0.0.1/2222) 2>/dev/null && break; sleep 0.05; done
XDG_CONFIG_HOME=\$D/config KESTROV_SFTP_BENCH_URL=sftp://127.0.0.1:2222\$D/big.bin \
  KESTROV_SFTP_BENCH_KEY=\$D/user "$bench" --benchmark_repetitions=$reps \
  --benchmark_report_aggregates_only=true || true
kill \$pid
INNER
echo "load: $(uptime)"
unshare -n -m --propagation private bash "$dir/inner.sh"
echo "load: $(uptime)"
