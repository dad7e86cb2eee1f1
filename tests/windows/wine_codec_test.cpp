// The decompressor zr415dec.dll on Wine: installed as the "vidc" handler for "KWJ6", found and
// driven by Wine's own video compression manager (msvfw32) from a Windows application
// (programs/vcm_codec.cpp), its dialog and about box shown by Wine's user32 on a virtual
// display and worked with real mouse and keyboard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "tests/windows/harness/desktop.h"
#include "tests/windows/harness/dialog_report.h"
#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/host_kwj6.h"
#include "tests/windows/harness/wine.h"

namespace wine_harness {
namespace {

using std::chrono::milliseconds;

constexpr int kRatioBar = 101;
constexpr int kRatioText = 102;
constexpr int kBitsBar = 103;
constexpr int kBitsText = 104;
constexpr int kOk = 1;
constexpr int kCancel = 2;
const milliseconds kWindowTimeout(60000);
const milliseconds kInputTimeout(15000);

std::string Program() { return TestedFile("test-programs/vcm_codec.exe"); }

class CodecOnWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = std::make_unique<WineSession>();
    std::string error;
    if (!session_->Start(error, TestedArch()) || !Install(error)) {
      setUpError_ = error;
    }
  }
  static void TearDownTestSuite() { session_.reset(); }
  void SetUp() override { ASSERT_EQ(setUpError_, ""); }

  // Installs the DLL the way a codec is installed: into the system folder, named in the
  // Drivers32 key as the "vidc" handler for "KWJ6".
  static bool Install(std::string& error) {
    std::error_code ec;
    std::filesystem::copy_file(TestedFile("images/zr415dec.dll"),
                               session_->prefix.HostPath("C:\\windows\\system32\\zr415dec.dll"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      error = "cannot copy zr415dec.dll: " + ec.message();
      return false;
    }
    return session_->prefix.ImportRegistry(
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32]\n"
        "\"vidc.KWJ6\"=\"zr415dec.dll\"\n",
        error);
  }

  static ProcessResult Run(const std::vector<std::string>& args) {
    return session_->prefix.Run(Program(), args);
  }

  static std::unique_ptr<WineSession> session_;
  static std::string setUpError_;
};
std::unique_ptr<WineSession> CodecOnWine::session_;
std::string CodecOnWine::setUpError_;

