// kwj6 on recordings (AVI files of KWJ6 samples): info, decode to PNG pictures and to YUV4MPEG2,
// and convert to Motion-JPEG, for the files kwj6 capture writes and for the layouts of Video for
// Windows and OpenDML writers; damaged and cut-off files go up to the frame where they break.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/frame_format.h"
#include "tests/kwj6/test_avi_writer.h"
#include "tests/kwj6/tool_run.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"
#include "tools/video/avi_reader.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Deliver(const EncodedFrame& frame) {
  std::vector<uint8_t> camera = frame.cameraFrame;
  std::vector<uint8_t> sample(kFrameHeaderSize + camera.size());
  DeliverCompressedFrame(camera.data(), static_cast<uint32_t>(camera.size()), 0, 0, sample.data(),
                         static_cast<uint32_t>(sample.size()));
  return sample;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The stream header of a 320 x 240 recording at 15 frames per second.
const std::string kY4mHeader320 = "YUV4MPEG2 W320 H240 F15:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n";

std::string FrameName(size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06zu.png", i);
  return name;
}

// Four samples of different pictures and quantisation sets, each decoded on its own by the tool
// (PNG and i420 .raw) as the reference for every recording made of them.
struct RecordingFixture : testing::Test {
  static fs::path dir;
  static std::vector<EncodedFrame> encoded;
  static std::vector<std::vector<uint8_t>> samples;
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("kwj6_recording_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const char* pictures[] = {"scene", "edges", "gradient", "noise"};
    for (int i = 0; i < 4; ++i) {
      EncodedFrame frame;
      std::string error;
      ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture(pictures[i], 320, 240, 5 + i), i, &frame, &error)) << error;
      encoded.push_back(frame);
      samples.push_back(Deliver(frame));
      const std::string s = P("s" + std::to_string(i) + ".kwj6");
      WriteAll(s, samples.back());
      ASSERT_EQ(Kwj6("decode " + s + " " + P("ref" + std::to_string(i) + ".png")).status, 0);
      ASSERT_EQ(Kwj6("decode " + s + " " + P("ref" + std::to_string(i) + ".raw") + " --format i420").status, 0);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static std::string P(const std::string& name) { return (dir / name).string(); }

  // A dropped frame as an empty chunk and as the driver's empty-frame marker among the pictures,
  // and which reference each frame of it must decode as.
  static std::vector<std::vector<uint8_t>> WithDroppedFrames(std::vector<int>* expected) {
    std::vector<uint8_t> marker(kFrameHeaderSize + 40, 0x33);
    std::copy(kEmptyFrameMarker, kEmptyFrameMarker + kEmptyFrameMarkerSize, marker.begin());
    *expected = {0, 1, 1, 2, 2, 3};
    return {samples[0], samples[1], {}, samples[2], marker, samples[3]};
  }

  // The PNGs of a decode into `folder` are, one by one, the references named.
  static void ExpectPictures(const fs::path& folder, const std::vector<int>& expected) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".png";
    EXPECT_EQ(files, expected.size()) << folder;
    for (size_t i = 0; i < expected.size() && i < files; ++i) {
      const Picture got = LoadPng((folder / FrameName(i)).string());
      const Picture want = LoadPng(P("ref" + std::to_string(expected[i]) + ".png"));
      EXPECT_EQ(got.width, 320);
      EXPECT_TRUE(got.rgb == want.rgb) << folder << " frame " << i << " is not reference " << expected[i];
    }
  }
};
fs::path RecordingFixture::dir;
std::vector<EncodedFrame> RecordingFixture::encoded;
std::vector<std::vector<uint8_t>> RecordingFixture::samples;

