// Registration against the prefix's registry: which failures undo the keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Win32Resources.h"
#include "plugin/PluginIds.h"
#include "plugin/PluginRegistration.h"

namespace {

// Both tests look under HKEY_CLASSES_ROOT for this class key: the first test expects it after
// Register and gone after Unregister, the second expects it never to appear.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kClsidBC_WMPText;
const wchar_t kEffectKey[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Objects\\Effects\\Lumatide";

std::wstring DefaultValue(HKEY root, const std::wstring& path) {
  wchar_t data[1024] = {};
  // The size is given in bytes and is one character short of the buffer, so the zero-filled last
  // character is never written and stays a terminator.
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegGetValueW(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return L"<none>";
  return data;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  UniqueRegistryKey key;
  // The key is opened read-only, and UniqueRegistryKey closes the handle on return.
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = {};
  // A null module handle names the running test executable.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

class PluginRegistrationTest : public ::testing::Test {
 protected:
  // Unregistering in both SetUp and TearDown means each test starts and ends with no keys,
  // whatever an earlier run left.
  void SetUp() override { PluginRegistration::Unregister(); }
  void TearDown() override { PluginRegistration::Unregister(); }
};

TEST_F(PluginRegistrationTest, AFailingTypeLibraryKeepsTheWorkingKeysAndReportsItsCode) {
  // The test program holds no type library.
  const std::wstring module = ProgramPath();
  // Registration stops at the type library, yet the class's InprocServer32 default and the
  // effect's Properties key must stay in place.
  const HRESULT result = PluginRegistration::Register(module.c_str());
  EXPECT_TRUE(FAILED(result)) << std::hex << result;
  EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"), module);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kEffectKey) + L"\\Properties"));

  EXPECT_EQ(PluginRegistration::Unregister(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEffectKey));
}

TEST_F(PluginRegistrationTest, NoModulePathWritesNothing) {
  for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), L""}) {
    // A null path and an empty path both answer E_INVALIDARG before any key is written.
    EXPECT_EQ(PluginRegistration::Register(path), E_INVALIDARG);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEffectKey));
  }
}

}  // namespace
