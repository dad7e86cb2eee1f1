#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the system's main demonstration.
# Output goes to ./out (or the folder given as the first argument).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/out}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" plain
mkdir -p "$out"
exec "$root/build/plain/tools/kwj6/kwj6" capture "$out"
