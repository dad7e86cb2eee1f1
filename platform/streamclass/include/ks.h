// Stand-in for <ks.h> on the host: the kernel-streaming records the capture driver uses, with
// their Windows names and layouts.
#pragma once

#include <wdm.h>

#ifndef ZR_SIZE_RECT_DEFINED
#define ZR_SIZE_RECT_DEFINED
// The guard macro lets another header that sets it supply SIZE and RECT without a second
// definition here.
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE;
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;
#endif

// Counted in units of 100 nanoseconds, so 10000000 is one second.
typedef LONGLONG REFERENCE_TIME;

// The LONGLONG member forces 8-byte alignment; the record itself takes 16 + 4 + 4 = 24 bytes.
typedef union {
  struct {
    GUID Set;
    ULONG Id;
    ULONG Flags;
  };
  LONGLONG Alignment;
} KSIDENTIFIER;
typedef KSIDENTIFIER* PKSIDENTIFIER;
// Properties, methods and events share one type, so the compiler cannot catch a mix-up between
// them.
typedef KSIDENTIFIER KSPROPERTY;
typedef KSPROPERTY* PKSPROPERTY;
typedef KSIDENTIFIER KSMETHOD;
typedef KSIDENTIFIER KSEVENT;

#define KSPROPERTY_TYPE_GET 0x00000001
#define KSPROPERTY_TYPE_SET 0x00000002
#define KSPROPERTY_TYPE_BASICSUPPORT 0x00000200

// This 64-byte head may be followed by a format-specific block. FormatSize counts both, and
// Specifier tells which block it is.
typedef union {
  struct {
    ULONG FormatSize;
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
  };
  LONGLONG Alignment;
} KSDATAFORMAT;
typedef KSDATAFORMAT* PKSDATAFORMAT;
typedef KSDATAFORMAT KSDATARANGE;
typedef KSDATARANGE* PKSDATARANGE;

// Size counts the bytes of this head plus the items behind it, while Count is the number of items.
typedef struct {
  ULONG Size;
  ULONG Count;
} KSMULTIPLE_ITEM;
typedef KSMULTIPLE_ITEM* PKSMULTIPLE_ITEM;

typedef enum {
  KSPIN_DATAFLOW_IN = 1,
  KSPIN_DATAFLOW_OUT,
} KSPIN_DATAFLOW;

typedef struct {
  GUID Set;
  ULONG Id;
  ULONG Flags;
} KSPIN_MEDIUM;

// The order matters: a stream climbs from stop to run and comes down again through the
// neighbouring states.
typedef enum {
  KSSTATE_STOP,
  KSSTATE_ACQUIRE,
  KSSTATE_PAUSE,
  KSSTATE_RUN,
} KSSTATE;

// Time * Numerator / Denominator gives units of 100 nanoseconds. Time 2 with 10000000 / 25 is
// 800000, or 80 ms.
typedef struct {
  LONGLONG Time;
  ULONG Numerator;
  ULONG Denominator;
} KSTIME;

// FrameExtent is the capacity of the buffer at Data, and DataUsed the bytes in it that are valid.
typedef struct {
  ULONG Size;
  ULONG TypeSpecificFlags;
  KSTIME PresentationTime;
  LONGLONG Duration;
  ULONG FrameExtent;
  ULONG DataUsed;
  PVOID Data;
  ULONG OptionsFlags;
#if UINTPTR_MAX > 0xFFFFFFFFu
  // Names the four bytes that bring the 64-bit record from 52 to 56, a multiple of 8.
  ULONG Reserved;
#endif
} KSSTREAM_HEADER;
typedef KSSTREAM_HEADER* PKSSTREAM_HEADER;

typedef struct {
  ULONG RequirementsFlags;
  ULONG PoolType;
  ULONG Frames;
  ULONG FrameSize;
  ULONG FileAlignment;
  ULONG Reserved;
} KSALLOCATOR_FRAMING;

