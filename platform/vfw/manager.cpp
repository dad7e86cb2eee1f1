// The video compression manager: the table of installed codecs, opening a codec by loading its
// DLL and driving the installable-driver protocol, and the messages the IC functions send.
#include <vfw.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vfw/testing.h"

namespace vfw_testing {
// DefDriverProc keeps a log of its own; ResetCalls empties it together with g_sent.
void ResetDefDriverProcCallsOnly();
}

namespace {

// driverFile or function is set, not both. A null function is what marks a codec that lives in a
// DLL.
struct InstalledCodec {
  DWORD fccType;
  DWORD fccHandler;
  std::string driverFile;  // ICINSTALL_DRIVER
  DRIVERPROC function;     // ICINSTALL_FUNCTION
};

// One loaded driver: a DLL (or an installed function) with the opens it has.
struct LoadedDriver {
  // These two fields are the key by which AcquireDriver finds a loaded driver again, so two
  // FOURCCs installed from one file share one load.
  std::string driverFile;
  DRIVERPROC function;
  // Null for an installed function, which leaves nothing to free.
  HMODULE module;
  // The procedure that is called: the function itself or the DLL's DriverProc export.
  DRIVERPROC proc;
  // Handles now open. The driver is unloaded when this is back at 0.
  int opens;
};

// Held while drivers are called during open and close. It is recursive so that a driver may call
// ICOpen or ICClose from its own DriverProc on the same thread.
std::recursive_mutex g_lock;
std::vector<InstalledCodec> g_installed;
// Held through pointers because each HIC__ keeps a LoadedDriver address, which must survive growth
// of the vector.
std::vector<std::unique_ptr<LoadedDriver>> g_loaded;
std::vector<vfw_testing::DriverCall> g_sent;
std::mutex g_sentLock;
// DRV_OPEN gets this as its first parameter: a readable pointer to a lone terminator, where null
// would make a driver that reads it fail.
const WCHAR kNoArguments[1] = {0};

}  // namespace

// Its address serves both as the HIC for callers and as the HDRVR that the driver sees.
struct HIC__ {
  LoadedDriver* driver;
  DWORD_PTR driverId;
  DWORD fccType;
  DWORD fccHandler;
};

namespace {

// FOURCC handlers are compared without regard to case, as the registry keys that hold them.
bool SameFourcc(DWORD a, DWORD b) {
  // Byte 0 is the first character. The mask keeps each value in 0 to 255, the range tolower
  // accepts, and 'CVID' matches 'cvid'.
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<int>((a >> (8 * i)) & 0xFF)) != std::tolower(static_cast<int>((b >> (8 * i)) & 0xFF)))
      return false;
  return true;
}

// The type must match exactly; only the handler ignores case. The pointer is into g_installed, so
// it is good only until the table changes.
InstalledCodec* FindInstalled(DWORD fccType, DWORD fccHandler) {
  for (auto& c : g_installed)
    if (c.fccType == fccType && SameFourcc(c.fccHandler, fccHandler)) return &c;
  return nullptr;
}

LRESULT SendToDriver(DRIVERPROC proc, DWORD_PTR id, HDRVR hdrvr, UINT msg, LPARAM l1, LPARAM l2) {
  // The driver runs before the log is locked, because it may send messages itself and g_sentLock
  // is not recursive. Such nested messages are therefore logged ahead of the one that caused them.
  const LRESULT answer = proc(id, hdrvr, msg, l1, l2);
  std::lock_guard<std::mutex> hold(g_sentLock);
  g_sent.push_back({id, hdrvr, msg, l1, l2, answer});
  return answer;
}

// Unloads a driver whose last open is gone: DRV_DISABLE, DRV_FREE, then the DLL.
void ReleaseDriver(LoadedDriver* d, HDRVR hdrvr) {
  // Also reached after a refused DRV_OPEN. If another handle has the driver open, it stays loaded;
  // if this was the first open, it goes again.
  if (d->opens > 0) return;
  SendToDriver(d->proc, 0, hdrvr, DRV_DISABLE, 0, 0);
  SendToDriver(d->proc, 0, hdrvr, DRV_FREE, 0, 0);
  // Must follow DRV_FREE, since proc points into this module.
  if (d->module != nullptr) FreeLibrary(d->module);
  for (auto it = g_loaded.begin(); it != g_loaded.end(); ++it)
    if (it->get() == d) {
      // Destroys the LoadedDriver, so d must not be used afterwards.
      g_loaded.erase(it);
      break;
    }
}

