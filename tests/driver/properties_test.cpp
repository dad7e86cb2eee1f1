// Device properties: the set table, the picture controls, video control and the private set.
#include <sys/mman.h>

#include "command_text.h"
#include "driver/guids.h"
#include "driver/property_sets.h"
#include "driver/settings.h"
#include "harness.h"

namespace driver_test {
namespace {

using ::testing::ElementsAre;

// Exercises the driver's device properties by sending get and set requests through the
// DriverSession helpers, then comparing the camera's request log, the registry and the reply
// records with expected values. The fixture starts a device and then empties the request log and
// the list of registry writes, so a test sees what its own requests caused. The reply fields srb_,
// procAmp_ and camera_ are shared between requests, so a reply has to be checked before the next
// one is sent. PropertySetTable needs no device, because it reads the static table
// gDevicePropertySets directly.
class Properties : public DriverSession {
 protected:
  void SetUp() override {
    DriverSession::SetUp();
    StartDevice();
    // Clearing comes after StartDevice because initialisation itself sends a camera request and
    // writes registry values. Tests that expect no traffic at all would fail with the two calls in
    // the other order.
    simcam::ClearLog(camera);
    kernel_testing::ClearRegistryWrites();
  }
};

TEST(PropertySetTable, FourSetsWithTheirItemsSizesRangesAndDefaults) {
  // The order of the four sets is part of what is checked: the test of offered ranges below picks
  // the picture and camera controls by the indexes 1 and 2.
  const KSPROPERTY_SET* sets = gDevicePropertySets;
  EXPECT_TRUE(GuidEqual(*sets[0].Set, kPropSetCameraPrivate));
  EXPECT_TRUE(GuidEqual(*sets[1].Set, kPropSetVideoProcAmp));
  EXPECT_TRUE(GuidEqual(*sets[2].Set, kPropSetCameraControl));
  EXPECT_TRUE(GuidEqual(*sets[3].Set, kPropSetVideoControl));
  // Collects the identifiers in table order, so ElementsAre checks order as well as membership.
  // The range rows further down address items by position and depend on that order.
  auto ids = [](const KSPROPERTY_SET& s) {
    std::vector<ULONG> out;
    for (ULONG i = 0; i < s.PropertiesCount; ++i) out.push_back(s.PropertyItem[i].PropertyId);
    return out;
  };
  // Being listed does not mean being answered in both directions: setting 7 and getting 8 are
  // refused with STATUS_NOT_SUPPORTED in the out-of-range test below.
  EXPECT_THAT(ids(sets[0]), ElementsAre(5u, 7u, 8u, 9u, 11u, 12u, 10004u, 10005u));
  // The published sets' items, by the names and record sizes of the published header.
  EXPECT_THAT(ids(sets[1]),
              ElementsAre(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, KSPROPERTY_VIDEOPROCAMP_CONTRAST,
                          KSPROPERTY_VIDEOPROCAMP_HUE, KSPROPERTY_VIDEOPROCAMP_SATURATION,
                          KSPROPERTY_VIDEOPROCAMP_SHARPNESS, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE,
                          KSPROPERTY_VIDEOPROCAMP_GAMMA));
  EXPECT_THAT(ids(sets[2]), ElementsAre(KSPROPERTY_CAMERACONTROL_EXPOSURE));
  EXPECT_THAT(ids(sets[3]), ElementsAre(KSPROPERTY_VIDEOCONTROL_CAPS, KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE,
                                        KSPROPERTY_VIDEOCONTROL_FRAME_RATES, KSPROPERTY_VIDEOCONTROL_MODE));
  // Sets 0 to 2 use one record type per set, so property and data share a size: 1136 bytes for the
  // private set and 40 for the picture and exposure records. Set 3 is left out of the loop because
  // its items have different records; they are checked at the end.
  const ULONG recordSizes[3] = {1136u, sizeof(KSPROPERTY_VIDEOPROCAMP_S), sizeof(KSPROPERTY_CAMERACONTROL_S)};
  for (int s = 0; s < 3; ++s) {
    for (ULONG i = 0; i < sets[s].PropertiesCount; ++i) {
      const KSPROPERTY_ITEM& item = sets[s].PropertyItem[i];
      ULONG size = recordSizes[s];
      EXPECT_EQ(item.MinProperty, size);
      EXPECT_EQ(item.MinData, size);
      // These fields share storage with handler pointers in the item structure; here they act as
      // flags saying which directions are offered.
      EXPECT_TRUE(item.GetSupported && item.SetSupported);
      EXPECT_EQ(item.SerializedSize, 4u);
      EXPECT_EQ(item.RelationsCount, 0u);
      EXPECT_EQ(item.SupportHandler, nullptr);
    }
  }
  struct Range {
    const KSPROPERTY_ITEM* item;
    LONG min, max, def;
  };
  // Rows name items by position in the table: 0 to 6 in set 1 run from brightness to gamma, and
  // set 2 has its single exposure item. A reordered table needs these rows reordered too.
  const Range ranges[] = {
      {&sets[1].PropertyItem[0], 0, 255, 128}, {&sets[1].PropertyItem[1], 0, 31, 0},
      {&sets[1].PropertyItem[2], 0, 719, 0},   {&sets[1].PropertyItem[3], 0, 63, 32},
      {&sets[1].PropertyItem[4], 0, 255, 120}, {&sets[1].PropertyItem[5], 0, 20, 10},
      {&sets[1].PropertyItem[6], 0, 9, 0},     {&sets[2].PropertyItem[0], 0, 1, 0},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.item->PropertyId);
    const KSPROPERTY_VALUES* v = r.item->Values;
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(GuidEqual(v->PropTypeSet.Set, kPropTypeSetGeneral));
    EXPECT_EQ(v->PropTypeSet.Id, static_cast<ULONG>(VT_I4));
    // The first member list holds the range and the second the default.
    // OfferedRangesAndDefaultsAreWhatTheControlsDo reads them by the same two positions.
    ASSERT_EQ(v->MembersListCount, 2u);
    EXPECT_EQ(v->MembersList[0].MembersHeader.MembersFlags, static_cast<ULONG>(KSPROPERTY_MEMBER_RANGES));
    EXPECT_EQ(v->MembersList[0].MembersHeader.MembersCount, 1u);
    const auto* stepping = static_cast<const KSPROPERTY_STEPPING_LONG*>(v->MembersList[0].Members);
    EXPECT_EQ(stepping->SteppingDelta, 1u);
    EXPECT_EQ(stepping->Bounds.SignedMinimum, r.min);
    EXPECT_EQ(stepping->Bounds.SignedMaximum, r.max);
    EXPECT_EQ(v->MembersList[1].MembersHeader.MembersFlags, static_cast<ULONG>(KSPROPERTY_MEMBER_VALUES));
    EXPECT_EQ(v->MembersList[1].MembersHeader.Flags, static_cast<ULONG>(KSPROPERTY_MEMBER_FLAG_DEFAULT));
    EXPECT_EQ(*static_cast<const LONG*>(v->MembersList[1].Members), r.def);
  }
  const KSPROPERTY_ITEM* vc = sets[3].PropertyItem;
  EXPECT_EQ(vc[0].MinProperty, sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S));
  EXPECT_FALSE(vc[0].SetSupported);
  EXPECT_EQ(vc[1].MinData, sizeof(KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S));
  EXPECT_EQ(vc[2].MinProperty, sizeof(KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S));
  // The frame rate reply is a list rather than a fixed record, so the table sets no minimum for
  // its data. The length is judged when the request is handled: FrameRatesScaleWithTheWidth gets
  // an error for both 0 and 63 bytes.
  EXPECT_EQ(vc[2].MinData, 0u);
  EXPECT_EQ(vc[3].MinData, sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S));
  EXPECT_TRUE(vc[3].SetSupported);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vc[i].SerializedSize, 0u);
}

