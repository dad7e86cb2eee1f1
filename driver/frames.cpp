// Packet and frame callbacks.
#include "driver/callbacks.h"

VOID CamNewVideoFrame(PVOID, PVOID) {}

// Frame assembly is not built yet: every packet is left out of the frame and no frame delivers
// any bytes.
ULONG CamProcessUSBPacket(PDEVICE_OBJECT, PVOID, PVOID, PUSBD_ISO_PACKET_DESCRIPTOR, PVOID, PUSBD_ISO_PACKET_DESCRIPTOR,
                          PVOID, PBOOLEAN, PULONG validDataOffset, PBOOLEAN nextFrameIsStill) {
  *validDataOffset = 1;
  *nextFrameIsStill = FALSE;
  return 0;
}

NTSTATUS CamProcessRawVideoFrame(PDEVICE_OBJECT, PVOID, PVOID, PVOID, ULONG, PVOID, ULONG, ULONG, PULONG bytesReturned) {
  *bytesReturned = 0;
  return STATUS_SUCCESS;
}