// Finds or loads the driver of an installed codec; a new one gets DRV_LOAD and DRV_ENABLE.
LoadedDriver* AcquireDriver(const InstalledCodec& codec, HDRVR hdrvr) {
  for (auto& d : g_loaded)
    if (d->driverFile == codec.driverFile && d->function == codec.function) return d.get();
  auto d = std::make_unique<LoadedDriver>();
  d->driverFile = codec.driverFile;
  d->function = codec.function;
  d->module = nullptr;
  d->proc = codec.function;
  d->opens = 0;
  if (d->proc == nullptr) {
    d->module = LoadLibraryA(codec.driverFile.c_str());
    if (d->module == nullptr) return nullptr;
    d->proc = reinterpret_cast<DRIVERPROC>(reinterpret_cast<void (*)()>(GetProcAddress(d->module, "DriverProc")));
    if (d->proc == nullptr) {
      FreeLibrary(d->module);
      return nullptr;
    }
  }
  // An answer of 0 means the driver refuses to load. It gets no DRV_FREE then, and never enters
  // g_loaded.
  if (SendToDriver(d->proc, 0, hdrvr, DRV_LOAD, 0, 0) == 0) {
    if (d->module != nullptr) FreeLibrary(d->module);
    return nullptr;
  }
  SendToDriver(d->proc, 0, hdrvr, DRV_ENABLE, 0, 0);
  g_loaded.push_back(std::move(d));
  return g_loaded.back().get();
}

}  // namespace

BOOL VFWAPI ICInstall(DWORD fccType, DWORD fccHandler, LPARAM lParam, LPSTR, UINT wFlags) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  InstalledCodec codec{fccType, fccHandler, std::string(), nullptr};
  switch (wFlags & ~ICINSTALL_UNICODE) {
    case ICINSTALL_DRIVER:
      if (lParam == 0) return FALSE;
      codec.driverFile = reinterpret_cast<const char*>(lParam);
      break;
    case ICINSTALL_FUNCTION:
      if (lParam == 0) return FALSE;
      codec.function = reinterpret_cast<DRIVERPROC>(lParam);
      break;
    default:
      return FALSE;
  }
  // Installing the same codec again replaces its entry. Handles already open keep the driver they
  // have.
  if (InstalledCodec* existing = FindInstalled(fccType, fccHandler)) {
    *existing = codec;
  } else {
    g_installed.push_back(codec);
  }
  return TRUE;
}

BOOL VFWAPI ICRemove(DWORD fccType, DWORD fccHandler, UINT) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  for (auto it = g_installed.begin(); it != g_installed.end(); ++it)
    if (it->fccType == fccType && SameFourcc(it->fccHandler, fccHandler)) {
      // Takes away the table entry only. Open handles go on working, because LoadedDriver has its
      // own copy of the file name and function.
      g_installed.erase(it);
      return TRUE;
    }
  return FALSE;
}

HIC VFWAPI ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  InstalledCodec* codec = FindInstalled(fccType, fccHandler);
  if (codec == nullptr) return nullptr;
  // Made before the driver is loaded because DRV_LOAD already needs a handle value. Its driver
  // field stays null until DRV_OPEN succeeds, so the handle is not ready for ICSendMessage before
  // that. Each early return frees it.
  auto hic = std::make_unique<HIC__>();
  HDRVR hdrvr = reinterpret_cast<HDRVR>(hic.get());
  LoadedDriver* d = AcquireDriver(*codec, hdrvr);
  if (d == nullptr) return nullptr;
  ICOPEN icopen{};
  icopen.dwSize = sizeof(ICOPEN);
  icopen.fccType = fccType;
  icopen.fccHandler = fccHandler;
  icopen.dwVersion = ICVERSION;
  icopen.dwFlags = wMode;
  icopen.dwError = ICERR_OK;
  const LRESULT id = SendToDriver(d->proc, 0, hdrvr, DRV_OPEN, reinterpret_cast<LPARAM>(kNoArguments),
                                  reinterpret_cast<LPARAM>(&icopen));
  if (id == 0) {
    ReleaseDriver(d, hdrvr);
    return nullptr;
  }
  // Counted only after the driver has accepted, so ReleaseDriver above still sees 0 for a first
  // open that was refused.
  ++d->opens;
  hic->driver = d;
  hic->driverId = static_cast<DWORD_PTR>(id);
  hic->fccType = fccType;
  hic->fccHandler = fccHandler;
  return hic.release();
}

