# Windows cross build (toolchain file cmake/mingw-w64-x86_64.cmake).
#
# The deliverable areas keep their own CMakeLists.txt. Where they link a stand-in interface of
# platform/, the cross build offers a target of the same name that stands for the real Windows
# library (platform/windows), so the same area files describe both builds. What only the Windows
# images need (module-definition files, resources, subsystem and entry of each image) is added
# to the deliverable targets by zr_windows_deliverables() once every area has been read.

set(ZR_WINDOWS ON)
# There is no GoogleTest, no benchmark library and no sanitizer runtime for this target; the
# tests that run on Windows are plain programs (tests/windows) driven from the host build.
set(ZR_BUILD_TESTS OFF)
set(ZR_BUILD_BENCH OFF)
set(ZR_SANITIZE OFF)

# Resources (the decompressor's dialog) are compiled by windres.
enable_language(RC)

set(ZR_WINDOWS_AREAS
  platform/windows
  decoder
  driver
  codec
  uninstall
  package
  tests/windows
)

# User-mode images carry their C and C++ run-time code, so that they need nothing on the
# target but the system's own DLLs.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static")

include(ZrWindowsDeliverables)
