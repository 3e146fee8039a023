#!/usr/bin/env bash
# The batch's own cost per job: 40 small FLVs converted through the real
# window (offscreen), against the same 40 run through mirvex.dll in a shell
# loop, in one run. Prints the overhead per job in poll intervals (100 ms).
# JOBS and SECONDS_PER_CLIP change the batch (defaults 40 and 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps
scripts/build --target wavelark_batchbench >/dev/null
bin=$PWD/${BUILD_DIR:-build}/bin
jobs=${JOBS:-40}
seconds=${SECONDS_PER_CLIP:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/loop" "$work/window"

echo "making $jobs FLVs of $seconds s ..."
ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=$seconds \
  -f lavfi -i testsrc=size=160x120:rate=15:duration=$seconds \
  -c:v flv -c:a libmp3lame -b:a 128k -ar 44100 -shortest "$work/clip.flv"
files=()
for i in $(seq -w 1 "$jobs"); do
  cp "$work/clip.flv" "$work/in/clip$i.flv"
  files+=("$work/in/clip$i.flv")
done

now_ms() { date +%s%3N; }

# One untimed run, so that neither side pays for a cold cache.
"$bin/mirvex.dll" -i "${files[0]}" -y -acodec copy "$work/warm.mp3" </dev/null 2>/dev/null

start=$(now_ms)
for f in "${files[@]}"; do
  # No subshell: the loop's own cost stays out of the decoder's time.
  name=${f##*/}
  name=${name%.flv}
  "$bin/mirvex.dll" -i "$f" -y -acodec copy "$work/loop/$name.mp3" </dev/null 2>/dev/null
done
loop_ms=$(( $(now_ms) - start ))

window_ms=$(QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$bin/wavelark_batchbench" "$work/window" "${files[@]}" 2>/dev/null)

awk -v n="$jobs" -v loop="$loop_ms" -v win="$window_ms" 'BEGIN {
  printf "jobs:                      %d\n", n
  printf "decoder in a shell loop:   %d ms (%.1f ms a job)\n", loop, loop / n
  printf "batch through the window:  %d ms (%.1f ms a job)\n", win, win / n
  printf "overhead per job:          %.1f ms = %.3f intervals of 100 ms (goal: at most 0.1)\n", (win - loop) / n, (win - loop) / n / 100
}'
