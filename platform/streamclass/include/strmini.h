// Stand-in for <strmini.h> on the host: the Stream class minidriver interface, with the
// Windows names and layouts of its records.
#pragma once

#include <ks.h>
#include <wdm.h>

// Values follow position, so a new entry in the middle would shift the later ones. The stream
// commands run from 0 to 0x10.
typedef enum _SRB_COMMAND {
  SRB_READ_DATA,
  SRB_WRITE_DATA,
  SRB_GET_STREAM_STATE,
  SRB_SET_STREAM_STATE,
  SRB_SET_STREAM_PROPERTY,
  SRB_GET_STREAM_PROPERTY,
  SRB_OPEN_MASTER_CLOCK,
  SRB_INDICATE_MASTER_CLOCK,
  SRB_UNKNOWN_STREAM_COMMAND,
  SRB_SET_STREAM_RATE,
  SRB_PROPOSE_DATA_FORMAT,
  SRB_CLOSE_MASTER_CLOCK,
  SRB_PROPOSE_STREAM_RATE,
  SRB_SET_DATA_FORMAT,
  SRB_GET_DATA_FORMAT,
  SRB_BEGIN_FLUSH,
  SRB_END_FLUSH,

  // Device commands restart at 0x100, clear of the stream commands. Opening and closing a stream
  // belong here because the stream's own handlers are set up by the open.
  SRB_GET_STREAM_INFO = 0x100,
  SRB_OPEN_STREAM,
  SRB_CLOSE_STREAM,
  SRB_OPEN_DEVICE_INSTANCE,
  SRB_CLOSE_DEVICE_INSTANCE,
  SRB_GET_DEVICE_PROPERTY,
  SRB_SET_DEVICE_PROPERTY,
  SRB_INITIALIZE_DEVICE,
  SRB_CHANGE_POWER_STATE,
  SRB_UNINITIALIZE_DEVICE,
  SRB_UNKNOWN_DEVICE_COMMAND,
  SRB_PAGING_OUT_DRIVER,
  SRB_GET_DATA_INTERSECTION,
  SRB_INITIALIZATION_COMPLETE,
  SRB_SURPRISE_REMOVAL,
} SRB_COMMAND;

// PowerDeviceD0 is full power and has the value 1, not 0. Larger values up to D3 mean less power,
// so comparisons run opposite to the power level.
typedef enum _DEVICE_POWER_STATE {
  PowerDeviceUnspecified = 0,
  PowerDeviceD0,
  PowerDeviceD1,
  PowerDeviceD2,
  PowerDeviceD3,
  PowerDeviceMaximum,
} DEVICE_POWER_STATE;

// Declared ahead because the request block points to a stream object, whose handlers in turn take
// a request block.
typedef struct _HW_STREAM_REQUEST_BLOCK HW_STREAM_REQUEST_BLOCK;
typedef HW_STREAM_REQUEST_BLOCK* PHW_STREAM_REQUEST_BLOCK;
typedef struct _HW_STREAM_OBJECT HW_STREAM_OBJECT;
typedef HW_STREAM_OBJECT* PHW_STREAM_OBJECT;

// The data, control and device handlers share one signature, so the compiler will not notice if
// two are swapped.
typedef VOID(STREAMAPI* PHW_RECEIVE_STREAM_DATA_SRB)(PHW_STREAM_REQUEST_BLOCK SRB);
typedef VOID(STREAMAPI* PHW_RECEIVE_STREAM_CONTROL_SRB)(PHW_STREAM_REQUEST_BLOCK SRB);
typedef VOID(STREAMAPI* PHW_RECEIVE_DEVICE_SRB)(PHW_STREAM_REQUEST_BLOCK SRB);
typedef NTSTATUS(STREAMAPI* PHW_EVENT_ROUTINE)(PVOID EventDescriptor);
typedef VOID(STREAMAPI* PHW_CLOCK_FUNCTION)(PVOID TimeContext);

typedef struct _HW_CLOCK_OBJECT {
  PHW_CLOCK_FUNCTION HwClockFunction;
  ULONG ClockSupportFlags;
  ULONG_PTR Reserved[2];
} HW_CLOCK_OBJECT;

