#!/usr/bin/env bash
# Times build/bin/mirvex.dll on three generated inputs against two references
# and prints, for each input, the median wall times (alternating runs), the
# ratios and the peak memory:
#   clip.flv  2 s of 128 kbit/s MP3 with FLV1 video           (stream copy)
#   hour.flv  1 h of 320 kbit/s MP3 with FLV1 video, ~150 MB   (stream copy)
#   aac.flv   the AAC case: 10 min of AAC with FLV1 video      (LAME encoding)
#   aac3h.flv 3 h of that AAC again and again, audio only      (peak memory)
# References, each flushed to disk as the decoder flushes its output:
#   limit   cat IN > OUT && sync OUT: reading the input and durably writing
#           an output of that size; the machine's limit for a copy
#   ffmpeg  ffmpeg's own stream copy (MP3), or ffmpeg with LAME at 192 kbit/s
#           (AAC), then sync OUT
# For AAC the references are the same program held to one core
# (taskset -c 0) and ffmpeg with LAME; it prints wall and CPU time (user +
# system) on every CPU the script may use and held to two (taskset -c 0,1,
# ffmpeg too), and the peak memory of aac3h.flv read as a file and from a
# pipe with every worker.
# Goals: clip within 2.0x of the limit, hour within 1.5x, peak memory under
# 64 MiB and flat in the file's size. AAC: wall within 1.5x of its limit,
# the one-core wall divided by the CPUs (up to 16), at no more than 1.15x
# the one-core CPU time; against ffmpeg with LAME within 0.12x on 15 CPUs
# and 0.55x on two; 3 h of AAC under 64 MiB, file and pipe.
# Run it while nothing else (no build) uses the machine:
#   bench/decoder.sh
#   RUNS=9 BASELINE=/path/to/older/mirvex.dll bench/decoder.sh
#   ONLY=aac bench/decoder.sh        the AAC part alone
#   ONLY=copy bench/decoder.sh       the stream copies alone
#   LONG=0 bench/decoder.sh          without the 3-hour memory runs
# BASELINE adds an older decoder as a third reference (ratio new/old).
set -euo pipefail
cd "$(dirname "$0")/.."
unset MIRVEX_THREADS # the decoder takes every CPU it may use
decoder=$(realpath -m "${DECODER:-build/bin/mirvex.dll}")
baseline=${BASELINE:-}
runs=${RUNS:-7}

[ -x "$decoder" ] || { echo "no $decoder: run scripts/build --target mirvex first" >&2; exit 1; }
command -v ffmpeg >/dev/null && [ -x /usr/bin/time ] || scripts/install-deps

