#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, cross-builds the Windows images,
# builds the plain and the sanitizer trees, and runs every test in both (the plain tree also
# runs the Windows images on Wine).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== mingw build" >&2
"$root/scripts/build.sh" mingw
for kind in plain asan; do
  echo "== $kind build" >&2
  "$root/scripts/build.sh" "$kind"
  echo "== $kind tests" >&2
  ctest --test-dir "$root/build/$kind" --output-on-failure -j "$(nproc)"
done
