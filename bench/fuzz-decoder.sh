#!/usr/bin/env bash
# Runs the decoder on mutants of a few generated files (FLV, and what else a
# download may bring: compressed data, text, a playlist, a picture) and counts
# how each run ended. Every run must end one of two ways:
#   mp3     exit 0, and the output folder holds only the MP3, which ffprobe reads
#   failed  a non-zero exit, and the output folder is empty
# Anything else is bad: a hang (10 s limit), a crash (SIGSYS: the sandbox
# stopped it), a sanitizer report, a
# temporary file or a partial MP3 left behind, an unreadable MP3, a run over
# 64 MiB of peak resident memory, a failure that took over 2 s, and, for the
# FLV seeds with MP3 or AAC audio, an MP3 more than 1 s shorter than what
# ffmpeg decodes from the same mutant (damage must cost only the damaged
# part; counted apart as "short" too), and a failure on such a seed where
# ffmpeg decodes more than 1 s (counted apart as "refused"). It prints the
# highest peak memory and the longest run. SANITIZED=1 (for a sanitizer
# build, which needs more of both) reports those two without judging them.
# Mutations: bit flips, truncations, damaged tag sizes, spliced records
# (copied, dropped or moved, also between files) and garbage tails, one to
# three of them per mutant.
#   bench/fuzz-decoder.sh                     1000 mutants of build/bin/mirvex.dll
#   COUNT=3000 SEED=7 DECODER=build-asan/bin/mirvex.dll bench/fuzz-decoder.sh
#   PIPE=1 bench/fuzz-decoder.sh              the input read from a pipe
#   SEEDS='aac*' bench/fuzz-decoder.sh        only the seeds whose names match
#   SPLIT=1 bench/fuzz-decoder.sh             the test build, AAC split into
#                                             chunks of 49 frames (split forced)
# Bad mutants are kept in KEEP (default build/fuzz-bad) with their logs.
# Exits non-zero when any run ended badly.
set -euo pipefail
cd "$(dirname "$0")/.."
split=${SPLIT:-0}
if [ "$split" = 1 ]; then
  decoder=$(realpath -m "${DECODER:-build/bin/mirvex-testing}")
  export MIRVEX_TEST_CHUNK_FRAMES=49
else
  decoder=$(realpath -m "${DECODER:-build/bin/mirvex.dll}")
fi
count=${COUNT:-1000}
seed=${SEED:-1}
keep=${KEEP:-build/fuzz-bad}
jobs=${JOBS:-$(nproc)}
sanitized=${SANITIZED:-0}
pipe=${PIPE:-0}
only=${SEEDS:-*}

[ -x "$decoder" ] || { echo "no $decoder: run scripts/build --target mirvex first" >&2; exit 1; }
command -v ffmpeg >/dev/null && command -v python3 >/dev/null && command -v timeout >/dev/null &&
  [ -x /usr/bin/time ] || scripts/install-deps

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds" "$work/mutants" "$work/runs"

echo "making seed files ..."
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -f lavfi -i "testsrc=size=64x48:rate=10:duration=3" -c:v flv -c:a libmp3lame -b:a 128k -ac 2 \
  -metadata title=seed "$work/seeds/mp3.flv"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -f lavfi -i "testsrc=size=64x48:rate=10:duration=3" -c:v flv -c:a aac -ac 2 "$work/seeds/aac.flv"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=3" \
  -c:a libmp3lame -b:a 32k -ac 1 "$work/seeds/audio-only.flv"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=550:sample_rate=44100:duration=2" \
  -c:a libmp3lame -b:a 64k "$work/secret.mp3"
python3 - "$work/seeds" "$work/secret.mp3" <<'EOF'
import gzip, os, struct, sys, zlib

seeds_dir, secret = sys.argv[1], sys.argv[2]
aac = open(os.path.join(seeds_dir, 'aac.flv'), 'rb').read()

def put(name, data):
    with open(os.path.join(seeds_dir, name), 'wb') as f:
        f.write(data)

# AAC whose stream carries a config midway that names a reserved rate.
pos, out, n = 13, bytearray(aac[:13]), 0
while pos + 15 <= len(aac):
    size = int.from_bytes(aac[pos + 1:pos + 4], 'big')
    tag = aac[pos:pos + 11 + size + 4]
    out += tag
    if aac[pos] == 8:
        n += 1
        if n == 40:
            data = bytes([0xAF, 0x00, 0x17, 0x90])
            out += bytes([8]) + len(data).to_bytes(3, 'big') + tag[4:11] + data + (11 + len(data)).to_bytes(4, 'big')
    pos += 11 + size + 4
