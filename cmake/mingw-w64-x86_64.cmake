# Cross build for 64-bit Windows with Debian's mingw-w64 tool chain:
#   cmake -S . -B build/mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The deliverables are built against the real Windows headers; host-only areas (the stand-in
# platform, the tools, the host test suite, the benchmarks) are left out of such a build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ZR_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ZR_MINGW_TRIPLET}-gcc ${ZR_MINGW_TRIPLET}-gcc-win32 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZR_MINGW_TRIPLET}-g++ ${ZR_MINGW_TRIPLET}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZR_MINGW_TRIPLET}-windres REQUIRED)
find_program(ZR_DLLTOOL NAMES ${ZR_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(ZR_OBJDUMP NAMES ${ZR_MINGW_TRIPLET}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The kernel-mode headers (wdm.h, strmini.h, ...) live in the ddk folder of the mingw-w64 headers.
set(ZR_MINGW_DDK_INCLUDE /usr/${ZR_MINGW_TRIPLET}/include/ddk)
