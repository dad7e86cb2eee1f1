// Stand-in for <ksmedia.h> on the host: the video capture records of kernel streaming, with
// their Windows names and layouts.
#pragma once

#include <ks.h>

// The fields add up to 40 bytes, the value biSize carries for this header. For RGB, a positive
// biHeight means the bottom row comes first.
typedef struct tagKS_BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} KS_BITMAPINFOHEADER;
typedef KS_BITMAPINFOHEADER* PKS_BITMAPINFOHEADER;

#define KS_BI_RGB 0

// AvgTimePerFrame is a duration in 100 ns units: 333333 is about 30 frames per second. The record
// takes 32 + 8 + 8 + 40 = 88 bytes.
typedef struct tagKS_VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  KS_BITMAPINFOHEADER bmiHeader;
} KS_VIDEOINFOHEADER;
typedef KS_VIDEOINFOHEADER* PKS_VIDEOINFOHEADER;

// Sizes run from minimum to maximum in granularity steps: 160 to 640 by 160 gives four widths. The
// intervals are durations, so MinFrameInterval stands for the fastest rate.
typedef struct _KS_VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} KS_VIDEO_STREAM_CONFIG_CAPS;
typedef KS_VIDEO_STREAM_CONFIG_CAPS* PKS_VIDEO_STREAM_CONFIG_CAPS;

// DataRange must stay first, because format tables hold pointers to the general head that are cast
// back to this record.
typedef struct tagKS_DATARANGE_VIDEO {
  KSDATARANGE DataRange;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG StreamDescriptionFlags;
  ULONG MemoryAllocationFlags;
  KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
  KS_VIDEOINFOHEADER VideoInfoHeader;
} KS_DATARANGE_VIDEO;
typedef KS_DATARANGE_VIDEO* PKS_DATARANGE_VIDEO;

// The general head comes first here too, followed by the video block: 64 + 88 = 152 bytes.
typedef struct tagKS_DATAFORMAT_VIDEOINFOHEADER {
  KSDATAFORMAT DataFormat;
  KS_VIDEOINFOHEADER VideoInfoHeader;
} KS_DATAFORMAT_VIDEOINFOHEADER;
typedef KS_DATAFORMAT_VIDEOINFOHEADER* PKS_DATAFORMAT_VIDEOINFOHEADER;

// Separate bits for StreamDescriptionFlags, so one range can serve both uses as 0x0003.
#define KS_VIDEOSTREAM_PREVIEW 0x0001
#define KS_VIDEOSTREAM_CAPTURE 0x0002

// Video processing amplifier.
typedef enum {
  // Property ids are given by position, from 0 here to 9 for gain. Inserting an entry would
  // renumber those after it.
  KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS,
  KSPROPERTY_VIDEOPROCAMP_CONTRAST,
  KSPROPERTY_VIDEOPROCAMP_HUE,
  KSPROPERTY_VIDEOPROCAMP_SATURATION,
  KSPROPERTY_VIDEOPROCAMP_SHARPNESS,
  KSPROPERTY_VIDEOPROCAMP_GAMMA,
  KSPROPERTY_VIDEOPROCAMP_COLORENABLE,
  KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE,
  KSPROPERTY_VIDEOPROCAMP_BACKLIGHT_COMPENSATION,
  KSPROPERTY_VIDEOPROCAMP_GAIN,
} KSPROPERTY_VIDCAP_VIDEOPROCAMP;

// Property must come first, as it carries the set and id that tell what Value measures. Flags
// holds the current mode, Capabilities the modes supported.
typedef struct {
  KSPROPERTY Property;
  LONG Value;
  ULONG Flags;
  ULONG Capabilities;
} KSPROPERTY_VIDEOPROCAMP_S;
typedef KSPROPERTY_VIDEOPROCAMP_S* PKSPROPERTY_VIDEOPROCAMP_S;

#define KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO 0x0001
#define KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL 0x0002

// Camera control.
typedef enum {
  // Numbered by position from 0 to 6. Exposure values are base-2 logarithms of seconds, so -3
  // means 1/8 second.
  KSPROPERTY_CAMERACONTROL_PAN,
  KSPROPERTY_CAMERACONTROL_TILT,
  KSPROPERTY_CAMERACONTROL_ROLL,
  KSPROPERTY_CAMERACONTROL_ZOOM,
  KSPROPERTY_CAMERACONTROL_EXPOSURE,
  KSPROPERTY_CAMERACONTROL_IRIS,
  KSPROPERTY_CAMERACONTROL_FOCUS,
} KSPROPERTY_VIDCAP_CAMERACONTROL;

// Has the same layout as the video amplifier record; the set in Property tells them apart.
typedef struct {
  KSPROPERTY Property;
  LONG Value;
  ULONG Flags;
  ULONG Capabilities;
} KSPROPERTY_CAMERACONTROL_S;
typedef KSPROPERTY_CAMERACONTROL_S* PKSPROPERTY_CAMERACONTROL_S;

#define KSPROPERTY_CAMERACONTROL_FLAGS_AUTO 0x0001
#define KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL 0x0002

// Video control.
typedef enum {
  KSPROPERTY_VIDEOCONTROL_CAPS,
  KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE,
  KSPROPERTY_VIDEOCONTROL_FRAME_RATES,
  KSPROPERTY_VIDEOCONTROL_MODE,
} KSPROPERTY_VIDCAP_VIDEOCONTROL;

typedef enum {
  // Single bits that can be combined: 0x0003 flips both ways. Trigger lets software stand in for
  // an external trigger.
  KS_VideoControlFlag_FlipHorizontal = 0x0001,
  KS_VideoControlFlag_FlipVertical = 0x0002,
  KS_VideoControlFlag_ExternalTriggerEnable = 0x0004,
  KS_VideoControlFlag_Trigger = 0x0008,
} KS_VideoControlFlags;

// VideoControlCaps is a mask of the KS_VideoControlFlags bits a stream supports.
typedef struct {
  KSPROPERTY Property;
  ULONG StreamIndex;
  ULONG VideoControlCaps;
} KSPROPERTY_VIDEOCONTROL_CAPS_S;

// Mode uses the same bits for what is switched on, so it should stay within the mask reported as
// capabilities.
typedef struct {
  KSPROPERTY Property;
  ULONG StreamIndex;
  LONG Mode;
} KSPROPERTY_VIDEOCONTROL_MODE_S;

// Despite their names, both rate fields hold frame durations in 100 ns units, so a larger number
// is a slower stream.
typedef struct {
  KSPROPERTY Property;
  ULONG StreamIndex;
  LONG RangeIndex;
  SIZE Dimensions;
  LONGLONG CurrentActualFrameRate;
  LONGLONG CurrentMaxAvailableFrameRate;
} KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S;

// Describes the question alone. The answer has no fixed length and comes as a KSMULTIPLE_ITEM with
// the durations behind it.
typedef struct {
  KSPROPERTY Property;
  ULONG StreamIndex;
  LONG RangeIndex;
  SIZE Dimensions;
} KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S;

// Dropped frames of a capture stream.
#define KSPROPERTY_DROPPEDFRAMES_CURRENT 0

// The fields end at 24 + 8 + 8 + 4 = 44 bytes, and 8-byte alignment rounds the record up to 48.
typedef struct {
  KSPROPERTY Property;
  LONGLONG PictureNumber;
  LONGLONG DropCount;
  ULONG AverageFrameSize;
} KSPROPERTY_DROPPEDFRAMES_CURRENT_S;
