/*
 * A driver goes through three steps that share its service name: its image is copied into the
 * prefix, a service is created for that path, and the service is started. The error output of the
 * start is the log in which UnresolvedImports looks for modules and functions the loader missed.
 * RegistryDword stands apart and reads a value through Wine's reg program.
 */
#include "tests/windows/harness/kernel_service.h"

#include <sstream>

namespace wine_harness {

bool InstallKernelImage(const WinePrefix& prefix, const std::string& hostImage, const std::string& name,
                        std::string& error) {
  std::string image = ReadFile(hostImage);
  std::string target = prefix.DriveC() + "/windows/system32/drivers/" + name + ".sys";
  // ReadFile gives empty text for a missing file too, so an empty image counts as a failed copy.
  if (image.empty() || !WriteFile(target, image)) {
    error = "cannot copy " + hostImage + " to " + target;
    return false;
  }
  return true;
}

bool CreateKernelService(const WinePrefix& prefix, const std::string& name, std::string& error) {
  // sc takes an option name with its equals sign and the value as two separate arguments.
  ProcessResult r = prefix.Run("sc", {"create", name, "type=", "kernel", "start=", "demand", "binPath=",
                                      "C:\\windows\\system32\\drivers\\" + name + ".sys"});
  if (r.exitCode != 0) {
    error = "sc create " + name + ": exit code " + std::to_string(r.exitCode) + " " + r.output + r.errors;
    return false;
  }
  return true;
}

ProcessResult StartKernelService(const WinePrefix& prefix, const std::string& name) {
  ProcessResult r;
  // If the old server is still running, sc is not started and the result carries only this
  // message.
  if (!prefix.WaitForServer()) {
    r.errors = "the wineserver of the prefix did not end";
    return r;
  }
  ProcessOptions options = prefix.Options(std::chrono::milliseconds(120000));
  options.environment["WINEDEBUG"] = "fixme-all,warn-all,warn+module";
  r = RunProcess(prefix.Command("sc", {"start", name}), options);
  r.output = UnixLines(r.output);
  return r;
}

// The image name and the loader's wording must stand on the same line; both are compared with
// case.
std::string UnresolvedImports(const std::string& log, const std::string& image) {
  std::string found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    bool aboutImage = line.find(image) != std::string::npos;
    // "No implementation for MODULE.FUNCTION imported from ...", "Library MODULE (which is
    // needed by ...) not found", "Loading library MODULE (which is needed by ...) failed".
    bool unresolved = line.find("No implementation for") != std::string::npos ||
                      line.find("which is needed by") != std::string::npos;
    if (aboutImage && unresolved) found += line + "\n";
  }
  return found;
}

long long RegistryDword(const WinePrefix& prefix, const std::string& key, const std::string& value) {
  ProcessResult r = prefix.Run("reg", {"query", key, "/v", value});
  // "    NAME    REG_DWORD    0x1"
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, type, data;
    if (words >> name >> type >> data && name == value && type == "REG_DWORD") {
      // Base 16 accepts the "0x" prefix, so "0x10" gives 16. The wide return type keeps
      // 0xFFFFFFFF, 4294967295, apart from the -1 for a missing value.
      return std::stoll(data, nullptr, 16);
    }
  }
  return -1;
}

}  // namespace wine_harness