// What the sets offer is what the device does: a device whose key is empty reports each
// control's offered default, takes both ends of its offered range and refuses the value above.
TEST_F(Properties, OfferedRangesAndDefaultsAreWhatTheControlsDo) {
  // Sets 1 and 2 are the ones whose items carry a range and a default. The index also selects the
  // helper and the reply record in the two lambdas below.
  for (int s : {1, 2}) {
    const KSPROPERTY_SET& set = gDevicePropertySets[s];
    for (ULONG i = 0; i < set.PropertiesCount; ++i) {
      const KSPROPERTY_ITEM& item = set.PropertyItem[i];
      SCOPED_TRACE(item.PropertyId);
      const KSPROPERTY_MEMBERSLIST* members = item.Values->MembersList;
      const auto* range = static_cast<const KSPROPERTY_STEPPING_LONG*>(members[0].Members);
      const LONG def = *static_cast<const LONG*>(members[1].Members);
      auto send = [&](bool set, LONG value) {
        return s == 1 ? ProcAmp(set, item.PropertyId, value) : Exposure(set, value);
      };
      auto value = [&] { return s == 1 ? procAmp_.Value : camera_.Value; };
      // -99 lies below every offered minimum, so it cannot be mistaken for a value the driver
      // returned. This first get must come before any set, while the control still has the value
      // it was given at start.
      ASSERT_EQ(send(false, -99), STATUS_SUCCESS);
      EXPECT_EQ(value(), def);
      // The maximum goes first so that the minimum is the value in force when the refused one is
      // sent. For brightness the order is 255, 0, then 256: if 256 were clamped to 255 and stored,
      // the last get would show 255 instead of 0.
      for (LONG v : {range->Bounds.SignedMaximum, range->Bounds.SignedMinimum}) {
        ASSERT_EQ(send(true, v), STATUS_SUCCESS) << v;
        ASSERT_EQ(send(false, -99), STATUS_SUCCESS);
        EXPECT_EQ(value(), v);
      }
      EXPECT_EQ(send(true, range->Bounds.SignedMaximum + 1), STATUS_NOT_SUPPORTED);
      ASSERT_EQ(send(false, -99), STATUS_SUCCESS);
      EXPECT_EQ(value(), range->Bounds.SignedMinimum);
    }
  }
}

