// The camera's life as the USB camera library drives it: configure, initialise, bandwidth and
// capture around each streaming run, state around power changes, and the tear-down.
#include "driver/lifecycle.h"

#include <usbcamdi.h>
#include <ksmedia.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "decoder/decode_frame.h"
#include "decoder/quant_tables.h"
#include "driver/callbacks.h"
#include "driver/camera_commands.h"
#include "driver/decoder_instance.h"
#include "driver/device_context.h"
#include "driver/frames.h"
#include "driver/guids.h"
#include "driver/registry_values.h"
#include "driver/settings.h"
#include "driver/shared_flags.h"
#include "driver/still_capture.h"

namespace {

// Number of devices that got through CamInitialize. All cameras share one decoder: the step from 0
// to 1 creates it and the step back to 0 destroys it, so a missed or doubled change would free a
// decoder in use or keep an unused one.
uint32_t gDeviceCount = 0;

// Set on pipe 0 in CamConfigure before the interface is copied, so the library's structure and the
// driver's copy hold the same limit.
constexpr ULONG kMaximumTransferSize = 32768;

// Takes the pointer by reference and clears it, so a block can be released twice or never have
// been allocated. The failure path of CamInitialize relies on this: it frees all blocks without
// asking which allocation failed.
void FreeBlock(uint8_t*& block) {
  if (block != nullptr) ExFreePoolWithTag(block, kPoolTag);
  block = nullptr;
}

void FreeInterface(DeviceContext* context) {
  if (context->interfaceInfo != nullptr) ExFreePoolWithTag(context->interfaceInfo, kPoolTag);
  context->interfaceInfo = nullptr;
}

// A non-null work item also means that the worker was queued, because CamInitialize frees the item
// on its failure path. CamUnInitialize uses this to decide whether there is a worker to wait for.
void FreePollWorkItem(DeviceContext* context) {
  if (context->poll.workItem != nullptr) IoFreeWorkItem(context->poll.workItem);
  context->poll.workItem = nullptr;
}

// Returns nullptr when the pool is exhausted, and the memory is not cleared. CamInitialize checks
// all its blocks together after the last allocation.
uint8_t* AllocateBlock(uint32_t bytes) {
  return static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag));
}

// Builds the name in the record's scratch buffer and has the runtime allocate the Unicode copy,
// which the caller must release with RtlFreeUnicodeString. The scratch buffer is overwritten by
// the next call, but the returned name does not point into it.
NTSTATUS MakeName(DeviceContext* context, const char* text, UNICODE_STRING* name) {
  uint32_t n = 0;
  // The test on n + 1 keeps the last place for the terminator: with room for 8 characters at most
  // 7 are copied, and a longer text is cut.
  while (text[n] != 0 && n + 1 < kNameScratchChars) {
    context->names.scratchText[n] = text[n];
    ++n;
  }
  context->names.scratchText[n] = 0;
  RtlInitAnsiString(&context->names.scratch, context->names.scratchText);
  return RtlAnsiStringToUnicodeString(name, &context->names.scratch, TRUE);
}

// Gives the camera a fixed link name and an imaging interface. Failures are not reported to
// CamInitialize, so a camera without these names still starts.
void CreateDeviceNames(PDEVICE_OBJECT busDeviceObject, DeviceContext* context) {
  NTSTATUS device = MakeName(context, "\\Device\\ZR415", &context->names.device);
  NTSTATUS link = MakeName(context, "\\DosDevices\\ZR415", &context->names.dosLink);
  if (!NT_SUCCESS(device) || !NT_SUCCESS(link)) return;
  if (!NT_SUCCESS(IoCreateSymbolicLink(&context->names.dosLink, &context->names.device))) {
    // Not this device's link (another camera may hold the name): forget it, so that the
    // tear-down does not delete it.
    RtlFreeUnicodeString(&context->names.dosLink);
    return;
  }
  // The device name was needed only as the link's target. Its field is now reused for the name
  // that IoRegisterDeviceInterface allocates, so the old buffer must go first; DeleteDeviceNames
  // later disables the interface through this same field.
  RtlFreeUnicodeString(&context->names.device);
  if (NT_SUCCESS(IoRegisterDeviceInterface(busDeviceObject, &kImagingDeviceClass, nullptr, &context->names.device))) {
    IoSetDeviceInterfaceState(&context->names.device, TRUE);
  }
}

