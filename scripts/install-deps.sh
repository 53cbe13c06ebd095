#!/usr/bin/env bash
# Installs the Debian packages of one of two sets:
#   scripts/install-deps.sh          what building and running the player needs
#                                    (scripts/play.sh): no server, no test
#                                    reference, no compiler beyond the build's
#   scripts/install-deps.sh --tests  that set and everything the tests, the
#                                    benchmarks, the fuzzers and .ci/run need on
#                                    top (scripts/test.sh, scripts/fuzz.sh)
# Both lists are here, one after the other, so that a package moves between
# them in one diff and the test set can never miss what the player needs.
# The servers of the test set are started by their tests only: their system
# services are disabled and masked, so that none starts at boot or after an
# upgrade.
# Idempotent: when everything is present it returns without touching apt.
set -euo pipefail

tests=false
case "${1:-}" in
  --tests) tests=true ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

player=(
  # the build: compiler, generator, library lookup
  build-essential cmake ninja-build pkg-config
  # foundation, database, network
  zlib1g-dev libminizip-dev libutfcpp-dev libsqlite3-dev
  libssl-dev libcurl4-openssl-dev libssh2-1-dev
  libupnp-dev libtinyxml-dev libjsoncpp-dev libsmbclient-dev
  # the quick reading of a media server's DIDL-Lite listings
  libexpat1-dev
  # the Cast channel's messages (protoc writes their classes at build time)
  libprotobuf-dev protobuf-compiler
  # audio codecs and tags
  libflac-dev libmpg123-dev libmp3lame-dev libogg-dev libvorbis-dev
  libopus-dev libopusfile-dev libspeex-dev libspeexdsp-dev libwavpack-dev
  libmpcdec-dev libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libebur128-dev libtag1-dev libopenmpt-dev
  # the output card, and its listing by scripts/play.sh (aplay -l)
  libasound2-dev alsa-utils
  # graphics, and Mesa's software rasteriser for the drawing without a display
  libfreetype-dev libpng-dev libjpeg-dev libgles-dev libegl-dev libgl1-mesa-dri
  # the player's art, drawn at build time by Debian's Python with Pillow from
  # the Material Design icon font
  python3 python3-pil fonts-material-design-icons-iconfont
  # the faces the GUI opens by file name (linked into the build at build time):
  # FreeSans, DejaVu Sans Mono, Droid Sans Fallback, and the segment faces of
  # the digital read-outs
  fonts-freefont-ttf fonts-dejavu-core fonts-droid-fallback fonts-dseg
  # the player's window (SDL2 on X11, whose library the host links itself)
  # and grant stems
  libsdl2-dev libx11-dev uuid-dev
  # desktop integration: the media-player bus interface (sd-bus), the output
  # card's kind (udev), the file chooser and the URL opener the player starts
  libsystemd-dev libudev-dev zenity xdg-utils
  # the local time the wake alarm rings at
  tzdata
  # the short sound scripts/play.sh plays when given no file, made at build time
  sox
)

test_set=(
  # the test and benchmark frameworks, the faster linker and the compiler
  # cache of the test builds, and the format check (git ls-files, clang-format)
  libgtest-dev libgmock-dev libbenchmark-dev lld ccache git clang-format
  # clang with libFuzzer and its sanitizer runtimes (scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev
  # the database's and the keys' command-line references
  sqlite3 openssl
  # the Cast channel tests: protobuf classes for the fake receiver, its mDNS
  # announcement
  python3-protobuf python3-zeroconf
  # the online services' fake (console_service_fake.py): its TLS keys and
  # signatures
  python3-cryptography
  # the peers' private network namespaces (testing/, the peer network):
  # ip for the veth pair and addresses, unshare for the namespaces
  iproute2 util-linux
  # the HTTP and FTP clients the tests and benchmarks compare with
  curl
  # independent references used by the tests and benchmarks
  libgcrypt20-dev liblzma-dev xz-utils libsoxr-dev libbs2b-dev
  librubberband-dev libjmac-java default-jre-headless
  flac lame mpg123 vorbis-tools opus-tools speex wavpack musepack-tools ffmpeg
  python3-numpy python3-scipy python3-mutagen unicode-data
  # the loudness and tempo references of the analysis tests and benchmarks
  loudgain bpm-tools
  # the CUE sheet reference (cuebreakpoints) and the file-type checker of exports
  cuetools file
  # frozen clocks for the timer runs, and ID3v1 tags in a legacy code page
  faketime id3v2
  # the XML checker the tests validate shipped data files with
  libxml2-utils
  # Info-ZIP's unzip and zipinfo, the reference readers of the backup archives
  unzip
  # the play benchmark's timing (bench/play_vs_decoders.sh) and profiling
  time linux-perf valgrind
  # the rescan benchmark's yardstick (bench/rescan_vs_mpd.sh) and its arithmetic
  mpd mpc bc
  # multicast DNS responder the mDNS tests query inside a private network namespace
  avahi-daemon avahi-utils
  # image decoders and bidirectional text: djpeg, pngtopnm, fribidi
  libjpeg-turbo-progs netpbm libfribidi-bin
  # the window's tests: a virtual X server, X input and screenshots, font collections
  xvfb xauth xdotool imagemagick python3-fonttools
  # the desktop integration's tests: their bus, player client and folder watcher
  dbus-daemon dbus-bin playerctl inotify-tools
  # the network sources' peers, each started by its test on loopback or in a
  # private network namespace: SMB, FTP, HTTP and WebDAV, SFTP, ICY streams
  samba smbclient vsftpd lighttpd lighttpd-mod-webdav openssh-server icecast2
  # the built-in FTP server's mirroring client
  lftp
  # the scripted plain FTP peer, the SFTP reference client, and the library
  # of pure-ftpd, whose programs are unpacked below from its package (apt
  # refuses it beside vsftpd)
  python3-pyftpdlib openssh-client libsodium23
  # the HTTPS and HTTP/2 listener of the web peer
  lighttpd-mod-openssl
  # the UPnP media server the control point's tests browse
  minidlna
  # the UPnP media renderer the network output streams to (its GStreamer
  # decoders and HTTP source), and the tests' SSDP discoverer and fake
  # renderer
  gmediarender gstreamer1.0-alsa gstreamer1.0-plugins-good gir1.2-gssdp-1.6 python3-gi
  # the control points that browse the player's own media server and drive
  # its renderer
  gir1.2-gupnp-1.6 gir1.2-gupnp-av-1.0 libnet-upnp-perl
  # the Cast tests' receiver and message checks speak through
  # the published Cast channel message classes this package ships, not
  # through classes made from the player's own description; its client code
  # is not used
  python3-pychromecast
  # the release check's runs of the Release build as processors
  # without AVX-512 and without AVX2 (scripts/release-check.sh)
  qemu-user
  # a bare Debian 12 root for scripts/fresh-root-check.sh
  debootstrap
)

