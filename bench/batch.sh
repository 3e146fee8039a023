#!/usr/bin/env bash
# Batches through the real window (offscreen, wavelark_batchbench, the real
# decoder) and through the command line (wavelark --convert, no display)
# against what a shell does with the same inputs, side by side in one run;
# prints each side's wall and CPU time (user + system, children included)
# and the ratio ours/reference against its goal. The window's time runs from
# the Convert click until it is idle again; the command line's is the
# program's whole run, start-up included. Cases (ONLY picks some,
# e.g. ONLY=aac40 or ONLY=aac40,pages; default all):
#   aac40     40 one-minute AAC FLVs against ffmpeg with LAME
#             (ffmpeg -i F -vn -c:a libmp3lame -b:a 192k OUT), one file per
#             CPU at once (xargs -P $(nproc)). Goal: at most 1.1.
#   aac4      4 ten-minute AAC FLVs, the same reference. Goal: at most 0.4
#             on 8 or more CPUs, at most 1.1 on fewer.
#   mp3       200 two-second MP3 FLVs (stream copies) against mirvex.dll run
#             one after another in a shell loop. Goal: at most 1.0.
#   overhead  the batch's own cost per job: 40 copies of one 5 s MP3 FLV
#             against mirvex.dll in a shell loop, in poll intervals (100 ms).
#             Goal: at most 0.1.
#   pages     10 page jobs from the local test site (distinct watch
#             addresses), each a 20 s AAC video whose download is paced to
#             about the time its conversion takes (measured first), against
#             the same jobs one after another: curl fetching the page and the
#             video with the cookie, then mirvex.dll. Goal: at most 0.6.
#   memory    the window's peak memory (/usr/bin/time maximum resident set
#             of the bench driver, which is the larger of the driver's and
#             its largest decoder's; VmHWM beside it is the driver's alone)
#             over 500 two-second clips against 100 (goal: at most 1.1), and
#             the decoder's peak on the longest input here, 10 minutes of AAC
#             (goal: at most 64 MiB).
# Sizes: AAC40_FILES AAC40_SECONDS AAC4_FILES AAC4_SECONDS MP3_FILES
# MP3_SECONDS CLIPS SECONDS_PER_CLIP PAGES PAGE_SECONDS MEMORY_SMALL
# MEMORY_LARGE (defaults as above). RUNS=3 runs each side three times,
# alternating, and prints medians. JOBS is left to scripts/build.
# Held to CPUs by its caller (taskset -c 0,1 bench/batch.sh), both sides
# follow: every process inherits the set and "one per CPU" counts its CPUs.
# A11Y=1 runs the window shown on a virtual screen (Xvfb) with Qt's
# accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) and an at-spi
# bus of its own, as a screen reader's user has it; the overhead case then
# also prints the cost per job in milliseconds (goal: at most 10).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps
[ "${A11Y:-0}" = 1 ] && scripts/install-deps bench
scripts/build --target wavelark_batchbench wavelark_videosite wavelark wavelark_consoletarget mirvex >/dev/null
bin=$root/${BUILD_DIR:-build}/bin
decoder=$bin/mirvex.dll
# shellcheck source=bench/music.sh
. bench/music.sh