TEST_F(Properties, PictureControlsGoToTheirRegistersAndTheRegistry) {
  struct Case {
    ULONG id;
    LONG value;
    std::vector<std::string> commands;
    const char* saved;
  };
  // The commands show how control values become register values. Brightness is centred on 128, so
  // 200 gives 72 and 0 gives -128, which is 0xFF80 in 16 bits. Contrast is raised by 32, so 31
  // gives 63. Hue takes two writes, 0x816B before 0x816A, and for 700 the second is 188, which is
  // 700 - 512. Saturation and sharpness pass unchanged, and gamma sends nothing to the camera.
  const Case cases[] = {
      {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 200, {Reg(0x8167, 72)}, "Brightness"},
      {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 0, {Reg(0x8167, 0xFF80)}, "Brightness"},
      {KSPROPERTY_VIDEOPROCAMP_CONTRAST, 31, {Reg(0x8168, 63)}, "Contrast"},
      {KSPROPERTY_VIDEOPROCAMP_HUE, 700, {Reg(0x816B, 11), Reg(0x816A, 188)}, "Hue"},
      {KSPROPERTY_VIDEOPROCAMP_SATURATION, 63, {Reg(0x8169, 63)}, "Saturation"},
      {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, 7, {Reg(0x8157, 7)}, "Sharpness"},
      {KSPROPERTY_VIDEOPROCAMP_GAMMA, 3, {}, "Gamma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    simcam::ClearLog(camera);
    ASSERT_EQ(ProcAmp(true, c.id, c.value), STATUS_SUCCESS);
    EXPECT_EQ(Commands(simcam::Requests(camera)), c.commands);
    // The registry keeps the control's own value, not the converted one: 200 for brightness, where
    // the register got 72.
    EXPECT_EQ(Reg(c.saved), static_cast<uint32_t>(c.value));
    ASSERT_EQ(ProcAmp(false, c.id, -99), STATUS_SUCCESS);
    EXPECT_EQ(srb_.ActualBytesTransferred, 40u);
    EXPECT_EQ(procAmp_.Value, c.value);
    // Flag 2 means manual and 1 automatic. These controls report manual as their sole capability;
    // white balance and exposure report 3, which is both.
    EXPECT_EQ(procAmp_.Flags, 2u);
    EXPECT_EQ(procAmp_.Capabilities, 2u);
  }
}

TEST_F(Properties, OutOfRangeValuesAndUndeclaredIdsChangeNothing) {
  struct Case {
    const char* name;
    // The request is wrapped in a function so that it is sent inside the loop, after the context
    // snapshot, and not while the table is being built.
    std::function<NTSTATUS()> send;
  };
  // The rows cover four kinds of refusal: values just outside a range, known identifiers used in a
  // direction that is not handled, identifiers that are not handled at all, and an unknown set.
  // All of them must give the same status.
  const Case cases[] = {
      {"brightness 256", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 256); }},
      {"brightness -1", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, -1); }},
      {"contrast 32", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_CONTRAST, 32); }},
      {"hue 720", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_HUE, 720); }},
      {"gamma 10", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_GAMMA, 10); }},
      {"white balance 21", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, 21); }},
      {"colour enable", [&] { return ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_COLORENABLE, 1); }},
      {"get colour enable", [&] { return ProcAmp(false, KSPROPERTY_VIDEOPROCAMP_COLORENABLE, 1); }},
      {"exposure 2", [&] { return Exposure(true, 2, KSPROPERTY_CAMERACONTROL_FLAGS_AUTO); }},
      {"pan", [&] { return Property(true, kPropSetCameraControl, 0, &camera_, sizeof camera_); }},
      {"private 7", [&] { return Private(true, 7, 1); }},
      {"get private 8", [&] { return Private(false, 8); }},
      {"set snapshot", [&] { return Private(true, CAMERA_PRIVATE_SNAPSHOT); }},
      {"set memory block", [&] { return Private(true, CAMERA_PRIVATE_MEMORY_BLOCK); }},
      {"get write memory block", [&] { return Private(false, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK); }},
      {"get vendor in", [&] { return Private(false, CAMERA_PRIVATE_VENDOR_IN); }},
      {"get vendor out", [&] { return Private(false, CAMERA_PRIVATE_VENDOR_OUT); }},
      {"set video control caps", [&] { return Property(true, kPropSetVideoControl, 0, private_, 32); }},
      {"video control 9", [&] { return Property(false, kPropSetVideoControl, 9, private_, 64); }},
      {"unknown set", [&] {
         const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
         return Property(false, other, 0, private_, sizeof private_);
       }},
  };
  // One snapshot covers the whole loop, so a change made by any row shows up in the final
  // comparison, though without telling which row made it.
  DeviceContext before = *Context();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), STATUS_NOT_SUPPORTED);
  }
  EXPECT_TRUE(simcam::Requests(camera).empty());
  EXPECT_TRUE(kernel_testing::RegistryWrites().empty());
  DeviceContext after = *Context();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(Properties, WhiteBalanceManualAndAutomatic) {
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, 5), STATUS_SUCCESS);
  // Manual mode is switched on first, with value 3 of request 0x0C, and then the two registers
  // derived from the setting 5 are written. Automatic mode, further down, sends value 4 and no
  // registers.
  EXPECT_EQ(Commands(simcam::Requests(camera)),
            (std::vector<std::string>{Out(0x0C, 3, 0), Reg(0x8151, 152), Reg(0x8153, 174)}));
  std::vector<std::string> saved;
  // The writes are turned into text in the order they were made, so the check also fixes that the
  // value is saved before the automatic switch.
  for (const auto& w : kernel_testing::RegistryWrites()) saved.push_back(w.name + "=" + std::to_string(w.Dword()));
  EXPECT_THAT(saved, ElementsAre("White Balance=5", "Auto White Balance Enable=0"));
  ASSERT_EQ(ProcAmp(false, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, 0), STATUS_SUCCESS);
  EXPECT_EQ(procAmp_.Value, 5);
  EXPECT_EQ(procAmp_.Capabilities, 3u);
  EXPECT_EQ(procAmp_.Flags, 2u);
  simcam::ClearLog(camera);
  // In automatic mode the value 12 is accepted and saved but not turned into register writes. The
  // reported flag changes from 2 to 1 while the stored number is kept.
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, 12, KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO), STATUS_SUCCESS);
  EXPECT_EQ(Commands(simcam::Requests(camera)), std::vector<std::string>{Out(0x0C, 4, 0)});
  EXPECT_EQ(Reg("Auto White Balance Enable"), 1u);
  EXPECT_EQ(Reg("White Balance"), 12u);
  ASSERT_EQ(ProcAmp(false, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, 0), STATUS_SUCCESS);
  EXPECT_EQ(procAmp_.Flags, 1u);
}

