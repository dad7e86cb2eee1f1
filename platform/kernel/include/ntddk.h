// Stand-in for <ntddk.h> on the host: everything of <wdm.h>.
#pragma once

#include <wdm.h>
