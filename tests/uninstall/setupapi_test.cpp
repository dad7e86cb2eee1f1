// The SetupAPI stand-in: class lists, enumeration, the property size protocol and removal.
#include <windows.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include "setupapi/testing.h"

namespace uninstall_tests {
namespace {

// The two classes differ in their last byte only, so a comparison that stops short of the full
// GUID would mix their devices.
constexpr GUID kClassA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kClassB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

class SetupApi : public ::testing::Test {
 protected:
  void SetUp() override { setupapi_testing::ResetDevices(); }
  void TearDown() override {
    EXPECT_EQ(setupapi_testing::OpenDeviceInfoLists(), 0u);
    setupapi_testing::ResetDevices();
  }
  // A null description leaves the device's description unset, which a property read later answers
  // with ERROR_INVALID_DATA. The result is the number that enumeration gives as DevInst.
  static DWORD Add(const GUID& g, const char* description, bool inProfile = true) {
    setupapi_testing::Device d;
    d.classGuid = g;
    if (description) d.description = description;
    d.inCurrentProfile = inProfile;
    return setupapi_testing::AddDevice(d);
  }
};

// Walks the usual two-step read: ask with no buffer, learn the size, then read. Size 6 is one
// short of the 7 bytes needed and 7 is exactly enough. A null buffer with a size of 7 is a
// parameter error, not a request for the size.
TEST_F(SetupApi, PropertyReadTellsTheRequiredSizeUntilTheBufferIsBigEnough) {
  Add(kClassA, "Camera");
  Add(kClassA, nullptr);
  HDEVINFO set = SetupDiGetClassDevsA(&kClassA, nullptr, nullptr, DIGCF_PROFILE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA d;
  d.cbSize = sizeof d;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  DWORD required = 0, type = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_DEVICEDESC, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, 7u);  // "Camera" and its null
  BYTE buf[16] = {};
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_DEVICEDESC, &type, buf, 6, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(buf[0], 0);  // nothing written into a buffer that is too small
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_DEVICEDESC, &type, nullptr, 7, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_DEVICEDESC, &type, buf, 7, &required));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "Camera");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &d));
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_DEVICEDESC, &type, buf, sizeof buf, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  // A wrong cbSize is refused even for index 0, which was valid before. This comes after the other
  // uses of d because it spoils the structure for further calls.
  d.cbSize = 4;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Of the four devices, only "one" and "two" match both the class and the current profile, so they
// take indexes 0 and 1. After the removal of "one" the open list keeps its slot, and a second
// removal fails because the device is already gone.
TEST_F(SetupApi, ListsHoldTheirClassAndProfileAndARemovedDeviceStaysAMember) {
  const DWORD a1 = Add(kClassA, "one");
  Add(kClassB, "other class");
  Add(kClassA, "other profile", false);
  const DWORD a2 = Add(kClassA, "two");
  HDEVINFO set = SetupDiGetClassDevsA(&kClassA, nullptr, nullptr, DIGCF_PROFILE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA d;
  d.cbSize = sizeof d;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  EXPECT_EQ(d.DevInst, a1);
  EXPECT_TRUE(SetupDiRemoveDevice(set, &d));
  EXPECT_FALSE(SetupDiRemoveDevice(set, &d));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &d));  // indexes do not shift after a removal
  EXPECT_EQ(d.DevInst, a2);
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &d));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_TRUE(setupapi_testing::DeviceRemoved(a1));
  EXPECT_FALSE(setupapi_testing::DeviceRemoved(a2));

  // A new list is built from the devices as they are now: "other profile" and "two" make the count
  // of 2. The loop reuses d, whose cbSize is still set from above.
  set = SetupDiGetClassDevsA(&kClassA, nullptr, nullptr, 0);  // all profiles, removed ones gone
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  while (SetupDiEnumDeviceInfo(set, count, &d)) ++count;
  EXPECT_EQ(count, 2u);
  SetupDiDestroyDeviceInfoList(set);

  setupapi_testing::FailClassDevs(kClassB, ERROR_INVALID_PARAMETER);
  // Failure is INVALID_HANDLE_VALUE rather than null, and there is no list to destroy.
  EXPECT_EQ(SetupDiGetClassDevsA(&kClassB, nullptr, nullptr, DIGCF_PROFILE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace uninstall_tests
