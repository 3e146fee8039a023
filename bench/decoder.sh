#!/usr/bin/env bash
# Times build/bin/mirvex.dll against ffmpeg on two ~100 MB FLV files (MP3
# audio: stream copy; AAC audio: encoding) and reports the wall-time ratio
# (ours / ffmpeg, medians of alternating runs) and both peak memories.
# Goals: ratio at most 0.8 for the stream copy, peak memory under 64 MB.
#   RUNS=7 bench/decoder.sh     (default 5 runs of each program per file)
set -euo pipefail
cd "$(dirname "$0")/.."
decoder=${DECODER:-build/bin/mirvex.dll}
runs=${RUNS:-5}
seconds=${SECONDS_OF_VIDEO:-40}

[ -x "$decoder" ] || { echo "no $decoder: run scripts/build --target mirvex first" >&2; exit 1; }
command -v ffmpeg >/dev/null && [ -x /usr/bin/time ] || scripts/install-deps

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Noise keeps the FLV1 video near 20 Mbit/s, so 40 s make about 100 MB.
echo "making test files in $work ..."
ffmpeg -nostdin -v error -y \
  -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
  -vf noise=alls=60:allf=t -c:v flv -b:v 20M -maxrate 20M -bufsize 4M \
  -c:a libmp3lame -b:a 128k -ac 2 "$work/mp3.flv"
ffmpeg -nostdin -v error -y -i "$work/mp3.flv" -c:v copy -c:a aac -b:a 128k "$work/aac.flv"

# run OUT_PREFIX COMMAND...: appends wall seconds and peak RSS (kB) to OUT_PREFIX.wall/.rss
run() {
  local prefix=$1; shift
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$work/time.txt" >&2; exit 1; }
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >>"$prefix.wall"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt" >>"$prefix.rss"
}

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_mb() { sort -n "$1" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'; }

# bench NAME LABEL REFERENCE-ARGS...: alternates ours and ffmpeg on $work/NAME.flv
bench() {
  local name=$1 label=$2; shift 2
  local in="$work/$name.flv"
  rm -f "$work"/*.wall "$work"/*.rss
  for _ in $(seq "$runs"); do
    run "$work/ours" "$decoder" -i "$in" -y -acodec copy "$work/ours.mp3"
    run "$work/ref" ffmpeg -nostdin -i "$in" -y "$@" "$work/ref.mp3"
  done
  local ours ref
  ours=$(median "$work/ours.wall")
  ref=$(median "$work/ref.wall")
  printf '%s: %s, %.1f MB, %s runs each\n' "$name.flv" "$label" "$(stat -c %s "$in" | awk '{ print $1 / 1000000 }')" "$runs"
  printf '  mirvex.dll  median wall %.3f s  peak RSS %s MiB\n' "$ours" "$(peak_mb "$work/ours.rss")"
  printf '  ffmpeg      median wall %.3f s  peak RSS %s MiB   (ffmpeg -nostdin -i X -y %s Y)\n' "$ref" "$(peak_mb "$work/ref.rss")" "$*"
  printf '  ratio ours/ffmpeg: %.2f\n' "$(awk -v a="$ours" -v b="$ref" 'BEGIN { print a / b }')"
}

bench mp3 "MP3 audio, stream copy" -acodec copy
if [ "$(ffmpeg -v error -i "$work/ours.mp3" -map 0:a -c copy -f md5 -)" != "$(ffmpeg -v error -i "$work/ref.mp3" -map 0:a -c copy -f md5 -)" ]; then
  echo "  WARNING: the copied audio frames differ from ffmpeg's" >&2
fi
# ffmpeg cannot copy AAC into an MP3 file; its reference here does the same
# work as the decoder: encode the audio with LAME at 192 kbit/s.
bench aac "AAC audio, encoded with LAME" -vn -c:a libmp3lame -b:a 192k
