# Windows-only parts of the deliverable images, added to the targets the areas define. All four
# images are collected in <build>/images.
function(zr_windows_deliverables)
  # zr415.sys: the capture driver's objects and the decoder library in a kernel-mode image
  # (native subsystem, entry DriverEntry). It is linked with nothing but the import libraries of
  # ntoskrnl.exe, stream.sys and zr415cmd.sys and the compiler's own helper routines, so any
  # use of a C or C++ run-time function, heap or I/O fails the link.
  if(TARGET zr_driver)
    add_executable(zr415 $<TARGET_OBJECTS:zr_driver>)
    set_target_properties(zr415 PROPERTIES SUFFIX .sys LINKER_LANGUAGE CXX)
    target_link_libraries(zr415 PRIVATE zr_decoder zr_usbcamd zr_streamclass zr_kernel gcc)
    # DriverEntry is NTAPI: on 32-bit Windows its symbol carries the 8 bytes of its arguments.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(entry _DriverEntry@8)
      set(base 0x10000)
    else()
      set(entry DriverEntry)
      set(base 0x140000000)
    endif()
    target_link_options(zr415 PRIVATE
      -nostdlib -nostartfiles
      -Wl,--subsystem,native -Wl,--entry,${entry} -Wl,--undefined,${entry}
      -Wl,--image-base,${base} -Wl,--dynamicbase -Wl,--nxcompat
      -Wl,--file-alignment,0x200 -Wl,--section-alignment,0x1000)
  endif()
  # The system and subsystem versions in each image's header are ones its oldest target
  # accepts: Windows 95 and NT 4 for unKW415 and the decompressor, Windows 2000 for the driver
  # and the NT uninstaller; 64-bit Windows begins with 5.2.
  foreach(pair zr415:5.0 zr415unnt:5.0 zr415dec:4.0 unKW415:4.0)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 image)
    list(GET pair 1 version)
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(version 5.2)
    endif()
    if(TARGET ${image})
      string(REPLACE "." ";" parts ${version})
      list(GET parts 0 major)
      list(GET parts 1 minor)
      target_link_options(${image} PRIVATE
        -Wl,--major-os-version,${major} -Wl,--minor-os-version,${minor}
        -Wl,--major-subsystem-version,${major} -Wl,--minor-subsystem-version,${minor})
    endif()
  endforeach()
  foreach(image zr415dec zr415unnt unKW415 zr415)
    if(TARGET ${image})
      set_target_properties(${image} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images)
    endif()
  endforeach()
endfunction()