// Property tables.
typedef NTSTATUS(NTAPI* PFNKSHANDLER)(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);

typedef struct {
  ULONG MembersFlags;
  ULONG MembersSize;
  ULONG MembersCount;
  ULONG Flags;
} KSPROPERTY_MEMBERSHEADER;

// These three are codes, not bits: 3 means a list of values, not both kinds of range.
#define KSPROPERTY_MEMBER_RANGES 0x00000001
#define KSPROPERTY_MEMBER_STEPPEDRANGES 0x00000002
#define KSPROPERTY_MEMBER_VALUES 0x00000003
#define KSPROPERTY_MEMBER_FLAG_DEFAULT 0x00000001

typedef union {
  struct {
    LONG SignedMinimum;
    LONG SignedMaximum;
  };
  struct {
    ULONG UnsignedMinimum;
    ULONG UnsignedMaximum;
  };
} KSPROPERTY_BOUNDS_LONG;

typedef struct {
  ULONG SteppingDelta;
  ULONG Reserved;
  KSPROPERTY_BOUNDS_LONG Bounds;
} KSPROPERTY_STEPPING_LONG;

// Members has no type of its own; MembersFlags decides how it is read, so change the two together.
typedef struct {
  KSPROPERTY_MEMBERSHEADER MembersHeader;
  const VOID* Members;
} KSPROPERTY_MEMBERSLIST;

typedef struct {
  KSIDENTIFIER PropTypeSet;
  ULONG MembersListCount;
  const KSPROPERTY_MEMBERSLIST* MembersList;
} KSPROPERTY_VALUES;

// Brace initialisation sets the first member of each union, so a table that means GetSupported or
// SetSupported must cast its value to the handler type.
typedef struct {
  ULONG PropertyId;
  union {
    PFNKSHANDLER GetPropertyHandler;
    BOOLEAN GetSupported;
  };
  ULONG MinProperty;
  ULONG MinData;
  union {
    PFNKSHANDLER SetPropertyHandler;
    BOOLEAN SetSupported;
  };
  const KSPROPERTY_VALUES* Values;
  ULONG RelationsCount;
  const KSPROPERTY* Relations;
  PFNKSHANDLER SupportHandler;
  ULONG SerializedSize;
} KSPROPERTY_ITEM;
typedef KSPROPERTY_ITEM* PKSPROPERTY_ITEM;

typedef struct {
  ULONG PropertyId;
  union {
    PVOID GetPropertyHandler;
    BOOLEAN GetSupported;
  };
  union {
    PVOID SetPropertyHandler;
    BOOLEAN SetSupported;
  };
  ULONG Reserved;
} KSFASTPROPERTY_ITEM;

// Holds pointers to the GUID and tables, which must outlive the set. The counts must match the
// array lengths.
typedef struct {
  const GUID* Set;
  ULONG PropertiesCount;
  const KSPROPERTY_ITEM* PropertyItem;
  ULONG FastIoCount;
  const KSFASTPROPERTY_ITEM* FastIoTable;
} KSPROPERTY_SET;
typedef KSPROPERTY_SET* PKSPROPERTY_SET;

// Left incomplete, so these types can be used through pointers but not created or measured.
typedef struct _KSEVENT_SET KSEVENT_SET;
typedef KSEVENT_SET* PKSEVENT_SET;
typedef struct _KSMETHOD_SET KSMETHOD_SET;
typedef KSMETHOD_SET* PKSMETHOD_SET;
typedef struct _KSTOPOLOGY KSTOPOLOGY;
typedef KSTOPOLOGY* PKSTOPOLOGY;

// Property ids of the connection set.
#define KSPROPERTY_CONNECTION_STATE 0
#define KSPROPERTY_CONNECTION_PRIORITY 1
#define KSPROPERTY_CONNECTION_DATAFORMAT 2
#define KSPROPERTY_CONNECTION_ALLOCATORFRAMING 3

// VARENUM value of the property type.
#define VT_I4 3
