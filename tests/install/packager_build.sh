#!/usr/bin/env bash
# The packager's build, as a distribution would make it: for g++ and for clang, a plain Release
# configuration (warnings are not errors there), only the installed targets built, installed into
# a temporary prefix; then, with the build tree removed, the installed kwj6 (--version, an encode
# and a decode through the installed decompressor), the GStreamer plugin in GStreamer's plugin
# folder under the prefix, and a program built against the decoder through its pkg-config file,
# whose decode must equal kwj6's.
#   packager_build.sh SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
source_dir="$1"
work="$2"
version="$3"
jobs="${ZR_JOBS:-2}"
rm -rf "$work"
mkdir -p "$work"
have_gst=0
pkg-config --exists gstreamer-1.0 gstreamer-base-1.0 gstreamer-video-1.0 && have_gst=1
for compiler in g++ clang++; do
  case "$compiler" in g++) cc=gcc ;; clang++) cc=clang ;; esac
  build="$work/build-$cc"
  prefix="$work/prefix-$cc"
  echo "== $compiler: configure, build, install" >&2
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
        -DCMAKE_C_COMPILER="$cc" -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  targets=(kwj6 zr415dec zr_decoder)
  [ "$have_gst" = 1 ] && targets+=(gstkwj6)
  cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$work/build-$cc.log" 2>&1 ||
    { tail -40 "$work/build-$cc.log" >&2; echo "packager_build: the $compiler Release build failed" >&2; exit 1; }
  cmake --install "$build" >/dev/null
  pc="$(find "$prefix" -name zr415-decoder.pc | head -1)"
  [ -n "$pc" ] || { echo "packager_build: no zr415-decoder.pc under $prefix" >&2; exit 1; }
  libdir="$(dirname "$(dirname "$pc")")"
  rm -rf "$build"

  echo "== $compiler: the installed files" >&2
  kwj6="$prefix/bin/kwj6"
  [ "$("$kwj6" --version)" = "kwj6 (zr415) $version" ] || { echo "packager_build: kwj6 --version says '$("$kwj6" --version)'" >&2; exit 1; }
  "$kwj6" demo "$work/demo-$cc" >/dev/null
  sample="$work/demo-$cc/sample-320x240.kwj6"
  "$kwj6" decode "$sample" "$work/codec-$cc.png" --decoder codec --size 176x144 >/dev/null
  "$kwj6" decode "$sample" "$work/kwj6-$cc.raw" --size 320x240 >/dev/null
  if [ "$have_gst" = 1 ]; then
    plugin="$libdir/gstreamer-1.0/libgstkwj6.so"
    [ -f "$plugin" ] || { echo "packager_build: no GStreamer plugin at $plugin" >&2; exit 1; }
    GST_REGISTRY="$work/gst-registry-$cc.bin" gst-inspect-1.0 --gst-plugin-path="$libdir/gstreamer-1.0" kwj6dec \
      >/dev/null || { echo "packager_build: GStreamer does not find kwj6dec in the prefix" >&2; exit 1; }
  fi
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  [ "$(pkg-config --modversion zr415-decoder)" = "$version" ]
  # shellcheck disable=SC2046
  "$compiler" -std=c++20 -O2 "$source_dir/tests/install/consumer.cpp" $(pkg-config --cflags --libs zr415-decoder) \
    -o "$work/consumer-$cc"
  "$work/consumer-$cc" "$sample" 320 240 "$work/consumer-$cc.raw"
  cmp "$work/consumer-$cc.raw" "$work/kwj6-$cc.raw" || { echo "packager_build: the installed decoder decodes otherwise than kwj6" >&2; exit 1; }
  unset PKG_CONFIG_PATH
done
echo "packager_build: g++ and clang Release builds installed and work from their prefix"
