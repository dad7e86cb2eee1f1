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
    target_link_options(zr415 PRIVATE
      -nostdlib -nostartfiles
      -Wl,--subsystem,native -Wl,--entry,DriverEntry -Wl,--undefined,DriverEntry
      -Wl,--image-base,0x140000000 -Wl,--dynamicbase -Wl,--nxcompat
      -Wl,--file-alignment,0x200 -Wl,--section-alignment,0x1000)
  endif()
  foreach(image zr415dec zr415unnt unKW415 zr415)
    if(TARGET ${image})
      set_target_properties(${image} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images)
    endif()
  endforeach()
endfunction()
