#!/usr/bin/env bash
# Makes the decoder benchmark's photographs from Debian packages of pictures, as PNG files named
# by kind (landscape, close-up, texture, dark, flat):
#   bench/decoder/photographs.sh [OUTDIR]          (default build/photographs)
#   build/plain/bench/decoder/decoder_bench --picture build/photographs
# The packages are fetched with apt-get download and unpacked into a work folder, not installed,
# so none of their dependencies come along and the system is left as it was. ffmpeg (installed
# with apt-get when it is missing) turns each picture into a PNG at its own size; the benchmark
# cuts and scales it to every size it codes. Only the benchmark uses these files; no test does.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/photographs}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# package | file in the package | name
pictures=(
  "mate-backgrounds|usr/share/backgrounds/mate/nature/Dune.jpg|landscape-dune"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/Storm.jpg|landscape-storm"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/camera.png|landscape-camera"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/LadyBird.jpg|closeup-ladybird"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/FreshFlower.jpg|closeup-freshflower"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/YellowFlower.jpg|closeup-yellowflower"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/chelsea.png|closeup-chelsea"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/coffee.png|closeup-coffee"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/GreenMeadow.jpg|texture-greenmeadow"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/Blinds.jpg|texture-blinds"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/gravel.png|texture-gravel"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/grass.png|texture-grass"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/hubble_deep_field.jpg|dark-hubble"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/rocket.jpg|dark-rocket"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/Aqua.jpg|flat-aqua"
  "mate-backgrounds|usr/share/backgrounds/mate/nature/Wood.jpg|flat-wood"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/page.png|flat-page"
)

if ! command -v ffmpeg >/dev/null; then
  apt-get install -y ffmpeg >/dev/null || { apt-get update >/dev/null && apt-get install -y ffmpeg >/dev/null; }
fi

work="$(mktemp -d)"
chmod 755 "$work"  # apt-get download runs as its own user where it can
trap 'rm -rf "$work"' EXIT
packages=()
for p in "${pictures[@]}"; do
  package="${p%%|*}"
  [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
done
(cd "$work" && { apt-get download "${packages[@]}" >/dev/null 2>&1 ||
                 { apt-get update >/dev/null && apt-get download "${packages[@]}" >/dev/null; }; })
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/files"; done

for p in "${pictures[@]}"; do
  IFS='|' read -r package file name <<<"$p"
  ffmpeg -loglevel error -y -i "$work/files/$file" -frames:v 1 -pix_fmt rgb24 "$out/$name.png"
  echo "$out/$name.png ($package)"
done
