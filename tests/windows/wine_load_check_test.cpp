// zr415.sys loaded by Wine's own kernel as a Windows system would load it: installed as a kernel
// service in a prefix of its architecture (the i686 image in a 32-bit one) beside minimal
// stream.sys and zr415cmd.sys (load_check/), and started with sc. It must start, run its
// DriverEntry (run state 1 in "DriverStatus") and reach the camera library's entry with its
// own arguments and the sizes of its device and frame contexts; and no import of the image may
// be one Wine's loader could not resolve, as Windows refuses to load such an image at all.
#include <gtest/gtest.h>

#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/kernel_service.h"
#include "tests/windows/harness/wine.h"

namespace wine_harness {
namespace {

const std::string kDriverKey = "HKLM\\SOFTWARE\\KW\\ZR372";
const std::string kCheckKey = "HKLM\\SOFTWARE\\ZR415\\LoadCheck";

TEST(DriverLoadOnWine, StartsRunsDriverEntryAndReachesTheLibraryWithEveryImportResolved) {
  WinePrefix prefix;
  std::string error;
  ASSERT_TRUE(prefix.Create("", error, TestedArch())) << error;
  ASSERT_TRUE(InstallKernelImage(prefix, TestedFile("images/zr415.sys"), "zr415", error)) << error;
  for (const char* module : {"stream", "zr415cmd"}) {
    ASSERT_TRUE(InstallKernelImage(prefix, TestedFile(std::string("load-check/") + module + ".sys"), module, error))
        << error;
  }
  // The driver's key, which installation makes (the driver never creates it), and the key of
  // the load check's camera library.
  ASSERT_TRUE(prefix.ImportRegistry(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KW\\ZR372]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZR415\\LoadCheck]\n",
      error))
      << error;
  ASSERT_TRUE(CreateKernelService(prefix, "zr415", error)) << error;

  ProcessResult start = StartKernelService(prefix, "zr415");
  ASSERT_TRUE(start.started && !start.timedOut);
  EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
  EXPECT_NE(start.output.find("RUNNING"), std::string::npos) << start.output;
  // The log is winedevice's, which loaded the driver and the two modules from their folder.
  EXPECT_NE(start.errors.find("drivers\\\\zr415.sys"), std::string::npos) << start.errors;
  EXPECT_EQ(UnresolvedImports(start.errors, "zr415.sys"), "");

  EXPECT_EQ(RegistryDword(prefix, kDriverKey, "DriverStatus"), 1);
  // USBCAMD_DriverEntry got the driver object and the registry path unchanged, the adapter
  // routine, the size of DeviceContext and a frame context of 4 bytes.
  EXPECT_EQ(RegistryDword(prefix, kCheckKey, "ArgumentsPassed"), 1);
  long long expected = RegistryDword(prefix, kCheckKey, "ExpectedDeviceContextSize");
  EXPECT_GT(expected, 0);
  EXPECT_EQ(RegistryDword(prefix, kCheckKey, "DeviceContextSize"), expected);
  EXPECT_EQ(RegistryDword(prefix, kCheckKey, "FrameContextSize"), 4);
}

}  // namespace
}  // namespace wine_harness
