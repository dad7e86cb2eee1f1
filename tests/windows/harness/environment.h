// Where the tests find the Windows images and the host build, and where they leave artefacts.
#pragma once

#include <string>

namespace wine_harness {

// A Windows image of the 64-bit cross build tree: a test program ("test-programs/…") or a deliverable
// ("images/…").
inline std::string MingwFile(const std::string& relative) {
  return std::string(ZR_MINGW_DIR) + "/" + relative;
}
// The same from the 32-bit (i686) cross build tree.
inline std::string Mingw32File(const std::string& relative) {
  return std::string(ZR_MINGW32_DIR) + "/" + relative;
}
inline std::string SourceFile(const std::string& relative) {
  return std::string(ZR_SOURCE_DIR) + "/" + relative;
}
// A folder for screenshots and outputs a person may look at after the run (created on demand);
// those of a run for the 32-bit images (ZR_WINE_ARCH=win32) lie under "i686/".
std::string ArtifactFolder(const std::string& area);

}  // namespace wine_harness