put('aac-config-midway.flv', bytes(out))
put('compressed.flv', gzip.compress(aac)[:60000])
put('text.flv', b'<html><body>' + b'This video is not available in your country. ' * 200 + b'</body></html>')
put('playlist.flv', b'#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2,\nfile:' + secret.encode() +
    b'\n#EXTINF:2,\nhttp://127.0.0.1:9/segment.ts\n#EXT-X-ENDLIST\n')

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
put('picture.flv', b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16000, 16000, 8, 2, 0, 0, 0)) +
    chunk(b'IDAT', zlib.compress(bytes(4 * 48001), 9)) + chunk(b'IEND', b''))
EOF

echo "making $count mutants (seed $seed) ..."
python3 - "$work/seeds" "$work/mutants" "$count" "$seed" "$only" <<'EOF'
import fnmatch, os, random, sys

seeds_dir, out_dir, count, seed, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
rng = random.Random(seed)
seeds = {name: open(os.path.join(seeds_dir, name), 'rb').read() for name in sorted(os.listdir(seeds_dir))}

def tags(data):
    """(start, end) of each whole record: header, data and back-pointer."""
    out, pos = [], 13
    while pos + 15 <= len(data):
        size = int.from_bytes(data[pos + 1:pos + 4], 'big')
        end = pos + 11 + size + 4
        if end > len(data):
            break
        out.append((pos, end))
        pos = end
    return out

def bit_flips(data):
    if not data:  # truncated to nothing already
        return data
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        i = rng.randrange(len(data))
        data[i] ^= 1 << rng.randrange(8)
    return bytes(data)

def truncate(data):
    return data[:rng.randrange(len(data))] if data else data