TEST_F(Properties, ExposureSwitchesTheAutomaticMode) {
  ASSERT_EQ(Exposure(true, 1, KSPROPERTY_CAMERACONTROL_FLAGS_AUTO), STATUS_SUCCESS);
  ASSERT_EQ(Exposure(true, 0), STATUS_SUCCESS);
  // The log is not cleared between the two sets, so both commands appear in order: 1 sends value 4
  // and 0 sends value 0.
  EXPECT_EQ(Commands(simcam::Requests(camera)), (std::vector<std::string>{Out(0x0C, 4, 0), Out(0x0C, 0, 0)}));
  EXPECT_EQ(Reg("Auto Exposure Enable"), 0u);
  // 9 is outside the range 0 to 1, so the 0 checked next is clearly the driver's answer.
  ASSERT_EQ(Exposure(false, 9), STATUS_SUCCESS);
  EXPECT_EQ(camera_.Value, 0);
  EXPECT_EQ(camera_.Capabilities, 3u);
  EXPECT_EQ(camera_.Flags, 2u);
  EXPECT_EQ(srb_.ActualBytesTransferred, 40u);
}

TEST_F(Properties, FrameRatesScaleWithTheWidth) {
  struct Case {
    LONG width;
    std::vector<LONGLONG> rates;
  };
  // These are frame intervals in units of 100 ns, longest first. Against the row for 320, width
  // 160 gives a quarter and 176 a third, rounded down: 4999998 / 4 = 1249999 and 4999998 / 3 =
  // 1666666.
  const Case cases[] = {
      {160, {1249999, 750000, 624999, 499999, 416666, 375000, 300000}},
      {320, {4999998, 3000000, 2499999, 1999998, 1666665, 1500000, 1200000}},
      {176, {1666666, 1000000, 833333, 666666, 555555, 500000, 400000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S request{};
    request.Dimensions.cx = c.width;
    // The buffer is 8 bytes longer than the 64 offered to the driver. The filler in the tail
    // reveals a write past the end, which the check of out[64] looks for.
    uint8_t out[72];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_FRAME_RATES, out, 64, &request,
                       sizeof request),
              STATUS_SUCCESS);
    EXPECT_EQ(srb_.ActualBytesTransferred, 64u);
    KSMULTIPLE_ITEM header;
    std::memcpy(&header, out, sizeof header);
    // Size counts the seven 8-byte rates alone, 56 bytes. The transferred length also includes the
    // 8-byte header, which makes 64.
    EXPECT_EQ(header.Size, 56u);
    EXPECT_EQ(header.Count, 7u);
    std::vector<LONGLONG> rates(7);
    // The rates are copied out because a byte array need not be aligned for 64-bit reads.
    std::memcpy(rates.data(), out + 8, 56);
    EXPECT_EQ(rates, c.rates);
    EXPECT_EQ(out[64], 0xEE);
  }
  KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S request{};
  uint8_t out[64];
  // A length of 0 asks for the needed size and gets 64 along with the overflow status; 63 is a
  // plain error. The request's width is 0 here, so the size answer does not depend on a valid
  // width.
  EXPECT_EQ(Property(false, kPropSetVideoControl, 2, out, 0, &request, sizeof request), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(srb_.ActualBytesTransferred, 64u);
  EXPECT_EQ(Property(false, kPropSetVideoControl, 2, out, 63, &request, sizeof request), STATUS_BUFFER_TOO_SMALL);
}

TEST_F(Properties, ActualFrameRateNeedsAnOpenedStream) {
  KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S rate{};
  // The record is cleared on every call so that an earlier answer cannot satisfy a later check. No
  // separate property is passed, so the index set here is the one the driver judges.
  auto get = [&](ULONG size, ULONG stream = 0) {
    rate = {};
    rate.StreamIndex = stream;
    return Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE, &rate, size);
  };
  EXPECT_EQ(get(56), STATUS_NOT_SUPPORTED);
  // The size query is answered with 56 even before a stream has been opened, while a full-size get
  // is still refused.
  EXPECT_EQ(get(0), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(srb_.ActualBytesTransferred, 56u);
  ASSERT_EQ(OpenStream(EntryOf(0, 320, 240)), STATUS_SUCCESS);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);  // once opened is enough
  ASSERT_EQ(get(56), STATUS_SUCCESS);
  EXPECT_EQ(rate.CurrentActualFrameRate, 0);
  // 1200000 is the shortest interval in the list for width 320. The current rate is 0 because no
  // stream is running.
  EXPECT_EQ(rate.CurrentMaxAvailableFrameRate, 1200000);
  EXPECT_EQ(srb_.ActualBytesTransferred, 56u);
  EXPECT_EQ(get(56, 1), STATUS_NOT_SUPPORTED);
  // A record one byte short gives STATUS_NOT_SUPPORTED here, unlike the frame rate list, which
  // answers STATUS_BUFFER_TOO_SMALL.
  EXPECT_EQ(get(55), STATUS_NOT_SUPPORTED);
  // The stream index is the request's input: the one in the property counts, not the data's.
  KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S request{};
  request.StreamIndex = 1;
  rate = {};
  EXPECT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE, &rate, 56, &request,
                     sizeof request),
            STATUS_NOT_SUPPORTED);
}

