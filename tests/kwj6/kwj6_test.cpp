// The kwj6 tool end to end: encode, info and decode on generated pictures, and its answers to bad
// input (a one-line message, a non-zero exit status, no partial output file).
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/byte_order.h"
#include "decoder/frame_format.h"
#include "tools/framesource/picture.h"
#include "tests/kwj6/tool_run.h"

namespace {

namespace fs = std::filesystem;

// One folder per test binary run, with a picture and samples of two coded sizes made by the tool.
struct Kwj6Fixture : testing::Test {
  static fs::path dir;
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("kwj6_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(SavePng((dir / "picture.png").string(), MakeScene(200, 150, 3)));
    ASSERT_TRUE(SavePpm((dir / "picture.ppm").string(), MakeEdges(96, 96)));
    ASSERT_EQ(Kwj6("encode " + (dir / "picture.png").string() + " " + (dir / "s320.kwj6").string()).status, 0);
    ASSERT_EQ(Kwj6("encode " + (dir / "picture.ppm").string() + " " + (dir / "s160.kwj6").string() +
                   " --size 160x112 --set 1").status, 0);
    ASSERT_EQ(Kwj6("encode " + (dir / "picture.png").string() + " " + (dir / "s640.kwj6").string() +
                   " --size=640x480").status, 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static std::string P(const std::string& name) { return (dir / name).string(); }
};
fs::path Kwj6Fixture::dir;

TEST_F(Kwj6Fixture, EncodeDeliversAFrameBehindItsHeader) {
  for (const auto& [name, selector] : {std::pair<const char*, int>{"s320.kwj6", 3}, {"s160.kwj6", 1}}) {
    const std::vector<uint8_t> sample = ReadAll(P(name));
    ASSERT_GT(sample.size(), 200u);
    EXPECT_EQ(std::string(sample.begin(), sample.begin() + 4), "KWJ6");
    EXPECT_EQ(ReadLe16(sample.data() + 4), 256);
    EXPECT_EQ(sample[179], selector);
    const uint32_t length = ReadLe32(sample.data() + 183);
    EXPECT_EQ(sample.size(), kFrameHeaderSize + length) << name;
  }
}

TEST_F(Kwj6Fixture, InfoReportsHeaderAndCodedSize) {
  const struct {
    const char* name;
    const char* size;
    const char* selector;
  } cases[] = {{"s320.kwj6", "at 320 x 240", "selector:       3"},
               {"s160.kwj6", "at 160 x 112", "selector:       1"},
               {"s640.kwj6", "at 640 x 480", "selector:       3"}};
  for (const auto& c : cases) {
    const ToolRun run = Kwj6("info " + P(c.name));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* part : {"magic:          KWJ6", "version:        256", "gamma level:    0", c.selector,
                             "stream length:", c.size}) {
      EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
    }
  }
}

// Every output size in every format through both decoders: the exact byte counts in .raw files,
// pictures of the right size in .png and .ppm files.
TEST_F(Kwj6Fixture, DecodeWritesEverySizeAndFormat) {
  const struct {
    const char* size;
    const char* sample;
    int width, height;
  } sizes[] = {{"128x96", "s160.kwj6", 128, 96},   {"160x120", "s320.kwj6", 160, 120},
               {"176x144", "s320.kwj6", 176, 144}, {"240x180", "s320.kwj6", 240, 180},
               {"320x240", "s320.kwj6", 320, 240}, {"352x288", "s320.kwj6", 352, 288},
               {"640x480", "s640.kwj6", 640, 480}};
  const struct {
    const char* options;
    int bytesPerTwoPixels;
  } modes[] = {{"--format rgb24", 6}, {"--format i420", 3}, {"--decoder codec", 6}};
  for (const auto& s : sizes) {
    for (const auto& m : modes) {
      const std::string raw = P("out.raw");
      const ToolRun run = Kwj6("decode " + P(s.sample) + " " + raw + " --size " + s.size + " " + m.options);
      ASSERT_EQ(run.status, 0) << s.size << " " << m.options << ": " << run.output;
      EXPECT_EQ(fs::file_size(raw), static_cast<uintmax_t>(s.width * s.height * m.bytesPerTwoPixels / 2))
          << s.size << " " << m.options;
    }
    const ToolRun png = Kwj6("decode " + P(s.sample) + " " + P("out.png") + " --size " + s.size + " --format i420");
    ASSERT_EQ(png.status, 0) << png.output;
    const Picture planes = LoadPng(P("out.png"));
    EXPECT_EQ(planes.width, s.width);
    EXPECT_EQ(planes.height, s.height * 3 / 2) << "the planes: Y above Cb and Cr";
    const ToolRun ppm = Kwj6("decode " + P(s.sample) + " " + P("out.ppm") + " --size " + s.size);
    ASSERT_EQ(ppm.status, 0) << ppm.output;
    const Picture picture = LoadPpm(P("out.ppm"));
    EXPECT_EQ(picture.width, s.width);
    EXPECT_EQ(picture.height, s.height);
  }
}

// Without --size the picture comes out at the coded size; the .png of rgb24 is the .raw's bottom-up
// BGR rows turned top-down RGB, and it resembles the picture that was coded.
TEST_F(Kwj6Fixture, DecodeDefaultsToTheCodedSize) {
  ASSERT_EQ(Kwj6("decode " + P("s320.kwj6") + " " + P("d.raw")).status, 0);
  ASSERT_EQ(Kwj6("decode " + P("s320.kwj6") + " " + P("d.png")).status, 0);
  const std::vector<uint8_t> raw = ReadAll(P("d.raw"));
  ASSERT_EQ(raw.size(), 320u * 240 * 3);
  const Picture png = LoadPng(P("d.png"));
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 240);
  for (int y : {0, 100, 239}) {
    for (int x : {0, 160, 319}) {
      const uint8_t* bgr = &raw[((239 - y) * 320 + x) * 3];
      const uint8_t* rgb = &png.rgb[(y * 320 + x) * 3];
      EXPECT_EQ(rgb[0], bgr[2]);
      EXPECT_EQ(rgb[1], bgr[1]);
      EXPECT_EQ(rgb[2], bgr[0]);
    }
  }
  // The 200 x 150 scene scaled by 1.6 covers 320 x 240 exactly.
  const Picture scene = MakeScene(200, 150, 3);
  const Picture decoded = LoadPng(P("d.png"));
  double error = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int d = scene.rgb[(y * 200 + x) * 3 + c] - decoded.rgb[((y * 8 / 5) * 320 + x * 8 / 5) * 3 + c];
        error += std::abs(d);
      }
    }
  }
  EXPECT_LT(error / (200 * 150 * 3), 20.0) << "mean absolute difference to the coded picture";
  // The decompressor's multipliers and colour tables make a picture that is close to the
  // driver's but not the same.
  ASSERT_EQ(Kwj6("decode " + P("s320.kwj6") + " " + P("c.raw") + " --decoder codec").status, 0);
  const std::vector<uint8_t> codec = ReadAll(P("c.raw"));
  ASSERT_EQ(codec.size(), raw.size());
  int largest = 0;
  for (size_t i = 0; i < raw.size(); ++i) largest = std::max(largest, std::abs(codec[i] - raw[i]));
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, 8);
}

