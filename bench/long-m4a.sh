#!/usr/bin/env bash
# Converts a 10-hour 48 kHz AAC M4A (a minute of AAC repeated without
# re-encoding) with build/bin/mirvex.dll and prints its wall time, its peak
# resident memory and the lengths of input and MP3. Goals: exit 0 with no
# note, the whole length (within 0.15 s), peak memory at most 128 MiB.
# MP4 keeps a 24-byte index entry for each of its 1.69 million frames.
# Run it with the machine's build lock held (about 5 minutes on two cores):
#   flock /tmp/wavelark-build.lock bench/long-m4a.sh
#   HOURS=5 BASELINE=/path/to/older/mirvex.dll bench/long-m4a.sh
set -euo pipefail
cd "$(dirname "$0")/.."
decoder=$(realpath -m "${DECODER:-build/bin/mirvex.dll}")
baseline=${BASELINE:-}
hours=${HOURS:-10}

[ -x "$decoder" ] || { echo "no $decoder: run scripts/build --target mirvex first" >&2; exit 1; }
command -v ffmpeg >/dev/null && [ -x /usr/bin/time ] || scripts/install-deps

work=$(mktemp -d "${BENCH_DIR:-$PWD/build}/bench-long.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making a $hours-hour M4A in $work ..."
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
  -c:a aac -b:a 32k -ac 2 "$work/minute.aac"
# The ADTS bytes repeated, so that the frames' time stamps run on without a
# seam (ffmpeg's -stream_loop overlaps a frame at each one).
for _ in $(seq $((hours * 60))); do cat "$work/minute.aac"; done >"$work/long.aac"
ffmpeg -nostdin -v error -y -i "$work/long.aac" -c copy "$work/long.m4a"
rm "$work/long.aac"
source=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration,nb_frames -of csv=p=0 "$work/long.m4a")
printf 'long.m4a: %.1f MB, duration,frames %s\n' "$(stat -c %s "$work/long.m4a" | awk '{ print $1 / 1000000 }')" \
  "$source"

# run NAME DECODER: one conversion, timed, with its peak memory and result.
run() {
  local name=$1 program=$2 out="$work/$1.mp3"
  sync
  local rc=0
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$program" -i "$work/long.m4a" -y -acodec copy "$out" \
    2>"$work/$name.err" >/dev/null || rc=$?
  read -r wall peak < <(tail -1 "$work/$name.time")
  local length=none
  [ -f "$out" ] && length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
  printf '  %-10s exit %s  %s s  peak %.1f MiB  MP3 %s s  message: %s\n' "$name" "$rc" "$wall" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$length" \
    "$(tr '\r' '\n' <"$work/$name.err" | grep '^mirvex:' | tail -1 || true)"
  rm -f "$out"
}
run mirvex.dll "$decoder"
[ -z "$baseline" ] || run baseline "$baseline"
