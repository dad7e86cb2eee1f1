// Stand-in for <usb.h> on the host: the USB descriptors and USBD records the camera library
// passes to its minidriver, with their Windows names and layouts.
#pragma once

#include <wdm.h>

// Signed on purpose: the macros below test the sign, so 0xC0000005 is negative and counts as an
// error.
typedef LONG USBD_STATUS;
typedef PVOID USBD_PIPE_HANDLE;
typedef PVOID USBD_CONFIGURATION_HANDLE;
typedef PVOID USBD_INTERFACE_HANDLE;

#define USBD_STATUS_SUCCESS 0x00000000L
#define USBD_SUCCESS(Status) (static_cast<USBD_STATUS>(Status) >= 0)
#define USBD_ERROR(Status) (static_cast<USBD_STATUS>(Status) < 0)
#define USBD_STATUS_DEV_NOT_RESPONDING static_cast<USBD_STATUS>(0xC0000005)
#define USBD_STATUS_BUFFER_OVERRUN static_cast<USBD_STATUS>(0xC000000C)
#define USBD_STATUS_ISOCH_REQUEST_FAILED static_cast<USBD_STATUS>(0xC0000B00)

// The values 0 to 3 match the transfer type bits of a USB endpoint descriptor, so the order must
// stay.
typedef enum _USBD_PIPE_TYPE {
  UsbdPipeTypeControl,
  UsbdPipeTypeIsochronous,
  UsbdPipeTypeBulk,
  UsbdPipeTypeInterrupt,
} USBD_PIPE_TYPE;

// Bit 7 of EndpointAddress gives the direction: 0x81 is endpoint 1 towards the host.
typedef struct _USBD_PIPE_INFORMATION {
  USHORT MaximumPacketSize;
  UCHAR EndpointAddress;
  UCHAR Interval;
  USBD_PIPE_TYPE PipeType;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG MaximumTransferSize;
  ULONG PipeFlags;
} USBD_PIPE_INFORMATION;
typedef USBD_PIPE_INFORMATION* PUSBD_PIPE_INFORMATION;

typedef struct _USBD_INTERFACE_INFORMATION {
  USHORT Length;
  UCHAR InterfaceNumber;
  UCHAR AlternateSetting;
  UCHAR Class;
  UCHAR SubClass;
  UCHAR Protocol;
  UCHAR Reserved;
  USBD_INTERFACE_HANDLE InterfaceHandle;
  ULONG NumberOfPipes;
  // Declared with one entry but followed by NumberOfPipes in memory, so two pipes need room for
  // one more. Length covers the real size.
  USBD_PIPE_INFORMATION Pipes[1];
} USBD_INTERFACE_INFORMATION;
typedef USBD_INTERFACE_INFORMATION* PUSBD_INTERFACE_INFORMATION;

// Offset counts from the start of the transfer buffer. Packets carry their own Status, so one can
// fail while its neighbours succeed.
typedef struct _USBD_ISO_PACKET_DESCRIPTOR {
  ULONG Offset;
  ULONG Length;
  USBD_STATUS Status;
} USBD_ISO_PACKET_DESCRIPTOR;
typedef USBD_ISO_PACKET_DESCRIPTOR* PUSBD_ISO_PACKET_DESCRIPTOR;

#pragma pack(push, 1)
// Packed to the 9 bytes sent on the bus; normal alignment would make it 10. MaxPower counts 2 mA
// units, so 50 is 100 mA.
typedef struct _USB_CONFIGURATION_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  USHORT wTotalLength;
  UCHAR bNumInterfaces;
  UCHAR bConfigurationValue;
  UCHAR iConfiguration;
  UCHAR bmAttributes;
  UCHAR MaxPower;
} USB_CONFIGURATION_DESCRIPTOR;
#pragma pack(pop)
typedef USB_CONFIGURATION_DESCRIPTOR* PUSB_CONFIGURATION_DESCRIPTOR;