// On SRB_OPEN_STREAM the minidriver stores its two handlers here, and later requests for the
// stream go through them. HwStreamExtension is memory per stream, HwDeviceExtension is shared by
// the device's streams.
struct _HW_STREAM_OBJECT {
  ULONG SizeOfThisPacket;
  ULONG StreamNumber;
  PVOID HwStreamExtension;
  PHW_RECEIVE_STREAM_DATA_SRB ReceiveDataPacket;
  PHW_RECEIVE_STREAM_CONTROL_SRB ReceiveControlPacket;
  HW_CLOCK_OBJECT HWClockObject;
  BOOLEAN Dma;
  BOOLEAN Pio;
  PVOID HwDeviceExtension;
  ULONG StreamHeaderMediaSpecific;
  ULONG StreamHeaderWorkspace;
  BOOLEAN Allocator;
  PHW_EVENT_ROUTINE HwEventRoutine;
  ULONG Reserved[2];
};

// SizeOfHwStreamInformation tells the class driver how far apart the stream entries lie.
typedef struct _HW_STREAM_HEADER {
  ULONG NumberOfStreams;
  ULONG SizeOfHwStreamInformation;
  ULONG NumDevPropArrayEntries;
  PKSPROPERTY_SET DevicePropertiesArray;
  ULONG NumDevEventArrayEntries;
  PKSEVENT_SET DeviceEventsArray;
  PKSTOPOLOGY Topology;
  PHW_EVENT_ROUTINE DeviceEventRoutine;
  LONG NumDevMethodArrayEntries;
  PKSMETHOD_SET DeviceMethodsArray;
} HW_STREAM_HEADER;
typedef HW_STREAM_HEADER* PHW_STREAM_HEADER;

// StreamFormatsArray is an array of pointers, since ranges differ in length;
// NumberOfFormatArrayEntries must match it.
typedef struct _HW_STREAM_INFORMATION {
  ULONG NumberOfPossibleInstances;
  KSPIN_DATAFLOW DataFlow;
  BOOLEAN DataAccessible;
  ULONG NumberOfFormatArrayEntries;
  PKSDATAFORMAT* StreamFormatsArray;
  PVOID ClassReserved[4];
  ULONG NumStreamPropArrayEntries;
  PKSPROPERTY_SET StreamPropertiesArray;
  ULONG NumStreamEventArrayEntries;
  PKSEVENT_SET StreamEventsArray;
  GUID* Category;
  GUID* Name;
  ULONG MediumsCount;
  const KSPIN_MEDIUM* Mediums;
  BOOLEAN BridgeStream;
  ULONG Reserved[2];
} HW_STREAM_INFORMATION;
typedef HW_STREAM_INFORMATION* PHW_STREAM_INFORMATION;

// Has room for one stream. Further HW_STREAM_INFORMATION entries follow directly in memory, so
// three streams need this size plus two more entries, with NumberOfStreams set to 3.
typedef struct _HW_STREAM_DESCRIPTOR {
  HW_STREAM_HEADER StreamHeader;
  HW_STREAM_INFORMATION StreamInfo;
} HW_STREAM_DESCRIPTOR;
typedef HW_STREAM_DESCRIPTOR* PHW_STREAM_DESCRIPTOR;

// The chosen format is written to DataFormatBuffer, so SizeOfDataFormatBuffer has to be checked
// first. A buffer of one ULONG asks for the needed size instead.
typedef struct _STREAM_DATA_INTERSECT_INFO {
  ULONG StreamNumber;
  PKSDATARANGE DataRange;
  PVOID DataFormatBuffer;
  ULONG SizeOfDataFormatBuffer;
} STREAM_DATA_INTERSECT_INFO;
typedef STREAM_DATA_INTERSECT_INFO* PSTREAM_DATA_INTERSECT_INFO;