def tag_size(data):
    t = tags(data)
    if not t:
        return bit_flips(data)
    start, end = rng.choice(t)
    size = int.from_bytes(data[start + 1:start + 4], 'big')
    new = rng.choice([0, 1, 0xFFFFFF, rng.randrange(1 << 24), max(0, size + rng.randint(-64, 64)),
                      size * 2, size // 2, len(data)])
    return data[:start + 1] + (new & 0xFFFFFF).to_bytes(3, 'big') + data[start + 4:]

def splice(data):
    t = tags(data)
    other = tags(donor := rng.choice(list(seeds.values())))
    if not t or not other:
        return bit_flips(data)
    a, b = sorted(rng.sample(range(len(other)), 2)) if len(other) > 1 else (0, 0)
    piece = donor[other[a][0]:other[b][1]]
    kind = rng.randrange(3)
    at = rng.choice(t)[0] if rng.random() < 0.8 else rng.randrange(len(data))
    if kind == 0:   # records copied in
        return data[:at] + piece + data[at:]
    i, j = sorted(rng.sample(range(len(t)), 2)) if len(t) > 1 else (0, 0)
    cut = data[:t[i][0]] + data[t[j][1]:]
    if kind == 1:   # records dropped
        return cut
    return cut[:min(at, len(cut))] + data[t[i][0]:t[j][1]] + cut[min(at, len(cut)):]  # moved

def garbage_tail(data):
    n = rng.choice([1, 7, 15, 100, 4096, 70000])
    return data + bytes(rng.randrange(256) for _ in range(n))

mutations = [bit_flips, truncate, tag_size, splice, garbage_tail]
names = [n for n in seeds if fnmatch.fnmatch(n, only)]
for k in range(count):
    name = names[k % len(names)]
    data = seeds[name]
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        data = rng.choice(mutations)(data)
    with open(os.path.join(out_dir, '%05d-%s' % (k, name)), 'wb') as f:
        f.write(data)
EOF

# Seconds of audio ffmpeg decodes from a file, at a common rate.
seconds() {
  ffmpeg -nostdin -v quiet -i "$1" -map 0:a:0 -ac 1 -ar 8000 -f s16le - 2>/dev/null | wc -c |
    awk '{ printf "%.2f", $1 / 16000 }'
}
export -f seconds

# One run; prints "<verdict> <mutant> <detail>".
run_one() {
  local mutant=$1 name dir rc listing
  name=$(basename "$mutant")
  dir="$work/runs/$name"
  mkdir -p "$dir/out"
  set +e
  # time reports the decoder's peak resident memory and its running time.
  if [ "$pipe" = 1 ]; then
    /usr/bin/time -q -f '%M %e %x' -o "$dir/usage" \
      timeout -s KILL 10 bash -c 'cat "$1" | exec "$2" -i /dev/stdin -y -acodec copy "$3"' _ \
      "$mutant" "$decoder" "$dir/out/out.mp3" </dev/null >"$dir/log" 2>&1
  else
    /usr/bin/time -q -f '%M %e %x' -o "$dir/usage" \
      timeout -s KILL 10 "$decoder" -i "$mutant" -y -acodec copy "$dir/out/out.mp3" </dev/null >"$dir/log" 2>&1
  fi
  rc=$?
  set -e
  read -r kb seconds _ < <(tail -1 "$dir/usage")
  echo "$kb $seconds $name" >"$dir/measure"
  listing=$(ls -A "$dir/out")
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$dir/log"; then
    echo "bad $name sanitizer report (exit $rc)"
  elif [ "$rc" -eq 137 ]; then
    echo "bad $name no end within 10 s"
  elif [ "$rc" -eq $((128 + 31)) ]; then
    echo "bad $name stopped by its sandbox (SIGSYS)"
  elif [ "$rc" -ge 128 ]; then
    echo "bad $name died of signal $((rc - 128))"
  elif [ "$sanitized" != 1 ] && [ "$kb" -gt $((64 * 1024)) ]; then
    echo "bad $name peak memory $((kb / 1024)) MiB"
  elif [ "$sanitized" != 1 ] && [ "$rc" -ne 0 ] && awk -v s="$seconds" 'BEGIN { exit !(s > 2) }'; then
    echo "bad $name failed only after $seconds s"
  elif [ "$rc" -eq 0 ]; then
    if [ "$listing" != "out.mp3" ]; then
      echo "bad $name exit 0, folder holds: $listing"
    elif [ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$dir/out/out.mp3" 2>/dev/null)" != "mp3" ]; then
      echo "bad $name exit 0, ffprobe cannot read the MP3"
    elif [[ $name =~ -(aac|aac-config-midway|mp3|audio-only)\.flv$ ]] &&
      ! awk -v o="$(seconds "$dir/out/out.mp3")" -v r="$(seconds "$mutant")" 'BEGIN { exit !(o >= r - 1) }'; then
      echo "bad $name short: $(seconds "$dir/out/out.mp3") s of ffmpeg's $(seconds "$mutant") s"
    else
      echo "mp3 $name"
    fi
  elif [ -n "$listing" ]; then
    echo "bad $name exit $rc, left: $listing"
  elif [[ $name =~ -(aac|aac-config-midway|mp3|audio-only)\.flv$ ]] &&
    awk -v r="$(seconds "$mutant")" 'BEGIN { exit !(r > 1) }'; then
    echo "bad $name refused: ffmpeg decodes $(seconds "$mutant") s"
  else
    echo "failed $name"
  fi
}
export -f run_one
export decoder work sanitized pipe

echo "running $decoder on $count mutants, $jobs at a time ..."
find "$work/mutants" -type f | sort | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} >"$work/verdicts"
# A sanitizer build's sandbox only logs what it would refuse (the kernel's
# audit lines, type 1326); name those calls. The kernel's log is a ring, so
# it holds those of the last runs.
if [ "$sanitized" = 1 ]; then
  dmesg 2>/dev/null | grep 'type=1326' | grep -F "exe=\"$(dirname "$decoder")/" | grep -o 'syscall=[0-9]*' |
    cut -d= -f2 | sort -nu >"$work/logged" || true
  : >"$work/names"
  while read -r n; do
    awk -v n="$n" '$1 == "#define" && $3 == n { sub("__NR_", "", $2); print $2 }' \
      /usr/include/x86_64-linux-gnu/asm/unistd_64.h >>"$work/names"
  done <"$work/logged"
  echo "calls the sandbox logged: $(tr '\n' ' ' <"$work/names")"
fi

mp3=$(grep -c '^mp3 ' "$work/verdicts" || true)
failed=$(grep -c '^failed ' "$work/verdicts" || true)
bad=$(grep -c '^bad ' "$work/verdicts" || true)
for kind in $(ls "$work/seeds"); do
  printf '  %-22s mp3 %4d  failed cleanly %4d  bad %d\n' "$kind" \
    "$(grep -c "^mp3 .*-$kind" "$work/verdicts" || true)" "$(grep -c "^failed .*-$kind" "$work/verdicts" || true)" \
    "$(grep -c "^bad .*-$kind" "$work/verdicts" || true)"
done
short=$(grep -c '^bad .* short: ' "$work/verdicts" || true)
refused=$(grep -c '^bad .* refused: ' "$work/verdicts" || true)
echo "mutants $count$([ "$pipe" = 1 ] && echo ', through a pipe')$([ "$split" = 1 ] && echo ', AAC split'): mp3 $mp3, failed cleanly $failed, bad $bad (of them short against ffmpeg by more than 1 s: $short, refused where ffmpeg decodes over 1 s: $refused)"
cat "$work"/runs/*/measure | sort -n | tail -1 | awk '{ printf "highest peak memory: %.1f MiB (%s)\n", $1 / 1024, $3 }'
cat "$work"/runs/*/measure | sort -g -k2 | tail -1 | awk '{ printf "longest run: %.2f s (%s)\n", $2, $3 }'
if [ "$bad" -gt 0 ]; then
  mkdir -p "$keep"
  grep '^bad ' "$work/verdicts" | while read -r _ name detail; do
    echo "  $name: $detail"
    cp "$work/mutants/$name" "$keep/"
    cp "$work/runs/$name/log" "$keep/$name.log"
  done
  echo "bad mutants and their logs kept in $keep"
  exit 1
fi
