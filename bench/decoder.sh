#!/usr/bin/env bash
# Times build/bin/mirvex.dll on three generated inputs against two references
# and prints, for each input, the median wall times (alternating runs), the
# ratios and the peak memory:
#   clip.flv  2 s of 128 kbit/s MP3 with FLV1 video           (stream copy)
#   hour.flv  1 h of 320 kbit/s MP3 with FLV1 video, ~150 MB   (stream copy)
#   aac.flv   the AAC case: 40 s of AAC with FLV1 video        (LAME encoding)
# References, each flushed to disk as the decoder flushes its output:
#   limit   cat IN > OUT && sync OUT: reading the input and durably writing
#           an output of that size; the machine's limit for a copy
#   ffmpeg  ffmpeg's own stream copy (MP3), or ffmpeg with LAME at 192 kbit/s
#           (AAC), then sync OUT
# Goals: clip within 2.0x of the limit, hour within 1.5x, peak memory under
# 64 MB and flat in the file's size, AAC no slower than ffmpeg with LAME.
# Run it with the build lock held, so no build shares the machine:
#   flock /tmp/wavelark-build.lock bench/decoder.sh
#   RUNS=9 BASELINE=/path/to/older/mirvex.dll bench/decoder.sh
# BASELINE adds an older decoder as a third reference (ratio new/old).
set -euo pipefail
cd "$(dirname "$0")/.."
decoder=$(realpath -m "${DECODER:-build/bin/mirvex.dll}")
baseline=${BASELINE:-}
runs=${RUNS:-7}

[ -x "$decoder" ] || { echo "no $decoder: run scripts/build --target mirvex first" >&2; exit 1; }
command -v ffmpeg >/dev/null && [ -x /usr/bin/time ] || scripts/install-deps

work=$(mktemp -d "${BENCH_DIR:-$PWD/build}/bench-decoder.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making test files in $work ..."
ffmpeg -nostdin -v error -y \
  -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -c:v flv -b:v 500k -c:a libmp3lame -b:a 128k -ac 2 "$work/clip.flv"
ffmpeg -nostdin -v error -y \
  -f lavfi -i "testsrc=size=64x48:rate=1:duration=3600" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
  -c:v flv -b:v 16k -c:a libmp3lame -b:a 320k -ac 2 "$work/hour.flv"
ffmpeg -nostdin -v error -y \
  -f lavfi -i "testsrc2=size=320x240:rate=25:duration=40" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=40" \
  -c:v flv -b:v 500k -c:a aac -b:a 128k -ac 2 "$work/aac.flv"

# timed NAME OUT COMMAND...: removes OUT, flushes what earlier runs left
# dirty, runs COMMAND once and appends its wall seconds to $work/NAME.wall.
# Every run writes a new file, as the decoder always does.
timed() {
  local name=$1 out=$2; shift 2
  rm -f "$out"
  sync
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.5f\n", e - s }' >>"$work/$name.wall"
}
# peak COMMAND...: peak resident memory of one run, in MiB.
peak() {
  sync
  /usr/bin/time -f '%M' -o "$work/peak.rss" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{ printf "%.1f", $1 / 1024 }' "$work/peak.rss"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ours() { "$decoder" -i "$1" -y -acodec copy "$work/ours.mp3"; }
old() { "$baseline" -i "$1" -y -acodec copy "$work/old.mp3"; }
limit() { cat "$1" >"$work/limit.out" && sync "$work/limit.out"; }
# reference IN CODEC-ARGS...: ffmpeg's own run on IN's audio, flushed.
reference() { local in=$1; shift; ffmpeg -nostdin -y -i "$in" -map 0:a "$@" "$work/ref.mp3" && sync "$work/ref.mp3"; }

# bench NAME LABEL FFMPEG-CODEC-ARGS...
bench() {
  local name=$1 label=$2 in="$work/$1.flv"
  shift 2
  rm -f "$work"/*.wall
  for _ in $(seq "$runs"); do
    timed ours "$work/ours.mp3" ours "$in"
    timed limit "$work/limit.out" limit "$in"
    timed ffmpeg "$work/ref.mp3" reference "$in" "$@"
    [ -z "$baseline" ] || timed old "$work/old.mp3" old "$in"
  done
  local o l f
  o=$(median "$work/ours.wall")
  l=$(median "$work/limit.wall")
  f=$(median "$work/ffmpeg.wall")
  printf '%s: %s, %.1f MB, %s alternating runs each, medians\n' "$name.flv" "$label" \
    "$(stat -c %s "$in" | awk '{ print $1 / 1000000 }')" "$runs"
  printf '  mirvex.dll  %.4f s  peak %s MiB\n' "$o" "$(peak "$decoder" -i "$in" -y -acodec copy "$work/ours.mp3")"
  printf '  limit       %.4f s  (cat IN > OUT && sync OUT)   mirvex.dll/limit:  %s\n' "$l" "$(ratio "$o" "$l")"
  printf '  ffmpeg      %.4f s  peak %s MiB   mirvex.dll/ffmpeg: %s\n' "$f" \
    "$(peak ffmpeg -nostdin -y -i "$in" -map 0:a "$@" "$work/ref.mp3")" "$(ratio "$o" "$f")"
  if [ -n "$baseline" ]; then
    local b
    b=$(median "$work/old.wall")
    printf '  baseline    %.4f s  peak %s MiB   mirvex.dll/baseline: %s\n' "$b" \
      "$(peak "$baseline" -i "$in" -y -acodec copy "$work/old.mp3")" "$(ratio "$o" "$b")"
  fi
}

bench clip "MP3 audio, stream copy" -c:a copy
bench hour "MP3 audio, stream copy" -c:a copy
if [ "$(ffmpeg -v error -i "$work/ours.mp3" -map 0:a -c copy -f md5 -)" != "$(ffmpeg -v error -i "$work/ref.mp3" -map 0:a -c copy -f md5 -)" ]; then
  echo "  WARNING: the copied audio frames differ from ffmpeg's" >&2
fi
bench aac "AAC audio, encoded with LAME" -c:a libmp3lame -b:a 192k