LRESULT VFWAPI ICClose(HIC hic) {
  if (hic == nullptr) return ICERR_BADHANDLE;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  LoadedDriver* d = hic->driver;
  HDRVR hdrvr = reinterpret_cast<HDRVR>(hic);
  // Goes out while the handle and its driver ID are still valid. The handle is deleted last, since
  // ReleaseDriver still passes its address to the driver.
  SendToDriver(d->proc, hic->driverId, hdrvr, DRV_CLOSE, 0, 0);
  --d->opens;
  ReleaseDriver(d, hdrvr);
  delete hic;
  return ICERR_OK;
}

// Sends without holding the manager's lock, so that a second thread reaches the driver while
// a first one is inside a long call (a modal dialog), as with the real manager.
LRESULT VFWAPI ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
  if (hic == nullptr) return ICERR_BADHANDLE;
  return SendToDriver(hic->driver->proc, hic->driverId, reinterpret_cast<HDRVR>(hic), msg,
                      static_cast<LPARAM>(dw1), static_cast<LPARAM>(dw2));
}

LRESULT VFWAPI ICGetInfo(HIC hic, ICINFO* picinfo, DWORD cb) {
  if (hic == nullptr || picinfo == nullptr) return 0;
  // The driver need not fill szDriver; the manager names the driver file when it does not.
  if (cb >= sizeof(ICINFO)) picinfo->szDriver[0] = 0;
  // The answer is the driver's count of bytes filled in, and 0 means it gave no information.
  const LRESULT answer = ICSendMessage(hic, ICM_GETINFO, reinterpret_cast<DWORD_PTR>(picinfo), cb);
  if (answer != 0 && cb >= sizeof(ICINFO) && picinfo->szDriver[0] == 0) {
    const std::string& file = hic->driver->driverFile;
    size_t i = 0;
    // Stops at 127 characters to leave room for the terminator. The cast to unsigned char widens
    // byte 0xE9 to 0x00E9 instead of 0xFFE9.
    for (; i < file.size() && i + 1 < sizeof(picinfo->szDriver) / sizeof(WCHAR); ++i)
      picinfo->szDriver[i] = static_cast<unsigned char>(file[i]);
    picinfo->szDriver[i] = 0;
  }
  return answer;
}

DWORD VFWAPIV ICDecompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiFormat, LPVOID lpData,
                           LPBITMAPINFOHEADER lpbi, LPVOID lpBits) {
  ICDECOMPRESS icd;
  icd.dwFlags = dwFlags;
  icd.lpbiInput = lpbiFormat;
  icd.lpInput = lpData;
  icd.lpbiOutput = lpbi;
  icd.lpOutput = lpBits;
  icd.ckid = 0;
  // The cast keeps the low 32 bits, so a null handle gives 0xFFFFFFF8, which is ICERR_BADHANDLE
  // (-8) as a DWORD.
  return static_cast<DWORD>(ICSendMessage(hic, ICM_DECOMPRESS, reinterpret_cast<DWORD_PTR>(&icd), sizeof(icd)));
}

LRESULT VFWAPI ICSetStatusProc(HIC hic, DWORD dwFlags, LRESULT lParam,
                               LONG(CALLBACK* fpfnStatus)(LPARAM, UINT, LONG)) {
  ICSETSTATUSPROC s;
  s.dwFlags = dwFlags;
  s.lParam = lParam;
  s.Status = fpfnStatus;
  // The driver must copy the callback and its lParam during this message, because s ends with the
  // call.
  return ICSendMessage(hic, ICM_SET_STATUS_PROC, reinterpret_cast<DWORD_PTR>(&s), sizeof(s));
}

namespace vfw_testing {
// This is the live log, not a snapshot: messages sent later show up in it, and ResetCalls empties
// it.
const std::vector<DriverCall>& ManagerMessages() { return g_sent; }
void ResetCalls() {
  ResetDefDriverProcCallsOnly();
  std::lock_guard<std::mutex> hold(g_sentLock);
  g_sent.clear();
}
DRIVERPROC DriverProcOf(HIC hic) { return hic ? hic->driver->proc : nullptr; }
DWORD_PTR DriverIdOf(HIC hic) { return hic ? hic->driverId : 0; }
HDRVR DriverHandleOf(HIC hic) { return reinterpret_cast<HDRVR>(hic); }
}  // namespace vfw_testing
