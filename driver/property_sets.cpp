#include "driver/property_sets.h"

#include <ksmedia.h>

#include "driver/guids.h"

namespace {

// Each control's KSPROPERTY_VALUES: a range with stepping 1 and a default value.
#define ZR_CONTROL_VALUES(name, range)                                                                  \
  constexpr KSPROPERTY_STEPPING_LONG name##Stepping = {1, 0, {{(range).minimum, (range).maximum}}};    \
  constexpr LONG name##Default = (range).defaultValue;                                                 \
  constexpr KSPROPERTY_MEMBERSLIST name##Lists[2] = {                                                  \
      {{KSPROPERTY_MEMBER_RANGES, sizeof(KSPROPERTY_STEPPING_LONG), 1, 0}, &name##Stepping},           \
      {{KSPROPERTY_MEMBER_VALUES, sizeof(LONG), 1, KSPROPERTY_MEMBER_FLAG_DEFAULT}, &name##Default},   \
  };                                                                                                   \
  constexpr KSPROPERTY_VALUES name##Values = {{{kPropTypeSetGeneral, VT_I4, 0}}, 2, name##Lists};

ZR_CONTROL_VALUES(kBrightness, kBrightnessRange)
ZR_CONTROL_VALUES(kContrast, kContrastRange)
ZR_CONTROL_VALUES(kHue, kHueRange)
ZR_CONTROL_VALUES(kSaturation, kSaturationRange)
ZR_CONTROL_VALUES(kSharpness, kSharpnessRange)
ZR_CONTROL_VALUES(kWhiteBalance, kWhiteBalanceRange)
ZR_CONTROL_VALUES(kGamma, kGammaRange)
ZR_CONTROL_VALUES(kExposure, kExposureRange)

#undef ZR_CONTROL_VALUES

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

constexpr KSPROPERTY_ITEM kVideoProcAmpItems[] = {
    Item(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, true, true, kControlSize, kControlSize, &kBrightnessValues, 4),
    Item(KSPROPERTY_VIDEOPROCAMP_CONTRAST, true, true, kControlSize, kControlSize, &kContrastValues, 4),
    Item(KSPROPERTY_VIDEOPROCAMP_HUE, true, true, kControlSize, kControlSize, &kHueValues, 4),
    Item(KSPROPERTY_VIDEOPROCAMP_SATURATION, true, true, kControlSize, kControlSize, &kSaturationValues, 4),
    Item(KSPROPERTY_VIDEOPROCAMP_SHARPNESS, true, true, kControlSize, kControlSize, &kSharpnessValues, 4),
    Item(KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, true, true, kControlSize, kControlSize, &kWhiteBalanceValues, 4),
    Item(KSPROPERTY_VIDEOPROCAMP_GAMMA, true, true, kControlSize, kControlSize, &kGammaValues, 4),
};

constexpr KSPROPERTY_ITEM kCameraControlItems[] = {
    Item(KSPROPERTY_CAMERACONTROL_EXPOSURE, true, true, sizeof(KSPROPERTY_CAMERACONTROL_S),
         sizeof(KSPROPERTY_CAMERACONTROL_S), &kExposureValues, 4),
};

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

template <typename T, ULONG N>
constexpr ULONG CountOf(const T (&)[N]) {
  return N;
}

}  // namespace

KSPROPERTY_SET gDevicePropertySets[kDevicePropertySetCount] = {
    {&kPropSetCameraPrivate, CountOf(kPrivateItems), kPrivateItems, 0, nullptr},
    {&kPropSetVideoProcAmp, CountOf(kVideoProcAmpItems), kVideoProcAmpItems, 0, nullptr},
    {&kPropSetCameraControl, CountOf(kCameraControlItems), kCameraControlItems, 0, nullptr},
    {&kPropSetVideoControl, CountOf(kVideoControlItems), kVideoControlItems, 0, nullptr},
};
