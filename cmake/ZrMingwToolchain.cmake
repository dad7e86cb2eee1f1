# The part of the mingw-w64 tool chain files that is the same for every architecture; the file
# of an architecture sets CMAKE_SYSTEM_PROCESSOR and ZR_MINGW_TRIPLET and includes it.
set(CMAKE_SYSTEM_NAME Windows)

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
