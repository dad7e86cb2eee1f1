# Lays out the driver package of one architecture: the images and the INF made for them.
#   cmake -DARCH=amd64|x86 -DPACKAGE_DIR=... -DIMAGES_DIR=... -DSOURCE_DIR=...
#         -DVENDOR_ID=0E5D -DPRODUCT_ID=0415 [-DZR415CMD=path] [-DWOW64_IMAGES=folder]
#         -P package/make_package.cmake
# The product name and the device descriptions are the NT uninstaller's build settings
# (uninstall/nt/build_settings.h), so that it removes exactly what this package installs.
# zr415cmd.sys, the USB camera library module, is not built here: a build of it given as
# ZR415CMD, or put into the package folder by hand, is copied by the INF; without one the INF
# leaves it out. WOW64_IMAGES (amd64 only) is the images folder of the i686 build, whose
# decompressor is installed for 32-bit applications. The uninstaller stays the 64-bit zr415unnt:
# a 32-bit program on 64-bit Windows cannot remove devices (SetupAPI answers ERROR_IN_WOW64).
# CATALOG=ON names the catalog zr415.cat in the INF, for signing (Setup refuses to copy the INF
# while the catalog it names is missing).
cmake_minimum_required(VERSION 3.25)

foreach(v ARCH PACKAGE_DIR IMAGES_DIR SOURCE_DIR VENDOR_ID PRODUCT_ID)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "make_package: ${v} is not given")
  endif()
endforeach()

# --- build settings shared with the uninstaller
file(READ "${SOURCE_DIR}/uninstall/nt/build_settings.h" settings)
if(NOT settings MATCHES "#define ZR415_PRODUCT_NAME \"([^\"]+)\"")
  message(FATAL_ERROR "make_package: no ZR415_PRODUCT_NAME in uninstall/nt/build_settings.h")
endif()
set(PRODUCT_NAME "${CMAKE_MATCH_1}")
if(NOT settings MATCHES "kDeviceDescriptions\\[\\] = {([^}]*)}")
  message(FATAL_ERROR "make_package: no kDeviceDescriptions in uninstall/nt/build_settings.h")
endif()
string(REGEX MATCHALL "\"[^\"]*\"" descriptions "${CMAKE_MATCH_1}")
list(LENGTH descriptions count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "make_package: kDeviceDescriptions holds ${count} texts, not 3")
endif()
list(TRANSFORM descriptions REPLACE "\"" "")
list(GET descriptions 0 DESCRIPTION_VIDEO)
list(GET descriptions 1 DESCRIPTION_BULK)
list(GET descriptions 2 DESCRIPTION_COMPOSITE)
foreach(id VENDOR_ID PRODUCT_ID)
  if(NOT "${${id}}" MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "make_package: ${id} '${${id}}' is not four hexadecimal digits")
  endif()
  string(TOUPPER "${${id}}" ${id})
endforeach()
# The decompressor's own description (ICINFO szDescription), which the registration repeats.
set(CODEC_DESCRIPTION "KWJ6 CODEC driver")
if(NOT DEFINED DRIVER_VERSION)
  set(DRIVER_VERSION "1.0.0.0")
endif()
string(TIMESTAMP DRIVER_DATE "%m/%d/%Y" UTC)

# --- images
set(images zr415.sys zr415dec.dll zr415unnt.exe)
if(ARCH STREQUAL "x86")
  list(APPEND images unKW415.exe)
elseif(NOT ARCH STREQUAL "amd64")
  message(FATAL_ERROR "make_package: ARCH is x86 or amd64, not '${ARCH}'")
endif()
file(MAKE_DIRECTORY "${PACKAGE_DIR}")
foreach(image IN LISTS images)
  file(COPY_FILE "${IMAGES_DIR}/${image}" "${PACKAGE_DIR}/${image}" ONLY_IF_DIFFERENT)