// The layouts Video for Windows applications and OpenDML writers produce: every one yields the
// same frames, dropped frames included, and info says how it found them.
TEST_F(RecordingFixture, EveryLayoutDecodesToTheSameFrames) {
  struct Case {
    const char* name;
    TestAviLayout layout;
    const char* index;
  };
  std::vector<Case> cases(7);
  cases[0] = {"idx1", {}, "index:          idx1"};
  cases[1].name = "idx1 from the file start, JUNK";
  cases[1].layout.idx1FromFileStart = true;
  cases[1].layout.junk = true;
  cases[1].index = "index:          idx1";
  cases[2].name = "rec groups, audio as stream 0";
  cases[2].layout.framesPerRecList = 2;
  cases[2].layout.audio = true;
  cases[2].index = "index:          idx1";
  cases[3].name = "no index, rec groups, JUNK";
  cases[3].layout.idx1 = false;
  cases[3].layout.framesPerRecList = 3;
  cases[3].layout.junk = true;
  cases[3].index = "chunks scanned (no index)";
  cases[4].name = "OpenDML, three RIFF parts";
  cases[4].layout.framesPerRiffPart = 2;
  cases[4].index = "OpenDML indexes";
  cases[5].name = "OpenDML with audio and rec groups, no idx1";
  cases[5].layout.framesPerRiffPart = 4;
  cases[5].layout.audio = true;
  cases[5].layout.framesPerRecList = 1;
  cases[5].layout.idx1 = false;
  cases[5].index = "OpenDML indexes";
  cases[6].name = "handler in lower case, format KWJ6";
  cases[6].layout.handler = "kwj6";
  cases[6].index = "index:          idx1";
  std::vector<int> expected;
  const auto frames = WithDroppedFrames(&expected);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string avi = P("layout.avi");
    ASSERT_TRUE(WriteTestAvi(avi, c.layout, 320, 240, frames));
    const ToolRun info = Kwj6("info " + avi);
    EXPECT_EQ(info.status, 0) << info.output;
    for (const char* part : {"frames:         6 (4 pictures, 2 dropped)", "coded size:     320 x 240",
                             "frame rate:     15.000 per second", "damaged:        no", c.index}) {
      EXPECT_NE(info.output.find(part), std::string::npos) << part << "\n" << info.output;
    }
    fs::remove_all(P("layout"));
    const ToolRun decode = Kwj6("decode " + avi + " " + P("layout"));
    EXPECT_EQ(decode.status, 0) << decode.output;
    EXPECT_NE(decode.output.find("6 frames of 320 x 240 rgb24 (2 dropped frames repeated)"), std::string::npos)
        << decode.output;
    ExpectPictures(P("layout"), expected);
  }
}

// The frames of kwj6 capture's own file, at the stream's size (the camera codes 320 x 240 for a
// 176 x 144 stream), as PNGs and as a YUV4MPEG2 stream at the driver's rate of 30 per second; each
// is the decode of the sample the capture wrote for it.
TEST_F(RecordingFixture, CaptureFileDecodesAtItsStreamSize) {
  const fs::path out = dir / "capture";
  const ToolRun capture = Kwj6("capture --format kwj6 --size 176x144 --frames 4 " + out.string());
  ASSERT_EQ(capture.status, 0) << capture.output;
  std::vector<fs::path> samples;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".kwj6") samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  ASSERT_GE(samples.size(), 4u);
  const std::string avi = (out / "capture.avi").string();
  const ToolRun info = Kwj6("info " + avi);
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("format 'KWJ6' 176 x 144"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("frames:         " + std::to_string(samples.size()) + " ("), std::string::npos)
      << info.output;
  ASSERT_EQ(Kwj6("decode " + avi + " " + P("captured")).status, 0);
  ASSERT_EQ(Kwj6("decode " + avi + " " + P("captured-codec") + " --decoder codec").status, 0);
  ASSERT_EQ(Kwj6("decode " + avi + " " + P("captured.y4m")).status, 0);
  const std::vector<uint8_t> y4m = ReadAll(P("captured.y4m"));
  const std::string header = "YUV4MPEG2 W176 H144 F10000000:333333 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n";
  ASSERT_GE(y4m.size(), header.size());
  EXPECT_EQ(std::string(y4m.begin(), y4m.begin() + static_cast<long>(header.size())), header);
  const size_t frameBytes = 6 + 176 * 144 * 3 / 2;
  ASSERT_EQ(y4m.size(), header.size() + samples.size() * frameBytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(Kwj6("decode " + samples[i].string() + " " + P("one.png") + " --size 176x144").status, 0);
    ASSERT_EQ(Kwj6("decode " + samples[i].string() + " " + P("one.raw") + " --size 176x144 --format i420").status, 0);
    EXPECT_TRUE(LoadPng(P("captured/" + FrameName(i))).rgb == LoadPng(P("one.png")).rgb) << "frame " << i;
    ASSERT_EQ(Kwj6("decode " + samples[i].string() + " " + P("one.png") + " --size 176x144 --decoder codec").status, 0);
    EXPECT_TRUE(LoadPng(P("captured-codec/" + FrameName(i))).rgb == LoadPng(P("one.png")).rgb) << "frame " << i;
    const size_t at = header.size() + i * frameBytes;
    EXPECT_EQ(std::string(y4m.begin() + static_cast<long>(at), y4m.begin() + static_cast<long>(at) + 6), "FRAME\n");
    EXPECT_TRUE(std::equal(y4m.begin() + static_cast<long>(at) + 6, y4m.begin() + static_cast<long>(at + frameBytes),
                           ReadAll(P("one.raw")).begin()))
        << "frame " << i;
  }
}

