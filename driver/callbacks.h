// The camera callbacks the USB camera library calls, and the table that hands them over.
#pragma once

#include <usbcamdi.h>

// Const here, but the adapter casts that away to pass the table to the library, which takes a
// non-const pointer.
extern const USBCAMD_DEVICE_DATA kDeviceData;

// Device lifecycle.
NTSTATUS NTAPI CamConfigure(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext,
                            PUSBD_INTERFACE_INFORMATION cameraInterface,
                            PUSB_CONFIGURATION_DESCRIPTOR configurationDescriptor, PLONG dataPipeIndex,
                            PLONG syncPipeIndex);
// In these callbacks deviceContext is the per-device block whose size, sizeof(DeviceContext),
// DriverEntry gives the library.
NTSTATUS NTAPI CamInitialize(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
// Reached when the adapter passes SRB_UNINITIALIZE_DEVICE on, about two seconds after it set the
// stopped state. The device's buffers go here, so the button worker's last pass must be over
// first.
NTSTATUS NTAPI CamUnInitialize(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS NTAPI CamAllocateBandwidth(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PULONG rawFrameLength,
                                    PVOID format);
NTSTATUS NTAPI CamFreeBandwidth(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS NTAPI CamStartCapture(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS NTAPI CamStopCapture(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS NTAPI CamSaveState(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS NTAPI CamRestoreState(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);

// Packets and frames.
ULONG NTAPI CamProcessUSBPacket(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PVOID currentFrameContext,
                                PUSBD_ISO_PACKET_DESCRIPTOR syncPacket, PVOID syncBuffer,
                                PUSBD_ISO_PACKET_DESCRIPTOR dataPacket, PVOID dataBuffer, PBOOLEAN frameIsComplete,
                                PULONG validDataOffset, PBOOLEAN nextFrameIsStill);
// frameContext has the kFrameContextSize bytes requested in DriverEntry: 4, so it holds one 32-bit
// value and no more.
VOID NTAPI CamNewVideoFrame(PVOID deviceContext, PVOID frameContext);
// The same 4-byte limit applies to this frameContext.
NTSTATUS NTAPI CamProcessRawVideoFrame(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PVOID frameContext,
                                       PVOID frameBuffer, ULONG frameLength, PVOID rawFrameBuffer, ULONG rawFrameLength,
                                       ULONG numberOfPackets, PULONG bytesReturned);