// The camera mode codes the frame the output size is made from; an output size of no mode
// leaves the mode as it was.
void ChooseCameraMode(CameraMode& camera, int32_t outputWidth, int32_t outputHeight) {
  const OutputSize* size = FindOutputSize(outputWidth, outputHeight);
  if (size == nullptr) return;
  // The index in kCodedSizes is the mode number, and ProgramCaptureMode uses it again as the index
  // in kCameraModes, so the rows of both tables must stay in the same order.
  for (uint16_t mode = 0; mode < sizeof(kCodedSizes) / sizeof(kCodedSizes[0]); ++mode) {
    if (kCodedSizes[mode].width != size->sourceWidth || kCodedSizes[mode].height != size->sourceHeight) continue;
    camera.mode = mode;
    camera.qualitySet = kStreamQualitySet;
    // These are the sizes the camera sends, not the output size. CamAllocateBandwidth computes the
    // raw frame length from them.
    camera.width = static_cast<uint32_t>(size->sourceWidth);
    camera.height = static_cast<uint32_t>(size->sourceHeight);
    camera.bitsPerPixel = kStreamBitsPerPixel;
  }
}

}  // namespace

// Names that were never made have a null buffer and are passed over. The interface and the link
// are undone before the strings are freed, since both calls need the text.
void DeleteDeviceNames(DeviceContext* context) {
  if (context->names.device.Buffer != nullptr) IoSetDeviceInterfaceState(&context->names.device, FALSE);
  if (context->names.dosLink.Buffer != nullptr) IoDeleteSymbolicLink(&context->names.dosLink);
  RtlFreeUnicodeString(&context->names.device);
  RtlFreeUnicodeString(&context->names.dosLink);
}

