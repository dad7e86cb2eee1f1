/*
 * Checks the tool that makes camera frames from pictures, using the JPEG it produces on the way as
 * the reference. The JPEG's header is read with libjpeg, and its scan is compared byte by byte
 * with the camera frame's stream, which carries the same data without byte stuffing. The remaining
 * tests cover what feeds and judges the encoder: decoding to planes and RGB, loading and saving
 * pictures, and the generators, whose repeatable output lets a test make its source picture a
 * second time.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>

#include "decoder/annex_k.h"
#include "decoder/frame_format.h"
#include "decoder/quant_tables.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

// Reads the JPEG's header with libjpeg and checks what the camera requires of it.
void ExpectCameraCompatibleJpeg(const std::vector<uint8_t>& jpeg, int quantSet) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  // The error manager must be in place before the create call, which already reports through it.
  // Its default handler exits the process on a fatal error.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_FALSE(cinfo.progressive_mode);
  EXPECT_FALSE(cinfo.arith_code);
  EXPECT_EQ(cinfo.restart_interval, 0u);
  EXPECT_EQ(cinfo.num_components, 3);
  EXPECT_EQ(cinfo.jpeg_color_space, JCS_YCbCr);
  // Luma sampled 2 x 2 against chroma 1 x 1 gives macroblocks of 16 x 16 pixels: four luma blocks,
  // one Cb and one Cr.
  EXPECT_EQ(cinfo.comp_info[0].h_samp_factor, 2);
  EXPECT_EQ(cinfo.comp_info[0].v_samp_factor, 2);
  for (int c = 1; c < 3; ++c) {
    EXPECT_EQ(cinfo.comp_info[c].h_samp_factor, 1);
    EXPECT_EQ(cinfo.comp_info[c].v_samp_factor, 1);
  }
  for (int j = 0; j < 64; ++j) {
    // Each set owns two neighbouring tables, luma then chroma: set 2 uses tables 4 and 5. libjpeg
    // keeps quantval in natural order, not zigzag, so the base tables are compared in that order.
    EXPECT_EQ(cinfo.quant_tbl_ptrs[0]->quantval[j], kQuantBaseTables.table[2 * quantSet][j]);
    EXPECT_EQ(cinfo.quant_tbl_ptrs[1]->quantval[j], kQuantBaseTables.table[2 * quantSet + 1][j]);
  }
  const AnnexKTable* dc[2] = {&kLumaDcAnnexK, &kChromaDcAnnexK};
  const AnnexKTable* ac[2] = {&kLumaAcAnnexK, &kChromaAcAnnexK};
  for (int t = 0; t < 2; ++t) {
    for (int length = 1; length <= 16; ++length) {
      // libjpeg indexes bits by code length and leaves bits[0] unused, whereas counts starts with
      // length 1, hence the offset of one.
      EXPECT_EQ(cinfo.dc_huff_tbl_ptrs[t]->bits[length], dc[t]->counts[length - 1]);
      EXPECT_EQ(cinfo.ac_huff_tbl_ptrs[t]->bits[length], ac[t]->counts[length - 1]);
    }
    // Huffman codes in a JPEG follow from the counts and the symbol order alone, so equal lists
    // mean equal AC codes.
    for (int i = 0; i < ac[t]->symbolCount; ++i) EXPECT_EQ(cinfo.ac_huff_tbl_ptrs[t]->huffval[i], ac[t]->symbols[i]);
  }
  jpeg_destroy_decompress(&cinfo);
}

TEST(CameraFrameSource, FrameIsHeadPlusUnstuffedScan) {
  for (int set = 0; set < 4; ++set) {
    SCOPED_TRACE(set);
    EncodedFrame frame;
    std::string error;
    ASSERT_TRUE(EncodeCameraFrame(MakeScene(64, 48), set, &frame, &error)) << error;
    ExpectCameraCompatibleJpeg(frame.jpeg, set);
    ASSERT_GT(frame.cameraFrame.size(), 15u);
    EXPECT_EQ(CameraFrameSelector(frame.cameraFrame.data()), set);
    // The stored length covers the whole camera frame, its 15-byte head included.
    EXPECT_EQ(CameraFrameStreamLength(frame.cameraFrame.data()), frame.cameraFrame.size());

    // The stream is the JPEG's scan with every stuffed 0xFF 0x00 reduced to 0xFF.
    const uint8_t sos[2] = {0xFF, 0xDA};
    auto at = std::search(frame.jpeg.begin(), frame.jpeg.end(), sos, sos + 2);
    ASSERT_NE(at, frame.jpeg.end());
    // The two bytes after the marker are the segment's length, high byte first, and count
    // themselves. For three components it is 12, so the scan begins 14 bytes after the marker's
    // start.
    const size_t scanStart = static_cast<size_t>(at - frame.jpeg.begin()) + 2 + ((at[2] << 8) | at[3]);
    std::vector<uint8_t> restuffed;
    for (size_t i = 15; i < frame.cameraFrame.size(); ++i) {
      restuffed.push_back(frame.cameraFrame[i]);
      // Stuffing is put back rather than removed from the JPEG, so a pair the encoder failed to
      // reduce becomes 0xFF 0x00 0x00 and breaks the comparison. This relies on the scan having no
      // restart markers, which the zero restart interval above ensures.
      if (frame.cameraFrame[i] == 0xFF) restuffed.push_back(0x00);
    }
    // Must come before the comparison: equal sizes keep std::equal from running past the JPEG's
    // end.
    ASSERT_EQ(scanStart + restuffed.size() + 2, frame.jpeg.size());  // then the EOI marker
    EXPECT_TRUE(std::equal(restuffed.begin(), restuffed.end(), frame.jpeg.begin() + scanStart));
    EXPECT_EQ(frame.jpeg[frame.jpeg.size() - 2], 0xFF);
    EXPECT_EQ(frame.jpeg.back(), 0xD9);
  }
}

TEST(CameraFrameSource, NoiseProducesStuffedBytes) {
  EncodedFrame frame;
  ASSERT_TRUE(EncodeCameraFrame(MakeNoise(32, 32, 7), 0, &frame));
  // Counting starts behind the head, whose bytes are not scan data and prove nothing about
  // stuffing.
  const size_t ffCount = std::count(frame.cameraFrame.begin() + 15, frame.cameraFrame.end(), 0xFF);
  EXPECT_GT(ffCount, 0u);  // the unstuffing path was exercised
}

TEST(CameraFrameSource, RefusesSizesThatAreNotMacroblocksAndBadSets) {
  EncodedFrame frame;
  std::string error;
  // 40 is not a multiple of 16, nor is the height of 24 below. The last two calls use a good size,
  // so only the set, outside 0 to 3, can be the reason for refusal.
  EXPECT_FALSE(EncodeCameraFrame(MakeGradient(40, 32), 0, &frame, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(EncodeCameraFrame(MakeGradient(32, 24), 0, &frame));
  EXPECT_FALSE(EncodeCameraFrame(MakeGradient(32, 32), 4, &frame));
  EXPECT_FALSE(EncodeCameraFrame(MakeGradient(32, 32), -1, &frame));
}

TEST(CameraFrameSource, ReferenceDecodeGivesPlanesCloseToTheSource) {
  EncodedFrame frame;
  ASSERT_TRUE(EncodeCameraFrame(MakeGradient(64, 32), 0, &frame));
  std::vector<uint8_t> planes;
  int w = 0, h = 0;
  ASSERT_TRUE(DecodeJpegToPlanes(frame.jpeg, &planes, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 32);
  // 2048 luma bytes and two chroma planes of 32 x 16, 512 bytes each: 3072.
  ASSERT_EQ(planes.size(), 64u * 32 * 3 / 2);
  Picture rgb;
  ASSERT_TRUE(DecodeJpegToRgb(frame.jpeg, &rgb));
  const Picture source = MakeGradient(64, 32);
  const double psnr = Psnr(rgb.rgb.data(), source.rgb.data(), source.rgb.size());
  EXPECT_GT(psnr, 30.0);
  // Luma of a grey-free gradient: the Y plane follows 0.299 R + 0.587 G + 0.114 B.
  const uint8_t* p = &source.rgb[(10 * 64 + 20) * 3];
  // Pixel (20, 10) is entry 660 of the Y plane and starts at byte 1980 of the RGB data. The
  // tolerance of 4 leaves room for quantisation and rounding.
  EXPECT_NEAR(planes[10 * 64 + 20], 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2], 4.0);
}

TEST(Pictures, PngAndPpmRoundTrip) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("zr_framesource_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const Picture scene = MakeScene(48, 32);
  std::string error;
  ASSERT_TRUE(SavePng((dir / "a.png").string(), scene, &error)) << error;
  ASSERT_TRUE(SavePpm((dir / "a.ppm").string(), scene, &error)) << error;
  for (const char* name : {"a.png", "a.ppm"}) {
    const Picture back = LoadPicture((dir / name).string(), &error);
    EXPECT_EQ(back.width, 48) << name << error;
    EXPECT_EQ(back.height, 32) << name;
    // Both formats are lossless, so the pixels must come back exactly.
    EXPECT_EQ(back.rgb, scene.rgb) << name;
  }
  EXPECT_TRUE(LoadPicture((dir / "missing.png").string(), &error).rgb.empty());
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

// A write that fails only when the file is closed (the last buffered bytes) is a failed save:
// /dev/full takes the open and refuses every byte.
TEST(Pictures, SavingReportsAFailedWrite) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Picture small = MakeGradient(16, 16);
  std::string error;
  EXPECT_FALSE(SavePng("/dev/full", small, &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  // Cleared before each save, so that a message left by the previous one cannot satisfy the check.
  error.clear();
  // The first 256 bytes of the 768 in the RGB data serve as a 16 x 16 grey plane; their content
  // does not matter here.
  EXPECT_FALSE(SaveGreyPng("/dev/full", small.rgb.data(), 16, 16, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(SavePpm("/dev/full", small, &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
}

TEST(Pictures, GeneratedPicturesAreDeterministicAndVaried) {
  for (const char* name : {"gradient", "noise", "edges", "scene"}) {
    const Picture a = MakeNamedPicture(name, 64, 48), b = MakeNamedPicture(name, 64, 48);
    ASSERT_EQ(a.rgb.size(), 64u * 48 * 3) << name;
    EXPECT_EQ(a.rgb, b.rgb) << name;
    const auto [lo, hi] = std::minmax_element(a.rgb.begin(), a.rgb.end());
    // A spread above 100 rules out a flat picture, which would pass the equality check just as
    // well.
    EXPECT_GT(*hi - *lo, 100) << name;
  }
  EXPECT_TRUE(MakeNamedPicture("nothing", 16, 16).rgb.empty());
  // Cropping rounds each side down to a multiple of 16: 50 to 48 and 40 to 32.
  const Picture cropped = CropToMacroblocks(MakeScene(50, 40));
  EXPECT_EQ(cropped.width, 48);
  EXPECT_EQ(cropped.height, 32);
}

}  // namespace
