// DeviceContext: the per-camera record of the driver. The USB camera library allocates it
// zero-filled inside its device extension and hands it to every callback.
#pragma once

#include <wdm.h>
#include <usb.h>

#include <cstdint>

#include "decoder/decode_settings.h"

// Pool tag of every driver allocation: the characters W, d, m and a space.
inline constexpr ULONG kPoolTag = 0x206D6457;

inline constexpr uint32_t kQuantTablesSize = 512;
inline constexpr uint32_t kStillBufferSize = 616445;  // 1024-byte header + still image
inline constexpr uint32_t kStillHeaderSize = 1024;
inline constexpr uint32_t kLastFrameSize = 921600;
inline constexpr uint32_t kMemoryBlockSize = 1024;
inline constexpr uint32_t kFirmwareParamCount = 8;
inline constexpr uint32_t kNameScratchChars = 32;

// Run states published in "DriverStatus".
inline constexpr uint32_t kStatusLoaded = 1;
inline constexpr uint32_t kStatusConfiguring = 2;
inline constexpr uint32_t kStatusInitialised = 3;
inline constexpr uint32_t kStatusStreamOpen = 5;
inline constexpr uint32_t kStatusStreamClosed = 7;
inline constexpr uint32_t kStatusStopped = 8;

inline constexpr bool IsStreamingStatus(uint32_t status) { return status >= 4 && status <= 6; }
inline constexpr bool IsDevicePresentStatus(uint32_t status) { return status >= 1 && status <= 7; }

// The picture controls and switches as last set or loaded (picture_controls.h's tables name
// them; settings.cpp loads and saves them, properties.cpp sets them).
struct PictureSettings {
  int32_t brightness;
  int32_t contrast;
  int32_t hue;
  int32_t saturation;
  int32_t sharpness;
  int32_t whiteBalance;
  int32_t gamma;
  int32_t exposure;
  uint32_t autoExposure;
  uint32_t autoWhiteBalance;
  uint32_t flicker60;
};

// Stills and snapshots (still_capture.cpp): the still the packet routine assembles, the
// requests that asked for it and the registry hand-shake with the camera's other programs.
struct StillCapture {
  uint32_t snapRawFileAvailable;  // "SnapRawFileAvailable": the hand-shake writes the snapshot file
  uint8_t* stillBuffer;           // snapshot header + raw still image
  uint32_t snapshotBusy;          // a snapshot property request is waiting
  uint32_t handshakeActive;       // the worker's hand-shake pass runs (it may be writing the still out)
  // The hand-shake's registry values as the worker's last pass read them: "StillShoot" and
  // "SnapShoot" = 1 ask for a still or a snapshot; "StillShot" and "SnapShot" carry the result
  // (1 delivered, 2 failed) until the other program sets them back to 0 for the next one.
  int32_t registryStillShoot;
  int32_t registryStillShot;
  int32_t registrySnapShoot;
  int32_t registrySnapShot;
  uint32_t stillShootRequested;   // a "StillShoot" still is asked for
  uint32_t stillShootCaptured;    // ... and has come in whole
  uint32_t snapshotRequested;     // a snapshot (hand-shake or property) is asked for
  uint32_t snapshotCaptured;      // ... and has come in whole
  uint8_t inStillFrame;           // the packets since the last marker belong to a still
  uint8_t capturingStill;         // ... and are being stored
  uint8_t stillComplete;          // stillBuffer holds a whole still
  uint32_t stillOffset;           // write position in stillBuffer
  uint32_t lastStillWhole;        // the last still that ended had exactly the expected length
  uint16_t stillRetries;
  // Fresh still requests (not retries) sent since streaming began, and the one whose bad stills
  // stillRetries counts: each request gets its own ten retries.
  uint32_t stillRequestNumber;
  uint32_t retriedStillRequest;
  // The fresh request the hand-shake sent for the snapshot it is serving, 0 while it serves
  // none: only that request's failure is reported to the other program, and only once.
  uint32_t handshakeStillRequest;
};

// The camera mode a stream is coded in (lifecycle.cpp): chosen from the output size when the
// stream's bandwidth is allocated, and programmed into the camera with the quantisation tables.
struct CameraMode {
  uint16_t mode;          // 0 = 160 x 112, 1 = 320 x 240, 2 = 640 x 480
  uint8_t qualitySet;     // quantisation set sent to the camera
  uint32_t width;         // the coded frame's size
  uint32_t height;
  uint32_t bitsPerPixel;  // for the bandwidth estimate
  uint8_t* quantTables;   // the eight quantisation base tables
};

// The running stream (frames.cpp): the size the Stream class opened it with and its frame rate,
// the output the samples are made in, the packet routine's frame and packet counting and the
// last good picture. StreamOpened and StartStream set it up.
struct StreamState {
  uint8_t open;
  int32_t openWidth;
  int32_t openHeight;
  uint32_t frameRateIndex;
  uint8_t frameRateFixed;
  uint32_t outputFourcc;   // 0 for RGB24, "I420" or "KWJ6"
  int32_t outputWidth;
  int32_t outputHeight;
  uint8_t packetSequence;  // expected sequence byte of the next data packet
  uint32_t frameNumber;    // frame starts seen since streaming began
  uint32_t packetErrors;   // bad packets since the last frame start
  uint8_t* lastFrame;      // the last good decoded frame
};

// The camera's firmware parameters as the stored settings hold them (settings.cpp).
struct FirmwareParameters {
  uint32_t valid;
  uint16_t values[kFirmwareParamCount];
};

// The once-a-second button and still worker (still_capture.cpp starts each pass, lifecycle.cpp
// queues the first and waits for the last).
struct PollWorkerState {
  PIO_WORKITEM workItem;  // bound to the bus device object
  KEVENT ended;           // set by the worker's last pass
  uint32_t stop;          // 1: the worker ends at its next pass whatever the run state
  uint8_t buttonStatus;
  uint32_t buttonReadLength;
};

// The decoding of this camera's frames (decoder_instance.cpp): the decoder's settings and the
// gamma level last asked for (picture controls, stored settings) with the number of times one
// was. The frame routine, which reads the settings and the decoder's gamma tables as it decodes,
// alone loads the level into them, before its next decode.
struct FrameDecoding {
  DecodeSettings settings;
  int32_t requestedGamma;
  uint32_t gammaRequests;
  uint32_t gammaRequestsLoaded;  // the frame routine's own
};

// The device's names (lifecycle.cpp): the link, the device name and then the imaging interface
// in its place, and the scratch text they are made from.
struct DeviceNames {
  UNICODE_STRING dosLink;
  UNICODE_STRING device;
  ANSI_STRING scratch;
  char scratchText[kNameScratchChars];
};

struct DeviceContext {
  uint32_t driverStatus;  // run state, mirrored to "DriverStatus"
  int32_t bulkMode;       // "BulkMode" as read at stream open
  CameraMode camera;
  StreamState stream;
  PictureSettings picture;
  StillCapture still;
  FirmwareParameters firmware;
  PollWorkerState poll;
  // The camera's memory block as the private property last read it; the property hands out
  // its address.
  uint8_t memoryBlockCopy[kMemoryBlockSize];
  FrameDecoding decode;
  uint8_t stateSaved;            // between CamSaveState and CamRestoreState
  USBD_INTERFACE_INFORMATION* interfaceInfo;
  uint8_t countedDevice;         // CamInitialize finished and counted the device for the decoder
  DeviceNames names;
};

inline DeviceContext* AsContext(PVOID deviceContext) { return static_cast<DeviceContext*>(deviceContext); }
