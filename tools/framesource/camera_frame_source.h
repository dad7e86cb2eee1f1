// Turns a picture into a real camera frame: libjpeg-turbo encodes it as a baseline JPEG (4:2:0,
// the standard Annex K Huffman tables without optimised coding, no restart markers, the
// quantisation tables of a chosen set); the entropy-coded scan is taken out of the JPEG, its
// 0xFF 0x00 byte stuffing removed, and the 15-byte camera frame head put in front (selector at
// byte 7, stream length at 11). The JPEG is kept so that a decode can be compared with
// libjpeg-turbo's decode of the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/framesource/picture.h"

struct EncodedFrame {
  int width = 0;
  int height = 0;
  int quantSet = 0;
  std::vector<uint8_t> jpeg;         // the complete JPEG file
  std::vector<uint8_t> cameraFrame;  // 15-byte head + unstuffed scan data
};

// Encodes a picture whose width and height are multiples of 16 with quantisation set 0 to 3.
// Returns false (with a message) for another size or set, or when libjpeg-turbo fails.
bool EncodeCameraFrame(const Picture& picture, int quantSet, EncodedFrame* out,
                       std::string* error = nullptr);

// The entropy-coded data of the JPEG's first scan with the byte stuffing removed; false when the
// file has no scan or holds restart markers.
bool ExtractUnstuffedScan(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* scan,
                          std::string* error = nullptr);

// libjpeg-turbo's decode of the JPEG to planar 4:2:0 (Y, then Cb, then Cr, each plane packed),
// without any upsampling, with its accurate integer inverse DCT.
bool DecodeJpegToPlanes(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* planes, int* width,
                        int* height, std::string* error = nullptr);

// libjpeg-turbo's decode of the JPEG to RGB (rows top-down) with chroma replicated (no fancy
// upsampling).
bool DecodeJpegToRgb(const std::vector<uint8_t>& jpeg, Picture* out, std::string* error = nullptr);

// The built-in sample frame: the generated scene at 320 x 240, quantisation set 3.
bool MakeSampleFrame(EncodedFrame* out, std::string* error = nullptr);