TEST_F(Properties, CapsAndMode) {
  KSPROPERTY_VIDEOCONTROL_CAPS_S caps{};
  // The capabilities belong to stream 1; the same request for stream 0 is refused.
  caps.StreamIndex = 1;
  ASSERT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_CAPS, &caps, sizeof caps), STATUS_SUCCESS);
  EXPECT_EQ(caps.VideoControlCaps, 0x0Cu);
  caps.StreamIndex = 0;
  EXPECT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_CAPS, &caps, sizeof caps), STATUS_NOT_SUPPORTED);
  // The stream index is the request's input: the one in the property counts, not the data's.
  KSPROPERTY_VIDEOCONTROL_CAPS_S request{};
  request.StreamIndex = 1;
  caps = {};
  ASSERT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_CAPS, &caps, sizeof caps, &request,
                     sizeof request),
            STATUS_SUCCESS);
  EXPECT_EQ(caps.VideoControlCaps, 0x0Cu);
  // This is the reverse of the case above: the data names the valid stream and the property the
  // invalid one. Together the two show that the index in the data has no influence.
  request.StreamIndex = 0;
  caps.StreamIndex = 1;
  EXPECT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_CAPS, &caps, sizeof caps, &request,
                     sizeof request),
            STATUS_NOT_SUPPORTED);
  // The mode is answered with stream index 0, which the capabilities request refuses.
  KSPROPERTY_VIDEOCONTROL_MODE_S mode{};
  ASSERT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_MODE, &mode, sizeof mode), STATUS_SUCCESS);
  EXPECT_EQ(mode.Mode, 0x0C);
  EXPECT_EQ(srb_.ActualBytesTransferred, 32u);
  EXPECT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_MODE, &mode, 0), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(srb_.ActualBytesTransferred, 32u);
  EXPECT_EQ(Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_MODE, &mode, 31), STATUS_NOT_SUPPORTED);
  // Setting the mode succeeds but sends nothing to the camera, as the empty log at the end
  // confirms.
  EXPECT_EQ(Property(true, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_MODE, &mode, sizeof mode), STATUS_SUCCESS);
  EXPECT_TRUE(simcam::Requests(camera).empty());
}

