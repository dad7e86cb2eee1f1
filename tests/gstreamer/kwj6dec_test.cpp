// The element kwj6dec behind avidemux, run by gst-launch-1.0 with the built plugin: every frame
// of a recording comes out as kwj6 decode makes it, in I420 and in BGR; decodebin finds the
// element by itself (as desktop players do); videoconvert ! pngenc writes the pictures; dropped and undecodable frames are left out and the rest come through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kwj6/test_avi_writer.h"
#include "tests/kwj6/tool_run.h"
#include "tools/framesource/picture.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kI420Bytes = 320 * 240 * 3 / 2;
constexpr size_t kBgrBytes = 320 * 240 * 3;

// The frames of a y4m stream of frames of frameBytes, without their FRAME lines.
std::vector<uint8_t> Y4mPlanes(const std::vector<uint8_t>& y4m, size_t frameBytes = kI420Bytes) {
  std::vector<uint8_t> planes;
  size_t at = static_cast<size_t>(std::find(y4m.begin(), y4m.end(), '\n') - y4m.begin()) + 1;
  while (at + 6 + frameBytes <= y4m.size()) {
    planes.insert(planes.end(), y4m.begin() + static_cast<long>(at + 6), y4m.begin() + static_cast<long>(at + 6 + frameBytes));
    at += 6 + frameBytes;
  }
  return planes;
}

// A PNG as top-down BGR rows.
std::vector<uint8_t> PngAsBgr(const std::string& path) {
  Picture picture = LoadPng(path);
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) std::swap(picture.rgb[i], picture.rgb[i + 2]);
  return picture.rgb;
}

