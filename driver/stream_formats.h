// The capture stream: its description, its eighteen formats, the data intersection and the
// format check at open, propose and set.
#pragma once

#include <ksmedia.h>
#include <strmini.h>

inline constexpr ULONG kFormatCount = 18;
inline constexpr ULONG kStreamPropertySetCount = 2;
// The shortest frame interval offered, in 100-ns units (30 frames per second), and every
// format's AvgTimePerFrame.
inline constexpr LONGLONG kMinFrameInterval = 333333;

// The format table in the order offered.
extern const KS_DATARANGE_VIDEO kFormatRanges[kFormatCount];

// Fills the capture stream's HW_STREAM_INFORMATION.
void FillStreamInformation(HW_STREAM_INFORMATION* info);

NTSTATUS DataIntersection(PHW_STREAM_REQUEST_BLOCK srb);
// The format (a KS_DATAFORMAT_VIDEOINFOHEADER) matches an offered entry by type, subtype,
// specifier and picture size.
BOOLEAN IsFormatSupported(const KSDATAFORMAT* format, ULONG streamNumber);
