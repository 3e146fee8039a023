#!/usr/bin/env bash
# How soon the window answers while a page job's download is stalled, against
# the idle window. Events are posted to the real window's thread from another
# thread (as an accessibility client's questions arrive), one every 10 ms;
# prints the median and 95th percentile of their wait before they were handled,
# idle and during the stall (goal: both within 20 ms during the stall).
# Usage: bench/responsiveness.sh [SAMPLES]   (default 200 for each state)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps
scripts/build --target wavelark_responsebench >/dev/null
bin=$PWD/${BUILD_DIR:-build}/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TMPDIR=$work QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8 \
  "$bin/wavelark_responsebench" "${1:-200}"
