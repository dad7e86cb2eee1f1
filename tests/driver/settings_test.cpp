// Loading the stored settings, applying them to the camera, and their survival between runs.
#include "command_text.h"
#include "driver/settings.h"
#include "harness.h"

namespace driver_test {
namespace {

using ::testing::ElementsAreArray;

// One DWORD of the device's key. The value is signed because several cases store numbers below
// zero.
struct Stored {
  const char* name;
  int32_t value;
};

// Writes only the values named; whatever else the key holds stays. The cast keeps the bit pattern,
// so -1 lands in the registry as 0xFFFFFFFF.
void Store(std::initializer_list<Stored> values) {
  for (const Stored& v : values) kernel_testing::SetRegistryDword(kKey, v.name, static_cast<uint32_t>(v.value));
}

// The order matters: the position of an entry is also the parameter index expected in the camera
// request, so Fw_AeawbSwitch is parameter 0 and Fw_EvRef parameter 7. Reordering the rows would
// break both restore checks.
const Stored kValidFirmware[] = {{"Fw_AeawbSwitch", 4}, {"Fw_CurShutter", 496}, {"Fw_CurAgc", 850},
                                 {"Fw_FreqSwitch", 15}, {"Fw_RGain", 0},        {"Fw_BGain", 255},
                                 {"Fw_AdjAgc", 1},      {"Fw_EvRef", 256}};

// Rewrites all eight, which also undoes a single value changed or deleted by an earlier case.
void StoreValidFirmware() {
  for (const Stored& v : kValidFirmware) Store({v});
}

// What the device starts with for what its key holds, as a client reads it back through the
// properties and the camera is programmed with at the stream start: a value missing or above its
// maximum loads the default, anything else (below the minimum too: only -1 means missing) as
// stored. The firmware parameters are restored only when all eight are valid.
TEST_F(DriverSession, StoredValuesLoadByTheLoadingRules) {
  struct Loaded {
    int32_t brightness, contrast, hue, saturation, whiteBalance, sharpness, gamma;
    uint32_t autoExposure, autoWhiteBalance, flicker60;
    bool firmwareRestored;
  };
  // `firmware` says whether the valid firmware set is stored, `expected` what the device must then
  // report.
  struct Case {
    const char* name;
    std::vector<Stored> stored;
    bool firmware;
    Loaded expected;
  };
  // The numbers in `expected` follow the member order of Loaded. In the second row Brightness 300,
  // Saturation 64 and Auto White Balance Enable 2 are above their maximum and fall back to 128, 32
  // and 1, White Balance -1 counts as missing and gives 10, while Contrast -5 is kept.
  const Case cases[] = {
      {"empty key: the defaults", {}, false, {128, 0, 0, 32, 10, 120, 0, 1, 1, 1, false}},
      {"stored values",
       {{"Brightness", 300}, {"Contrast", -5}, {"Hue", 719}, {"Saturation", 64}, {"White Balance", -1},
        {"Sharpness", 0}, {"Gamma", 9}, {"Auto Exposure Enable", 0}, {"Auto White Balance Enable", 2},
        {"Flicker60", 0}},
       true,
       {128, -5, 719, 32, 10, 0, 9, 0, 1, 0, true}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs a device that has not loaded anything yet, so the fixture is rebuilt here.
    // The values must be stored before StartDevice, or the defaults would be what is read back.
    TearDown();
    SetUp();
    for (const Stored& v : k.stored) Store({v});
    if (k.firmware) StoreValidFirmware();
    StartDevice();
    const Loaded& e = k.expected;
    const std::pair<ULONG, int32_t> controls[] = {
        {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, e.brightness}, {KSPROPERTY_VIDEOPROCAMP_CONTRAST, e.contrast},
        {KSPROPERTY_VIDEOPROCAMP_HUE, e.hue},               {KSPROPERTY_VIDEOPROCAMP_SATURATION, e.saturation},
        {KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, e.whiteBalance}, {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, e.sharpness},
        {KSPROPERTY_VIDEOPROCAMP_GAMMA, e.gamma}};
    for (const auto& [id, value] : controls) {
      SCOPED_TRACE(id);
      ASSERT_EQ(ProcAmp(false, id, -99), STATUS_SUCCESS);
      // A negative setting comes back as a positive number: contrast -5 reads as 65531 (0xFFFB).
      EXPECT_EQ(procAmp_.Value, static_cast<uint16_t>(value)) << "the property reports the low 16 bits";
      if (id == KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE) {
        EXPECT_EQ(procAmp_.Flags, e.autoWhiteBalance == 1 ? KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO
                                                          : KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
      }
    }
    ASSERT_EQ(Exposure(false, -99), STATUS_SUCCESS);
    EXPECT_EQ(camera_.Flags, e.autoExposure == 1 ? KSPROPERTY_CAMERACONTROL_FLAGS_AUTO
                                                 : KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL);
    ASSERT_EQ(Private(false, CAMERA_PRIVATE_FLICKER60), STATUS_SUCCESS);
    EXPECT_EQ(PrivateValue(), e.flicker60);
    // The stream start restores the stored firmware parameters, 1 to 7 and then 0.
    ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
    // Cleared after the open, so that only requests made by the start itself are compared.
    simcam::ClearLog(camera);
    ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
    // Stays empty when no restore is expected, so the comparison then proves that no firmware
    // parameter was sent.
    std::vector<std::string> expected;
    if (e.firmwareRestored) {
      // Parameter 0, the switch, goes last; the comparison is ordered, so sending it first would
      // fail.
      for (int i : {1, 2, 3, 4, 5, 6, 7, 0}) {
        expected.push_back(Out(simcam::kFirmwareParam, static_cast<uint16_t>(kValidFirmware[i].value), i));
      }
    }
    EXPECT_EQ(Commands(simcam::Requests(camera, simcam::kFirmwareParam)), expected);
    ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  }
}

TEST_F(DriverSession, OneFirmwareValueOutOfRangeInvalidatesAll) {
  struct Case {
    const char* name;
    Stored change;
    bool missing;
  };
  // Each row spoils one value of the valid set. EvRef 257 is just past the 256 that the valid set
  // holds. In the last row the 0 is not used, since the value is deleted instead of stored.
  const Case cases[] = {
      {"EvRef 257", {"Fw_EvRef", 257}, false},       {"EvRef 127", {"Fw_EvRef", 127}, false},
      {"CurShutter 1022", {"Fw_CurShutter", 1022}, false}, {"CurAgc 299", {"Fw_CurAgc", 299}, false},
      {"AeawbSwitch -1", {"Fw_AeawbSwitch", -1}, false},   {"AdjAgc missing", {"Fw_AdjAgc", 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreValidFirmware();
    if (c.missing) {
      kernel_testing::DeleteRegistryValue(kKey, c.change.name);
    } else {
      Store({c.change});
    }
    // Only the first case initialises the device; the later ones open a new stream on the same
    // one.
    if (!initialized_) {
      ASSERT_EQ(Initialize(), STATUS_SUCCESS);
    }
    ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
    ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
    // Taken after the open and before the run, so the comparison below covers what the start does.
    uint16_t before = Context()->firmware.values[2];
    simcam::ClearLog(camera);
    ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(simcam::Requests(camera, simcam::kFirmwareParam).empty()) << "no firmware restore";
    EXPECT_EQ(Context()->firmware.values[2], before) << "none of the stored set is taken";
    // The stop saves the camera's own parameters, which are valid again.
    ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  }
}

TEST_F(DriverSession, BusyCameraSkipsTheFirmwareRestore) {
  StoreValidFirmware();
  StartDevice();
  ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
  // Set only once the stream is open, so the start is the part that meets the busy camera.
  camera.faults.alwaysBusy = true;
  simcam::ClearLog(camera);
  ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_TRUE(simcam::Requests(camera, simcam::kFirmwareParam).empty());
  // The start asks 100 times whether the camera is busy, then goes on without the restore and
  // still succeeds.
  EXPECT_EQ(simcam::Requests(camera, simcam::kBusy).size(), 100u);
  // The stored set stays valid: the power-up of the running camera, idle again, restores it.
  camera.faults.alwaysBusy = false;
  ASSERT_EQ(SetPowerState(PowerDeviceD3), STATUS_SUCCESS);
  // Cleared between power-down and power-up, so the requests compared below come from the power-up
  // alone.
  simcam::ClearLog(camera);
  ASSERT_EQ(SetPowerState(PowerDeviceD0), STATUS_SUCCESS);
  std::vector<std::string> restored;
  for (int i : {1, 2, 3, 4, 5, 6, 7, 0}) {
    restored.push_back(Out(simcam::kFirmwareParam, static_cast<uint16_t>(kValidFirmware[i].value), i));
  }
  EXPECT_EQ(Commands(simcam::Requests(camera, simcam::kFirmwareParam)), restored);
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
}

// The mode is 4 with both switches on, 3 with only the exposure automatic and 0 with the exposure
// manual. The gains are written only when the white balance switch is exactly 0.
TEST_F(DriverSession, AutomaticModesAndManualWhiteBalanceOnApply) {
  struct Case {
    int32_t autoExposure, autoWhiteBalance;
    unsigned mode;
    bool gains;
  };
  // A stored switch of -5 loads as -5: it is neither on nor off, so the mode is 0 and no gains.
  const Case cases[] = {{1, 1, 4, false}, {1, 0, 3, true}, {0, 1, 0, false}, {0, 0, 0, true}, {1, -5, 0, false}};
  Store({{"White Balance", 5}, {"Brightness", 10}, {"Contrast", 3}, {"Hue", 700}, {"Saturation", 7},
         {"Sharpness", 9}, {"Flicker60", 0}, {"Gamma", 4}});
  StartDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Stored while the device is already started: the new switches must take effect with the next
    // stream.
    Store({{"Auto Exposure Enable", c.autoExposure}, {"Auto White Balance Enable", c.autoWhiteBalance}});
    ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
    simcam::ClearLog(camera);
    ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
    auto commands = Commands(simcam::Requests(camera));
    // ApplyPictureSettings follows the capture mode programming's start write.
    auto start = std::find(commands.begin(), commands.end(), Reg(0x8000, 4));
    // Without this stop, start + 1 below would step past the end of the list.
    ASSERT_NE(start, commands.end());
    std::vector<std::string> apply(start + 1, commands.end() - 1);  // the last is the capture start
    // Brightness 10 gives 10 - 128 = -118, sent as 0xFF8A; hue 700 (0x2BC) sends its low byte,
    // 188.
    std::vector<std::string> expected = {Reg(0x816B, 3), Reg(0x8167, (10 - 128) & 0xFFFF), Reg(0x8168, 35),
                                         Reg(0x816B, 11), Reg(0x816A, 700 & 0xFF), Reg(0x8169, 7),
                                         Reg(0x8157, 9),  Reg(0x8202, 1), Out(0x0C, c.mode, 0)};
    if (c.gains) {
      // The gains for the stored white balance 5: blue is (10 - 5) * 64 / 10 - 114 = -82, which is
      // 174 as a byte.
      expected.push_back(Reg(0x8151, 152));
      expected.push_back(Reg(0x8153, 174));
    }
    EXPECT_THAT(apply, ElementsAreArray(expected));
    ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  }
}

TEST_F(DriverSession, StoredValuesFarBelowTheRangeReachTheRegistersModulo) {
  // INT32_MIN is not -1, so it loads as stored. 10 + 2^31 no longer fits in 32 signed bits, and a
  // product cut to 32 bits would give blue 206 instead of 1.
  Store({{"Brightness", INT32_MIN}, {"White Balance", INT32_MIN}, {"Auto White Balance Enable", 0}});
  StartDevice();
  ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
  simcam::ClearLog(camera);
  ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  auto commands = Commands(simcam::Requests(camera));
  // Looks for presence only; order and repeats are not checked.
  auto has = [&](const std::string& c) { return std::find(commands.begin(), commands.end(), c) != commands.end(); };
  EXPECT_TRUE(has(Reg(0x8167, 0xFF80)));  // (-2^31 - 128) modulo 2^16
  EXPECT_TRUE(has(Reg(0x8151, 152)));
  EXPECT_TRUE(has(Reg(0x8153, 1)));       // ((10 + 2^31) * 64 / 10 - 114) modulo 256
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
}

TEST(WhiteBalance, RuleAndTableAgreeForAllValues) {
  // Red stays at 152 up to 10, then rises by (v - 10) * 64 / 10, rounded down: 13 gives 152 + 19 =
  // 171.
  const uint8_t red[21] = {152, 152, 152, 152, 152, 152, 152, 152, 152, 152, 152,
                           158, 164, 171, 177, 184, 190, 196, 203, 209, 216};
  // Blue mirrors it, falling to 142 at 10 and flat after: 9 gives 6 - 114 = -108, which is 148 as
  // a byte.
  const uint8_t blue[21] = {206, 199, 193, 186, 180, 174, 167, 161, 154, 148, 142,
                            142, 142, 142, 142, 142, 142, 142, 142, 142, 142};
  for (int v = 0; v <= 20; ++v) {
    WhiteBalanceGains g = WhiteBalanceRegisters(v);
    EXPECT_EQ(g.red, red[v]) << v;
    EXPECT_EQ(g.blue, blue[v]) << v;
  }
  // A stored value below the range (only -1 means missing) still gives registers, modulo 256.
  EXPECT_EQ(WhiteBalanceRegisters(-5).blue, static_cast<uint8_t>(15 * 64 / 10 - 114));
}

TEST_F(DriverSession, RegistryWriteFailuresAreIgnored) {
  kernel_testing::FailRegistryWrites(true);
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
  // Lifted just for the test's own write of BulkMode, then set again so that opening, running and
  // stopping the stream also meet failing writes.
  kernel_testing::FailRegistryWrites(false);
  kernel_testing::SetRegistryDword(kKey, "BulkMode", 0);
  kernel_testing::FailRegistryWrites(true);
  OpenAndRun(0);
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  kernel_testing::FailRegistryWrites(false);
}

}  // namespace
}  // namespace driver_test