TEST_F(Kwj6Fixture, BadInputGivesOneLineAndNoOutput) {
  std::vector<uint8_t> cut = ReadAll(P("s320.kwj6"));
  cut.resize(cut.size() / 10);  // its stored length still claims the whole frame
  WriteAll(P("cut.kwj6"), cut);
  std::vector<uint8_t> bad = ReadAll(P("s320.kwj6"));
  std::fill(bad.begin() + 187, bad.end(), 0xFF);  // sixteen one-bits are no code
  WriteAll(P("bad.kwj6"), bad);
  std::vector<uint8_t> empty = ReadAll(P("s320.kwj6"));
  for (uint8_t i = 0; i < 7; ++i) empty[i] = i;
  WriteAll(P("empty.kwj6"), empty);
  const struct {
    std::string arguments;
    int status;
    const char* message;
  } cases[] = {
      {"decode " + P("missing.kwj6") + " " + P("x.png"), 1, "cannot open"},
      {"decode " + P("picture.png") + " " + P("x.png"), 1, "not a KWJ6 sample"},
      {"decode " + P("empty.kwj6") + " " + P("x.png"), 1, "empty frame"},
      {"decode " + P("cut.kwj6") + " " + P("x.png") + " --size 320x240", 1, "truncated"},
      {"decode " + P("bad.kwj6") + " " + P("x.png"), 1, "does not decode"},
      {"decode " + P("bad.kwj6") + " " + P("x.png") + " --size 176x144 --decoder codec", 1, "does not decode"},
      {"decode " + P("s320.kwj6") + " " + P("x.png") + " --size 100x100", 2, "unsupported size"},
      {"decode " + P("s640.kwj6") + " " + P("x.png") + " --size 352x288", 1, "is coded at 640x480"},
      {"decode " + P("s160.kwj6") + " " + P("x.png") + " --decoder codec", 2, "makes no 160x112 picture"},
      {"decode " + P("s320.kwj6") + " " + P("x.png") + " --format yuy2", 2, "--format"},
      {"decode " + P("s320.kwj6") + " " + P("x.png") + " --decoder codec --format i420", 2, "rgb24 only"},
      {"decode " + P("s320.kwj6") + " " + P("x.png") + " --gamma 10", 2, "--gamma"},
      {"decode " + P("s320.kwj6") + " " + P("x.png") + " --colour red", 2, "unknown option"},
      {"decode " + P("s320.kwj6") + " " + P("x.bmp"), 2, ".png, .ppm or .raw"},
      {"decode " + P("s320.kwj6"), 2, "expected SAMPLE and OUTPUT"},
      {"info " + P("empty.kwj6"), 1, "empty frame"},
      {"info " + P("cut.kwj6"), 1, "decodes:        no (the sample is truncated"},
      {"info " + P("bad.kwj6"), 1, "decodes:        no (at none"},
      {"encode " + P("s320.kwj6") + " " + P("x.png"), 1, "neither a PNG nor"},
      {"encode " + P("picture.png") + " " + P("x.png") + " --size 176x144", 2, "unsupported size"},
      {"encode " + P("picture.png") + " " + P("x.png") + " --set 4", 2, "--set"},
      {"frobnicate", 2, "unknown command"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Kwj6(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_FALSE(fs::exists(P("x.png"))) << c.arguments;
    EXPECT_FALSE(fs::exists(P("x.png.part"))) << c.arguments;
  }
  // Every subcommand explains itself.
  for (const char* command : {"encode", "decode", "info", "demo", "convert"}) {
    const ToolRun run = Kwj6(std::string(command) + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.output.find("usage: kwj6 "), std::string::npos) << command;
  }
}

// The version, as a package names it, on one line.
TEST_F(Kwj6Fixture, VersionNamesTheRelease) {
  const ToolRun run = Kwj6("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "kwj6 (zr415) " ZR_VERSION "\n");
}

// A capture that fails says so in one line and leaves nothing of its own: a folder it made is
// removed again, and in a folder that was there only what was there before stays.
TEST_F(Kwj6Fixture, CaptureThatFailsLeavesNoOutput) {
  const struct {
    const char* options;
    const char* inTheWay;  // a folder where an output file goes; null: the output folder is new
    const char* message;
    int status;
  } cases[] = {
      {"--size 128x96", nullptr, "offers no rgb24 format of 128x96", 1},
      {"--format yuy2", nullptr, "unknown format", 1},
      {"--scene missing.png", nullptr, "cannot open missing.png", 1},
      {"--faults nan", nullptr, "bad --faults 'nan'", 2},
      {"--faults 1.5", nullptr, "bad --faults '1.5'", 2},
      {"--size 160x120 --frames 2", "frame-001.png", "cannot write", 1},
      {"--size 160x120 --frames 2 --format kwj6", "capture.avi", "cannot write", 1},
      {"--size 160x120 --frames 2", "report.txt", "cannot write", 1},
  };
  for (const auto& c : cases) {
    const fs::path out = dir / "capture";
    fs::remove_all(out);
    if (c.inTheWay) fs::create_directories(out / c.inTheWay);
    const ToolRun run = Kwj6("capture " + std::string(c.options) + " " + out.string());
    EXPECT_EQ(run.status, c.status) << c.options << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.options << "\n" << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.options << "\n" << run.output;
    if (c.inTheWay == nullptr) {
      EXPECT_FALSE(fs::exists(out)) << c.options;
      continue;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{c.inTheWay}) << c.options;
  }
  fs::remove_all(dir / "capture");
}

// The kernel's "\SystemRoot" sandbox of a run, with the raw snapshot the driver wrote into it,
// goes when the program ends: a capture leaves nothing in the temporary folder.
TEST_F(Kwj6Fixture, CaptureLeavesNoSandboxBehind) {
  const fs::path temporary = dir / "tmp";
  fs::create_directories(temporary);
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  const ToolRun run = Kwj6("capture --size 160x120 --frames 1 " + (dir / "sandboxed").string());
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir / "sandboxed" / "snapraw.dat"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temporary)) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// The frames of a capture as one video file: an RGB24 AVI file holds the very pictures the PNGs
// of the same capture show (bottom-up BGR rows), and a y4m stream of an i420 capture the very
// planes kwj6 decode makes of the same frames captured as KWJ6 samples.
TEST_F(Kwj6Fixture, CaptureWritesTheFramesAsOneVideoFile) {
  const fs::path out = dir / "video";
  fs::remove_all(out);
  const std::string size = "--size 176x144 --frames 4 ";
  ASSERT_EQ(Kwj6("capture " + size + (out / "png").string()).status, 0);
  ASSERT_EQ(Kwj6("capture " + size + "--video avi " + (out / "avi").string()).status, 0);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(out / "avi")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"capture.avi", "report.txt", "snapraw.dat"}));
  const std::vector<uint8_t> avi = ReadAll(out / "avi" / "capture.avi");
  ASSERT_GT(avi.size(), 400u);
  EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
  EXPECT_EQ(ReadLe32(avi.data() + 0xBC), 0u) << "biCompression BI_RGB";
  // The frames: the '00dc' chunks of the movi list, in order.
  const std::string text(avi.begin(), avi.end());
  size_t at = text.find("movi");
  ASSERT_NE(at, std::string::npos);
  int frames = 0;
  for (at += 4; at + 8 <= avi.size() && text.compare(at, 4, "00dc") == 0; ++frames) {
    const uint32_t bytes = ReadLe32(avi.data() + at + 4);
    ASSERT_EQ(bytes, 176u * 144 * 3);
    const Picture png = LoadPng((out / "png" / ("frame-00" + std::to_string(frames) + ".png")).string());
    ASSERT_EQ(png.width, 176);
    bool same = true;
    for (int y = 0; y < 144 && same; ++y) {
      const uint8_t* row = avi.data() + at + 8 + static_cast<size_t>(143 - y) * 176 * 3;
      for (int x = 0; x < 176 && same; ++x) {
        const uint8_t* p = &png.rgb[(static_cast<size_t>(y) * 176 + x) * 3];
        same = row[x * 3] == p[2] && row[x * 3 + 1] == p[1] && row[x * 3 + 2] == p[0];
      }
    }
    EXPECT_TRUE(same) << "frame " << frames;
    at += 8 + bytes + (bytes & 1);
  }
  EXPECT_EQ(frames, 4);

  ASSERT_EQ(Kwj6("capture " + size + "--format i420 --video y4m " + (out / "y4m").string()).status, 0);
  ASSERT_EQ(Kwj6("capture " + size + "--format kwj6 " + (out / "kwj6").string()).status, 0);
  ASSERT_EQ(Kwj6("decode " + (out / "kwj6" / "capture.avi").string() + " " + (out / "decoded.y4m").string() +
                 " --format i420 --size 176x144").status, 0);
  const std::vector<uint8_t> y4m = ReadAll(out / "y4m" / "capture.y4m");
  EXPECT_EQ(y4m.size(), ReadAll(out / "decoded.y4m").size());
  EXPECT_TRUE(y4m == ReadAll(out / "decoded.y4m"));
  EXPECT_EQ(std::string(y4m.begin(), y4m.begin() + 9), "YUV4MPEG2");
  EXPECT_FALSE(fs::exists(out / "y4m" / "frame-000.png"));

  // A video file of another encoding is refused, with nothing left behind.
  const ToolRun refused = Kwj6("capture " + size + "--video y4m " + (out / "refused").string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("y4m stream of an i420"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(out / "refused"));
  fs::remove_all(out);
}

// On a terminal the capture shows on standard error how many frames it has, and a closing line;
// into a pipe it writes only its report.
TEST_F(Kwj6Fixture, CaptureShowsProgressOnATerminalOnly) {
  const fs::path out = dir / "progress";
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Standard output goes away, so what the terminal shows is standard error alone.
    std::freopen("/dev/null", "w", stdout);
    execl(KWJ6_PATH, KWJ6_PATH, "capture", "--size", "160x120", "--frames", "3", out.c_str(), nullptr);
    _exit(127);
  }
  std::string shown;
  char buffer[512];
  ssize_t n;
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(n));
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("capture: frame 1 of 3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rcapture: frame 3 of 3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("capture: 3 frames in "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" frames a second"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("frame 4 of"), std::string::npos) << shown;

  fs::remove_all(out);
  const ToolRun piped = Kwj6("capture --size 160x120 --frames 3 " + out.string());
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output.find("capture: frame"), std::string::npos) << piped.output;
  EXPECT_EQ(piped.output.find("frames a second"), std::string::npos) << piped.output;
  fs::remove_all(out);
}

}  // namespace