endforeach()
if(DEFINED ZR415CMD AND NOT ZR415CMD STREQUAL "")
  file(COPY_FILE "${ZR415CMD}" "${PACKAGE_DIR}/zr415cmd.sys" ONLY_IF_DIFFERENT)
endif()
set(wow64 OFF)
if(ARCH STREQUAL "amd64" AND DEFINED WOW64_IMAGES AND EXISTS "${WOW64_IMAGES}/zr415dec.dll")
  file(COPY_FILE "${WOW64_IMAGES}/zr415dec.dll" "${PACKAGE_DIR}/zr415dec32.dll" ONLY_IF_DIFFERENT)
  set(wow64 ON)
else()
  file(REMOVE "${PACKAGE_DIR}/zr415dec32.dll")
endif()

# --- the INF
set(files ${images})
set(ZR415CMD_FILE "")
if(EXISTS "${PACKAGE_DIR}/zr415cmd.sys")
  list(APPEND files zr415cmd.sys)
  set(ZR415CMD_FILE "\nzr415cmd.sys")
endif()
set(DESTINATIONS "")
set(UNINSTALLER_DIR 11)
set(UNINSTALLER_FILE zr415unnt.exe)
set(CODEC32_COPY "")
set(CODEC32_ADDREG "")
set(ARCHITECTURE_SECTIONS "")
if(ARCH STREQUAL "amd64")
  set(ARCHITECTURE_TEXT "64-bit Windows (x64)")
  set(SIGNATURE "$Windows NT$")
  set(NT "NTamd64")
  set(MODELS "KW.NTamd64")
  # 64-bit Windows reads only the decorated line. The first one is for zr415unnt, which takes
  # the text after "=" of each line as the name of a models section and stops at the first that
  # is not there: so it finds the camera's ids and deletes the copied INF.
  set(MANUFACTURER "%KW%=KW.NTamd64\n%KW%=KW,NTamd64")
  if(wow64)
    list(APPEND files zr415dec32.dll)
    string(APPEND DESTINATIONS "ZR415.Codec32.Files=16425\n")
    set(CODEC32_COPY ",ZR415.Codec32.Files")
    set(CODEC32_ADDREG ",ZR415.Codec32.AddReg")
    file(READ "${CMAKE_CURRENT_LIST_DIR}/wow64.inf.in" ARCHITECTURE_SECTIONS)
  endif()
else()
  set(ARCHITECTURE_TEXT "32-bit Windows (x86) of the NT family from Windows 2000 on, and Windows 98")
  set(SIGNATURE "$CHICAGO$")
  set(NT "NTx86")
  set(MODELS "KW")
  set(MANUFACTURER "%KW%=KW")
  string(APPEND DESTINATIONS "ZR415.Driver98.Files=10,system32\\drivers\nZR415.Uninstaller98.Files=11\n")
  file(READ "${CMAKE_CURRENT_LIST_DIR}/win98.inf.in" ARCHITECTURE_SECTIONS)
endif()
if(CATALOG)
  set(CATALOG "CatalogFile=zr415.cat\n")
else()
  set(CATALOG "")
endif()
set(SOURCE_FILES "")
foreach(f IN LISTS files)
  string(APPEND SOURCE_FILES "${f}=1\n")
endforeach()

file(READ "${CMAKE_CURRENT_LIST_DIR}/zr415.inf.in" template)
string(APPEND template "")
# The architecture's sections carry placeholders too, so they are put in first.
string(REPLACE "@ARCHITECTURE_SECTIONS@" "${ARCHITECTURE_SECTIONS}" template "${template}")
string(CONFIGURE "${template}" inf @ONLY)
# INF files are read as text with Windows line ends.
string(REPLACE "\n" "\r\n" inf "${inf}")
file(WRITE "${PACKAGE_DIR}/zr415.inf.new" "${inf}")
file(COPY_FILE "${PACKAGE_DIR}/zr415.inf.new" "${PACKAGE_DIR}/zr415.inf" ONLY_IF_DIFFERENT)
file(REMOVE "${PACKAGE_DIR}/zr415.inf.new")
