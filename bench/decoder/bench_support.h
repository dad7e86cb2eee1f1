// What the decoder benchmarks share: the frames they decode and an allocator over the C heap.
#pragma once

#include "decoder/decoder_state.h"
#include "tools/framesource/camera_frame_source.h"

// The generated scene at width x height coded with quantisation set 3 (the capture driver's),
// made once per size; exits the program if it cannot be made.
const EncodedFrame& BenchFrame(int width, int height);

DecoderAllocator HeapAllocator();
