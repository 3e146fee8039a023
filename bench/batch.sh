#!/usr/bin/env bash
# The batch's own cost per job: 40 small FLVs converted through the real
# window (offscreen), against the same 40 run through mirvex.dll in a shell
# loop, in one run. Prints the overhead per job in poll intervals (100 ms).
# JOBS and SECONDS_PER_CLIP change the batch (defaults 40 and 5).
# A11Y=1 runs the window shown on a virtual screen (Xvfb) with Qt's
# accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) and an at-spi
# bus of its own, as a screen reader's user has it, and prints the batch's
# cost per job over the decoder in milliseconds (goal: at most 10).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps
[ "${A11Y:-0}" = 1 ] && scripts/install-deps bench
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

if [ "${A11Y:-0}" = 1 ]; then
  # A session bus and the accessibility bus, both ours, on a screen of our own.
  window_ms=$(xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    i=0
    until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1 || [ $i -ge 100 ]; do
      sleep 0.1; i=$((i + 1))
    done
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WAVELARK_BENCH_SHOW=1 SDL_AUDIODRIVER=dummy "$@"
    rc=$?
    kill $launcher 2>/dev/null
    exit $rc' sh "$bin/wavelark_batchbench" "$work/window" "${files[@]}" 2>"$work/window.log") || {
    tail -5 "$work/window.log" >&2
    exit 1
  }
else
  window_ms=$(QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    "$bin/wavelark_batchbench" "$work/window" "${files[@]}" 2>/dev/null)
fi

awk -v n="$jobs" -v loop="$loop_ms" -v win="$window_ms" 'BEGIN {
  printf "jobs:                      %d\n", n
  printf "decoder in a shell loop:   %d ms (%.1f ms a job)\n", loop, loop / n
  printf "batch through the window:  %d ms (%.1f ms a job)\n", win, win / n
  printf "overhead per job:          %.1f ms = %.3f intervals of 100 ms (goal: at most 0.1)\n", (win - loop) / n, (win - loop) / n / 100
}'
if [ "${A11Y:-0}" = 1 ]; then
  awk -v n="$jobs" -v loop="$loop_ms" -v win="$window_ms" 'BEGIN {
    printf "with a screen reader'"'"'s bridge: %.1f ms a job over the decoder (goal: at most 10)\n", (win - loop) / n
  }'
fi
