# Sourced by the batch benches: music-like FLVs, different in every file.
# music_flvs DIR PREFIX FIRST LAST SECONDS AUDIO [VIDEO]
#   writes DIR/PREFIXnnn.flv for nnn from FIRST to LAST (three digits), each
#   SECONDS long: chords that move over pink noise, the chords taken from
#   where the file would sit in one long piece and the noise seeded by nnn,
#   so that no two files hold the same audio.
#   AUDIO: aac (128 kbit/s) or mp3 (LAME, 128 kbit/s).
#   VIDEO: full (320x240, 25 frames a second, 500 kbit/s FLV1; default) or
#   tiny (64x48, one frame a second), for inputs whose video does not matter.
# Files are made side by side, one per CPU the caller may use.
music_flvs() {
  local dir=$1 prefix=$2 first=$3 last=$4 seconds=$5 audio=$6 video=${7:-full}
  mkdir -p "$dir"
  seq "$first" "$last" | xargs -P "$(nproc)" -I{} bash -c '
    set -e
    n=$1 dir=$2 prefix=$3 s=$4 audio=$5 video=$6
    out=$(printf "%s/%s%03d.flv" "$dir" "$prefix" "$n")
    [ -s "$out" ] && exit 0
    o=$(( n * s ))
    case $audio in
      aac) acodec=(-c:a aac -b:a 128k) ;;
      mp3) acodec=(-c:a libmp3lame -b:a 128k -ar 44100) ;;
    esac
    case $video in
      full) vsrc="testsrc2=size=320x240:rate=25:duration=$s"; vcodec=(-c:v flv -b:v 500k) ;;
      tiny) vsrc="testsrc=size=64x48:rate=1:duration=$s"; vcodec=(-c:v flv -b:v 16k) ;;
    esac
    ffmpeg -nostdin -v error -y \
      -f lavfi -i "$vsrc" \
      -f lavfi -i "aevalsrc=0.2*sin(2*PI*(220+20*floor((t+$o)/3))*t)+0.15*sin(2*PI*(330+30*floor((t+$o)/5))*t)|0.2*sin(2*PI*(277+10*floor((t+$o)/4))*t)+0.1*sin(2*PI*440*t):s=44100:d=$s" \
      -f lavfi -i "anoisesrc=color=pink:amplitude=0.1:sample_rate=44100:duration=$s:seed=$n" \
      -filter_complex "[1:a][2:a]amix=inputs=2:normalize=0[a]" -map 0:v -map "[a]" \
      "${vcodec[@]}" "${acodec[@]}" -ac 2 "$out.part.flv"
    mv "$out.part.flv" "$out"
  ' _ {} "$dir" "$prefix" "$seconds" "$audio" "$video"
}