// PropertySetID is the index of the set in the array the minidriver supplied, not a GUID.
// PropertyInfo points to the value; the two sizes bound what may be read and written.
typedef struct _STREAM_PROPERTY_DESCRIPTOR {
  PKSPROPERTY Property;
  ULONG PropertySetID;
  PVOID PropertyInfo;
  ULONG PropertyInputSize;
  ULONG PropertyOutputSize;
} STREAM_PROPERTY_DESCRIPTOR;
typedef STREAM_PROPERTY_DESCRIPTOR* PSTREAM_PROPERTY_DESCRIPTOR;

typedef struct _STREAM_TIME_REFERENCE STREAM_TIME_REFERENCE;
typedef STREAM_TIME_REFERENCE* PSTREAM_TIME_REFERENCE;
typedef struct _PORT_CONFIGURATION_INFORMATION PORT_CONFIGURATION_INFORMATION;
typedef struct _KSSCATTER_GATHER KSSCATTER_GATHER;
typedef KSSCATTER_GATHER* PKSSCATTER_GATHER;

// One request from the class driver. Command selects the meaning of CommandData, and Status must
// be set before completion is reported.
struct _HW_STREAM_REQUEST_BLOCK {
  ULONG SizeOfThisPacket;
  SRB_COMMAND Command;
  NTSTATUS Status;
  PHW_STREAM_OBJECT StreamObject;
  PVOID HwDeviceExtension;
  PVOID SRBExtension;
  // The members share storage, so reading one that does not belong to Command yields another's
  // bits. Opening a stream uses OpenFormat, a state change StreamState, and a read
  // DataBufferArray.
  union _CommandData {
    PKSSTREAM_HEADER DataBufferArray;
    PHW_STREAM_DESCRIPTOR StreamBuffer;
    KSSTATE StreamState;
    PSTREAM_TIME_REFERENCE TimeReference;
    PSTREAM_PROPERTY_DESCRIPTOR PropertyInfo;
    PKSDATAFORMAT OpenFormat;
    PORT_CONFIGURATION_INFORMATION* ConfigInfo;
    HANDLE MasterClockHandle;
    DEVICE_POWER_STATE DeviceState;
    PSTREAM_DATA_INTERSECT_INFO IntersectInfo;
    PVOID MethodInfo;
    LONG FilterTypeIndex;
    BOOLEAN Wakeup;
  } CommandData;
  // Gives the number of headers in DataBufferArray.
  ULONG NumberOfBuffers;
  // Counts down in seconds; zero switches the timeout off for a request that may wait long.
  ULONG TimeoutCounter;
  ULONG TimeoutOriginal;
  PHW_STREAM_REQUEST_BLOCK NextSRB;
  PIRP Irp;
  ULONG Flags;
  PVOID HwInstanceExtension;
  // One field under two names: the requested length on entry, the moved length on completion.
  // Storing the result destroys the request, so read that first.
  union {
    ULONG NumberOfBytesToTransfer;
    ULONG ActualBytesTransferred;
  };
  PKSSCATTER_GATHER ScatterGatherBuffer;
  ULONG NumberOfPhysicalPages;
  ULONG NumberOfScatterGatherElements;
  ULONG Reserved[1];
};

// Completing a request and asking for the next are separate notices; without the second, the class
// driver holds back further device requests.
typedef enum {
  ReadyForNextDeviceRequest,
  DeviceRequestComplete,
  SignalMultipleDeviceEvents,
  SignalDeviceEvent,
  DeleteDeviceEvent,
  SignalMultipleDeviceInstanceEvents,
} STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE;

// Data and control requests have a ready notice each, so a waiting read need not block a state
// change.
typedef enum {
  ReadyForNextStreamDataRequest,
  ReadyForNextStreamControlRequest,
  HardwareStarved,
  StreamRequestComplete,
  SignalMultipleStreamEvents,
  SignalStreamEvent,
  DeleteStreamEvent,
  StreamNotificationMaximum,
} STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE;

// The arguments after HwDeviceExtension depend on NotificationType and are not type-checked; a
// completion passes the request block.
VOID STREAMAPI StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE NotificationType,
                                             PVOID HwDeviceExtension, ...);
VOID __cdecl StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE NotificationType,
                                           PHW_STREAM_OBJECT StreamObject, ...);