work=$(mktemp -d "${BENCH_DIR:-$PWD/build}/bench-decoder.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making test files in $work ..."
if [ "${ONLY:-}" != aac ]; then
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
    -c:v flv -b:v 500k -c:a libmp3lame -b:a 128k -ac 2 "$work/clip.flv"
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc=size=64x48:rate=1:duration=3600" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3600" \
    -c:v flv -b:v 16k -c:a libmp3lame -b:a 320k -ac 2 "$work/hour.flv"
fi
# Music-like: chords that move, over pink noise.
[ "${ONLY:-}" = copy ] || ffmpeg -nostdin -v error -y \
  -f lavfi -i "testsrc2=size=320x240:rate=25:duration=600" \
  -f lavfi -i "aevalsrc=0.2*sin(2*PI*(220+20*floor(t/3))*t)+0.15*sin(2*PI*(330+30*floor(t/5))*t)|0.2*sin(2*PI*(277+10*floor(t/4))*t)+0.1*sin(2*PI*440*t):s=44100:d=600" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.1:sample_rate=44100:duration=600" \
  -filter_complex "[1:a][2:a]amix=inputs=2:normalize=0[a]" -map 0:v -map "[a]" \
  -c:v flv -b:v 500k -c:a aac -b:a 128k -ac 2 "$work/aac.flv"
# Its audio 18 times, tag after tag, the times going on.
[ "${LONG:-1}" != 1 ] || [ "${ONLY:-}" = copy ] || python3 - "$work/aac.flv" "$work/aac3h.flv" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
tags, pos = [], 13
while pos + 15 <= len(data):
    size = int.from_bytes(data[pos + 1:pos + 4], 'big')
    if data[pos] == 8:
        tags.append(data[pos:pos + 11 + size + 4])
    pos += 11 + size + 4
config, frames = tags[0], tags[1:]
with open(sys.argv[2], 'wb') as out:
    out.write(b'FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00' + config)
    for k in range(18):
        for tag in frames:
            ms = (int.from_bytes(tag[4:7], 'big') | tag[7] << 24) + k * 600000
            out.write(tag[:4] + (ms & 0xFFFFFF).to_bytes(3, 'big') + bytes([ms >> 24]) + tag[8:])
EOF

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

if [ "${ONLY:-}" != aac ]; then
  bench clip "MP3 audio, stream copy" -c:a copy
  bench hour "MP3 audio, stream copy" -c:a copy
  if [ "$(ffmpeg -v error -i "$work/ours.mp3" -map 0:a -c copy -f md5 -)" != "$(ffmpeg -v error -i "$work/ref.mp3" -map 0:a -c copy -f md5 -)" ]; then
    echo "  WARNING: the copied audio frames differ from ffmpeg's" >&2
  fi
fi

[ "${ONLY:-}" != copy ] || exit 0

# usage NAME COMMAND...: runs COMMAND once and appends its wall and CPU
# seconds (user + system) to $work/NAME.use.
usage() {
  local name=$1; shift
  sync
  /usr/bin/time -f '%e %U %S' -o "$work/use" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/use" >>"$work/$name.use"
}
# column NAME N: the median of column N of $work/NAME.use.
column() { awk -v c="$2" '{ print $c }' "$work/$1.use" >"$work/$1.col"; median "$work/$1.col"; }

in="$work/aac.flv"
cpus=$(nproc)
share=$((cpus < 16 ? cpus : 16))
rm -f "$work"/*.use
for _ in $(seq "$runs"); do
  usage all "$decoder" -i "$in" -y -acodec copy "$work/ours.mp3"
  usage one taskset -c 0 "$decoder" -i "$in" -y -acodec copy "$work/ours.mp3"
  usage ffmpeg ffmpeg -nostdin -y -i "$in" -map 0:a -c:a libmp3lame -b:a 192k "$work/ref.mp3"
  usage two taskset -c 0,1 "$decoder" -i "$in" -y -acodec copy "$work/ours.mp3"
  usage ffmpeg2 taskset -c 0,1 ffmpeg -nostdin -y -i "$in" -map 0:a -c:a libmp3lame -b:a 192k "$work/ref.mp3"
done
aw=$(column all 1) ac=$(column all 2) ow=$(column one 1) oc=$(column one 2)
fw=$(column ffmpeg 1) fc=$(column ffmpeg 2)
tw=$(column two 1) tc=$(column two 2) f2w=$(column ffmpeg2 1) f2c=$(column ffmpeg2 2)
printf 'aac.flv: AAC audio, encoded with LAME, 10 min, %.1f MB, %s alternating runs each, medians\n' \
  "$(stat -c %s "$in" | awk '{ print $1 / 1000000 }')" "$runs"
printf '  %2d CPUs     %6.2f s wall  %6.2f s cpu  peak %s MiB\n' "$cpus" "$aw" "$ac" \
  "$(peak "$decoder" -i "$in" -y -acodec copy "$work/ours.mp3")"
printf '  one core    %6.2f s wall  %6.2f s cpu  (taskset -c 0)\n' "$ow" "$oc"
printf '  ffmpeg      %6.2f s wall  %6.2f s cpu  (libmp3lame, 192k)\n' "$fw" "$fc"
printf '  two CPUs    %6.2f s wall  %6.2f s cpu  (taskset -c 0,1)\n' "$tw" "$tc"
printf '  ffmpeg      %6.2f s wall  %6.2f s cpu  (taskset -c 0,1)\n' "$f2w" "$f2c"
limit=$(awk -v w="$ow" -v n="$share" 'BEGIN { print w / n }')
printf '  %d CPUs: wall/limit (one-core wall / %d): %s (goal 1.5)  cpu/one-core cpu: %s (goal 1.15)  wall/ffmpeg: %s\n' \
  "$cpus" "$share" "$(ratio "$aw" "$limit")" "$(ratio "$ac" "$oc")" "$(ratio "$aw" "$fw")"
printf '  two CPUs: wall/limit (one-core wall / 2): %s (goal 1.5)  cpu/one-core cpu: %s  wall/ffmpeg: %s (goal 0.55)\n' \
  "$(ratio "$tw" "$(awk -v w="$ow" 'BEGIN { print w / 2 }')")" "$(ratio "$tc" "$oc")" "$(ratio "$tw" "$f2w")"
if [ "${LONG:-1}" = 1 ]; then
  printf 'aac3h.flv: 3 h of AAC, %.1f MB, %d workers\n' "$(stat -c %s "$work/aac3h.flv" | awk '{ print $1 / 1000000 }')" \
    "$cpus"
  printf '  peak memory: file %s MiB, pipe %s MiB (goal 64)\n' \
    "$(peak "$decoder" -i "$work/aac3h.flv" -y -acodec copy "$work/ours.mp3")" \
    "$(peak sh -c 'cat "$1" | "$2" -i /dev/stdin -y -acodec copy "$3"' _ "$work/aac3h.flv" "$decoder" \
      "$work/ours.mp3")"
fi
