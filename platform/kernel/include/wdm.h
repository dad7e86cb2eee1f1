// Stand-in for <wdm.h> on the host: the kernel services the driver uses, with their Windows
// names, signatures and layouts.
#pragma once

#include "kernel/client_memory.h"
#include "kernel/debug_print.h"
#include "kernel/events.h"
#include "kernel/files.h"
#include "kernel/io.h"
#include "kernel/pool.h"
#include "kernel/processor.h"
#include "kernel/registry.h"
#include "kernel/rtl_memory.h"
#include "kernel/rtl_string.h"
#include "kernel/status.h"
#include "kernel/timing.h"
#include "kernel/types.h"
#include "kernel/work_queue.h"