all="aac40 aac4 mp3 overhead pages memory"
cases=${ONLY:-$all}
cases=${cases//,/ }
for c in $cases; do
  [[ " $all " == *" $c "* ]] || { echo "batch.sh: no case $c (cases: $all)" >&2; exit 2; }
done
want() { [[ " $cases " == *" $1 "* ]]; }
runs=${RUNS:-1}
cpus=$(nproc)
# The front ends a batch runs through; each has a run_NAME below.
fronts=(window cli)

work=$(mktemp -d)
site_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$site_pid" ]; then
    # The site ends when its input closes; a stuck one is ended after 5 s.
    for _ in $(seq 50); do kill -0 "$site_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/tmp"

echo "CPUs: $cpus ($(taskset -pc $$ | sed 's/.*: //')); a shared machine gives noisy figures"

# Appends "wall cpu" (seconds) of `$@`'s run to $work/NAME.use: wall from the
# shell's clock, CPU (user + system, reaped children included) from time.
timed() {
  local name=$1; shift
  local start end
  sync
  start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S' -o "$work/time.txt" "$@" </dev/null >/dev/null 2>"$work/timed.err" || {
    tail -5 "$work/timed.err" >&2
    echo "failed: $*" >&2
    exit 1
  }
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" '{ printf "%.3f %.2f\n", e - s, $1 + $2 }' "$work/time.txt" >>"$work/$name.use"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# column NAME N: the median of column N of $work/NAME.use.
column() { awk -v c="$2" '{ print $c }' "$work/$1.use" | median; }

# run_window OUT SOURCE...: one batch through the window into OUT; appends
# "wall cpu peak-KiB decoders-at-once" to $work/window.use. With $site set,
# the sources may be watch addresses of that site.
run_window() {
  local out=$1; shift
  rm -rf "$out" "$work/tmp"
  mkdir -p "$out" "$work/tmp"
  local args=()
  [ -z "${site:-}" ] || args=(--site "$site")
  args+=("$out" "$@")
  sync
  if [ "${A11Y:-0}" = 1 ]; then
    # A session bus and the accessibility bus, both ours, on a screen of our own.
    TMPDIR=$work/tmp TIMES=$work/time.txt xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
      /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
      launcher=$!
      i=0
      until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
          org.a11y.Bus.GetAddress >/dev/null 2>&1 || [ $i -ge 100 ]; do
        sleep 0.1; i=$((i + 1))
      done
      QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WAVELARK_BENCH_SHOW=1 SDL_AUDIODRIVER=dummy \
        LC_ALL=C.UTF-8 /usr/bin/time -f "%U %S %M" -o "$TIMES" "$@"
      rc=$?
      kill $launcher 2>/dev/null
      exit $rc' sh "$bin/wavelark_batchbench" "${args[@]}" >"$work/window.out" 2>"$work/window.log" || {
      tail -5 "$work/window.log" >&2
      exit 1
    }
  else
    TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8 \
      /usr/bin/time -f '%U %S %M' -o "$work/time.txt" \
      "$bin/wavelark_batchbench" "${args[@]}" >"$work/window.out" 2>"$work/window.log" || {
      tail -5 "$work/window.log" >&2
      exit 1
    }
  fi
  [ -z "$(find "$work/tmp" -name '*.flv')" ] || { echo "the window left a temporary video behind" >&2; exit 1; }
  local ms peak most
  ms=$(sed -n 's/^elapsed_ms=//p' "$work/window.out")
  peak=$(awk '{ print $3 }' "$work/time.txt")
  most=$(sed -n 's/^most_decoders=//p' "$work/window.out")
  awk -v ms="$ms" -v peak="$peak" -v most="$most" '{ printf "%.3f %.2f %d %d\n", ms / 1000, $1 + $2, peak, most }' \
    "$work/time.txt" >>"$work/window.use"
}
# run_cli OUT SOURCE...: the same batch through the command line
# (wavelark --convert --output OUT SOURCE..., no display); appends the same
# four figures to $work/cli.use, the decoders at once counted from the
# program's children every 20 ms. With $site set, the front end runs pointed
# at that site (wavelark_consoletarget), as the program's site is compiled in.
run_cli() {
  local out=$1; shift
  rm -rf "$out" "$work/tmp"
  mkdir -p "$out" "$work/tmp"
  local program=("$bin/wavelark")
  [ -z "${site:-}" ] || program=("$bin/wavelark_consoletarget" "$site")
  sync
  local start end pid prog= most=0 now
  start=$EPOCHREALTIME
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR=$work/tmp LC_ALL=C.UTF-8 \
    /usr/bin/time -f '%U %S %M' -o "$work/time.txt" \
    "${program[@]}" --convert --quiet --output "$out" -- "$@" </dev/null >"$work/cli.out" 2>"$work/cli.log" &
  pid=$!
  local kids f
  while kill -0 "$pid" 2>/dev/null; do
    # time's child is the program; the program's children are the decoders.
    # Either may be gone between two looks: a failed look counts nothing.
    # Read with builtins only: a look that forks takes the CPUs the batch
    # is measured on (the window's driver counts inside its own process).
    # The files end without a newline, so read reports an end it did read up to.
    if [ -z "$prog" ]; then
      for f in /proc/"$pid"/task/*/children; do
        prog=
        read -r prog _ <"$f" 2>/dev/null || true
        [ -z "$prog" ] || break
      done
    else
      now=0
      for f in /proc/"$prog"/task/*/children; do
        kids=()
        read -r -a kids <"$f" 2>/dev/null || true
        now=$((now + ${#kids[@]}))
      done
      [ "$now" -le "$most" ] || most=$now
    fi
    sleep 0.05
  done
  wait "$pid" || {
    tail -5 "$work/cli.log" >&2
    exit 1
  }
  end=$EPOCHREALTIME
  [ -z "$(find "$work/tmp" -name '*.flv')" ] || { echo "the command line left a temporary video behind" >&2; exit 1; }
  [ "$(wc -l <"$work/cli.out")" = "$#" ] || { echo "the command line printed $(wc -l <"$work/cli.out") paths of $#" >&2; exit 1; }
  awk -v s="$start" -v e="$end" -v most="$most" '{ printf "%.3f %.2f %d %d\n", e - s, $1 + $2, $3, most }' \
    "$work/time.txt" >>"$work/cli.use"
}
front_label() {
  case $1 in
    window) echo "through the window" ;;
    cli) echo "through the command line" ;;
    *) echo "through the $1" ;;
  esac
}

