// Engines as products ship them: the library in a folder of its own with
// the helper libraries it imports beside it, named in engine.txt with any
// separators and dots, and loaded while the process's current folder is
// somewhere else entirely.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HostTestSupport.h"
#include "files/BCFileSpec.h"
#include "host/EngineLibrary.h"
#include "platform/Win32Resources.h"
#include "runtime/ResultCodes.h"

namespace {

using host_test::CurrentFolder;
using host_test::ProgramFolder;
using host_test::ScratchFolder;
using host_test::ToUtf8;

// A product folder holding Resources\engine.txt and the engine with its
// helper in Engine\.
class ProductWithHelper {
 public:
  bool Install(const std::string& libValue) {
    const std::wstring built = ProgramFolder() + L"\\helper-import\\";
    CreateDirectoryW(mFolder.File(L"Resources").c_str(), nullptr);
    CreateDirectoryW(mFolder.File(L"Engine").c_str(), nullptr);
    for (const wchar_t* name : {L"HelperImportEngine.dll", L"EngineHelper.dll"}) {
      if (!CopyFileW((built + name).c_str(), mFolder.File(std::wstring(L"Engine\\") + name).c_str(), FALSE))
        return false;
    }
    const std::string text = "REVISION = 1\r\nPRODUCT_NAME = \"Test\"\r\nLIB = \"" + libValue + "\"\r\n";
    const UniqueFile file(CreateFileW(mFolder.File(L"Resources\\engine.txt").c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr);
    return wrote && written == text.size();
  }
  std::wstring EnginePath() const { return mFolder.File(L"Engine\\HelperImportEngine.dll"); }
  BCFileSpec Folder() const {
    BCFileSpec folder;
    folder.SetWidePath(mFolder.Path().c_str());
    return folder;
  }

 private:
  ScratchFolder mFolder;
};

// Makes another folder current for the test and puts the old one back.
class ElsewhereAsCurrentFolder {
 public:
  ElsewhereAsCurrentFolder() : mSaved(CurrentFolder()) { SetCurrentDirectoryW(mElsewhere.Path().c_str()); }
  ElsewhereAsCurrentFolder(const ElsewhereAsCurrentFolder&) = delete;
  ElsewhereAsCurrentFolder& operator=(const ElsewhereAsCurrentFolder&) = delete;
  ~ElsewhereAsCurrentFolder() { SetCurrentDirectoryW(mSaved.c_str()); }
  const std::wstring& Path() const { return mElsewhere.Path(); }

 private:
  ScratchFolder mElsewhere;
  std::wstring mSaved;
};

TEST(EngineFolderTest, TheHelperIsFoundOnlyInTheEnginesFolder) {
  ProductWithHelper product;
  ASSERT_TRUE(product.Install("Engine\\\\HelperImportEngine.dll"));
  const ElsewhereAsCurrentFolder elsewhere;
  const UniqueModule direct(LoadLibraryW(product.EnginePath().c_str()));
  const DWORD error = GetLastError();
  EXPECT_EQ(direct.Get(), nullptr) << "the helper must not be found from the test's folder";
  EXPECT_EQ(error, DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(EngineFolderTest, EngineWithAHelperLoadsFromItsProductWhateverTheNaming) {
  // LIB values as engine.txt spells them; the file unescapes the doubled backslash.
  for (const char* lib : {"Engine\\\\HelperImportEngine.dll", "Engine/HelperImportEngine.dll",
                          "./Engine/../Engine//HelperImportEngine.dll"}) {
    SCOPED_TRACE(lib);
    ProductWithHelper product;
    ASSERT_TRUE(product.Install(lib));
    const ElsewhereAsCurrentFolder elsewhere;
    EngineLibrary library;
    ASSERT_EQ(library.LoadEngineFromProduct(product.Folder(), nullptr), kOk);
    EXPECT_NE(library.GetTable(), nullptr);
    UtilStr loaded;
    library.GetLibrary().GetLibraryFile().GetPath(&loaded);
    EXPECT_EQ(std::string(loaded.mText), ToUtf8(product.EnginePath()));
    using Answer = int (*)();
    const auto answer = reinterpret_cast<Answer>(reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(library.GetLibrary().GetModule()), "HelperImportAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(CurrentFolder(), elsewhere.Path()) << "the loader puts the current folder back";
    library.UnloadEngine();
  }
}

}  // namespace
