#!/usr/bin/env bash
# Installs the Debian packages the project needs; packages already present are skipped,
# so a second run costs no network access.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev
  libclang-rt-14-dev
)
# Extra packages an area needs can be listed, one per line, in scripts/packages.d/*.txt
if compgen -G "$(dirname "$0")/packages.d/*.txt" >/dev/null; then
  while read -r p; do
    [[ -n "$p" && "$p" != \#* ]] && PACKAGES+=("$p")
  done < <(cat "$(dirname "$0")"/packages.d/*.txt)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (name:arch) need that architecture enabled before the update.
for p in "${missing[@]}"; do
  if [[ "$p" == *:* ]]; then
    arch="${p##*:}"
    if [[ "$arch" != "$(dpkg --print-architecture)" ]] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "setup: enabling the $arch architecture" >&2
      $SUDO dpkg --add-architecture "$arch"
    fi
  fi
done
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
