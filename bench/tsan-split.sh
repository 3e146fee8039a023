#!/usr/bin/env bash
# Runs the split encoder's rows under ThreadSanitizer with LAME and FAAD2
# themselves instrumented, and counts the races it reports. Both come from
# Debian's source packages (apt-get source, through a private list of
# sources, so the machine's own stay as they are), built with
# -fsanitize=thread into WORK/prefix and loaded instead of the system's
# through LD_LIBRARY_PATH; the decoder is built with -fsanitize=thread in
# build-tsan. Against Debian's uninstrumented libraries TSan cannot see
# their globals, so only this build shows a race on them. Not run by CI.
#   bench/tsan-split.sh
#   THREADS=16 RUNS=3 bench/tsan-split.sh
# Prints, for each input, the reports of each run with TSan's default
# equal-address suppression and without it (suppress_equal_addresses=0);
# exits non-zero when there was any.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m "${WORK:-build/tsan-lame}")
build=${TSAN_BUILD_DIR:-build-tsan}
jobs=${JOBS:-4}
threads=${THREADS:-8}
runs=${RUNS:-2}
mkdir -p "$work"

apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
if [ ! -e "$work/prefix/lib/libmp3lame.so.0" ]; then
  echo "building LAME with -fsanitize=thread in $work ..."
  command -v dpkg-source >/dev/null || apt-get install -y dpkg-dev
  . /etc/os-release
  echo "deb-src http://deb.debian.org/debian $VERSION_CODENAME main" >"$work/sources.list"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  apt-get "${apt_opts[@]}" update >"$work/apt.log" 2>&1
  (cd "$work" && rm -rf lame-*/ && apt-get "${apt_opts[@]}" source lame >>"$work/apt.log" 2>&1)
  src=$(find "$work" -maxdepth 1 -type d -name 'lame-*' | head -1)
  (cd "$src" && ./configure --prefix="$work/prefix" --disable-frontend --disable-static \
    CFLAGS="-O1 -g -fsanitize=thread" LDFLAGS="-fsanitize=thread" >"$work/configure.log" 2>&1 &&
    make -j"$jobs" >"$work/make.log" 2>&1 && make install >>"$work/make.log" 2>&1)
fi

if [ ! -e "$work/prefix/lib/libfaad.so.2" ]; then
  echo "building FAAD2 with -fsanitize=thread in $work ..."
  (cd "$work" && rm -rf faad2-*/ && apt-get "${apt_opts[@]}" source faad2 >>"$work/apt.log" 2>&1)
  src=$(find "$work" -maxdepth 1 -type d -name 'faad2-*' | head -1)
  # Its library alone, compiled directly: the package's build wants
  # autotools, which the machine need not have.
  (cd "$src" && gcc -shared -fPIC -O1 -g -fsanitize=thread -DPACKAGE_VERSION="\"${src##*-}\"" -DHAVE_STDINT_H \
    -DHAVE_STRING_H -DHAVE_STDLIB_H -DHAVE_MEMCPY -DSTDC_HEADERS -Iinclude -Ilibfaad libfaad/*.c \
    -Wl,-soname,libfaad.so.2 -o "$work/prefix/lib/libfaad.so.2" -lm >"$work/faad2.log" 2>&1)
fi

echo "building the decoder with -fsanitize=thread in $build ..."
cmake -S . -B "$build" -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
BUILD_DIR=$build JOBS=$jobs scripts/build --target mirvex_testing >/dev/null
decoder=$(realpath "$build/bin/mirvex-testing")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=color=pink:amplitude=0.4:seed=7:d=20" -ac 2 -c:a aac \
  -b:a 128k "$tmp/stereo.flv"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:d=20" -ac 1 -c:a aac "$tmp/mono.flv"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:d=20" -ar 48000 -ac 2 -c:a aac "$tmp/48k.flv"

total=0
# run NAME INPUT TSAN-OPTIONS [pipe]: the reports of one run
run() {
  local log="$tmp/log"
  if [ "${4:-}" = pipe ]; then
    cat "$2" | TSAN_OPTIONS="$3" LD_LIBRARY_PATH="$work/prefix/lib" MIRVEX_THREADS=$threads \
      MIRVEX_TEST_CHUNK_FRAMES=49 "$decoder" -i /dev/stdin -y -acodec copy "$tmp/out.mp3" >"$log" 2>&1 || true
  else
    TSAN_OPTIONS="$3" LD_LIBRARY_PATH="$work/prefix/lib" MIRVEX_THREADS=$threads MIRVEX_TEST_CHUNK_FRAMES=49 \
      "$decoder" -i "$2" -y -acodec copy "$tmp/out.mp3" >"$log" 2>&1 || true
  fi
  grep -q 'mirvex-test: chunks' "$log" || { echo "  $1: the run failed:" >&2; tail -5 "$log" >&2; exit 1; }
  grep -c 'WARNING: ThreadSanitizer' "$log" || true
}
# The instrumented libraries are the ones loaded, or the figures say nothing.
for lib in libmp3lame libfaad; do
  LD_LIBRARY_PATH="$work/prefix/lib" ldd "$decoder" | grep -q "$work/prefix/lib/$lib" ||
    { echo "the decoder does not load $work/prefix/lib/$lib" >&2; exit 1; }
done
echo "ThreadSanitizer reports, $threads workers, chunks of 49 frames, $runs runs each:"
for input in stereo mono 48k stereo-pipe; do
  file="$tmp/${input%-pipe}.flv"
  mode=$([ "$input" = stereo-pipe ] && echo pipe || echo file)
  plain="" strict=""
  for _ in $(seq "$runs"); do
    a=$(run "$input" "$file" "halt_on_error=0" "$mode")
    b=$(run "$input" "$file" "halt_on_error=0 suppress_equal_addresses=0" "$mode")
    plain+=" $a" strict+=" $b"
    total=$((total + a + b))
  done
  printf '  %-12s reports:%s   without equal-address suppression:%s\n' "$input" "$plain" "$strict"
done
[ "$total" -eq 0 ]
