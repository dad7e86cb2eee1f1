// Build settings of the NT uninstaller: the camera's USB identifiers, the product name and the
// names Windows gave the camera's devices and registry keys. The identifiers come from the build
// (ZR415_USB_VENDOR_ID, ZR415_USB_PRODUCT_ID: four hexadecimal digits each, as text).
#pragma once

#ifndef ZR415_USB_VENDOR_ID
#define ZR415_USB_VENDOR_ID "0E5D"
#endif
#ifndef ZR415_USB_PRODUCT_ID
#define ZR415_USB_PRODUCT_ID "0415"
#endif

#define ZR415_PRODUCT_NAME "Orvello2"

namespace uninstall_nt {

inline constexpr const char kVendorId[] = ZR415_USB_VENDOR_ID;
inline constexpr const char kProductId[] = ZR415_USB_PRODUCT_ID;
static_assert(sizeof(kVendorId) == 5 && sizeof(kProductId) == 5, "USB identifiers are four hexadecimal digits");

inline constexpr const char* kDeviceDescriptions[] = {
    "Orvello2 4 za 1 Divezuz Ozovid",
    "Orvello2 4 za 1 Divezuz Ozovid(Bulk)",
    "Orvello2 4 za 1 Divezuz Ozovid(composite)",
};

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char* kDeviceKeys[] = {
    "ENUM\\USB\\VID_" ZR415_USB_VENDOR_ID "&PID_" ZR415_USB_PRODUCT_ID "&MI_00",
    "ENUM\\USB\\VID_" ZR415_USB_VENDOR_ID "&PID_" ZR415_USB_PRODUCT_ID "&MI_01",
    "ENUM\\USB\\VID_" ZR415_USB_VENDOR_ID "&PID_" ZR415_USB_PRODUCT_ID,
};

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" ZR415_PRODUCT_NAME;

}  // namespace uninstall_nt
