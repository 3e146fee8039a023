#!/usr/bin/env bash
# How soon the window answers: idle, while a page job's download is stalled,
# and while a batch of long AAC FLVs converts with the real decoder, one
# file per CPU (as many decoders at once as the window starts). Events are
# posted to the real window's thread from another thread (as an
# accessibility client's questions arrive), one every 10 ms; prints the
# median and 95th percentile of their wait before they were handled, for
# each state, how many decoders ran during the measurement, and busy/idle.
# Goals: the stall within 20 ms; with the decoders running, as idle (within
# the idle figures' noise).
# Usage: bench/responsiveness.sh [SAMPLES]   (default 200 for each state)
# FILE_SECONDS sets the FLVs' length (default 600: they must outlast the
# measurement); DECODERS=0 leaves that state out. Held to CPUs by its caller
# (taskset), it makes one file per CPU of that set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps
scripts/build --target wavelark_responsebench mirvex >/dev/null
bin=$PWD/${BUILD_DIR:-build}/bin
# shellcheck source=bench/music.sh
. bench/music.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
if [ "${DECODERS:-1}" != 0 ]; then
  echo "making $(nproc) AAC FLVs of ${FILE_SECONDS:-600} s ..."
  music_flvs "$work/in" r 1 "$(nproc)" "${FILE_SECONDS:-600}" aac tiny
  files=("$work"/in/r*.flv)
fi
mkdir -p "$work/tmp"
TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8 \
  "$bin/wavelark_responsebench" "${1:-200}" "${files[@]}"
