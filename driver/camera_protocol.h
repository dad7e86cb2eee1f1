// The camera's protocol: its vendor requests on the default pipe, its registers, the layout of
// its isochronous packets and stills, and the memory chips it may carry. Every number the
// driver sends to or reads from the camera is named here.
#pragma once

#include <cstdint>

// ---- vendor requests (bRequest of the control transfer) ----
inline constexpr uint8_t VR_REGISTER = 0x00;        // out: value to register `index`; in: 1 byte from it
inline constexpr uint8_t VR_STILL = 0x05;           // out: take a still; in: the button state
inline constexpr uint8_t VR_BUSY = 0x06;            // in: 1 byte, 0 once the camera is idle
inline constexpr uint8_t VR_AUTO_MODE = 0x0C;       // out: the automatic mode in `value`
inline constexpr uint8_t VR_MEMORY_ID = 0x0E;       // in: 2 bytes, the memory chip's id
inline constexpr uint8_t VR_MODE_SETUP = 0x20;      // out: latch the mode registers
inline constexpr uint8_t VR_FIRMWARE_PARAM = 0x30;  // in/out: firmware parameter number `index`
inline constexpr uint8_t VR_MEMORY_BLOCK = 0x50;    // in/out: the 1024-byte memory block
inline constexpr uint8_t VR_INIT = 0xE0;            // out: initialise the camera
inline constexpr uint8_t VR_STOP = 0xE1;            // out: stop streaming

inline constexpr uint32_t kDirectionOut = 0;  // host to device
inline constexpr uint32_t kDirectionIn = 1;   // device to host

// VR_STILL out with this value and index asks for one still; the packet routine sends the same
// request again for a still that came in bad.
inline constexpr uint16_t kStillRequestValue = 4;
inline constexpr uint16_t kStillRequestIndex = 1;
// VR_STILL in with value 0 and this index reads the button state: bit 0 is a press.
inline constexpr uint16_t kButtonIndex = 1;
inline constexpr uint8_t kButtonPressed = 1;
// VR_MODE_SETUP's value and index.
inline constexpr uint16_t kModeSetupValue = 4;
inline constexpr uint16_t kModeSetupIndex = 1;
// VR_INIT's index: 1 as the camera is initialised, 0 before firmware parameters are restored.
inline constexpr uint16_t kInitIndex = 1;
inline constexpr uint16_t kInitForFirmwareIndex = 0;
// VR_STOP's index.
inline constexpr uint16_t kStopIndex = 1;

// Automatic modes of VR_AUTO_MODE.
inline constexpr uint16_t kAutoModeManual = 0;
inline constexpr uint16_t kAutoModeExposure = 3;
inline constexpr uint16_t kAutoModeExposureAndWhiteBalance = 4;

// ---- registers ----
inline constexpr uint16_t kRegStart = 0x8000;    // written kStartValue to start; reads kRunningValue once running
inline constexpr uint8_t kStartValue = 4;
inline constexpr uint8_t kRunningValue = 0x44;
inline constexpr uint16_t kRegModeFirst = 0x8001;  // three mode registers, 0x8001 to 0x8003 (kCameraModes)
inline constexpr uint16_t kRegModeStep = 0x850A;   // written 1 before the mode is programmed
inline constexpr uint16_t kRegLumaQuant = 0x8800;    // 64 registers: the luminance table
inline constexpr uint16_t kRegChromaQuant = 0x8840;  // 64 registers: the chrominance table
inline constexpr uint16_t kRegQuantSet = 0x8880;     // the quantisation set in use
inline constexpr uint16_t kRegRedGain = 0x8151;
inline constexpr uint16_t kRegBlueGain = 0x8153;
inline constexpr uint16_t kRegSharpness = 0x8157;
inline constexpr uint16_t kRegBrightness = 0x8167;
inline constexpr uint16_t kRegContrast = 0x8168;
inline constexpr uint16_t kRegSaturation = 0x8169;
inline constexpr uint16_t kRegHueLow = 0x816A;
inline constexpr uint16_t kRegHueHigh = 0x816B;
inline constexpr uint16_t kRegMains = 0x8202;  // 1 for 50 Hz mains, 0 for 60 Hz

// The camera's modes (CameraMode::mode 0, 1, 2): the values of registers 0x8001, 0x8002 and 0x8003;
// the frame size of each mode is kCodedSizes[mode] (decoder/decode_frame.h).
struct CameraModeRegisters {
  uint8_t values[3];
};
inline constexpr CameraModeRegisters kCameraModes[3] = {{{40, 28, 33}}, {{40, 30, 16}}, {{40, 30, 0}}};
// The quantisation set sent to the camera for every mode (of the decoder's kQuantSetCount), and
// the registers of each of its two tables (kRegLumaQuant, kRegChromaQuant).
inline constexpr uint8_t kStreamQualitySet = 3;
inline constexpr uint16_t kQuantRegisterCount = 64;
// Bits per pixel of the camera's stream, for the bandwidth estimate.
inline constexpr uint32_t kStreamBitsPerPixel = 12;

// ---- isochronous packets ----
// Every packet starts with one byte: the sequence number of a data packet (0 to 254, then 0
// again), or 0xFF for a marker or a filler packet. A marker packet (0xFF 0x01) starts a frame
// and carries the 15-byte head of the camera frame after its first byte; byte 7's low three bits
// are the frame type. A filler packet (0xFF, then anything but 0x01) carries nothing.
inline constexpr uint8_t kMarkerByte = 0xFF;
inline constexpr uint8_t kMarkerStartByte = 0x01;
inline constexpr uint8_t kLastSequenceNumber = 254;
inline constexpr uint32_t kMarkerHeadSize = 16;  // the marker byte and the frame head
inline constexpr uint32_t kFrameTypeOffset = 7;
inline constexpr uint8_t kFrameTypeMask = 7;
inline constexpr uint8_t kStillFrameType = 4;

// ---- stills ----
// A still is a 640 x 480 image of 614 400 bytes; the camera sends the frame head and the image
// behind a marker packet. A still that comes in bad is asked for again, at most this many times
// for one request.
inline constexpr uint32_t kStillImageSize = 614400;
inline constexpr uint16_t kStillRetryLimit = 10;

// The registers whose values the snapshot header records, and where (snapshot header offsets).
struct SnapshotRegisterRun {
  uint32_t offset;
  uint16_t first;
  uint16_t last;
};
inline constexpr SnapshotRegisterRun kSnapshotRegisters[] = {
    {7, 0x8111, 0x8114}, {11, 0x8151, 0x8155}, {16, 0x8108, 0x8110},
    {25, 0x8102, 0x8102}, {26, 0x8167, 0x816B}, {31, 0x8157, 0x815A},
};

// ---- memory ----
// The memory block is read and written through VR_MEMORY_BLOCK with a selector (its value) that
// depends on the memory chip VR_MEMORY_ID (index kMemoryIdIndex) names; a chip not listed has
// no block. After a write, VR_MEMORY_BLOCK in at index kMemoryResultIndex reads 1 for success.
inline constexpr uint16_t kMemoryIdIndex = 3;
inline constexpr uint16_t kMemoryResultIndex = 1;
struct MemoryChip {
  uint16_t id;
  uint16_t selector;
};
inline constexpr MemoryChip kMemoryChips[] = {
    {0x98EA, 256}, {0xECEA, 256}, {0x98E5, 512}, {0xECE3, 512}, {0x98E6, 512}, {0xECE6, 512}, {0x04E6, 512},
};