# The packages of the test set that ship a system service: each test starts
# its own instance, by pid, inside its namespace or on loopback; none may
# start with the machine.
servers=(samba vsftpd lighttpd openssh-server icecast2 mpd avahi-daemon minidlna gmediarender)

packages=("${player[@]}")
$tests && packages+=("${test_set[@]}")

# One query for the whole list (a query per package cost CI a few seconds
# each time a script started): a package it does not report as installed is
# missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# A command as root: itself when run as root, else through sudo. A fresh
# Debian has no sudo unless one was asked for at the install: there a user
# is told to run the script as root, before anything has been changed.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo > /dev/null; then
    sudo "$@"
  else
    echo "$0: $1 needs root, and there is no sudo here: run this script as root," \
      "or install sudo first" >&2
    exit 1
  fi
}
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -ne 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -q
  # Daemons are started by their tests only: the packages' own service
  # starts are refused while they install.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" > /dev/null
    as_root chmod 755 "$policy"
    own_policy=1
  fi
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  if [ -n "$own_policy" ]; then as_root rm -f "$policy"; fi
fi

$tests || exit 0

# The servers' services, disabled and masked: no target wants them any more
# (the links of `systemctl disable`, removed here so that it works in a root
# without systemd), and each is masked by the link to /dev/null that
# `systemctl mask` makes. A package's upgrade enables a service again only
# when all its links are there (deb-systemd-helper's was-enabled), and
# removes only the masks deb-systemd-helper made itself: these stay. Init
# scripts are disabled for a machine that boots without systemd. A service
# already disabled and masked is left as it is; nothing running is stopped.
for p in "${servers[@]}"; do
  while read -r file; do
    unit=${file##*/}
    case "$file" in
      */systemd/user/*) dir=/etc/systemd/user ;;
      */systemd/system/*) dir=/etc/systemd/system ;;
      /etc/init.d/*)
        # the unit systemd makes of an init script bears the script's name
        dir=/etc/systemd/system; unit=$unit.service
        as_root update-rc.d "${file##*/}" disable > /dev/null 2>&1 || true ;;
      *) continue ;;
    esac
    wanted=$(find "$dir" -mindepth 2 -maxdepth 2 \( -path "$dir/*.wants/$unit" -o \
             -path "$dir/*.requires/$unit" \) 2>/dev/null)
    [ -z "$wanted" ] && [ "$(readlink "$dir/$unit" 2>/dev/null)" = /dev/null ] && continue
    [ -z "$wanted" ] || as_root rm -f $wanted
    as_root mkdir -p "$dir"
    as_root ln -sfn /dev/null "$dir/$unit"
    echo "masked $unit ($p)"
  done < <(dpkg-query -L "$p" 2>/dev/null |
           grep -E '^(/usr)?/lib/systemd/(system|user)/[^/]+\.(service|socket)$|^/etc/init\.d/[^/]+$' || true)
done

# pure-ftpd, the FTP peer with MLSD of the network sources' tests: apt refuses
# it beside vsftpd (both are the ftp-server), so its programs are unpacked
# from its package into the checkout's build folder, not installed.
pure=$(cd "$(dirname "$0")/.." && pwd)/build/deps/pure-ftpd
if [ ! -x "$pure/usr/sbin/pure-ftpd" ]; then
  unpack=$(mktemp -d)
  if ! (cd "$unpack" && apt-get download -q pure-ftpd > /dev/null 2>&1); then
    as_root apt-get update -q
    (cd "$unpack" && apt-get download -q pure-ftpd)
  fi
  rm -rf "$pure"
  mkdir -p "$pure"
  dpkg-deb -x "$unpack"/pure-ftpd_*.deb "$pure"
  rm -rf "$unpack"
fi
