// The registry stand-in: keys by path without regard to case, and the NT rule that a key with
// subkeys is not deleted.
#include <windows.h>

#include <gtest/gtest.h>

#include "advapi32/testing.h"

namespace uninstall_tests {
namespace {

// The registry is shared by all tests, so it is reset on both sides of each one. The handle count
// is checked before the reset, so a test has to close every key it opens.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { advapi32_testing::ResetRegistry(); }
  void TearDown() override {
    EXPECT_EQ(advapi32_testing::OpenKeyHandles(), 0u);
    advapi32_testing::ResetRegistry();
  }
  // One call makes the missing parents as well. The path itself must not exist yet, since the
  // disposition has to say the key is new.
  static void Create(const char* path) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
  }
};

// Deletion has to go from the leaf upwards: the device key is refused while 5&1234 lies below it
// and goes once that is deleted. ENUM\USB stays although it is then empty, so parents are not
// removed along with their last child. The same path under HKEY_CURRENT_USER is not found, as each
// root has its own tree.
TEST_F(Registry, DeleteKeyRemovesALeafAndRefusesAKeyWithSubkeys) {
  Create("ENUM\\USB\\VID_0E5D&PID_0415\\5&1234");
  Create("Software\\Vendor\\Product");
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "enum\\usb\\vid_0e5d&pid_0415"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(advapi32_testing::KeyExists(HKEY_LOCAL_MACHINE, "ENUM\\USB\\VID_0E5D&PID_0415\\5&1234"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "ENUM\\USB\\VID_0E5D&PID_0415\\5&1234"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "ENUM\\USB\\VID_0E5D&PID_0415"), ERROR_SUCCESS);
  EXPECT_FALSE(advapi32_testing::KeyExists(HKEY_LOCAL_MACHINE, "ENUM\\USB\\VID_0E5D&PID_0415"));
  EXPECT_TRUE(advapi32_testing::KeyExists(HKEY_LOCAL_MACHINE, "ENUM\\USB"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "ENUM\\USB\\VID_0E5D&PID_0415"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // the root itself
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vendor\\Product"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(advapi32_testing::KeyExists(HKEY_LOCAL_MACHINE, "software\\vendor\\product"));
}

TEST_F(Registry, ValuesGoWithTheirKeyAndAnOpenHandleSeesTheDeletion) {
  Create("Software\\Vendor");
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VENDOR", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const char text[] = "C:\\Program Files";
  EXPECT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // The value is 17 bytes with its null, so 4 bytes are too few. The call still reports the type
  // and puts the needed 17 in size.
  DWORD type = 0, size = 4;
  char small[4];
  EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, nullptr, &size), ERROR_KEY_DELETED);
  // A handle to a deleted key still has to be closed, or TearDown would count it as open.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace uninstall_tests
