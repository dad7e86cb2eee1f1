# What `cmake --install` puts under the prefix: the kwj6 tool with the decompressor it loads for
# --decoder codec, the GStreamer plugin in GStreamer's plugin folder, and the frame decoder as a
# static library with its headers and a pkg-config file (zr415-decoder) for other programs.
include(GNUInstallDirs)

# The decompressor and the stand-in libraries kwj6 and it load (the video compression manager,
# the Win32 functions) go into a folder of their own, found through the run path.
set(ZR_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zr415)
file(RELATIVE_PATH zr_private_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/zr415)
set_target_properties(kwj6 PROPERTIES INSTALL_RPATH "$ORIGIN/${zr_private_from_bin}")
set_target_properties(zr415dec zr_vfw zr_win32 PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS kwj6 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zr415dec zr_vfw zr_win32 LIBRARY DESTINATION ${ZR_INSTALL_PRIVATE_LIBDIR})
if(TARGET gstkwj6)
  install(TARGETS gstkwj6 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0)
endif()

install(TARGETS zr_decoder ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The headers keep their folder, since they include each other as "decoder/...".
install(DIRECTORY ${PROJECT_SOURCE_DIR}/decoder/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zr415/decoder
        FILES_MATCHING PATTERN "*.h")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zr415-decoder.pc.in ${PROJECT_BINARY_DIR}/zr415-decoder.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zr415-decoder.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
