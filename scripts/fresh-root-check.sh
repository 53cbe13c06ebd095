#!/usr/bin/env bash
# Runs the checkout's committed HEAD on a bare Debian 12 (bookworm), as a new
# machine would meet it: a bare debootstrap minbase root, with no compiler
# and no LANG, into which install-deps.sh must bring everything (the
# compiler and build tools too, as on a listener's new machine). Proves that
# the package lists are complete.
#   scripts/fresh-root-check.sh [--player] [--keep] [DIR]
#     (default)  install-deps.sh --tests, then `CI=true bash .ci/run` as CI
#                runs it, on a fresh clone; then each server's
#                `systemctl is-enabled` line
#     --player   install-deps.sh alone (the player's set), then
#                scripts/play.sh --shot and the demo sound, and the services
#                that set left enabled (there must be none)
#     --keep     leave the root in place afterwards (it is made afresh from
#                the bare copy at each run either way)
#     DIR        where the roots live (default /var/tmp/kestrov-fresh-root):
#                DIR/bare, the bare root, made once by debootstrap and kept;
#                DIR/root, the copy a run works in; DIR/<mode>.log, the run's
#                output
# KESTROV_JOBS=N is passed on (scripts/test.sh and scripts/fuzz.sh build and
# test as if on N cores). Needs root, debootstrap and a reachable Debian
# mirror. Everything is mounted in a mount namespace of the script's own,
# so no mount outlives it, even when it is killed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

mode=tests
keep=false
dir=/var/tmp/kestrov-fresh-root
while [ $# -gt 0 ]; do
  case "$1" in
    --player) mode=player ;;
    --keep) keep=true ;;
    -*) echo "usage: scripts/fresh-root-check.sh [--player] [--keep] [DIR]" >&2; exit 2 ;;
    *) dir=$1 ;;
  esac
  shift
done
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
command -v debootstrap > /dev/null || { echo "$0: debootstrap is missing (scripts/install-deps.sh --tests)" >&2; exit 2; }

# The rest runs in a private mount namespace: its mounts end with it.
if [ -z "${KESTROV_FRESH_ROOT_INNER:-}" ]; then
  export KESTROV_FRESH_ROOT_INNER=1
  args=(--"$mode")
  [ "$mode" = tests ] && args=()
  $keep && args+=(--keep)
  exec unshare --mount --propagation private "$0" "${args[@]}" "$dir"
fi

# (Named apart from the root of image tools an earlier version of this
# check made, "base", which must not be taken for a bare one.)
base=$dir/bare
root=$dir/root
log=$dir/$mode.log
mkdir -p "$dir"
# One check at a time in a folder: a second would copy over the first's root.
exec 9> "$dir/lock"
flock -n 9 || { echo "$0: another check is running in $dir" >&2; exit 2; }
if [ ! -x "$base/usr/bin/apt-get" ]; then
  rm -rf "$base.tmp"
  debootstrap --variant=minbase bookworm "$base.tmp" \
    http://deb.debian.org/debian > "$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log"; exit 1; }
  mv "$base.tmp" "$base"
fi

# Processes still running from inside the root (a peer a failed test left)
# are ended by pid: the root of each process says where it runs (by the
# folder itself, whose path a process in another mount namespace does not
# show).
stop_inside() {
  local pid id
  [ -d "$root" ] || return 0
  id=$(stat -L -c %d:%i "$root")
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(stat -L -c %d:%i "/proc/$pid/root" 2>/dev/null)" = "$id" ] || continue
    kill -KILL "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop_inside
  umount -R -l "$root" 2>/dev/null || true
  $keep || rm -rf "$root"
}
trap cleanup EXIT

rm -rf "$root"
cp -a "$base" "$root"
# The root a mount of its own, as a machine's / is: unshare --mount makes
# the mounts below / private, which fails where / is no mount point.
mount --bind "$root" "$root"
# The mounts the tests need: processes, devices (the namespaces' veth pairs,
# Xvfb's terminals and shared memory), and a fresh /run. /tmp stays the
# root's own folder on disk, as on the machines (a tmpfs refuses reads past
# its largest file size where a disk's file system answers the end).
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs -o mode=0755,size=64m tmpfs "$root/dev"
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
  set -- $node
  mknod -m 666 "$root/dev/$1" c "$2" "$3"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# A fresh clone of what is committed, as CI clones it, in a folder every
# user may pass through (the tests' children that drop root's rights reach
# their scratch folders below it; root's home is closed to them).
checkout=/work/kestrov
mkdir -p "$root/work"
git clone -q --branch "$(git -C "$repo" rev-parse --abbrev-ref HEAD)" "$repo" "$root$checkout"
commit=$(git -C "$root$checkout" rev-parse --short HEAD)

