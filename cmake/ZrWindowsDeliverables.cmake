# Windows-only parts of the deliverable images: added to the targets the areas define.
function(zr_windows_deliverables)
endfunction()
