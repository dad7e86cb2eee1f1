/*
 * Builds at compile time the constant tables that tell the Stream class which properties the
 * device has, whether they can be read or set, the smallest buffers they take, and the ranges and
 * defaults of the controls. The picture controls' tables form a chain, from steppings to member
 * lists to values to items, where each later link points into the one before. Row i of each link
 * describes row i of kPictureControls, so that table's order carries through to the end. Exposure
 * has the same chain with a single row, while the private and video control items carry no values.
 */
#include "driver/property_sets.h"

#include <ksmedia.h>

#include "driver/guids.h"
#include "driver/picture_controls.h"

namespace {

// Each control's KSPROPERTY_VALUES: a range with stepping 1 and a default value. The picture
// controls' are built from their table, in its order.
constexpr KSPROPERTY_STEPPING_LONG Stepping(const ControlRange& range) {
  return {1, 0, {{range.minimum, range.maximum}}};
}

// These arrays are kept at namespace scope because the member lists hold pointers into them for as
// long as the tables are in use.
struct ControlSteppings {
  KSPROPERTY_STEPPING_LONG stepping[kPictureControlCount];
  LONG defaultValue[kPictureControlCount];
};
constexpr ControlSteppings MakeSteppings() {
  ControlSteppings t{};
  for (int i = 0; i < kPictureControlCount; ++i) {
    t.stepping[i] = Stepping(kPictureControls[i].range);
    t.defaultValue[i] = kPictureControls[i].range.defaultValue;
  }
  return t;
}
constexpr ControlSteppings kSteppings = MakeSteppings();

// A control has two lists of one member each: its range, then its default. The flag on the second
// marks that value as the default, not as one more allowed value.
constexpr void FillLists(KSPROPERTY_MEMBERSLIST* lists, const KSPROPERTY_STEPPING_LONG* stepping, const LONG* defaultValue) {
  lists[0] = {{KSPROPERTY_MEMBER_RANGES, sizeof(KSPROPERTY_STEPPING_LONG), 1, 0}, stepping};
  lists[1] = {{KSPROPERTY_MEMBER_VALUES, sizeof(LONG), 1, KSPROPERTY_MEMBER_FLAG_DEFAULT}, defaultValue};
}

struct ControlLists {
  KSPROPERTY_MEMBERSLIST lists[kPictureControlCount][2];
};
// The addresses are those of kSteppings, since a pointer into a local would dangle after the call
// and could not be part of a constant.
constexpr ControlLists MakeLists() {
  ControlLists t{};
  for (int i = 0; i < kPictureControlCount; ++i) FillLists(t.lists[i], &kSteppings.stepping[i], &kSteppings.defaultValue[i]);
  return t;
}
constexpr ControlLists kLists = MakeLists();

// The count of 2 must match what FillLists writes and the length of kExposureLists.
constexpr KSPROPERTY_VALUES Values(const KSPROPERTY_MEMBERSLIST* lists) {
  return {{{kPropTypeSetGeneral, VT_I4, 0}}, 2, lists};
}

struct ControlValues {
  KSPROPERTY_VALUES values[kPictureControlCount];
};
constexpr ControlValues MakeValues() {
  ControlValues t{};
  for (int i = 0; i < kPictureControlCount; ++i) t.values[i] = Values(kLists.lists[i]);
  return t;
}
constexpr ControlValues kControlValues = MakeValues();

constexpr KSPROPERTY_STEPPING_LONG kExposureStepping = Stepping(kExposureRange);
constexpr LONG kExposureDefault = kExposureRange.defaultValue;
constexpr KSPROPERTY_MEMBERSLIST kExposureLists[2] = {
    {{KSPROPERTY_MEMBER_RANGES, sizeof(KSPROPERTY_STEPPING_LONG), 1, 0}, &kExposureStepping},
    {{KSPROPERTY_MEMBER_VALUES, sizeof(LONG), 1, KSPROPERTY_MEMBER_FLAG_DEFAULT}, &kExposureDefault},
};
constexpr KSPROPERTY_VALUES kExposureValues = Values(kExposureLists);

constexpr KSPROPERTY_ITEM Item(ULONG id, bool get, bool set, ULONG minProperty, ULONG minData,
                               const KSPROPERTY_VALUES* values, ULONG serializedSize) {
  KSPROPERTY_ITEM item{};
  item.PropertyId = id;
  item.GetSupported = get ? TRUE : FALSE;
  item.MinProperty = minProperty;
  item.MinData = minData;
  item.SetSupported = set ? TRUE : FALSE;
  item.Values = values;
  item.RelationsCount = 0;
  item.Relations = nullptr;
  item.SupportHandler = nullptr;
  item.SerializedSize = serializedSize;
  return item;
}

constexpr ULONG kControlSize = sizeof(KSPROPERTY_VIDEOPROCAMP_S);

// The 1136-byte minimum applies to the request and to the data alike, in both directions.
constexpr KSPROPERTY_ITEM kPrivateItems[] = {
    Item(CAMERA_PRIVATE_FLICKER60, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(7, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(8, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(CAMERA_PRIVATE_SNAPSHOT, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(CAMERA_PRIVATE_MEMORY_BLOCK, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(CAMERA_PRIVATE_WRITE_MEMORY_BLOCK, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(CAMERA_PRIVATE_VENDOR_IN, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
    Item(CAMERA_PRIVATE_VENDOR_OUT, true, true, kPrivatePropertySize, kPrivatePropertySize, nullptr, 4),
};

struct ProcAmpItems {
  KSPROPERTY_ITEM items[kPictureControlCount];
};
constexpr ProcAmpItems MakeProcAmpItems() {
  ProcAmpItems t{};
  for (int i = 0; i < kPictureControlCount; ++i) {
    t.items[i] = Item(kPictureControls[i].propertyId, true, true, kControlSize, kControlSize, &kControlValues.values[i], 4);
  }
  return t;
}
constexpr ProcAmpItems kVideoProcAmp = MakeProcAmpItems();

constexpr KSPROPERTY_ITEM kCameraControlItems[] = {
    Item(KSPROPERTY_CAMERACONTROL_EXPOSURE, true, true, sizeof(KSPROPERTY_CAMERACONTROL_S),
         sizeof(KSPROPERTY_CAMERACONTROL_S), &kExposureValues, 4),
};

// Only the mode can be set. The frame rates have a minimum data size of 0 because their answer is
// a list of varying length, so this table puts no lower bound on that buffer.
constexpr KSPROPERTY_ITEM kVideoControlItems[] = {
    Item(KSPROPERTY_VIDEOCONTROL_CAPS, true, false, sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S),
         sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S), nullptr, 0),
    Item(KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE, true, false, sizeof(KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S),
         sizeof(KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S), nullptr, 0),
    Item(KSPROPERTY_VIDEOCONTROL_FRAME_RATES, true, false, sizeof(KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S), 0, nullptr,
         0),
    Item(KSPROPERTY_VIDEOCONTROL_MODE, true, true, sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S),
         sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S), nullptr, 0),
};

// Takes the array by reference, so a pointer passed by mistake fails to compile instead of giving
// a wrong count.
template <typename T, ULONG N>
constexpr ULONG CountOf(const T (&)[N]) {
  return N;
}

}  // namespace

// The header fixes the length: one set too many would not compile, but one too few would leave a
// zeroed entry that is still counted.
KSPROPERTY_SET gDevicePropertySets[kDevicePropertySetCount] = {
    {&kPropSetCameraPrivate, CountOf(kPrivateItems), kPrivateItems, 0, nullptr},
    {&kPropSetVideoProcAmp, kPictureControlCount, kVideoProcAmp.items, 0, nullptr},
    {&kPropSetCameraControl, CountOf(kCameraControlItems), kCameraControlItems, 0, nullptr},
    {&kPropSetVideoControl, CountOf(kVideoControlItems), kVideoControlItems, 0, nullptr},
};
