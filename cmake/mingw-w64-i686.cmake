# Cross build for 32-bit Windows (i686) with Debian's mingw-w64 tool chain:
#   cmake -S . -B build/mingw32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# The same deliverables from the same sources as the 64-bit build; the images run on Windows 9x
# (unKW415), 2000, XP and later 32-bit systems, and in the 32-bit view of 64-bit ones.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(ZR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/ZrMingwToolchain.cmake)
