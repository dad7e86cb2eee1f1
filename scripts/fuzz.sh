#!/usr/bin/env bash
# Runs every fuzz program of build/fuzz (scripts/build.sh fuzz) for a bounded time, two at a
# time. Each run starts from the target's committed seeds (fuzz/<target>/corpus) and the inputs
# of faults found before (fuzz/<target>/regressions), which it replays first; new inputs go to
# build/fuzz/run/<target>, crash inputs to build/fuzz/run/<target>-crash-*. Fails on any crash,
# leak, sanitizer report or failed check, and prints one summary line per target.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 60, or ZR_FUZZ_SECONDS)
# Extra libFuzzer flags of a target are in fuzz/<target>/options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${ZR_FUZZ_SECONDS:-60}}"
run="$root/build/fuzz/run"
rm -rf "$run"
mkdir -p "$run"
# The sandboxes of the file system stand-ins are made in TMPDIR: a memory file system when
# there is one, for speed.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR="$(mktemp -d /dev/shm/zr-fuzz-XXXXXX)"
  trap 'rm -rf "$TMPDIR"' EXIT
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

fuzz_one() {
  local target="$1" program="$2"
  local dirs=("$run/$target" "$root/fuzz/$target/corpus")
  [[ -d "$root/fuzz/$target/regressions" ]] && dirs+=("$root/fuzz/$target/regressions")
  local options=()
  [[ -f "$root/fuzz/$target/options" ]] && read -r -a options < "$root/fuzz/$target/options"
  mkdir -p "$run/$target"
  local status=0
  "$program" "${dirs[@]}" -max_total_time="$seconds" -error_exitcode=77 -timeout=60 -rss_limit_mb=3072 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$run/$target-crash-" "${options[@]}" \
    > "$run/$target.log" 2>&1 || status=$?
  local executions speed coverage
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$target.log" | tail -1 || true)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$run/$target.log" | tail -1 || true)
  coverage=$( (grep -o 'cov: [0-9]*' "$run/$target.log" || true) | tail -1 | cut -d' ' -f2)
  if [[ $status -eq 0 ]]; then
    echo "fuzz: $target: ${executions:-?} executions in $seconds s (${speed:-?}/s), coverage ${coverage:-?}: ok" \
      > "$run/$target.summary"
  else
    {
      echo "fuzz: $target: FAILED (exit $status) after ${executions:-?} executions; log $run/$target.log"
      tail -n 60 "$run/$target.log"
      ls "$run/$target"-crash-* 2>/dev/null | sed 's/^/fuzz: crash input: /'
    } > "$run/$target.summary"
  fi
  return $status
}

programs=("$root"/build/fuzz/fuzz/*/*_fuzz)
[[ -x "${programs[0]}" ]] || { echo "fuzz.sh: no fuzz programs in build/fuzz (scripts/build.sh fuzz)" >&2; exit 2; }
failed=0
running=0
for program in "${programs[@]}"; do
  target="$(basename "$program" _fuzz)"
  fuzz_one "$target" "$program" &
  running=$((running + 1))
  if ((running >= 2)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
cat "$run"/*.summary
exit $failed
