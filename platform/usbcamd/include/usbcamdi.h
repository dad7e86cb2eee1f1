// Stand-in for <usbcamdi.h> on the host: the USB camera minidriver library interface (the
// library's entry points and the camera callback table), with the names the library publishes.
#pragma once

#include <strmini.h>
#include <usb.h>
#include <wdm.h>

typedef NTSTATUS(NTAPI* PCAM_INITIALIZE_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext);
// The library passes its own interface information by pointer, so whatever the routine changes in
// Interface stays in effect after the call. A failure status here keeps the initialise routine
// from running.
typedef NTSTATUS(NTAPI* PCAM_CONFIGURE_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext,
                                                PUSBD_INTERFACE_INFORMATION Interface,
                                                PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor,
                                                PLONG DataPipeIndex, PLONG SyncPipeIndex);
typedef NTSTATUS(NTAPI* PCAM_STATE_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext);
typedef NTSTATUS(NTAPI* PCAM_START_CAPTURE_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext);
typedef NTSTATUS(NTAPI* PCAM_STOP_CAPTURE_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext);
// RawFrameLength is an output: the library makes its raw frame buffer exactly this long and cuts a
// longer frame to fit. Format points at the data format kept from the open request. If this fails,
// capture is not started.
typedef NTSTATUS(NTAPI* PCAM_ALLOCATE_BW_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext,
                                                  PULONG RawFrameLength, PVOID Format);
// Counterpart of the allocate routine, called after capture has stopped and also when starting
// capture failed with bandwidth already allocated.
typedef NTSTATUS(NTAPI* PCAM_FREE_BW_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext);
// Returns the number of bytes of the data packet, from the valid-data offset on, that belong to
// the current raw frame.
typedef ULONG(NTAPI* PCAM_PROCESS_PACKET_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext,
                                                  PVOID CurrentFrameContext, PUSBD_ISO_PACKET_DESCRIPTOR SyncPacket,
                                                  PVOID SyncBuffer, PUSBD_ISO_PACKET_DESCRIPTOR DataPacket,
                                                  PVOID DataBuffer, PBOOLEAN FrameIsComplete, PULONG ValidDataOffset,
                                                  PBOOLEAN NextFrameIsStill);
// FrameContext is all zero bytes at the call, because the library clears it first. With no return
// value the routine cannot refuse a frame.
typedef VOID(NTAPI* PCAM_NEW_FRAME_ROUTINE)(PVOID DeviceContext, PVOID FrameContext);
// FrameBuffer is the client's buffer and FrameLength its capacity, while RawFrameBuffer holds the
// collected packet bytes and RawFrameLength says how many are valid. What the routine stores in
// BytesReturned becomes the used length of the client's request.
typedef NTSTATUS(NTAPI* PCAM_PROCESS_RAW_FRAME_ROUTINE)(PDEVICE_OBJECT BusDeviceObject, PVOID DeviceContext,
                                                        PVOID FrameContext, PVOID FrameBuffer, ULONG FrameLength,
                                                        PVOID RawFrameBuffer, ULONG RawFrameLength,
                                                        ULONG NumberOfPackets, PULONG BytesReturned);

// The library keeps a pointer to this table, not a copy, and calls its slots without a null check.
// The table must therefore outlive the device and have each slot it can reach filled in.
typedef struct _USBCAMD_DEVICE_DATA {
  ULONG Sig;
  PCAM_INITIALIZE_ROUTINE CamInitialize;
  PCAM_INITIALIZE_ROUTINE CamUnInitialize;
  PCAM_PROCESS_PACKET_ROUTINE CamProcessUSBPacket;
  PCAM_NEW_FRAME_ROUTINE CamNewVideoFrame;
  PCAM_PROCESS_RAW_FRAME_ROUTINE CamProcessRawVideoFrame;
  PCAM_START_CAPTURE_ROUTINE CamStartCapture;
  PCAM_STOP_CAPTURE_ROUTINE CamStopCapture;
  PCAM_CONFIGURE_ROUTINE CamConfigure;
  PCAM_STATE_ROUTINE CamSaveState;
  PCAM_STATE_ROUTINE CamRestoreState;
  PCAM_ALLOCATE_BW_ROUTINE CamAllocateBandwidth;
  PCAM_FREE_BW_ROUTINE CamFreeBandwidth;
} USBCAMD_DEVICE_DATA;
typedef USBCAMD_DEVICE_DATA* PUSBCAMD_DEVICE_DATA;

// The minidriver's stream packet routines as the library calls them: the request, the device
// context, and a flag the routine sets when it has completed the request itself.
typedef VOID(NTAPI* PSTREAM_RECEIVE_PACKET)(PVOID Srb, PVOID DeviceContext, PBOOLEAN Completed);

typedef VOID(NTAPI* PADAPTER_RECEIVE_PACKET_ROUTINE)(PHW_STREAM_REQUEST_BLOCK Srb);
typedef NTSTATUS(NTAPI* PCOMMAND_COMPLETE_FUNCTION)(PVOID DeviceContext, PVOID CommandContext, NTSTATUS NtStatus);

// DeviceContextSize is applied when a device is added and FrameContextSize at each stream start,
// so registration has to come before both.
ULONG NTAPI USBCAMD_DriverEntry(PVOID Context1, PVOID Context2, ULONG DeviceContextSize, ULONG FrameContextSize,
                                PADAPTER_RECEIVE_PACKET_ROUTINE ReceivePacket);
// Returns the device context, or null when Srb leads to no known device. With NeedsCompletion
// FALSE the call is only a lookup, and completing Srb stays with the caller.
PVOID NTAPI USBCAMD_AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK Srb, PUSBCAMD_DEVICE_DATA DeviceData,
                                         PDEVICE_OBJECT* DeviceObject, BOOLEAN NeedsCompletion);
// While the packet routine is running on this thread the request is only queued and STATUS_PENDING
// returned, so a read has not filled Buffer by then.
NTSTATUS NTAPI USBCAMD_ControlVendorCommand(PVOID DeviceContext, UCHAR Request, USHORT Value, USHORT Index,
                                            PVOID Buffer, PULONG BufferLength, BOOLEAN GetData,
                                            PCOMMAND_COMPLETE_FUNCTION CommandComplete, PVOID CommandContext);
// AlternateSetting and a NumberOfPipes of at least 1 go in; on success the first pipe's
// MaximumPacketSize comes back for the chosen setting.
NTSTATUS NTAPI USBCAMD_SelectAlternateInterface(PVOID DeviceContext, PUSBD_INTERFACE_INFORMATION RequestInterface);