TEST_F(Properties, ShortBuffersAreAnsweredBySizeAndNeverOverrun) {
  // Larger than the biggest record, 1136 bytes, so that a reply written at full size despite a
  // short length would land inside the buffer and disturb the filler.
  uint8_t buffer[1200];
  struct Case {
    const char* name;
    bool set;
    GUID propertySet;
    ULONG id;
    ULONG size;
    NTSTATUS status;
    // Compared for STATUS_BUFFER_OVERFLOW rows alone; the 0 in the other rows is a filler and is
    // not checked.
    ULONG reported;
  };
  const Case cases[] = {
      {"procamp get 0", false, kPropSetVideoProcAmp, 0, 0, STATUS_BUFFER_OVERFLOW, 40},
      {"procamp get 39", false, kPropSetVideoProcAmp, 0, 39, STATUS_BUFFER_TOO_SMALL, 0},
      {"procamp set 39", true, kPropSetVideoProcAmp, 0, 39, STATUS_BUFFER_TOO_SMALL, 0},
      {"exposure get 0", false, kPropSetCameraControl, 4, 0, STATUS_BUFFER_OVERFLOW, 40},
      {"exposure set 20", true, kPropSetCameraControl, 4, 20, STATUS_BUFFER_TOO_SMALL, 0},
      {"caps get 0", false, kPropSetVideoControl, 0, 0, STATUS_BUFFER_OVERFLOW, 32},
      {"private get 0", false, kPropSetCameraPrivate, 5, 0, STATUS_BUFFER_OVERFLOW, 1136},
      {"private get 1135", false, kPropSetCameraPrivate, 9, 1135, STATUS_BUFFER_TOO_SMALL, 0},
      {"private set 100", true, kPropSetCameraPrivate, 10004, 100, STATUS_BUFFER_TOO_SMALL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(Property(c.set, c.propertySet, c.id, buffer, c.size), c.status);
    if (c.status == STATUS_BUFFER_OVERFLOW) {
      EXPECT_EQ(srb_.ActualBytesTransferred, c.reported);
    }
    // The whole buffer is examined, including the part the driver was allowed to use: a refused
    // request must leave no partial reply.
    for (uint8_t b : buffer) ASSERT_EQ(b, 0xEE);
  }
  EXPECT_TRUE(simcam::Requests(camera).empty());
  EXPECT_TRUE(kernel_testing::RegistryWrites().empty());
}

TEST_F(Properties, FlickerTakesAnyValueAndSwitchesTheMainsRegister) {
  struct Case {
    uint32_t value;
    uint16_t mains;   // register 0x8202: 1 for 50 Hz
    uint32_t loaded;  // what the stored value gives at the next load of the settings
  };
  // Zero writes 1 to the register and any other value writes 0. The full number is stored and
  // reported until the settings are loaded again, when non-zero values become 1: 2 reads back as 2
  // before the load and as 1 after it.
  const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 1}, {0x7FFFFFFF, 0, 1}, {0xFFFFFFFF, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    simcam::ClearLog(camera);
    ASSERT_EQ(Private(true, CAMERA_PRIVATE_FLICKER60, c.value), STATUS_SUCCESS);
    EXPECT_EQ(Commands(simcam::Requests(camera)), std::vector<std::string>{Reg(0x8202, c.mains)});
    EXPECT_EQ(Reg("Flicker60"), c.value);
    // 7 is not among the values tested, so it cannot pass for an answer. This get must precede
    // LoadSettings, which replaces the number held in the context.
    ASSERT_EQ(Private(false, CAMERA_PRIVATE_FLICKER60, 7), STATUS_SUCCESS);
    EXPECT_EQ(PrivateValue(), c.value);
    EXPECT_EQ(srb_.ActualBytesTransferred, 1136u);
    ASSERT_EQ(LoadSettings(nullptr, Context()), STATUS_SUCCESS);
    ASSERT_EQ(Private(false, CAMERA_PRIVATE_FLICKER60, 7), STATUS_SUCCESS);
    EXPECT_EQ(PrivateValue(), c.loaded);
  }
}