# ffmpeg_per_cpu OUT FILE...: ffmpeg with LAME, one file per usable CPU at once.
ffmpeg_per_cpu() {
  local out=$1; shift
  printf '%s\0' "$@" | xargs -0 -n 1 -P "$cpus" sh -c \
    'n=${1##*/}; exec ffmpeg -nostdin -v error -y -i "$1" -vn -c:a libmp3lame -b:a 192k "$0/${n%.flv}.mp3"' "$out"
}
# decoder_loop OUT FILE...: mirvex.dll on one file after another.
decoder_loop() {
  local out=$1 f name; shift
  for f in "$@"; do
    # No subshell: the loop's own cost stays out of the decoder's time.
    name=${f##*/}
    name=${name%.flv}
    "$decoder" -i "$f" -y -acodec copy "$out/$name.mp3" </dev/null 2>/dev/null
  done
}
export -f ffmpeg_per_cpu decoder_loop
export cpus decoder

# compare CASE REFERENCE-NAME REFERENCE-LABEL GOAL SOURCE...: RUNS alternating
# runs of every front end and the reference (a function above, given the
# output folder and the sources), then their medians and ratios.
compare() {
  local name=$1 ref=$2 label=$3 goal=$4; shift 4
  local front
  rm -f "$work"/*.use
  for _ in $(seq "$runs"); do
    for front in "${fronts[@]}"; do
      "run_$front" "$work/out.$front" "$@"
    done
    rm -rf "$work/out.ref"
    mkdir -p "$work/out.ref"
    timed ref bash -c "$ref \"\$@\"" _ "$work/out.ref" "$@"
  done
  local rw rc
  rw=$(column ref 1)
  rc=$(column ref 2)
  for front in "${fronts[@]}"; do
    local w c most
    w=$(column "$front" 1)
    c=$(column "$front" 2)
    most=$(awk '{ print $4 }' "$work/$front.use" | sort -n | tail -n 1)
    printf '  %-34s %8.2f s wall %8.2f s cpu   most decoders seen at once: %s\n' "$(front_label "$front")" "$w" "$c" "$most"
  done
  printf '  %-34s %8.2f s wall %8.2f s cpu\n' "$label" "$rw" "$rc"
  for front in "${fronts[@]}"; do
    awk -v w="$(column "$front" 1)" -v r="$rw" -v g="$goal" -v f="$front" 'BEGIN {
      printf "  %s/reference: %.2f (goal: at most %s)\n", f, w / r, g }'
  done
  # The two front ends run the same batch: the same time within noise.
  if [[ " ${fronts[*]} " == *" cli "* && " ${fronts[*]} " == *" window "* ]]; then
    awk -v c="$(column cli 1)" -v w="$(column window 1)" 'BEGIN {
      printf "  cli/window: %.2f (goal: the same within noise)\n", c / w }'
  fi
  # Every side's MP3s are there, one per input.
  for front in "${fronts[@]}" ref; do
    local made
    made=$(find "$work/out.$front" -name '*.mp3' | wc -l)
    [ "$made" = "$#" ] || { echo "  $name: $front made $made MP3s of $#" >&2; exit 1; }
  done
}
runs_note() { [ "$runs" = 1 ] && echo "one run each" || echo "$runs alternating runs each, medians"; }

if want aac40; then
  n=${AAC40_FILES:-40} s=${AAC40_SECONDS:-60}
  echo "making $n AAC FLVs of $s s ..."
  music_flvs "$work/aac40" a 1 "$n" "$s" aac
  files=("$work"/aac40/a*.flv)
  "$decoder" -i "${files[0]}" -y -acodec copy "$work/warm.mp3" </dev/null 2>/dev/null
  echo "aac40: $n AAC FLVs of $s s, $cpus CPUs, $(runs_note)"
  compare aac40 ffmpeg_per_cpu "ffmpeg+LAME, one per CPU at once" 1.1 "${files[@]}"
  rm -rf "$work/aac40"
fi

if want aac4 || want memory; then
  n=${AAC4_FILES:-4} s=${AAC4_SECONDS:-600}
  # The memory case needs one of them only.
  want aac4 || n=1
  echo "making $n AAC FLVs of $s s ..."
  music_flvs "$work/aac4" l 1 "$n" "$s" aac
fi
if want aac4; then
  files=("$work"/aac4/l*.flv)
  goal=1.1
  [ "$cpus" -lt 8 ] || goal=0.4
  echo "aac4: $n AAC FLVs of $s s, $cpus CPUs, $(runs_note)"
  compare aac4 ffmpeg_per_cpu "ffmpeg+LAME, one per CPU at once" "$goal" "${files[@]}"
fi

if want mp3 || want memory; then
  n=${MP3_FILES:-200}
  if want memory; then
    [ "${MEMORY_LARGE:-500}" -le "$n" ] || n=${MEMORY_LARGE:-500}
  fi
  s=${MP3_SECONDS:-2}
  echo "making $n MP3 FLVs of $s s ..."
  music_flvs "$work/mp3" m 1 "$n" "$s" mp3
fi
if want mp3; then
  n=${MP3_FILES:-200}
  files=()
  for i in $(seq 1 "$n"); do files+=("$(printf '%s/mp3/m%03d.flv' "$work" "$i")"); done
  "$decoder" -i "${files[0]}" -y -acodec copy "$work/warm.mp3" </dev/null 2>/dev/null
  echo "mp3: $n MP3 FLVs of ${MP3_SECONDS:-2} s, $(runs_note)"
  compare mp3 decoder_loop "mirvex.dll in a shell loop" 1.0 "${files[@]}"
  awk -v n="$n" -v w="$(column window 1)" -v r="$(column ref 1)" 'BEGIN {
    printf "  the window'"'"'s cost per job over the decoder: %.1f ms\n", (w - r) * 1000 / n }'
fi

if want overhead; then
  n=${CLIPS:-40} s=${SECONDS_PER_CLIP:-5}
  echo "making $n copies of one MP3 FLV of $s s ..."
  mkdir -p "$work/same"
  ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration="$s" \
    -f lavfi -i testsrc=size=160x120:rate=15:duration="$s" \
    -c:v flv -c:a libmp3lame -b:a 128k -ar 44100 -shortest "$work/clip.flv"
  files=()
  for i in $(seq -w 1 "$n"); do
    cp "$work/clip.flv" "$work/same/clip$i.flv"
    files+=("$work/same/clip$i.flv")
  done
  "$decoder" -i "${files[0]}" -y -acodec copy "$work/warm.mp3" </dev/null 2>/dev/null
  echo "overhead: $n copies of an MP3 FLV of $s s, $(runs_note)"
  compare overhead decoder_loop "mirvex.dll in a shell loop" 1.0 "${files[@]}"
  awk -v n="$n" -v w="$(column window 1)" -v r="$(column ref 1)" -v a11y="${A11Y:-0}" 'BEGIN {
    per = (w - r) * 1000 / n
    printf "  overhead per job: %.1f ms = %.3f intervals of 100 ms (goal: at most 0.1)\n", per, per / 100
    if (a11y == 1)
      printf "  with a screen reader'"'"'s bridge: %.1f ms a job over the decoder (goal: at most 10)\n", per
  }'
  rm -rf "$work/same"
fi

if want pages; then
  n=${PAGES:-10} s=${PAGE_SECONDS:-20}
  echo "making an AAC FLV of $s s for the page jobs ..."
  music_flvs "$work/page" p 1 1 "$s" aac
  video=$work/page/p001.flv
  size=$(stat -c %s "$video")
  # The conversion's own time (median of 5), and from it the download's pace.
  rm -f "$work/conv.use"
  for _ in 1 2 3 4 5; do timed conv "$decoder" -i "$video" -y -acodec copy "$work/conv.mp3"; done
  conv=$(column conv 1)
  rate=$(awk -v b="$size" -v t="$conv" 'BEGIN { printf "%d", b / t }')
  mkfifo "$work/control"
  "$bin/wavelark_videosite" --rate "$rate" "$video" benchvideo01 BENCHtoken1234 <"$work/control" >"$work/site.out" &
  site_pid=$!
  exec 3>"$work/control"
  for _ in $(seq 50); do
    [ -s "$work/site.out" ] && break
    sleep 0.1
  done
  site=$(head -n 1 "$work/site.out")
  [ -n "$site" ] || { echo "the video site did not start" >&2; exit 1; }
  download="$site/get_video?video_id=benchvideo01&t=BENCHtoken1234"
  pages=()
  for i in $(seq 1 "$n"); do pages+=("$(printf '%s/watch?v=benchjob%03d' "$site" "$i")"); done
  # pages_loop OUT ADDRESS...: each job after the other, as a shell does it.
  pages_loop() {
    local out=$1 i=0 page; shift
    for page in "$@"; do
      i=$((i + 1))
      curl -s -S -L -b "" --max-time 120 -o /dev/null "$page" -o "$out/job.flv" "$download"
      "$decoder" -i "$out/job.flv" -y -acodec copy "$out/job$i.mp3" </dev/null 2>/dev/null
      rm -f "$out/job.flv"
    done
  }
  export -f pages_loop
  export download
  took=$(curl -s -S -L -b "" --max-time 120 -w '%{time_total}\n' -o /dev/null "${pages[0]}" \
    -o "$work/paced.flv" "$download" | tail -n 1)
  echo "pages: $n page jobs of a $s s AAC video ($((size / 1000)) kB), $(runs_note)"
  awk -v c="$conv" -v r="$rate" -v t="$took" 'BEGIN {
    printf "  conversion %.3f s; download paced to %.0f kB/s, took %.3f s\n", c, r / 1000, t }'
  compare pages pages_loop "curl, then mirvex.dll, job after job" 0.6 "${pages[@]}"
  site=
fi

if want memory; then
  small=${MEMORY_SMALL:-100} large=${MEMORY_LARGE:-500}
  echo "memory: the window over $small and $large clips of ${MP3_SECONDS:-2} s; the decoder on the longest AAC FLV"
  for count in "$small" "$large"; do
    files=()
    for i in $(seq 1 "$count"); do files+=("$(printf '%s/mp3/m%03d.flv' "$work" "$i")"); done
    rm -f "$work/window.use"
    run_window "$work/out.memory" "${files[@]}"
    read -r _ _ peak _ <"$work/window.use"
    own=$(sed -n 's/^peak_kib=//p' "$work/window.out")
    echo "$peak" >"$work/peak.$count"
    printf '  %4d clips: peak %6.1f MiB (the driver alone, VmHWM: %.1f MiB)\n' "$count" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$own" 'BEGIN { print k / 1024 }')"
  done
  awk -v a="$(cat "$work/peak.$small")" -v b="$(cat "$work/peak.$large")" -v s="$small" -v l="$large" 'BEGIN {
    printf "  %d/%d clips: %.2f (goal: at most 1.1)\n", l, s, b / a }'
  longest=$(ls -S "$work"/aac4/l*.flv | head -n 1)
  /usr/bin/time -f '%M' -o "$work/decoder.rss" "$decoder" -i "$longest" -y -acodec copy "$work/long.mp3" \
    </dev/null >/dev/null 2>&1
  printf '  decoder on %s s of AAC: peak %.1f MiB (goal: at most 64)\n' "${AAC4_SECONDS:-600}" \
    "$(awk '{ print $1 / 1024 }' "$work/decoder.rss")"
fi
