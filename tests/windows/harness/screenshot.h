// Screenshots of the virtual display: Xvfb keeps its screen as an XWD image in a file.
#pragma once

#include <string>

namespace wine_harness {

// Converts an XWD image (Z-format, true colour, 24 or 32 bits per pixel) to an RGB PNG.
bool XwdToPng(const std::string& xwdPath, const std::string& pngPath, std::string& error);

}  // namespace wine_harness
