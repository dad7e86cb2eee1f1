// Kernel-mode images as services of a Wine prefix, run by Wine's own kernel (winedevice.exe and
// its ntoskrnl.exe): installed into C:\windows\system32\drivers, created and started with sc.
#pragma once

#include <string>

#include "tests/windows/harness/process.h"
#include "tests/windows/harness/wine.h"

namespace wine_harness {

// Copies a kernel-mode image of this machine to C:\windows\system32\drivers\<name>.sys, where
// Wine's loader also finds the modules a driver imports.
bool InstallKernelImage(const WinePrefix& prefix, const std::string& hostImage, const std::string& name,
                        std::string& error);
// Creates the demand-start kernel service <name> for C:\windows\system32\drivers\<name>.sys.
bool CreateKernelService(const WinePrefix& prefix, const std::string& name, std::string& error);

// Starts a kernel service as the first program of a new session of the prefix's wineserver (it
// waits for the running one to end first), with the loader's messages about modules and imports
// turned on: Wine's services and winedevice.exe, which loads the driver, then write their log to
// the error output of this start (`errors` of the result), until sc has ended.
ProcessResult StartKernelService(const WinePrefix& prefix, const std::string& name);

// The lines of a Wine log that tell of a module or a function the image imports and the loader
// could not resolve (Wine loads such an image with a stub that faults when called; Windows
// refuses to load it), one per line; empty when there is none.
std::string UnresolvedImports(const std::string& log, const std::string& image);

// A REG_DWORD value of the prefix's registry read with Wine's reg ("HKLM\\SOFTWARE\\..."), or -1
// when the key or the value is not there.
long long RegistryDword(const WinePrefix& prefix, const std::string& key, const std::string& value);

}  // namespace wine_harness
