#!/usr/bin/env bash
# Download speed and memory of a page job against curl.
#
# Serves a ~100 MB FLV from the test video site on 127.0.0.1, then, round after
# round, fetches the watch page and the video (cookie, redirect) once with
# `curl -o` and once as a page job through the real main window (offscreen,
# wavelark_pagebench, real decoder). The page job's time runs from the Convert
# click until the decoder has taken the downloaded file over; curl's is the
# sum of its two transfers' wall times. Prints the median times, their ratio
# (ours / curl; goal: at most 1.2) and the page job program's peak memory
# (/usr/bin/time -v; goal: under 150 MB).
#
# Usage: bench/download.sh [ROUNDS]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
root=$PWD
bin=$root/build/bin

scripts/build --target wavelark_videosite wavelark_pagebench mirvex >/dev/null

work=$(mktemp -d)
site_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$site_pid" ]; then wait "$site_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A video that does not compress: random pictures, with an MP3 sound track.
video=$root/build/bench/video.flv
if [ ! -s "$video" ]; then
  mkdir -p "$(dirname "$video")"
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=320x240:r=25:d=28,geq=lum='random(1)*255':cb=128:cr=128" \
    -f lavfi -i sine=frequency=440:duration=28 -c:v flv1 -q:v 2 -c:a libmp3lame -b:a 128k -ar 44100 \
    -f flv "$video.part"
  mv "$video.part" "$video"
fi
size=$(stat -c %s "$video")

# The site runs until its standard input closes.
mkfifo "$work/control"
"$bin/wavelark_videosite" "$video" benchvideo01 BENCHtoken1234 <"$work/control" >"$work/site.out" &
site_pid=$!
exec 3>"$work/control"
for _ in $(seq 50); do
  [ -s "$work/site.out" ] && break
  sleep 0.1
done
base=$(head -n 1 "$work/site.out")
[ -n "$base" ] || { echo "the video site did not start" >&2; exit 1; }
page="$base/watch?v=benchvideo01"
download="$base/get_video?video_id=benchvideo01&t=BENCHtoken1234"

mkdir -p "$work/tmp" "$work/out"
# curl's own wall time of its two transfers (its start-up left out, as the
# page job's is), one line per address.
run_curl() {
  curl -s -S -L -b "" -w '%{time_total}\n' -o /dev/null "$page" -o "$work/curl.flv" "$download" \
    | awk '{ t += $1 } END { printf "%.6f\n", t }'
  [ "$(stat -c %s "$work/curl.flv")" = "$size" ] || { echo "curl got a short video" >&2; exit 1; }
  rm -f "$work/curl.flv"
}

run_ours() {
  rm -f "$work/out/"*
  TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8 \
    /usr/bin/time -v -o "$work/time.txt" \
    "$bin/wavelark_pagebench" "$base" "$page" "$work/out" >"$work/ours.txt" 2>"$work/ours.err"
  grep -q '^result=.*Bench Video.mp3$' "$work/ours.txt" || { cat "$work/ours.txt" >&2; exit 1; }
  [ -z "$(find "$work/tmp" -name '*.flv')" ] || { echo "the temporary video was left behind" >&2; exit 1; }
  awk '/Maximum resident set size/ { print $NF }' "$work/time.txt" >>"$work/rss.txt"
  sed -n 's/^download_seconds=//p' "$work/ours.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One of each to warm the page cache and the site.
run_curl >/dev/null
run_ours >/dev/null
: >"$work/rss.txt"

: >"$work/curl.times"
: >"$work/ours.times"
for r in $(seq "$rounds"); do
  c=$(run_curl)
  o=$(run_ours)
  echo "$c" >>"$work/curl.times"
  echo "$o" >>"$work/ours.times"
  printf 'round %d: curl %.3f s, page job %.3f s\n' "$r" "$c" "$o"
done

curl_median=$(median <"$work/curl.times")
ours_median=$(median <"$work/ours.times")
peak_kb=$(sort -n "$work/rss.txt" | tail -n 1)
printf 'video: %d bytes\n' "$size"
printf 'median: curl %.3f s, page job %.3f s\n' "$curl_median" "$ours_median"
awk -v o="$ours_median" -v c="$curl_median" -v k="$peak_kb" 'BEGIN {
  printf "ratio (page job / curl): %.2f (goal <= 1.2)\n", o / c
  printf "peak memory of the page job program: %.1f MB (goal < 150 MB)\n", k / 1024
}' 
