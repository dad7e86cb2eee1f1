// A camera frame as a baseline JFIF file holding the same coded data: the quantisation tables of
// the frame's set, the standard Huffman tables of T.81 Annex K, one interleaved 4:2:0 scan with
// the camera's entropy-coded data, byte stuffing added and the last byte padded with one-bits.
// Nothing is decoded and coded again, so the picture is exactly the camera's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Walks the Huffman codes of the (width / 16) x (height / 16) macroblocks of a compressed
// stream and answers the number of bits they take. False (with the reason) when the stream
// holds an invalid code or ends first (the stream is `bytes` long).
bool MeasureCodedStream(const uint8_t* stream, uint32_t bytes, int width, int height, uint64_t* bits,
                        std::string* error);

// The JFIF file of a compressed stream of width x height coded with quantisation set 0 to 3.
bool BuildJfifFrame(const uint8_t* stream, uint32_t bytes, int width, int height, int quantSet,
                    std::vector<uint8_t>* jfif, std::string* error);