// The YUV4MPEG2 stream holds each frame's I420 decode (dropped frames repeated) at the stream's
// rate; "-" writes the same bytes to standard output, and ffmpeg reads it.
TEST_F(RecordingFixture, Y4mStreamHoldsEveryFrame) {
  std::vector<int> expected;
  const std::string avi = P("y4m.avi");
  ASSERT_TRUE(WriteTestAvi(avi, {}, 320, 240, WithDroppedFrames(&expected)));
  ASSERT_EQ(Kwj6("decode " + avi + " " + P("out.y4m")).status, 0);
  const std::vector<uint8_t> y4m = ReadAll(P("out.y4m"));
  const std::string header = kY4mHeader320;
  const size_t frameBytes = 6 + 320 * 240 * 3 / 2;
  ASSERT_EQ(y4m.size(), header.size() + expected.size() * frameBytes);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::vector<uint8_t> planes = ReadAll(P("ref" + std::to_string(expected[i]) + ".raw"));
    EXPECT_TRUE(std::equal(planes.begin(), planes.end(), y4m.begin() + static_cast<long>(header.size() + i * frameBytes + 6)))
        << "frame " << i;
  }
  const ToolRun piped = RunCommand("{ " + std::string(KWJ6_PATH) + " decode " + avi + " - > " + P("piped.y4m") + "; }");
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_TRUE(ReadAll(P("piped.y4m")) == y4m);
  if (RunCommand("ffprobe -version").status != 0) GTEST_SKIP() << "no ffprobe here";
  const ToolRun probe = RunCommand("ffprobe -v error -count_frames -show_entries stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 " +
                                   P("out.y4m"));
  EXPECT_EQ(probe.output, "width=320\nheight=240\nr_frame_rate=15/1\nnb_read_frames=6\n");
}

// An OpenDML file past 4 GB: three RIFF parts, each movi list opening with a 1.5 GB JUNK chunk
// (a hole in the file), so that the frames of the last parts lie beyond 32-bit offsets.
TEST_F(RecordingFixture, OpenDmlPastFourGigabytes) {
  TestAviLayout layout;
  layout.framesPerRiffPart = 2;
  layout.gapPerRiffPart = 1536ull << 20;
  std::vector<int> expected;
  const std::string avi = P("large.avi");
  ASSERT_TRUE(WriteTestAvi(avi, layout, 320, 240, WithDroppedFrames(&expected)));
  ASSERT_GT(fs::file_size(avi), 4608ull << 20);
  const ToolRun info = Kwj6("info " + avi);
  EXPECT_EQ(info.status, 0) << info.output;
  for (const char* part : {"3 RIFF parts", "OpenDML indexes", "frames:         6 (4 pictures, 2 dropped)", "damaged:        no"}) {
    EXPECT_NE(info.output.find(part), std::string::npos) << part << "\n" << info.output;
  }
  ASSERT_EQ(Kwj6("decode " + avi + " " + P("large")).status, 0);
  ExpectPictures(P("large"), expected);
  fs::remove(avi);
}

