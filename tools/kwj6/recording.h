// Recordings: AVI files whose video stream holds "KWJ6" samples, as kwj6 capture and every Video
// for Windows application that captured from the driver's compressed stream write them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/kwj6/sample_file.h"
#include "tools/video/avi_reader.h"

// The frames of the file's "KWJ6" stream (see ReadAviRecording).
bool OpenRecording(const std::string& path, AviRecording* recording, std::string* error);

const AviStreamInfo& RecordingStream(const AviRecording& recording);

// The recording's frame rate as rateNumerator / rateDenominator frames per second: the stream
// header's dwRate / dwScale, else the main header's frame time, else 30.
void RecordingRate(const AviRecording& recording, uint32_t* rateNumerator, uint32_t* rateDenominator);

// Frame `index`: either a dropped frame (an empty chunk, or the empty-frame marker the driver
// sends for a frame it lost), or a whole sample that passes the acceptance rules. False with a
// message that names the frame otherwise.
bool ReadRecordingFrame(const AviRecording& recording, size_t index, bool* dropped, Sample* sample,
                        std::string* error);
