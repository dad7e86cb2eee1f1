/*
 * Binds the camera callbacks to the library's slots by position, so the entries must follow
 * USBCAMD_DEVICE_DATA's member order.
 */
#include "driver/callbacks.h"

const USBCAMD_DEVICE_DATA kDeviceData = {
    0,
    CamInitialize,
    CamUnInitialize,
    CamProcessUSBPacket,
    CamNewVideoFrame,
    CamProcessRawVideoFrame,
    CamStartCapture,
    CamStopCapture,
    CamConfigure,
    CamSaveState,
    CamRestoreState,
    CamAllocateBandwidth,
    CamFreeBandwidth,
};
