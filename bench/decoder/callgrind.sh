#!/usr/bin/env bash
# Instructions per frame of our decoder and of libjpeg-turbo on every case of decoder_bench,
# counted by callgrind (stable where timings are not):
#   bench/decoder/callgrind.sh [BUILD_DIR [FRAMES [--picture FILE] [--set N]]]
# (default build/plain, 5 frames, the generated scene with quantisation set 3)
# Each count covers only the measured frames (DecodeMeasuredFrames in decoder_frames), after one
# frame that sets everything up.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/plain}"
frames="${2:-5}"
picture=("${@:3}")  # passed on to decoder_frames
program="$build/bench/decoder/decoder_frames"
[[ -x "$program" ]] || { echo "callgrind.sh: $program not built (scripts/build.sh plain)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

count() {  # path size side -> instructions per frame
  local log="$work/log" out="$work/callgrind.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=DecodeMeasuredFrames \
    "$program" "$1" "$2" "$3" "$frames" "${picture[@]}" >"$work/stdout" 2>"$log" || { cat "$log" >&2; exit 1; }
  local total
  total="$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$log")"
  echo $(( total / frames ))
}

printf '%-14s %-18s %14s %14s %7s\n' path size "ours Ir/frame" "peer Ir/frame" "ratio"
cases=(
  "rgb24-direct 640x480" "rgb24-planes 640x480" "i420 640x480" "codec 640x480"
  "rgb24-direct 320x240" "rgb24-planes 320x240" "i420 320x240" "codec 320x240"
  "rgb24-scaled 320x240->352x288" "i420-scaled 320x240->352x288"
  "rgb24-scaled 320x240->160x120" "i420-scaled 320x240->160x120"
)
for c in "${cases[@]}"; do
  read -r path size <<<"$c"
  ours="$(count "$path" "$size" ours)"
  peer="$(count "$path" "$size" peer)"
  printf '%-14s %-18s %14d %14d %7.2f\n' "$path" "$size" "$ours" "$peer" "$(echo "$peer / $ours" | bc -l)"
done