TEST_F(Properties, MemoryBlockReadByIdentifier) {
  struct Case {
    uint16_t id;
    // The selector is the value sent with the 0x50 read, and it decides which 1024-byte block
    // comes back.
    uint16_t selector;  // 0: refused
  };
  const Case cases[] = {{0x98EA, 256}, {0xECEA, 256}, {0x98E5, 512}, {0xECE3, 512}, {0x98E6, 512},
                        {0xECE6, 512}, {0x04E6, 512}, {0x1234, 0},   {0x98E7, 0}};
  std::array<uint8_t, 1024> block256, block512;
  for (int i = 0; i < 1024; ++i) {
    // One pattern rises and the other falls. They differ at every position, because i = 255 - i
    // has no whole-number solution, so reading the wrong block cannot pass unnoticed.
    block256[i] = static_cast<uint8_t>(i);
    block512[i] = static_cast<uint8_t>(255 - i % 256);
  }
  camera.memoryBlocks[256] = block256;
  camera.memoryBlocks[512] = block512;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    camera.memoryId = c.id;
    // Several rows read the same block, so without this reset the bytes left by an earlier row
    // could hide a copy that never happened.
    std::memset(Context()->memoryBlockCopy, 0, 1024);
    simcam::ClearLog(camera);
    int64_t before = kernel_testing::Now();
    NTSTATUS status = Private(false, CAMERA_PRIVATE_MEMORY_BLOCK);
    auto log = simcam::Requests(camera);
    ASSERT_FALSE(log.empty());
    // The driver waits 300 ms before its first request. Time is counted in units of 100 ns, so
    // that is 3,000,000.
    EXPECT_EQ(log[0].time - before, 300 * 10000);
    if (c.selector == 0) {
      EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
      // An unknown identifier ends the request after the identifier read; no block is asked for.
      EXPECT_EQ(Commands(log), std::vector<std::string>{In(0x0E, 0, 3, 2)});
      continue;
    }
    ASSERT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(Commands(log), (std::vector<std::string>{In(0x0E, 0, 3, 2), In(0x50, c.selector, 0, 1024)}));
    const auto& expected = c.selector == 256 ? block256 : block512;
    EXPECT_EQ(std::memcmp(Context()->memoryBlockCopy, expected.data(), 1024), 0);
    // The reply carries the low 32 bits of the address of the context's copy, not the block's
    // contents.
    EXPECT_EQ(PrivateValue(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Context()->memoryBlockCopy)));
    EXPECT_EQ(srb_.ActualBytesTransferred, 1136u);
  }
}

// Client memory below 4 GB, which a 32-bit address value can name.
struct LowPage {
  // MAP_32BIT keeps the mapping low enough for Value to cut the pointer to 32 bits without loss.
  // If the mapping fails, address holds MAP_FAILED, which the test has to check before use and the
  // destructor skips.
  LowPage() {
    address = static_cast<uint8_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
  }
  ~LowPage() {
    if (address != MAP_FAILED) munmap(address, 4096);
  }
  uint32_t Value() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }
  uint8_t* address;
};