bool HasMmx() {
#if defined(__x86_64__) || defined(__i386__)
  // CPUID exists when bit 21 of EFLAGS (ID) can be toggled.
  uintptr_t before = 0;
  uintptr_t after = 0;
#if defined(__x86_64__)
  // Reads the flags into the first register, flips bit 21 in a copy, loads the copy and reads the
  // flags back into the second. The last push and pop restore the original flags.
  __asm__ volatile(
      "pushfq\n\tpopq %0\n\tmovq %0, %1\n\txorq $0x200000, %1\n\tpushq %1\n\tpopfq\n\t"
      "pushfq\n\tpopq %1\n\tpushq %0\n\tpopfq"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
#else
  __asm__ volatile(
      "pushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %1\n\tpushl %1\n\tpopfl\n\t"
      "pushfl\n\tpopl %1\n\tpushl %0\n\tpopfl"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
#endif
  // If the flip held, the two readings differ in bit 21: 0x202 and 0x200202 give 0x200000. Equal
  // bits mean there is no CPUID, and executing it would fault.
  if (((before ^ after) & 0x200000) == 0) return false;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // If leaf 1 is not available the call leaves the four zeros as they are, so the test of EDX bit
  // 23, the MMX flag, answers false.
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  return (edx & (1u << 23)) != 0;
#else
  return ExIsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != FALSE;
#endif
}

uint32_t DeviceCount() { return gDeviceCount; }

// Checks the interface, tells the library which pipe carries the video, and keeps a private copy
// of the interface for the later changes of alternate setting. A refusal before the copy is
// allocated leaves the pipe indexes unset.
NTSTATUS NTAPI CamConfigure(PDEVICE_OBJECT, PVOID deviceContext, PUSBD_INTERFACE_INFORMATION cameraInterface,
                            PUSB_CONFIGURATION_DESCRIPTOR, PLONG dataPipeIndex, PLONG syncPipeIndex) {
  DeviceContext* context = AsContext(deviceContext);
  SetDriverStatus(context, kStatusConfiguring);
  bool mmx = HasMmx();
  // The copy is made of the whole structure, which must at least hold the data pipe.
  if (cameraInterface == nullptr || cameraInterface->Length < sizeof(USBD_INTERFACE_INFORMATION) || cameraInterface->NumberOfPipes < 1) {
    return STATUS_INVALID_PARAMETER;
  }
  context->interfaceInfo =
      static_cast<USBD_INTERFACE_INFORMATION*>(ExAllocatePoolWithTag(NonPagedPool, cameraInterface->Length, kPoolTag));
  *dataPipeIndex = 0;
  *syncPipeIndex = -1;
  context->still.snapRawFileAvailable = 1;
  WriteRegistryDword(ZR_WIDE("SnapRawFileAvailable"), 1);
  // A processor without MMX is refused with the same status as a failed allocation. FreeInterface
  // accepts the null pointer of the second case.
  if (!mmx || context->interfaceInfo == nullptr) {
    FreeInterface(context);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // Both fields are changed before the copy is made, so that CamAllocateBandwidth starts from the
  // same values as the library.
  cameraInterface->AlternateSetting = 0;
  cameraInterface->Pipes[0].MaximumTransferSize = kMaximumTransferSize;
  __builtin_memcpy(context->interfaceInfo, cameraInterface, cameraInterface->Length);
  return STATUS_SUCCESS;
}

// Makes the names, the buffers and the shared decoder, then brings the camera to its idle state
// and starts the polling worker. On failure all of it is undone, together with the interface copy
// from CamConfigure, and the device is not counted.
NTSTATUS NTAPI CamInitialize(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  CreateDeviceNames(busDeviceObject, context);
  SetDriverStatus(context, kStatusInitialised);
  context->camera.quantTables = AllocateBlock(kQuantTablesSize);
  context->still.stillBuffer = AllocateBlock(kStillBufferSize);
  context->stream.lastFrame = AllocateBlock(kLastFrameSize);
  context->poll.workItem = IoAllocateWorkItem(busDeviceObject);
  if (context->camera.quantTables == nullptr || context->still.stillBuffer == nullptr || context->stream.lastFrame == nullptr ||
      context->poll.workItem == nullptr) {
    FreePollWorkItem(context);
    FreeBlock(context->camera.quantTables);
    FreeBlock(context->still.stillBuffer);
    FreeBlock(context->stream.lastFrame);
    FreeInterface(context);
    DeleteDeviceNames(context);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  CopyQuantBaseTables(context->camera.quantTables);
  __builtin_memset(context->stream.lastFrame, 0, kLastFrameSize);
  __builtin_memset(&context->decode.settings, 0, sizeof context->decode.settings);
  if (gDeviceCount == 0) CreateDriverDecoder();
  gDeviceCount += 1;
  // Marks this device as one that raised the count, so that CamUnInitialize lowers it once at
  // most.
  context->countedDevice = 1;
  WriteRegistryDword(ZR_WIDE("SnapRawAddr"), static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(context->still.stillBuffer)));
  WriteRegistryDword(ZR_WIDE("SnapRawLength"), kSnapRawLength);
  SendVendorCommand(context, kDirectionOut, VR_INIT, 0, kInitIndex, 0, nullptr);
  // The camera has to finish its initialisation before the stored settings are loaded and the
  // worker starts.
  WaitIdleSpinning(context);
  LoadSettings(busDeviceObject, context);
  WriteRegistryDword(ZR_WIDE("BulkMode"), 0);
  WriteRegistryDword(ZR_WIDE("IsoMode"), 0);
  // A notification event stays signalled, so the wait in CamUnInitialize also returns when the
  // worker ended long before. The event, the stop flag and the read length must be set before the
  // worker is queued, because it can run at once.
  KeInitializeEvent(&context->poll.ended, NotificationEvent, FALSE);
  SharedStore(context->poll.stop, 0);
  context->poll.buttonReadLength = 1;
  IoQueueWorkItem(context->poll.workItem, PollWorker, DelayedWorkQueue, context);
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI CamUnInitialize(PDEVICE_OBJECT, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  // Nothing of the device goes while its worker is queued or running: the worker is told to end
  // (the stopped state normally has told it already) and waited for.
  if (context->poll.workItem != nullptr) {
    SharedStore(context->poll.stop, 1);
    // There is no timeout: the buffers below must not be freed before the worker has signalled its
    // end.
    KeWaitForSingleObject(&context->poll.ended, Executive, KernelMode, FALSE, nullptr);
    FreePollWorkItem(context);
  }
  FreeInterface(context);
  FreeBlock(context->camera.quantTables);
  FreeBlock(context->still.stillBuffer);
  FreeBlock(context->stream.lastFrame);
  // Only a device that was counted lowers the count: nothing in the library's interface says it
  // never calls this for a device whose CamInitialize failed, and while another camera runs its
  // decoder must stay.
  if (context->countedDevice == 1 && gDeviceCount > 0) {
    gDeviceCount -= 1;
    if (gDeviceCount == 0) DestroyDriverDecoder();
  }
  context->countedDevice = 0;
  return STATUS_SUCCESS;
}

// Prepares a streaming run: it records the output format, programs the camera, claims an alternate
// setting and works out how many raw bytes a frame takes. The length is zeroed first, so it stays
// 0 on every failure.
NTSTATUS NTAPI CamAllocateBandwidth(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PULONG rawFrameLength,
                                    PVOID format) {
  DeviceContext* context = AsContext(deviceContext);
  *rawFrameLength = 0;
  if (format == nullptr || context->interfaceInfo == nullptr) return STATUS_INVALID_PARAMETER;
  const KS_BITMAPINFOHEADER& bitmap = static_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(format)->VideoInfoHeader.bmiHeader;
  WriteRegistryDword(ZR_WIDE("SnapShot"), 0);
  WriteRegistryDword(ZR_WIDE("SnapShoot"), 0);
  WriteRegistryDword(ZR_WIDE("StillShot"), 0);
  WriteRegistryDword(ZR_WIDE("StillShoot"), 0);
  ResetStillCapture(context);
  StartStream(context, bitmap.biCompression, bitmap.biWidth, bitmap.biHeight);
  // Must come before ProgramCaptureMode, which sends the mode and quality set chosen here.
  ChooseCameraMode(context->camera, bitmap.biWidth, bitmap.biHeight);
  LoadSettings(busDeviceObject, context);
  RestoreFirmwareParameters(context);
  ProgramCaptureMode(context);
  ApplyPictureSettings(context);
  // Bytes of a coded frame: 640 by 480 at 12 bits per pixel would give 460800.
  uint32_t frameBytes = context->camera.bitsPerPixel * context->camera.height * context->camera.width / 8;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  // Tries the settings from 5 down to 0 and keeps the first one that the library accepts. If none
  // is accepted, the status of the last attempt is returned.
  for (int setting = 5; setting >= 0; --setting) {
    context->interfaceInfo->AlternateSetting = static_cast<UCHAR>(setting);
    status = USBCAMD_SelectAlternateInterface(context, context->interfaceInfo);
    if (status == STATUS_SUCCESS) break;
  }
  if (status != STATUS_SUCCESS) return status;
  // Read only after the loop, because the packet size belongs to the setting that was accepted.
  uint32_t packet = context->interfaceInfo->Pipes[0].MaximumPacketSize;
  // Every packet carries P - 1 bytes of frame data; a pipe of fewer than 2 bytes per packet
  // carries none and cannot stream.
  if (packet < 2) return STATUS_INSUFFICIENT_RESOURCES;
  *rawFrameLength = packet * ((frameBytes + packet + 13) / (packet - 1));
  // The sum above rounds frameBytes + 15 up to whole packets. With 10000 frame bytes and packets
  // of 1000, 11013 / 999 gives 11 packets, so the length is 11000 and their 10989 data bytes cover
  // the 10015 needed.
  return status;
}

NTSTATUS NTAPI CamFreeBandwidth(PDEVICE_OBJECT, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  WriteRegistryDword(ZR_WIDE("TimerTrigger"), 0);
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  if (context->interfaceInfo != nullptr) {
    context->interfaceInfo->AlternateSetting = 0;
    status = USBCAMD_SelectAlternateInterface(context, context->interfaceInfo);
  }
  // Runs even when the selection failed. The next CamAllocateBandwidth puts the parameters back
  // with RestoreFirmwareParameters; the returned status tells only of the selection.
  SaveFirmwareParameters(context);
  return status;
}

NTSTATUS NTAPI CamStartCapture(PDEVICE_OBJECT, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  StartCameraAndWait(context);
  context->still.inStillFrame = 0;
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI CamStopCapture(PDEVICE_OBJECT, PVOID deviceContext) {
  return StopCameraAndWait(AsContext(deviceContext));
}

NTSTATUS NTAPI CamSaveState(PDEVICE_OBJECT, PVOID deviceContext) {
  SharedStore(AsContext(deviceContext)->stateSaved, 1);
  return STATUS_SUCCESS;
}

// Only a streaming camera is programmed again, with the same three calls in the same order as
// CamAllocateBandwidth. An idle one gets its registers at the next stream start. The settings are
// not reloaded, since the device record still holds them.
NTSTATUS NTAPI CamRestoreState(PDEVICE_OBJECT, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  SharedStore(context->stateSaved, 0);
  if (IsStreamingStatus(context->driverStatus)) {
    RestoreFirmwareParameters(context);
    ProgramCaptureMode(context);
    ApplyPictureSettings(context);
  }
  return STATUS_SUCCESS;
}

NTSTATUS ProgramCaptureMode(DeviceContext* context) {
  WriteCameraRegister(context, kRegModeStep, 1);
  // A mode outside the table skips the mode registers and the quantisation set number, but the
  // tables below are still sent and the camera is still started.
  if (context->camera.mode < sizeof(kCameraModes) / sizeof(kCameraModes[0])) {
    const CameraModeRegisters& r = kCameraModes[context->camera.mode];
    for (uint16_t i = 0; i < 3; ++i) WriteCameraRegister(context, static_cast<uint16_t>(kRegModeFirst + i), r.values[i]);
    SendVendorCommand(context, kDirectionOut, VR_MODE_SETUP, kModeSetupValue, kModeSetupIndex, 0, nullptr);
    WriteCameraRegister(context, kRegQuantSet, context->camera.qualitySet);
  }
  // The tables hold four sets; another set number has no tables to send.
  if (context->camera.quantTables != nullptr && context->camera.qualitySet < kQuantSetCount) {
    // Each set is a luma table followed by a chroma table of N entries, so set 2 begins at 4N and
    // its chroma half at 5N.
    const uint8_t* tables = context->camera.quantTables + context->camera.qualitySet * 2 * kQuantRegisterCount;
    for (uint16_t i = 0; i < kQuantRegisterCount; ++i) {
      WriteCameraRegister(context, static_cast<uint16_t>(kRegLumaQuant + i), tables[i]);
      WriteCameraRegister(context, static_cast<uint16_t>(kRegChromaQuant + i), tables[kQuantRegisterCount + i]);
    }
  }
  // The start comes last, so that the camera begins with the mode and its tables complete.
  StartCameraAndWait(context);
  return STATUS_SUCCESS;
}