# A command in the root, with what a new machine's shell has: no LANG (the
# C locale), no variable of a developer's. The root becomes the root of a
# mount namespace of the command's own (pivot_root), the host's tree
# unmounted from it: a chrooted process may not make user namespaces, which
# tests do (unshare -r).
inside() {
  unshare --mount --propagation private /bin/sh -c '
    cd "$1" && shift && mkdir -p .host && pivot_root . .host &&
      exec chroot . /bin/sh -c "umount -l /.host && rmdir /.host && exec \"\$@\"" sh "$@"' \
    sh "$root" /usr/bin/env -i HOME=/root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${KESTROV_JOBS:+KESTROV_JOBS=$KESTROV_JOBS} "$@"
}
packages_now() { inside dpkg-query -W -f='${Status}\n' | grep -c '^install ok installed$'; }

before=$(packages_now)
# (with the masks of services systemd makes of init scripts)
units_now() {
  {
    find "$root/lib/systemd/system" "$root/usr/lib/systemd/system" -maxdepth 1 \
      \( -name '*.service' -o -name '*.socket' \) -printf '%f\n'
    find "$root/etc/systemd/system" -maxdepth 1 -lname /dev/null -printf '%f\n'
  } 2>/dev/null | grep -v '@' | sort -u
}
units_before=$(units_now)
echo "fresh root at $commit: $before packages before install-deps.sh ($mode set); output in $log"
start=$(date +%s)
status=0
if [ "$mode" = tests ]; then
  inside bash -c "cd $checkout && scripts/install-deps.sh --tests" > "$log" 2>&1 || status=$?
else
  inside bash -c "cd $checkout && scripts/install-deps.sh" > "$log" 2>&1 || status=$?
fi
after=$(packages_now)
requested=$(grep -m1 '^installing: ' "$log" | wc -w)
echo "install-deps.sh: exit $status, $(( requested > 0 ? requested - 1 : 0 )) packages requested, $(( after - before )) installed by apt"
[ "$status" -eq 0 ] || { tail -n 30 "$log"; exit "$status"; }

# Every unit of a system service the packages installed, with what
# systemctl (the host's, reading the root's files offline) says of it and
# the package it came from.
report_units() {
  local unit state owner
  for unit in $(comm -13 <(echo "$units_before") <(units_now)); do
    state=$(systemctl --root="$root" is-enabled "$unit" 2>/dev/null || true)
    owner=$(inside dpkg-query -S "/lib/systemd/system/$unit" 2>/dev/null | cut -d: -f1 | head -n 1)
    echo "systemctl is-enabled $unit: ${state:-unknown} (${owner:-made of an init script})"
  done
}
# The services a set leaves enabled, but systemd's own (the journal's store
# of crash records and the like, none of them a server).
enabled_services() {
  grep -E ': (enabled|enabled-runtime|linked|linked-runtime|alias) ' <<< "$1" | grep -v '(systemd)$' |
    grep -v ': alias (' || true
}

lines=$(report_units)
if [ "$mode" = player ]; then
  echo "$lines" > "$dir/player-units.txt"
  enabled=$(enabled_services "$lines")
  count=$(grep -c . <<< "$lines" || true)
  echo "units of services the player set installed: $count; enabled: ${enabled:-none} (all in $dir/player-units.txt)"
  status=0
  inside bash -c "cd $checkout && scripts/play.sh --shot /tmp/first-screen.png && scripts/play.sh" \
    >> "$log" 2>&1 || status=$?
  cp "$root/tmp/first-screen.png" "$dir/player-first-screen.png" 2>/dev/null || true
  echo "scripts/play.sh --shot, then scripts/play.sh: exit $status ($(( $(date +%s) - start )) s)"
  [ -z "$enabled" ] || status=1
  exit "$status"
fi

# The servers' units (install-deps.sh says which it masked), then the others
# by state.
echo "$lines" > "$dir/tests-units.txt"
masked=$(sed -n 's/^masked \([^ ]*\) .*/\1/p' "$log" | sort -u)
for unit in $masked; do
  echo "systemctl is-enabled $unit: $(systemctl --root="$root" is-enabled "$unit" 2>/dev/null || true)"
done
others=$(grep -v -F -f <(sed 's/^/systemctl is-enabled /; s/$/:/' <<< "$masked") <<< "$lines" || true)
states=$(sed 's/.*: \([a-z-]*\) .*/\1/' <<< "$others" | sort | uniq -c | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')
echo "other units the test set installed, by state: $states"
enabled=$(enabled_services "$lines")
echo "services the test set left enabled: ${enabled:-none} (all in $dir/tests-units.txt)"
status=0
inside bash -c "cd $checkout && CI=true bash .ci/run" < /dev/null >> "$log" 2>&1 || status=$?
echo ".ci/run: exit $status, $(( $(date +%s) - start )) s"
grep -E '^== |tests passed|tests failed out of|^   (skipped|left out on this processor): ' "$log" || true
exit "$status"
