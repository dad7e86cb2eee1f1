#!/usr/bin/env bash
# The whole test suite from nothing: installs what is missing, cross-builds the Windows images
# (x86-64 and i686), builds the plain and the sanitizer trees, and runs every test in both (the plain tree also
# runs the Windows images on Wine); then the threaded capture and decompressor tests under ThreadSanitizer, and
# the fuzz programs for a minute each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== mingw builds (x86-64, i686)" >&2
"$root/scripts/build.sh" mingw
"$root/scripts/build.sh" mingw32
for kind in plain asan; do
  echo "== $kind build" >&2
  "$root/scripts/build.sh" "$kind"
  echo "== $kind tests" >&2
  ctest --test-dir "$root/build/$kind" --output-on-failure -j "${ZR_JOBS:-$(nproc)}"
done
# ThreadSanitizer: only the tests that run things on threads of their own (the poll worker, the
# packet routine and property requests; the decompressor called from two threads); any race
# report fails them.
echo "== tsan build (capture_threads_test, codec_tests)" >&2
"$root/scripts/build.sh" tsan capture_threads_test codec_tests zr415dec
echo "== tsan tests" >&2
TSAN_OPTIONS="halt_on_error=1:exitcode=66" ctest --test-dir "$root/build/tsan" --output-on-failure --no-tests=error \
  -R 'CaptureThreads|CodecTest\.(GuardMakes|AboutBoxKeeps)|DecompressTest\.(TwoThreads|DecompressFromAnotherThread)'
echo "== fuzz build" >&2
"$root/scripts/build.sh" fuzz
echo "== fuzz runs" >&2
"$root/scripts/fuzz.sh"
