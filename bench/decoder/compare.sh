#!/usr/bin/env bash
# Compares the decoder benchmark of two build trees in the same minutes, photograph by photograph:
#   bench/decoder/compare.sh BUILD_A BUILD_B [PHOTOGRAPHS [ROUNDS [ROUND_MS [CORE...]]]]
# (defaults: build/photographs, 21 rounds of 10 ms, core 2). Each tree's decoder_bench runs once
# per photograph, the two one after the other (which goes first alternates), so that both see the
# machine in the same state; on a machine whose speed drifts over minutes, two runs made at
# different times do not compare. With several cores the photographs are shared out among them
# (one process per core). Prints, for each tree, every path's worst, second and third worst and
# median ratio over the photographs, with the case of the worst; the full tables are kept in
# OUT (default a temporary folder, named at the end; set COMPARE_OUT to keep them elsewhere).
# Each tree's decoder_bench loads the decompressor from its own tree, so keep both trees built.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[[ $# -ge 2 ]] || { sed -n '2,11p' "$0" >&2; exit 2; }
trees=("$1" "$2")
photographs="${3:-$root/build/photographs}"
rounds="${4:-21}"
roundMs="${5:-10}"
cores=("${@:6}")
[[ ${#cores[@]} -gt 0 ]] || cores=(2)
for t in "${trees[@]}"; do
  [[ -x "$t/bench/decoder/decoder_bench" ]] || { echo "compare.sh: $t/bench/decoder/decoder_bench not built" >&2; exit 2; }
done
shopt -s nullglob
pictures=("$photographs"/*.png "$photographs"/*.ppm)
[[ ${#pictures[@]} -gt 0 ]] || { echo "compare.sh: no PNG or PPM files in $photographs (bench/decoder/photographs.sh)" >&2; exit 2; }
out="${COMPARE_OUT:-$(mktemp -d)}"
mkdir -p "$out/a" "$out/b"

runShare() {  # core index -> runs every n-th photograph on that core
  local c="$1" core="${cores[$1]}" i
  for ((i = c; i < ${#pictures[@]}; i += ${#cores[@]})); do
    local p="${pictures[$i]}" name order side tree
    name="$(basename "${p%.*}")"
    if ((i % 2 == 0)); then order="a b"; else order="b a"; fi
    for side in $order; do
      tree="${trees[0]}"
      [[ $side == b ]] && tree="${trees[1]}"
      taskset -c "$core" "$tree/bench/decoder/decoder_bench" --picture "$p" --no-scene --rounds "$rounds" \
        --round-ms "$roundMs" >"$out/$side/$name.txt"
    done
  done
}
pids=()
for c in "${!cores[@]}"; do
  runShare "$c" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The per-case rows of decoder_bench: picture, set, path, size, ours us, peer us, ratio, bytes.
summary() {
  cat "$1"/*.txt | awk '$2 ~ /^[0-9]+$/ && NF >= 8 { print $3 " " $4, $7, $1 " set " $2 }' | sort -k1,2 -k3,3g |
    awk '
      { key = $1 " " $2; n[key]++; r[key, n[key]] = $3; if (n[key] == 1) worst[key] = $4 " " $5 " " $6 }
      END {
        for (k in n) {
          m = n[k]; med = m % 2 ? r[k, (m + 1) / 2] : (r[k, m / 2] + r[k, m / 2 + 1]) / 2
          printf "%-32s worst %s (%s)  next %s %s  median %.2f  cases %d\n", k, r[k, 1], worst[k], r[k, 2], r[k, 3], med, m
        }
      }' | sort
}
echo "== A: ${trees[0]}"
summary "$out/a"
echo "== B: ${trees[1]}"
summary "$out/b"
echo "(tables in $out)"
