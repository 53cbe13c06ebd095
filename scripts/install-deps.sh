#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: when everything is present it returns without touching apt.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config git ccache lld clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # clang with libFuzzer and its sanitizer runtimes (scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev
  # foundation, database, network
  zlib1g-dev libminizip-dev libutfcpp-dev libsqlite3-dev sqlite3 openssl
  libssl-dev libcurl4-openssl-dev libnghttp2-dev libssh2-1-dev
  libupnp-dev libtinyxml-dev libjsoncpp-dev libsmbclient-dev
  # the quick reading of a media server's DIDL-Lite listings
  libexpat1-dev
  libprotobuf-dev protobuf-compiler
  # the Cast channel tests: protobuf classes for the fake receiver, its mDNS announcement
  python3-protobuf python3-zeroconf
  # audio codecs and tags
  libflac-dev libmpg123-dev libmp3lame-dev libogg-dev libvorbis-dev
  libopus-dev libopusfile-dev libspeex-dev libspeexdsp-dev libwavpack-dev
  libmpcdec-dev libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libebur128-dev libtag1-dev libopenmpt-dev libasound2-dev
  # graphics
  libfreetype-dev libpng-dev libjpeg-dev libgles-dev libegl-dev libgl1-mesa-dri
  # fonts the text tests draw with (the toolkit itself names no font file)
  fonts-freefont-ttf
  # the fourteen-segment face of the large digital read-outs
  fonts-dseg
  # independent references used by the tests and benchmarks
  libgcrypt20-dev liblzma-dev xz-utils libsoxr-dev libbs2b-dev
  librubberband-dev libjmac-java default-jre-headless
  sox flac lame mpg123 vorbis-tools opus-tools speex wavpack musepack-tools ffmpeg
  python3 python3-numpy python3-scipy python3-mutagen unicode-data
  # the loudness and tempo references of the analysis tests and benchmarks
  loudgain bpm-tools
  # the CUE sheet reference (cuebreakpoints) and the file-type checker of exports
  cuetools file
  alsa-utils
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
  # image decoders and bidirectional text: Pillow, djpeg, pngtopnm, fribidi
  python3-pil libjpeg-turbo-progs netpbm libfribidi-bin
  # the time zones the wake alarm's test sets its clock in (date reads them too)
  tzdata
  # the player's window (SDL2 on X11), grant stems, fonts and fallback faces
  libsdl2-dev uuid-dev fonts-dejavu-core fonts-droid-fallback
  # the window's tests: a virtual X server, X input and screenshots, font collections
  xvfb xauth xdotool imagemagick python3-fonttools
  # the seven-segment face of the digital read-outs
  fonts-dseg
  # desktop integration: the media-player bus interface (sd-bus), the output
  # card's kind (udev), and their tests' bus, player client, folder watcher,
  # file chooser and URL opener
  libsystemd-dev libudev-dev dbus-daemon dbus-bin playerctl inotify-tools zenity xdg-utils
  # the network sources' peers, each started by its test on loopback or in a
  # private network namespace: SMB, FTP, HTTP and WebDAV, SFTP, ICY streams
  samba smbclient vsftpd lighttpd lighttpd-mod-webdav openssh-server icecast2
  # the icon set the player's images are drawn from, and the SVG renderer
  fonts-material-design-icons-iconfont librsvg2-bin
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
  # (tests only) the Cast tests' receiver and message checks speak through
  # the published Cast channel message classes this package ships, not
  # through classes made from the player's own description; its client code
  # is not used
  python3-pychromecast
  # (tests) the release check's runs of the Release build as processors
  # without AVX-512 and without AVX2 (scripts/release-check.sh)
  qemu-user
)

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
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -ne 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  # Daemons are started by their tests only: the packages' own service
  # starts are refused while they install.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" > /dev/null
    $sudo chmod 755 "$policy"
    own_policy=1
  fi
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  if [ -n "$own_policy" ]; then $sudo rm -f "$policy"; fi
fi

# pure-ftpd, the FTP peer with MLSD of the network sources' tests: apt refuses
# it beside vsftpd (both are the ftp-server), so its programs are unpacked
# from its package into the checkout's build folder, not installed.
pure=$(cd "$(dirname "$0")/.." && pwd)/build/deps/pure-ftpd
if [ ! -x "$pure/usr/sbin/pure-ftpd" ]; then
  unpack=$(mktemp -d)
  if ! (cd "$unpack" && apt-get download -q pure-ftpd > /dev/null 2>&1); then
    $sudo apt-get update -q
    (cd "$unpack" && apt-get download -q pure-ftpd)
  fi
  rm -rf "$pure"
  mkdir -p "$pure"
  dpkg-deb -x "$unpack"/pure-ftpd_*.deb "$pure"
  rm -rf "$unpack"
fi
