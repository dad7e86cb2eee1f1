// The camera callbacks the USB camera library calls, and the table that hands them over.
#pragma once

#include <usbcamdi.h>

extern const USBCAMD_DEVICE_DATA kDeviceData;

// Device lifecycle.
NTSTATUS CamConfigure(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PUSBD_INTERFACE_INFORMATION cameraInterface,
                      PUSB_CONFIGURATION_DESCRIPTOR configurationDescriptor, PLONG dataPipeIndex,
                      PLONG syncPipeIndex);
NTSTATUS CamInitialize(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS CamUnInitialize(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS CamAllocateBandwidth(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PULONG rawFrameLength,
                              PVOID format);
NTSTATUS CamFreeBandwidth(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS CamStartCapture(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS CamStopCapture(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS CamSaveState(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);
NTSTATUS CamRestoreState(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext);

// Packets and frames.
ULONG CamProcessUSBPacket(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PVOID currentFrameContext,
                          PUSBD_ISO_PACKET_DESCRIPTOR syncPacket, PVOID syncBuffer,
                          PUSBD_ISO_PACKET_DESCRIPTOR dataPacket, PVOID dataBuffer, PBOOLEAN frameIsComplete,
                          PULONG validDataOffset, PBOOLEAN nextFrameIsStill);
VOID CamNewVideoFrame(PVOID deviceContext, PVOID frameContext);
NTSTATUS CamProcessRawVideoFrame(PDEVICE_OBJECT busDeviceObject, PVOID deviceContext, PVOID frameContext,
                                 PVOID frameBuffer, ULONG frameLength, PVOID rawFrameBuffer, ULONG rawFrameLength,
                                 ULONG numberOfPackets, PULONG bytesReturned);
