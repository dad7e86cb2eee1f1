# Cross build for 64-bit Windows with Debian's mingw-w64 tool chain:
#   cmake -S . -B build/mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The deliverables are built against the real Windows headers; host-only areas (the stand-in
# platform, the tools, the host test suite, the benchmarks) are left out of such a build.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ZR_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/ZrMingwToolchain.cmake)