TEST_F(CodecOnWine, ManagerFindsTheInstalledCodecAndReadsItsInformation) {
  ProcessResult r = Run({"info"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(r.output,
            "getinfo 568\n"
            "dwSize 568\n"
            "fccType vidc\n"
            "fccHandler KWJ6\n"
            "dwFlags 0\n"
            "dwVersion 0x10000\n"
            "dwVersionICM 0x104\n"
            "szName ZA-Zaruv\n"
            "szDescription KWJ6 CODEC driver\n"
            // The codec leaves szDriver alone; the manager fills in the driver it loaded.
            "szDriver zr415dec.dll\n"
            "queryconfigure 1\n"
            "queryabout 1\n"
            "listed 1\n"
            // ICLocate asks every installed decompressor; only ours takes "KWJ6", and it does
            // not stretch.
            "locate-input ZA-Zaruv\n"
            "locate-both ZA-Zaruv\n"
            "locate-stretched none\n"
            "locate-other none\n");
}

TEST_F(CodecOnWine, NegotiatesEverySizeAndRefusesWhatItCannotDecode) {
  ProcessResult r = Run({"negotiate"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  std::ostringstream expected;
  const int sizes[][2] = {{128, 96}, {160, 120}, {176, 144}, {240, 180},
                          {320, 240}, {352, 288}, {640, 480}};
  for (const auto& s : sizes) {
    // Query, format size 40, a bottom-up RGB24 format of the same size, query and begin
    // accepted, the first end answers ICERR_OK and a second one ICERR_ERROR.
    expected << "size " << s[0] << "x" << s[1] << " query-input 0 format-size 40 get-format 0 out 40,"
             << s[0] << "," << s[1] << ",1,24,0," << s[0] * s[1] * 3
             << " query 0 begin 0 end 0 end-again -100\n";
  }
  expected << "refuse-size -2\n"       // 200 × 100 is not a size of the table
           << "refuse-stretch -2\n"    // 160 × 120 into 320 × 240
           << "refuse-top-down -2\n"   // 160 × −120
           << "refuse-part -6\n"       // a source rectangle from x = 8: ICERR_BADPARAM
           << "refuse-input -2\n"      // an RGB input
           << "compress-query -2\n";   // it never compresses
  EXPECT_EQ(r.output, expected.str());
}

// A picture with smooth areas, edges and fine detail, as a binary PPM.
std::string TestPicture(int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                  (height / 4) * (height / 4);
      bool stripes = x > width * 2 / 3 && (x / 3) % 2 == 0;
      ppm += static_cast<char>(disc ? 230 : x * 255 / width);
      ppm += static_cast<char>(stripes ? 20 : y * 255 / height);
      ppm += static_cast<char>(disc ? 40 : ((x + y) * 7) % 256);
    }
  }
  return ppm;
}

TEST_F(CodecOnWine, DecodesRealSamplesAtEverySizeByteForByteLikeTheHostBuild) {
  std::string folder = ArtifactFolder("codec/samples");
  ASSERT_TRUE(WriteFile(folder + "/picture.ppm", TestPicture(640, 480)));
  struct Coded {
    const char* size;
    const char* set;
  };
  const Coded coded[] = {{"640x480", "3"}, {"320x240", "1"}, {"160x112", "0"}};
  const char* sizes[] = {"128x96", "160x120", "176x144", "240x180", "320x240", "352x288", "640x480"};
  std::set<std::string> sizesDecoded;
  for (const Coded& c : coded) {
    std::string sample = folder + "/sample_" + c.size + ".kwj6";
    ProcessResult encoded =
        RunHostTool({"encode", folder + "/picture.ppm", sample, "--size", c.size, "--set", c.set});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.errors;
    int decodedHere = 0;
    for (const char* size : sizes) {
      std::string host = folder + "/host_" + c.size + "_to_" + size + ".raw";
      ProcessResult reference =
          RunHostTool({"decode", sample, host, "--decoder", "codec", "--size", size});
      if (reference.exitCode != 0 && reference.errors.find("is made from") != std::string::npos) {
        continue;  // this output size is made from another coded size
      }
      ASSERT_EQ(reference.exitCode, 0) << reference.errors;
      std::string width = std::string(size).substr(0, std::string(size).find('x'));
      std::string height = std::string(size).substr(std::string(size).find('x') + 1);
      for (const char* mode : {"", "exact"}) {
        std::string wine = folder + "/wine_" + c.size + "_to_" + size + (*mode ? "_exact" : "") + ".raw";
        std::vector<std::string> args = {"decode", WindowsPath(sample), width, height, WindowsPath(wine)};
        if (*mode) {
          args.push_back(mode);
        }
        ProcessResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
        std::string expectedImage = std::to_string(std::stoi(width) * std::stoi(height) * 3);
        EXPECT_EQ(r.output, "get-format 0 begin 0 decompress 0 end 0 image " + expectedImage + " guard 1\n")
            << c.size << " to " << size << " " << mode;
        std::string ours = ReadFile(wine);
        ASSERT_EQ(ours.size(), std::stoul(expectedImage)) << c.size << " to " << size << " " << mode;
        EXPECT_TRUE(ours == ReadFile(host)) << c.size << " to " << size << " " << mode
                                            << ": the Windows image decodes differently";
      }
      sizesDecoded.insert(size);
      ++decodedHere;
    }
    EXPECT_GT(decodedHere, 0) << "no output size for the coded size " << c.size;
  }
  EXPECT_EQ(sizesDecoded.size(), 7u) << "every size of the table is decoded from some coded size";
}

// `kwj6 capture --format kwj6` runs the capture driver on the simulated camera; its AVI file of
// the delivered samples plays through Wine's AVIFile, which finds the decompressor by the
// stream's handler, and every frame equals the host's decode of the same sample.
TEST_F(CodecOnWine, CapturedAviPlaysThroughAviFileFrameForFrameLikeTheHostDecode) {
  const char* sizes[] = {"160x120", "320x240", "640x480"};
  for (const char* size : sizes) {
    std::string folder = ArtifactFolder(std::string("codec/avi_") + size);
    std::filesystem::remove_all(folder);
    ProcessResult capture =
        RunHostTool({"capture", "--format", "kwj6", "--frames", "3", "--size", size, folder});
    ASSERT_EQ(capture.exitCode, 0) << capture.output << capture.errors;
    std::vector<std::string> samples;
    for (int i = 0; FileExists(folder + "/frame-00" + std::to_string(i) + ".kwj6"); ++i) {
      samples.push_back(folder + "/frame-00" + std::to_string(i) + ".kwj6");
    }
    ASSERT_GE(samples.size(), 3u) << size;
    std::string width = std::string(size).substr(0, std::string(size).find('x'));
    std::string height = std::string(size).substr(std::string(size).find('x') + 1);

    ProcessResult play = session_->prefix.Run(TestedFile("test-programs/avi_play.exe"),
                                              {WindowsPath(folder + "/capture.avi"), WindowsPath(folder + "/wine")});
    ASSERT_EQ(play.exitCode, 0) << play.output << play.errors;
    std::ostringstream expected;
    expected << "stream vids KWJ6 " << size << " frames " << samples.size() << " rate 10000000/333333\n";
    for (size_t i = 0; i < samples.size(); ++i) {
      expected << "frame " << i << " " << size << " 24 bits\n";
    }
    expected << "decoded " << samples.size() << "\n";
    EXPECT_EQ(play.output, expected.str()) << size;
    for (size_t i = 0; i < samples.size(); ++i) {
      std::string host = folder + "/host-" + std::to_string(i) + ".raw";
      ProcessResult reference = RunHostTool({"decode", samples[i], host, "--decoder", "codec", "--size", size});
      ASSERT_EQ(reference.exitCode, 0) << reference.errors;
      std::string ours = ReadFile(folder + "/wine-" + std::to_string(i) + ".raw");
      EXPECT_EQ(ours.size(), std::stoul(width) * std::stoul(height) * 3) << size << " frame " << i;
      EXPECT_TRUE(ours == ReadFile(host)) << size << " frame " << i << " differs from the host decode";
    }
  }
}

TEST_F(CodecOnWine, RefusesASampleWhoseStreamReachesPastItsEnd) {
  std::string folder = ArtifactFolder("codec/samples");
  ASSERT_TRUE(WriteFile(folder + "/picture.ppm", TestPicture(640, 480)));
  std::string sample = folder + "/sample_for_cut.kwj6";
  ASSERT_EQ(RunHostTool({"encode", folder + "/picture.ppm", sample, "--size", "320x240"}).exitCode, 0);
  std::string whole = ReadFile(sample);
  ASSERT_GT(whole.size(), 1000u);
  std::string cut = folder + "/sample_cut.kwj6";
  ASSERT_TRUE(WriteFile(cut, whole.substr(0, whole.size() - 300)));
  std::string wine = folder + "/wine_cut.raw";
  std::filesystem::remove(wine);
  ProcessResult r = Run({"decode", WindowsPath(cut), "320", "240", WindowsPath(wine)});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  // ICERR_DONTDRAW, the picture untouched, nothing written.
  EXPECT_EQ(r.output, "get-format 0 begin 0 decompress 1 end 0 image 230400 guard 1\n");
  EXPECT_FALSE(FileExists(wine));
}

TEST_F(CodecOnWine, StateBlockGoesThroughTheManagerUnchanged) {
  ProcessResult r = Run({"state"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(r.output,
            "state-size 8\n"
            "state 8 KWJ6 2 0\n"
            "set 8\n"
            "state 8 KWJ6 7 3\n"
            "set-wrong-tag 0\n"
            "state 8 KWJ6 7 3\n"
            "set-null 8\n"
            "state 8 KWJ6 2 0\n");
}

// The configuration dialog on the screen, its controls where Wine's user32 placed them.
class ConfigureDialog {
 public:
  ConfigureDialog(const WineSession& session, const std::string& name)
      : session_(session), desktop_(session.display.Name()),
        report_(ArtifactFolder("codec") + "/" + name + ".report"),
        shots_(ArtifactFolder("codec") + "/" + name) {
    std::filesystem::remove(report_);
  }

  bool Open(const std::vector<std::string>& extraArgs, std::string& error) {
    std::vector<std::string> args = {"configure", WindowsPath(report_)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (!session_.prefix.Start(program_, Program(), args)) {
      error = "vcm_codec could not be started";
      return false;
    }
    WindowBox box;
    if (!desktop_.FindWindow("Configure", kWindowTimeout, box, error)) {
      return false;
    }
    if (!WaitForReport(report_, [](const DialogReport& d) { return d.Control(kBitsBar) != nullptr; },
                       kWindowTimeout, last_)) {
      error = "the watcher reported no dialog";
      return false;
    }
    return true;
  }

  const DialogReport& Last() const { return last_; }

  // Waits until both value texts read as expected.
  bool Shows(const std::string& ratio, const std::string& bits) {
    return WaitForReport(report_,
                         [&](const DialogReport& d) {
                           return d.Text(kRatioText) == ratio && d.Text(kBitsText) == bits;
                         },
                         kInputTimeout, last_);
  }

  // Clicks on a scroll bar: its left or right arrow, or the trough beside the thumb.
  enum Spot { kLeftArrow, kRightArrow, kRightTrough };
  bool ClickBar(int bar, Spot spot, std::string& error) {
    const ReportedControl* c = last_.Control(bar);
    if (c == nullptr) {
      error = "no scroll bar " + std::to_string(bar);
      return false;
    }
    int arrow = c->height / 2;  // the arrow buttons are as wide as the bar is high
    int x = spot == kLeftArrow ? c->x + arrow : spot == kRightArrow ? c->x + c->width - arrow
                                                                    : c->x + c->width - 3 * c->height;
    return desktop_.Click(x, c->centreY(), error);
  }
  bool ClickButton(int id, std::string& error) {
    const ReportedControl* c = last_.Control(id);
    if (c == nullptr) {
      error = "no button " + std::to_string(id);
      return false;
    }
    return desktop_.Click(c->centreX(), c->centreY(), error);
  }
  bool PressKeys(const std::string& keys, std::string& error) {
    return desktop_.Keys(last_.x + last_.width / 2, last_.y + last_.height / 2, keys, error);
  }
  bool Screenshot(const std::string& name, std::string& error) {
    return session_.display.Screenshot(shots_ + "_" + name + ".png", error);
  }
  // Waits for the program to end after the dialog closed; its output.
  bool Finish(std::string& output) {
    bool ended = program_.Wait(kWindowTimeout);
    output = UnixLines(program_.Output());
    return ended && program_.ExitCode() == 0 && !desktop_.WindowShown("Configure");
  }

 private:
  const WineSession& session_;
  Desktop desktop_;
  std::string report_;
  std::string shots_;
  BackgroundProcess program_;
  DialogReport last_;
};

TEST_F(CodecOnWine, ConfigureDialogShowsTheStateAndOkStoresWhatTheMouseAndKeysChanged) {
  ConfigureDialog dialog(*session_, "configure_ok");
  std::string error;
  ASSERT_TRUE(dialog.Open({}, error)) << error;
  ASSERT_TRUE(dialog.Shows("02", "00"));
  EXPECT_EQ(dialog.Last().scrollBars.at(kRatioBar).position, 2);
  EXPECT_EQ(dialog.Last().scrollBars.at(kRatioBar).minimum, 1);
  EXPECT_EQ(dialog.Last().scrollBars.at(kRatioBar).maximum, 16);
  EXPECT_EQ(dialog.Last().scrollBars.at(kBitsBar).maximum, 4);
  // The dialog procedure runs inside ICConfigure: a message from another thread meanwhile waits
  // for it to return (its answer comes after the dialog's, below).
  EXPECT_TRUE(dialog.Last().askWaiting) << dialog.Last().busyAnswer;
  EXPECT_EQ(dialog.Last().Text(kOk), "OK");
  EXPECT_EQ(dialog.Last().Text(kCancel), "Cancel");
  ASSERT_TRUE(dialog.Screenshot("opened", error)) << error;

  // Five clicks on the right arrow of the ratio bar: 2 → 7, one step each.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(dialog.ClickBar(kRatioBar, ConfigureDialog::kRightArrow, error)) << error;
    std::string expected = "0" + std::to_string(3 + i);
    ASSERT_TRUE(dialog.Shows(expected, "00")) << "after click " << i + 1 << ": "
                                              << dialog.Last().Text(kRatioText);
  }
  // A click into the trough right of the bits thumb pages by 4: 0 → 4. The bar now has the
  // focus; the Right key pages no further than the end of the range.
  ASSERT_TRUE(dialog.ClickBar(kBitsBar, ConfigureDialog::kRightTrough, error)) << error;
  ASSERT_TRUE(dialog.Shows("07", "04")) << dialog.Last().Text(kBitsText);
  ASSERT_TRUE(dialog.PressKeys("Right", error)) << error;
  ASSERT_TRUE(dialog.Shows("07", "04"));
  ASSERT_TRUE(dialog.PressKeys("Left", error)) << error;
  ASSERT_TRUE(dialog.Shows("07", "03")) << dialog.Last().Text(kBitsText);
  ASSERT_TRUE(dialog.Screenshot("changed", error)) << error;

  // Return presses the default button, OK: the dialog ends with 1 and the state has the values.
  ASSERT_TRUE(dialog.PressKeys("Return", error)) << error;
  std::string output;
  ASSERT_TRUE(dialog.Finish(output)) << output;
  EXPECT_EQ(output, "configure 1\nasked 8\nstate 8 KWJ6 7 3\n");
}

TEST_F(CodecOnWine, ConfigureDialogCancelKeepsTheState) {
  ConfigureDialog dialog(*session_, "configure_cancel");
  std::string error;
  ASSERT_TRUE(dialog.Open({"9", "1"}, error)) << error;
  ASSERT_TRUE(dialog.Shows("09", "01")) << dialog.Last().Text(kRatioText);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(dialog.ClickBar(kRatioBar, ConfigureDialog::kLeftArrow, error)) << error;
    ASSERT_TRUE(dialog.Shows("0" + std::to_string(8 - i), "01"));
  }
  ASSERT_TRUE(dialog.ClickBar(kBitsBar, ConfigureDialog::kLeftArrow, error)) << error;
  ASSERT_TRUE(dialog.ClickBar(kBitsBar, ConfigureDialog::kLeftArrow, error)) << error;
  ASSERT_TRUE(dialog.Shows("06", "00")) << "the bits stop at 0";
  ASSERT_TRUE(dialog.Screenshot("changed", error)) << error;
  ASSERT_TRUE(dialog.ClickButton(kCancel, error)) << error;
  std::string output;
  ASSERT_TRUE(dialog.Finish(output)) << output;
  EXPECT_EQ(output, "set 8\nconfigure 0\nasked 8\nstate 8 KWJ6 9 1\n");
}

TEST_F(CodecOnWine, AboutBoxShowsTheDescriptionUnderTheNameAndAnswersOk) {
  std::string report = ArtifactFolder("codec") + "/about.report";
  std::filesystem::remove(report);
  BackgroundProcess program;
  ASSERT_TRUE(session_->prefix.Start(program, Program(), {"about", WindowsPath(report)}));
  Desktop desktop(session_->display.Name());
  WindowBox box;
  std::string error;
  ASSERT_TRUE(desktop.FindWindow("ZA-Zaruv", kWindowTimeout, box, error)) << error;
  DialogReport about;
  ASSERT_TRUE(WaitForReport(report, [](const DialogReport& d) { return d.askWaiting || d.busyAnswer >= 0; },
                            kWindowTimeout, about));
  // A message box: the text in a static control, an information icon, one OK button.
  bool textShown = false;
  int buttons = 0;
  int icons = 0;
  for (const ReportedControl& c : about.controls) {
    textShown = textShown || (c.className == "Static" && c.text == "KWJ6 CODEC driver");
    buttons += c.className == "Button" ? 1 : 0;
    icons += c.className == "Static" && c.text.empty() && c.width == c.height ? 1 : 0;
  }
  EXPECT_TRUE(textShown);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(icons, 1);
  EXPECT_EQ(about.Text(kOk), "OK");
  EXPECT_TRUE(about.askWaiting) << about.busyAnswer;
  ASSERT_TRUE(session_->display.Screenshot(ArtifactFolder("codec") + "/about.png", error)) << error;
  ASSERT_TRUE(desktop.Keys(box.x + box.width / 2, box.y + box.height / 2, "Return", error))
      << error;
  ASSERT_TRUE(program.Wait(kWindowTimeout));
  EXPECT_EQ(UnixLines(program.Output()), "about 0\nasked 8\n");
}

}  // namespace
}  // namespace wine_harness