// A damaged or cut-off file: decode writes every frame before the one where it breaks, says which
// frame and what is wrong, and ends with status 1; info says the same.
TEST_F(RecordingFixture, DamagedFilesKeepTheFramesBeforeTheBreak) {
  const std::vector<std::vector<uint8_t>> frames = {samples[0], samples[1], samples[2], samples[3], samples[0]};
  const std::vector<int> references = {0, 1, 2, 3, 0};
  TestAviLayout noIndex;
  noIndex.idx1 = false;
  ASSERT_TRUE(WriteTestAvi(P("whole.avi"), {}, 320, 240, frames));
  ASSERT_TRUE(WriteTestAvi(P("whole-noindex.avi"), noIndex, 320, 240, frames));
  TestAviLayout openDml;
  openDml.framesPerRiffPart = 2;
  ASSERT_TRUE(WriteTestAvi(P("whole-odml.avi"), openDml, 320, 240, frames));
  // Where frame k's chunk header is: "00dc" and the frame's size (its sample is found there).
  auto chunkAt = [&](const std::vector<uint8_t>& bytes, int k) {
    const std::vector<uint8_t>& frame = frames[static_cast<size_t>(k)];
    const uint32_t size = static_cast<uint32_t>(frame.size());
    for (size_t at = 0; at + 8 + frame.size() <= bytes.size(); ++at) {
      if (std::equal(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4, "00dc") &&
          bytes[at + 4] == (size & 0xFF) && bytes[at + 5] == ((size >> 8) & 0xFF) && bytes[at + 6] == ((size >> 16) & 0xFF) &&
          std::equal(frame.begin(), frame.end(), bytes.begin() + static_cast<long>(at) + 8)) {
        return at;
      }
    }
    return bytes.size();
  };
  struct Case {
    const char* name;
    const char* from;
    int frame;        // where it breaks
    int how;          // 0: cut inside the frame; 1: chunk id overwritten; 2: stream bytes spoilt; 3: magic
    const char* message;
  };
  const Case cases[] = {
      {"cut inside frame 3", "whole.avi", 3, 0, "frame 3: the file is cut off"},
      {"cut, no index", "whole-noindex.avi", 2, 0, "frame 2: the file is cut off"},
      {"cut OpenDML, in the second part", "whole-odml.avi", 3, 0, "frame 3: the file is cut off"},
      {"chunk id overwritten, idx1 does not match", "whole.avi", 2, 1, "frame 2: damaged chunk header"},
      {"stream bytes that are no code", "whole.avi", 1, 2, "frame 1: the frame does not decode"},
      {"not a sample", "whole-noindex.avi", 3, 3, "frame 3 is not a KWJ6 sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ReadAll(P(c.from));
    const size_t at = chunkAt(bytes, c.frame);
    ASSERT_LT(at, bytes.size());
    if (c.how == 0) bytes.resize(at + 8 + 1000);
    if (c.how == 1) std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4, 0x01);
    if (c.how == 2) std::fill(bytes.begin() + static_cast<long>(at + 8 + kDeliveredStreamOffset), bytes.begin() + static_cast<long>(at + 8 + 2000), 0xFF);
    if (c.how == 3) bytes[at + 8] = 'X';
    WriteAll(P("damaged.avi"), bytes);
    fs::remove_all(P("damaged"));
    const ToolRun decode = Kwj6("decode " + P("damaged.avi") + " " + P("damaged"));
    EXPECT_EQ(decode.status, 1) << decode.output;
    EXPECT_NE(decode.output.find(c.message), std::string::npos) << decode.output;
    EXPECT_NE(decode.output.find(std::to_string(c.frame) + " frames of 320 x 240"), std::string::npos) << decode.output;
    ExpectPictures(P("damaged"), std::vector<int>(references.begin(), references.begin() + c.frame));
    const ToolRun y4m = Kwj6("decode " + P("damaged.avi") + " " + P("damaged.y4m"));
    EXPECT_EQ(y4m.status, 1) << y4m.output;
    EXPECT_EQ(fs::file_size(P("damaged.y4m")), kY4mHeader320.size() + static_cast<size_t>(c.frame) * (6 + 320 * 240 * 3 / 2));
    if (c.how != 2) {
      const ToolRun info = Kwj6("info " + P("damaged.avi"));
      EXPECT_EQ(info.status, 1) << info.output;
      EXPECT_NE(info.output.find("damaged:        " + std::string(c.message)), std::string::npos) << info.output;
    }
  }
}

