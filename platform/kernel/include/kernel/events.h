// Kernel events and the wait for one: KEVENT, KeInitializeEvent, KeSetEvent,
// KeWaitForSingleObject.
#pragma once

#include "kernel/types.h"

typedef LONG KPRIORITY;
#define IO_NO_INCREMENT 0

typedef enum _EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 } EVENT_TYPE;
typedef enum _KWAIT_REASON { Executive = 0 } KWAIT_REASON;

typedef struct _DISPATCHER_HEADER {
  UCHAR Type;
  UCHAR Absolute;
  UCHAR Size;
  UCHAR Inserted;
  LONG SignalState;
  PVOID WaitListHead[2];
} DISPATCHER_HEADER;

typedef struct _KEVENT {
  DISPATCHER_HEADER Header;
} KEVENT;
typedef KEVENT* PKEVENT;
typedef KEVENT* PRKEVENT;

VOID NTAPI KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State);
// Answers the previous state.
LONG NTAPI KeSetEvent(PRKEVENT Event, KPRIORITY Increment, BOOLEAN Wait);
LONG NTAPI KeReadStateEvent(PRKEVENT Event);
// Waits for an event (no other object kind). Timeout in 100-ns units, negative = relative;
// nullptr waits without end.
NTSTATUS NTAPI KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                                     BOOLEAN Alertable, PLARGE_INTEGER Timeout);
