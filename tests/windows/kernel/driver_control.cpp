// Drives the camera library test module in Wine's kernel through its control device, one step
// of the camera's life per run:
//   driver_control start | open FOURCC WIDTH HEIGHT | capture OUT FRAME... | close | remove
//                  procamp set or get, ID, VALUE | button | busy 1|0 | stream MILLISECONDS STILL-PACKETS FRAME... |
//                  soak COUNT SEED ERRORED SHORT SEQUENCE EMPTY FILLER FRAME... | unplug FRAME
// "driver_control hold" only waits (at most 20 minutes): Wine ends its services, and with them
// the driver, once no other program of the prefix runs, so the test keeps this one running.
// It prints the module's answer ("status=0x... completed=N errors=N library-blocks=N") and,
// for capture, writes the samples to OUT, each as its 32-bit length and its bytes. Exit code 0
// when the step succeeded.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/windows/kernel/control.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
}

// The camera frames of these files: their number, then each its length and bytes.
bool PutFrames(std::vector<uint8_t>& in, char** files, int count) {
  PutU32(in, static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> frame;
    if (!ReadAll(files[i], frame)) {
      std::fprintf(stderr, "cannot read %s\n", files[i]);
      return false;
    }
    PutU32(in, static_cast<uint32_t>(frame.size()));
    in.insert(in.end(), frame.begin(), frame.end());
  }
  return true;
}

template <typename T>
void PutRecord(std::vector<uint8_t>& in, const T& r) {
  in.insert(in.end(), reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: driver_control start|open|capture|close|remove ...\n");
    return 2;
  }
  const std::string step = argv[1];
  if (step == "hold") {
    std::printf("holding\n");
    std::fflush(stdout);
    Sleep(20 * 60 * 1000);
    return 0;
  }
  std::vector<uint8_t> in;
  uint32_t code = 0;
  size_t outSize = sizeof(control::ControlReply);
  if (step == "start") {
    code = control::kStart;
  } else if (step == "open" && argc == 5) {
    code = control::kOpen;
    control::OpenRequest r{};
    std::memcpy(&r.fourcc, argv[2], 4);
    if (std::strcmp(argv[2], "RGB24") == 0) r.fourcc = 0;  // BI_RGB
    r.width = std::atoi(argv[3]);
    r.height = std::atoi(argv[4]);
    in.assign(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
  } else if (step == "capture" && argc >= 4) {
    code = control::kCapture;
    if (!PutFrames(in, argv + 3, argc - 3)) return 2;
    outSize += static_cast<size_t>(argc - 3) * (4 + 640 * 480 * 3);
  } else if (step == "procamp" && argc == 5) {
    code = control::kProcAmp;
    PutRecord(in, control::ProcAmpRequest{std::strcmp(argv[2], "set") == 0 ? 1u : 0u,
                                          static_cast<uint32_t>(std::atoi(argv[3])), std::atoi(argv[4])});
  } else if (step == "button") {
    code = control::kButton;
  } else if (step == "busy" && argc == 3) {
    code = control::kBusy;
    PutU32(in, static_cast<uint32_t>(std::atoi(argv[2])));
  } else if (step == "stream" && argc >= 5) {
    code = control::kStream;
    PutU32(in, static_cast<uint32_t>(std::atoi(argv[2])));
    PutU32(in, static_cast<uint32_t>(std::atoi(argv[3])));
    if (!PutFrames(in, argv + 4, argc - 4)) return 2;
  } else if (step == "soak" && argc >= 10) {
    code = control::kSoak;
    control::SoakRequest r{static_cast<uint32_t>(std::atoi(argv[2])), static_cast<uint32_t>(std::atoi(argv[3])),
                           std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]), std::atof(argv[7]),
                           std::atof(argv[8])};
    PutRecord(in, r);
    if (!PutFrames(in, argv + 9, argc - 9)) return 2;
  } else if (step == "unplug" && argc == 3) {
    code = control::kUnplug;
    if (!PutFrames(in, argv + 2, 1)) return 2;
  } else if (step == "close") {
    code = control::kClose;
  } else if (step == "remove") {
    code = control::kRemove;
  } else {
    std::fprintf(stderr, "unknown step %s\n", step.c_str());
    return 2;
  }
  HANDLE device = CreateFileA("\\\\.\\ZR415TEST", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open \\\\.\\ZR415TEST: error %lu\n", GetLastError());
    return 3;
  }
  std::vector<uint8_t> out(outSize);
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(device, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()), out.data(),
                            static_cast<DWORD>(out.size()), &returned, nullptr);
  CloseHandle(device);
  if (!ok || returned < sizeof(control::ControlReply)) {
    std::fprintf(stderr, "DeviceIoControl failed: error %lu, %lu bytes\n", GetLastError(), returned);
    return 4;
  }
  control::ControlReply reply;
  std::memcpy(&reply, out.data(), sizeof reply);
  std::printf("status=0x%08lx completed=%u errors=%u library-blocks=%u driver-pool-blocks=%d samples=%u value=%d\n",
              static_cast<unsigned long>(reply.status), reply.requestsCompleted, reply.errors, reply.libraryBlocks,
              reply.driverPoolBlocks, reply.samples, reply.value);
  if (code == control::kSoak) {
    std::printf("sent=%u damaged=%u delivered=%u marked-bad=%u replaced=%u hash=%016llx\n", reply.sent,
                reply.damaged, reply.delivered, reply.markedBad, reply.replaced,
                static_cast<unsigned long long>(reply.samplesHash));
  }
  if (code == control::kCapture) {
    FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr) return 2;
    std::fwrite(out.data() + sizeof reply, 1, returned - sizeof reply, f);
    std::fclose(f);
  }
  return reply.status >= 0 ? 0 : 1;
}