TEST_F(Properties, MemoryBlockWriteReadsOnlyValidatedClientMemory) {
  LowPage page;
  ASSERT_NE(page.address, MAP_FAILED);
  for (int i = 0; i < 1024; ++i) page.address[i] = static_cast<uint8_t>(i * 7);
  // Not declared readable yet: nothing is read and nothing is sent.
  EXPECT_EQ(Private(true, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, page.Value()), STATUS_ACCESS_VIOLATION);
  // A null address is refused in the same way as one that has not been declared readable.
  EXPECT_EQ(Private(true, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, 0), STATUS_ACCESS_VIOLATION);
  EXPECT_TRUE(simcam::Requests(camera).empty());
  // Part of the block being readable is not enough: 1000 of the 1024 bytes are mapped, and still
  // no request reaches the camera.
  kernel_testing::MapClientMemory(page.address, 1000);  // shorter than the block
  EXPECT_EQ(Private(true, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, page.Value()), STATUS_ACCESS_VIOLATION);
  EXPECT_TRUE(simcam::Requests(camera).empty());
  kernel_testing::UnmapClientMemory(page.address);
  kernel_testing::MapClientMemory(page.address, 4096);
  // A system without MmCopyMemory (before Windows 8.1): the request is refused and the
  // client's memory is not read.
  kernel_testing::SetMmCopyMemoryPresent(false);
  EXPECT_EQ(Private(true, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, page.Value()), STATUS_NOT_SUPPORTED);
  EXPECT_TRUE(simcam::Requests(camera).empty());
  kernel_testing::SetMmCopyMemoryPresent(true);
  // With no busy time the first status read finds the camera idle, so the expected commands
  // contain exactly one 0x06 read. The setting stays in force for the failure cases below.
  camera.busyTime = 0;
  ASSERT_EQ(Private(true, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, page.Value()), STATUS_SUCCESS);
  // The order is fixed: read the identifier, send the block under its selector, poll until idle,
  // then read the result of the write.
  EXPECT_EQ(Commands(simcam::Requests(camera), true),
            (std::vector<std::string>{In(0x0E, 0, 3, 2), Out(0x50, 512, 0), In(0x06, 0, 0, 1), In(0x50, 0, 1, 1)}));
  EXPECT_EQ(std::memcmp(camera.memoryBlocks[512].data(), page.address, 1024), 0);

  struct Case {
    const char* name;
    bool alwaysBusy;
    uint8_t result;
    uint16_t id;
    size_t busyReads;
  };
  // Each row fails at a different stage. A camera that stays busy is polled 29 times before the
  // driver gives up, a write reported as 0 fails after the single poll, and an unknown identifier
  // stops the request before any polling.
  const Case cases[] = {{"never idle", true, 1, 0x98E5, 29}, {"not written", false, 0, 0x98E5, 1},
                        {"unknown memory", false, 1, 0x0001, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.faults.alwaysBusy = c.alwaysBusy;
    camera.memoryWriteResult = c.result;
    camera.memoryId = c.id;
    simcam::ClearLog(camera);
    int64_t before = kernel_testing::Now();
    EXPECT_EQ(Private(true, CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, page.Value()), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(simcam::Requests(camera, simcam::kBusy).size(), c.busyReads);
    if (c.alwaysBusy) {
      // 200 ms plus 29 polls of 200 ms make 6000 ms, or 60,000,000 units of 100 ns.
      EXPECT_EQ(kernel_testing::Now() - before, (200 + 29 * 200) * 10000LL);
    }
  }
}

TEST_F(Properties, PassThroughRequests) {
  ASSERT_EQ(PassThrough(CAMERA_PRIVATE_VENDOR_IN, 0x77, 0x1234, 0x5678, 16), STATUS_SUCCESS);
  auto log = simcam::Requests(camera);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].Is(0x77, 0x1234, 0x5678, true));
  // 16 bytes were asked for, but the transfer is limited to the 4 that fit the registry value. The
  // bytes 11 22 33 44 are stored lowest first, which gives 0x44332211.
  EXPECT_EQ(log[0].length, 4u);
  EXPECT_EQ(Reg("VCR"), 0x44332211u);
  ASSERT_EQ(PassThrough(CAMERA_PRIVATE_VENDOR_IN, 0x77, 0, 0, 2), STATUS_SUCCESS);
  // A 2-byte read leaves the upper half zero, so nothing remains of the previous four bytes.
  EXPECT_EQ(Reg("VCR"), 0x2211u);
  camera.faults.unplugged = true;
  // With the camera unplugged the outgoing request still appears in the log and still reports
  // success, so a client cannot learn of the failure from this status.
  EXPECT_EQ(PassThrough(CAMERA_PRIVATE_VENDOR_OUT, 0x78, 9, 10, 0), STATUS_SUCCESS);
  log = simcam::Requests(camera);
  EXPECT_TRUE(log.back().Is(0x78, 9, 10, false));
  EXPECT_EQ(log.back().length, 0u);
}

TEST_F(Properties, SettingsSurviveIntoTheNextDevice) {
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 200), STATUS_SUCCESS);
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_SHARPNESS, 33), STATUS_SUCCESS);
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  // The worker item queued at initialisation is run before the device is removed, so that it does
  // not run later for a device that is gone.
  kernel_testing::RunQueuedWorkItems();
  usbcamd_testing::RemoveDevice(device_);
  device_ = usbcamd_testing::AddDevice(camera);
  StartDevice();
  // Nothing has been set on the new device yet, so the 200 must have been loaded from the
  // registry.
  ASSERT_EQ(ProcAmp(false, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 0), STATUS_SUCCESS);
  EXPECT_EQ(procAmp_.Value, 200);
  // Starting the stream applies the picture settings to the camera: brightness as 200 - 128 = 72
  // and sharpness unchanged as 33.
  OpenAndRun(0);
  EXPECT_EQ(camera.registers[0x8167], 72);
  EXPECT_EQ(camera.registers[0x8157], 33);
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
}

}  // namespace
}  // namespace driver_test
