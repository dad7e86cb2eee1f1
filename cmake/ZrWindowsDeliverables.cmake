# Windows-only parts of the deliverable images, added to the targets the areas define. All four
# images are collected in <build>/images.
function(zr_windows_deliverables)
  foreach(image zr415dec zr415unnt unKW415 zr415)
    if(TARGET ${image})
      set_target_properties(${image} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images)
    endif()
  endforeach()
endfunction()