struct Kwj6DecFixture : testing::Test {
  static fs::path dir;
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("kwj6dec_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_EQ(Kwj6("capture --format kwj6 --frames 5 " + P("capture")).status, 0);
    ASSERT_EQ(Kwj6("decode " + P("capture/capture.avi") + " " + P("capture.y4m")).status, 0);
    ASSERT_EQ(Kwj6("decode " + P("capture/capture.avi") + " " + P("pictures")).status, 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static std::string P(const std::string& name) { return (dir / name).string(); }
  // gst-launch-1.0 with the built plugin and a registry of this run's own.
  static ToolRun Launch(const std::string& pipeline, const char* options = "-q") {
    return RunCommand("GST_PLUGIN_PATH=" + std::string(KWJ6DEC_PLUGIN_DIR) + " GST_REGISTRY=" + P("registry.bin") +
                      " " + GST_LAUNCH_PATH + " " + options + " " + pipeline);
  }
};
fs::path Kwj6DecFixture::dir;

TEST_F(Kwj6DecFixture, GivesTheFramesOfKwj6DecodeInI420AndBgr) {
  const std::string source = "filesrc location=" + P("capture/capture.avi") + " ! avidemux ! kwj6dec ! ";
  ToolRun run = Launch(source + "video/x-raw,format=I420 ! filesink location=" + P("out.i420"));
  ASSERT_EQ(run.status, 0) << run.output;
  // The caps: the coded size, the camera's full-range YCbCr, the rate from the buffers' durations.
  run = Launch(source + "fakesink", "-v");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* part : {"format=(string)I420, width=(int)320, height=(int)240", "chroma-site=(string)jpeg",
                           "colorimetry=(string)1:4:0:0", "framerate=(fraction)10000000/333333"}) {
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  }
  const std::vector<uint8_t> expected = Y4mPlanes(ReadAll(P("capture.y4m")));
  ASSERT_EQ(expected.size(), 5 * kI420Bytes);
  EXPECT_TRUE(ReadAll(P("out.i420")) == expected);

  run = Launch(source + "video/x-raw,format=BGR ! filesink location=" + P("out.bgr"));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<uint8_t> bgr = ReadAll(P("out.bgr"));
  ASSERT_EQ(bgr.size(), 5 * kBgrBytes);
  for (size_t i = 0; i < 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pictures/frame-%06zu.png", i);
    EXPECT_TRUE(std::equal(bgr.begin() + static_cast<long>(i * kBgrBytes), bgr.begin() + static_cast<long>((i + 1) * kBgrBytes),
                           PngAsBgr(P(name)).begin()))
        << "frame " << i;
  }
  // decodebin plugs avidemux and kwj6dec by their ranks (it links them before downstream is
  // there, so kwj6dec gives I420 and videoconvert makes the BGR).
  run = Launch("filesrc location=" + P("capture/capture.avi") +
               " ! decodebin ! videoconvert ! video/x-raw,format=BGR ! filesink location=" + P("decodebin.bgr"));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<uint8_t> converted = ReadAll(P("decodebin.bgr"));
  ASSERT_EQ(converted.size(), bgr.size());
  const double psnr = Psnr(converted.data(), bgr.data(), bgr.size());
  std::printf("decodebin ! videoconvert against kwj6 decode: PSNR %.2f dB\n", psnr);
  EXPECT_GT(psnr, 38.0);
}

// The pipeline a user writes: videoconvert turns the full-range I420 into RGB itself, so the
// pictures are close to kwj6 decode's, not the same.
TEST_F(Kwj6DecFixture, VideoconvertAndPngencWriteThePictures) {
  fs::create_directories(P("png"));
  const ToolRun run = Launch("filesrc location=" + P("capture/capture.avi") +
                             " ! avidemux ! kwj6dec ! videoconvert ! pngenc ! multifilesink location=" + P("png/%03d.png"));
  ASSERT_EQ(run.status, 0) << run.output;
  for (size_t i = 0; i < 5; ++i) {
    char ours[32], theirs[32];
    std::snprintf(ours, sizeof ours, "pictures/frame-%06zu.png", i);
    std::snprintf(theirs, sizeof theirs, "png/%03zu.png", i);
    const Picture a = LoadPng(P(ours)), b = LoadPng(P(theirs));
    ASSERT_EQ(b.width, 320) << theirs;
    ASSERT_EQ(b.height, 240) << theirs;
    const double psnr = Psnr(a.rgb.data(), b.rgb.data(), a.rgb.size());
    std::printf("frame %zu: videoconvert ! pngenc against kwj6 decode: PSNR %.2f dB\n", i, psnr);
    EXPECT_GT(psnr, 38.0) << "frame " << i;
  }
  EXPECT_FALSE(fs::exists(P("png/005.png")));
}

// Dropped frames (an empty chunk, the empty-frame marker) give no picture, an undecodable frame
// is skipped with a warning, and the frames around them come through whole.
TEST_F(Kwj6DecFixture, DroppedAndBrokenFramesAreLeftOut) {
  std::vector<std::vector<uint8_t>> samples;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SavePng(P("picture.png"), MakeScene(320, 240, 10 + i)));
    ASSERT_EQ(Kwj6("encode " + P("picture.png") + " " + P("s.kwj6") + " --set " + std::to_string(i)).status, 0);
    ASSERT_EQ(Kwj6("decode " + P("s.kwj6") + " " + P("s" + std::to_string(i) + ".raw") + " --format i420").status, 0);
    samples.push_back(ReadAll(P("s.kwj6")));
  }
  std::vector<uint8_t> marker(400, 0x55);
  for (uint8_t i = 0; i < 7; ++i) marker[i] = i;
  std::vector<uint8_t> broken = samples[1];
  std::fill(broken.begin() + 187, broken.begin() + 1000, 0xFF);
  ASSERT_TRUE(WriteTestAvi(P("gaps.avi"), {}, 320, 240, {samples[0], {}, marker, samples[1], broken, samples[2]}));
  const ToolRun run = Launch("filesrc location=" + P("gaps.avi") +
                             " ! avidemux ! kwj6dec ! video/x-raw,format=I420 ! filesink location=" + P("gaps.i420"));
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> planes = ReadAll(P("s" + std::to_string(i) + ".raw"));
    expected.insert(expected.end(), planes.begin(), planes.end());
  }
  EXPECT_TRUE(ReadAll(P("gaps.i420")) == expected) << ReadAll(P("gaps.i420")).size() / kI420Bytes << " frames";
}

// Caps that carry one of the driver's output sizes (here added by capssetter, as an application
// that knows the recording's format would) make the element scale to it: a 176 x 144 recording, coded
// at 320 x 240, comes out as kwj6 decode makes it at its stream size.
TEST_F(Kwj6DecFixture, CapsWithAnOutputSizeAreScaledTo) {
  ASSERT_EQ(Kwj6("capture --format kwj6 --size 176x144 --frames 3 " + P("small")).status, 0);
  ASSERT_EQ(Kwj6("decode " + P("small/capture.avi") + " " + P("small.y4m")).status, 0);
  const ToolRun run = Launch("filesrc location=" + P("small/capture.avi") +
                             " ! avidemux ! capssetter 'caps=\"video/x-avi-unknown,width=(int)176,height=(int)144\"' ! kwj6dec"
                             " ! video/x-raw,format=I420,width=176,height=144 ! filesink location=" + P("small.i420"));
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t frameBytes = 176 * 144 * 3 / 2;
  const std::vector<uint8_t> expected = Y4mPlanes(ReadAll(P("small.y4m")), frameBytes);
  ASSERT_EQ(expected.size(), 3 * frameBytes);
  EXPECT_TRUE(ReadAll(P("small.i420")) == expected);
}

}  // namespace
