#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh plain   -> build/plain (g++, optimised, with debug info)
#   scripts/build.sh asan    -> build/asan  (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
#   scripts/build.sh tsan    -> build/tsan  (clang, ThreadSanitizer)
#   scripts/build.sh fuzz    -> build/fuzz  (clang, libFuzzer + ASan + UBSan; only the fuzz programs)
#   scripts/build.sh mingw   -> build/mingw (mingw-w64 cross build of the 64-bit Windows images)
#   scripts/build.sh mingw32 -> build/mingw32 (mingw-w64 cross build of the 32-bit Windows images)
#   scripts/build.sh KIND TARGET...  builds only those targets of the tree
# ZR_JOBS sets the number of parallel jobs of builds and test runs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-plain}"
dir="$root/build/$kind"
case "$kind" in
  plain) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc) ;;
  asan)  args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZR_SANITIZE=ON -DZR_BUILD_BENCH=OFF) ;;
  # ThreadSanitizer for the tests that run the driver's sides on threads (the CI run builds only those).
  tsan)  args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g"
               -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DZR_BUILD_BENCH=OFF) ;;
  fuzz)  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZR_SANITIZE=ON -DZR_FUZZ=ON
               -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF) ;;
  mingw) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake") ;;
  mingw32) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake") ;;
  *) echo "build.sh: unknown build kind '$kind' (plain, asan, tsan, fuzz, mingw or mingw32)" >&2; exit 2 ;;
esac
# Configuring every time is cheap and picks up components added since the last run. The
# project's own trees treat warnings as errors (a plain CMake configuration does not).
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" -DZR_WARNINGS_AS_ERRORS=ON >/dev/null
targets=("${@:2}")
cmake --build "$dir" -j "${ZR_JOBS:-$(nproc)}" ${targets[@]:+--target "${targets[@]}"}