// Files that hold no KWJ6 recording, and outputs a recording cannot have.
TEST_F(RecordingFixture, RefusesWhatIsNoRecording) {
  TestAviLayout mjpeg;
  mjpeg.handler = "MJPG";
  mjpeg.compression = "MJPG";
  ASSERT_TRUE(WriteTestAvi(P("mjpeg.avi"), mjpeg, 320, 240, {samples[0]}));
  ASSERT_TRUE(WriteTestAvi(P("good.avi"), {}, 320, 240, {samples[0]}));
  std::vector<uint8_t> wave = ReadAll(P("good.avi"));
  std::copy_n("WAVE", 4, wave.begin() + 8);
  WriteAll(P("wave.avi"), wave);
  const struct {
    std::string arguments;
    int status;
    const char* message;
  } cases[] = {
      {"info " + P("mjpeg.avi"), 1, "has no KWJ6 video stream (streams: vids MJPG)"},
      {"decode " + P("mjpeg.avi") + " " + P("x"), 1, "has no KWJ6 video stream"},
      {"decode " + P("wave.avi") + " " + P("x"), 1, "is a RIFF file of form 'WAVE', not an AVI file"},
      {"decode " + P("good.avi") + " " + P("x.png"), 2, "a folder for the PNG pictures, a .y4m file or -"},
      {"decode " + P("good.avi") + " " + P("x.y4m") + " --format rgb24", 2, "i420 pictures of the driver's decoder"},
      {"decode " + P("good.avi") + " " + P("x") + " --size 100x100", 2, "unsupported size"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Kwj6(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_EQ(Count(run.output, "\n"), 1u) << run.output;
    EXPECT_FALSE(fs::exists(P("x"))) << c.arguments;
    EXPECT_FALSE(fs::exists(P("x.y4m"))) << c.arguments;
  }
}

// The frames of a Motion-JPEG AVI file as JFIF files (empty for a dropped frame).
std::vector<std::vector<uint8_t>> MjpegFrames(const std::string& path, AviRecording* recording) {
  std::string error;
  std::vector<std::vector<uint8_t>> frames;
  EXPECT_TRUE(ReadAviRecording(path, "MJPG", recording, &error)) << error;
  EXPECT_EQ(recording->damage, "");
  for (size_t i = 0; i < recording->frames.size(); ++i) {
    frames.emplace_back();
    EXPECT_TRUE(ReadAviFrame(*recording, i, &frames.back(), &error)) << error;
  }
  return frames;
}

// convert keeps the coded data: libjpeg-turbo decodes each rewrapped frame to exactly the planes
// it decodes from the JPEG the camera frame was cut from, and those are within the decoder's
// 40 dB of our own decode of the original sample; a dropped frame stays an empty chunk; ffprobe
// reads the file as Motion-JPEG of the right size, rate and frame count.
TEST_F(RecordingFixture, ConvertRewrapsWithoutLoss) {
  std::vector<int> expected;
  for (int parts : {0, 2}) {
    SCOPED_TRACE(parts ? "OpenDML recording" : "idx1 recording");
    TestAviLayout layout;
    layout.framesPerRiffPart = parts;
    ASSERT_TRUE(WriteTestAvi(P("convert-in.avi"), layout, 320, 240, WithDroppedFrames(&expected)));
    const ToolRun run = Kwj6("convert " + P("convert-in.avi") + " " + P("mjpeg.avi"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("6 frames of 320 x 240 Motion-JPEG (2 dropped frames as empty chunks)"), std::string::npos)
        << run.output;
    AviRecording recording;
    const auto jfifs = MjpegFrames(P("mjpeg.avi"), &recording);
    ASSERT_EQ(jfifs.size(), expected.size());
    const AviStreamInfo& stream = recording.streams[0];
    EXPECT_EQ(stream.handler, "MJPG");
    EXPECT_EQ(stream.compression, "MJPG");
    EXPECT_EQ(stream.rate, 15u);
    EXPECT_EQ(stream.scale, 1u);
    for (size_t i = 0; i < jfifs.size(); ++i) {
      if (i == 2 || i == 4) {
        EXPECT_TRUE(jfifs[i].empty()) << "frame " << i << " was dropped";
        continue;
      }
      const std::vector<uint8_t>& jfif = jfifs[i];
      ASSERT_GT(jfif.size(), 20u);
      EXPECT_EQ(std::string(jfif.begin() + 6, jfif.begin() + 11), std::string("JFIF\0", 5));
      EXPECT_EQ(jfif[jfif.size() - 2], 0xFF);
      EXPECT_EQ(jfif.back(), 0xD9);
      std::vector<uint8_t> planes, original;
      int w = 0, h = 0, ow = 0, oh = 0;
      ASSERT_TRUE(DecodeJpegToPlanes(jfif, &planes, &w, &h)) << "frame " << i;
      ASSERT_TRUE(DecodeJpegToPlanes(encoded[static_cast<size_t>(expected[i])].jpeg, &original, &ow, &oh));
      EXPECT_EQ(w, 320);
      EXPECT_EQ(h, 240);
      EXPECT_TRUE(planes == original) << "frame " << i << ": not the coded data of the camera frame";
      const std::vector<uint8_t> ours = ReadAll(P("ref" + std::to_string(expected[i]) + ".raw"));
      ASSERT_EQ(ours.size(), planes.size());
      const size_t luma = 320 * 240, chroma = luma / 4;
      EXPECT_GT(Psnr(planes.data(), ours.data(), luma), 40.0) << "frame " << i;
      EXPECT_GT(Psnr(planes.data() + luma, ours.data() + luma, chroma), 40.0) << "frame " << i;
      EXPECT_GT(Psnr(planes.data() + luma + chroma, ours.data() + luma + chroma, chroma), 40.0) << "frame " << i;
    }
  }
  if (RunCommand("ffprobe -version").status != 0) GTEST_SKIP() << "no ffprobe here";
  const ToolRun probe = RunCommand(
      "ffprobe -v error -count_packets -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_packets "
      "-of default=nw=1 " + P("mjpeg.avi"));
  EXPECT_EQ(probe.output, "codec_name=mjpeg\nwidth=320\nheight=240\nr_frame_rate=15/1\nnb_read_packets=4\n");
}

// kwj6 capture's file of a 176 x 144 stream converts at the coded size, 320 x 240, at the driver's
// rate, and ffmpeg decodes every frame; a cut-off recording converts up to the frame where it
// breaks.
TEST_F(RecordingFixture, ConvertCaptureFileAndCutOffFile) {
  const fs::path out = dir / "convert-capture";
  ASSERT_EQ(Kwj6("capture --format kwj6 --size 176x144 --frames 5 " + out.string()).status, 0);
  const ToolRun run = Kwj6("convert " + (out / "capture.avi").string() + " " + P("captured-mjpeg.avi"));
  ASSERT_EQ(run.status, 0) << run.output;
  AviRecording recording;
  const auto jfifs = MjpegFrames(P("captured-mjpeg.avi"), &recording);
  ASSERT_EQ(jfifs.size(), 5u);
  EXPECT_EQ(recording.streams[0].width, 320);
  EXPECT_EQ(recording.streams[0].scale, 333333u);
  if (RunCommand("ffprobe -version").status == 0) {
    const ToolRun probe = RunCommand(
        "ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames "
        "-of default=nw=1 " + P("captured-mjpeg.avi"));
    EXPECT_EQ(probe.output, "codec_name=mjpeg\nwidth=320\nheight=240\nr_frame_rate=10000000/333333\nnb_read_frames=5\n");
    const ToolRun decode = RunCommand("ffmpeg -v error -xerror -i " + P("captured-mjpeg.avi") + " -f null -");
    EXPECT_EQ(decode.status, 0) << decode.output;
    EXPECT_EQ(decode.output, "");
  }
  std::vector<uint8_t> cut = ReadAll(out / "capture.avi");
  const size_t frameChunk = (cut.size() - 400) / 5;  // the five chunks are of one size
  cut.resize(cut.size() - 5 * 16 - 8 - frameChunk / 2);  // idx1 gone, and half the last frame
  WriteAll(P("cut.avi"), cut);
  const ToolRun cutRun = Kwj6("convert " + P("cut.avi") + " " + P("cut-mjpeg.avi"));
  EXPECT_EQ(cutRun.status, 1) << cutRun.output;
  EXPECT_NE(cutRun.output.find("frame 4: the file is cut off"), std::string::npos) << cutRun.output;
  EXPECT_EQ(MjpegFrames(P("cut-mjpeg.avi"), &recording).size(), 4u);
  // A frame whose stream holds no valid code: the frames before it are converted.
  std::vector<uint8_t> spoilt = samples[1];
  std::fill(spoilt.begin() + kDeliveredStreamOffset, spoilt.begin() + 1500, 0xFF);
  ASSERT_TRUE(WriteTestAvi(P("spoilt.avi"), {}, 320, 240, {samples[0], samples[2], spoilt, samples[3]}));
  const ToolRun spoiltRun = Kwj6("convert " + P("spoilt.avi") + " " + P("spoilt-mjpeg.avi"));
  EXPECT_EQ(spoiltRun.status, 1) << spoiltRun.output;
  EXPECT_NE(spoiltRun.output.find("frame 2: the stream breaks in macroblock 0 of 300 (an invalid code)"), std::string::npos)
      << spoiltRun.output;
  EXPECT_EQ(MjpegFrames(P("spoilt-mjpeg.avi"), &recording).size(), 2u);
}

}  // namespace
