// Loading the engine library for real: the ".x64.dll" retry, the export and
// table checks, giving the table back before unloading, the current folder,
// and the engine module's one-time acquisition shared with hosts.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "files/BCFileSpec.h"
#include "host/DynamicLibrary.h"
#include "host/EngineHost.h"
#include "host/EngineLibrary.h"
#include "host/EngineModule.h"
#include "platform/Win32Resources.h"
#include "runtime/ResultCodes.h"
#include "text/WideText.h"

namespace {

using host_test::CurrentFolder;
using host_test::InstalledProduct;
using host_test::RecordingHost;
using host_test::Releaser;
using host_test::ScratchFolder;
using host_test::UniqueProductName;
using host_test::Wide;

// Wraps a wide path in a BCFileSpec through SetWidePath, so the tests can hand scratch-folder
// paths to Load and LoadEngine.
BCFileSpec FileSpec(const std::wstring& path) {
  BCFileSpec fileSpec;
  fileSpec.SetWidePath(path.c_str());
  return fileSpec;
}

// Turns the spec's UTF-8 path back into UTF-16 so it can be compared with the wide paths that
// ScratchFolder and InstalledProduct return.
std::wstring PathOf(const BCFileSpec& fileSpec) {
  UtilStr text;
  fileSpec.GetPath(&text);
  // UTF-16 never needs more code units than UTF-8 needs bytes, so mLength units is enough room.
  // For example, "é" is 2 UTF-8 bytes but 1 UTF-16 unit, and the resize below trims the spare
  // unit.
  std::wstring wide(size_t(text.mLength), L'\0');
  wide.resize(size_t(Utf8ToUtf16(text.mText, text.mLength, reinterpret_cast<char16_t*>(wide.data()),
                                 int(wide.size()), false)));
  return wide;
}

// GetModuleHandleW given a full path finds a module only if one with that path is mapped in this
// process. It adds no reference, so checking does not keep a module alive.
bool IsModuleLoaded(const std::wstring& path) {
  return GetModuleHandleW(path.c_str()) != nullptr;
}

// What the engine reports while it is given back and unloaded.
struct Observed {
  // Kind of the engine call, compared with the kTestEngine constants.
  int32_t kind;
  void* pointer;
};
// Shared by every test that installs Observe, so each one clears it before the calls it wants to
// see.
std::vector<Observed> gObserved;
// Records each call the test engine reports, in order, so tests can check that the table is
// released before the library is unloaded. The first argument is the context given to SetObserver,
// always nullptr here.
void Observe(void*, const TestEngineCall* call) {
  gObserved.push_back(Observed{call->kind, call->pointer});
}

// Binds a control to the module an already loaded library holds. A failed bind is recorded with
// EXPECT_TRUE, but the test goes on with the unbound control.
TestEngineControl ControlOf(const DynamicLibrary& library) {
  TestEngineControl control;
  EXPECT_TRUE(control.Bind(static_cast<HMODULE>(library.GetModule())));
  return control;
}

// The sibling the retry tries: the build's own processor.
#if defined(_WIN64)
constexpr wchar_t kSibling[] = L"Engine.x64.dll";
#else
// Under _WIN64 the sibling is the .x64 name, otherwise it is the .x86 one.
constexpr wchar_t kSibling[] = L"Engine.x86.dll";
#endif

TEST(DynamicLibraryTest, RetriesTheProcessorNameOnlyAfterNotFoundOrBadImage) {
  struct Case {
    const char* name;
    const wchar_t* fileAtName;  // built DLL copied to Engine.dll, or none
    bool sibling;               // TestEngine.dll copied to the sibling
    int32_t result;
    const wchar_t* loaded;
  };
  // The "refused by the library" case keeps a loadable sibling on disk, to prove that a failure
  // other than not-found or bad-image does not fall back to it.
  const Case cases[] = {
      {"missing file, sibling loads", nullptr, true, kOk, kSibling},
      {"not an image, sibling loads", L"TestEngineNotImage.dll", true, kOk, kSibling},
      {"the file itself loads", L"TestEngine.dll", true, kOk, L"Engine.dll"},
      {"refused by the library: no retry", L"TestEngineInitFails.dll", true, kErrEngineUnavailable, nullptr},
      {"missing file, no sibling", nullptr, false, kErrEngineUnavailable, nullptr},
      {"not an image, no sibling", L"TestEngineNotImage.dll", false, kErrEngineUnavailable, nullptr},
  };
  // Each case gets a fresh ScratchFolder, so no file or mapping from an earlier case can satisfy a
  // later one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (c.fileAtName) {
      ASSERT_TRUE(folder.CopyFromBuild(c.fileAtName, L"Engine.dll"));
    }
    if (c.sibling) {
      ASSERT_TRUE(folder.CopyFromBuild(L"TestEngine.dll", kSibling));
    }
    // Saved so the check below proves that Load leaves the process's current folder as it found
    // it, whether it succeeds or fails.
    const std::wstring before = CurrentFolder();

    DynamicLibrary library;
    EXPECT_EQ(library.Load(FileSpec(folder.File(L"Engine.dll"))), c.result);
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_EQ(library.IsLoaded(), c.loaded != nullptr);
    if (c.loaded) {
      // GetLibraryFile names the file that actually loaded, which is the sibling in the retry
      // cases, not the Engine.dll that was asked for.
      EXPECT_EQ(PathOf(library.GetLibraryFile()), folder.File(c.loaded));
      EXPECT_NE(library.GetSymbol("GetBCVisualAPI"), nullptr);
    } else {
      EXPECT_TRUE(library.GetLibraryFile().IsEmpty());
      // In the refused case the sibling exists on disk, so this shows it was never loaded.
      EXPECT_FALSE(IsModuleLoaded(folder.File(kSibling))) << "the sibling must not be tried";
    }
    // After Unload neither file may stay mapped, whichever one was loaded.
    library.Unload();
    EXPECT_FALSE(IsModuleLoaded(folder.File(kSibling)));
    EXPECT_FALSE(IsModuleLoaded(folder.File(L"Engine.dll")));
  }
}

TEST(DynamicLibraryTest, NothingToLoadOrLookUp) {
  DynamicLibrary library;
  // An empty spec is rejected as a bad argument, and a library that never loaded has no symbols.
  EXPECT_EQ(library.Load(BCFileSpec()), kErrBadArgument);
  EXPECT_EQ(library.GetSymbol("GetBCVisualAPI"), nullptr);

  ScratchFolder folder;
  ASSERT_TRUE(folder.CopyFromBuild(L"TestEngine.dll", L"Engine.dll"));
  ASSERT_EQ(library.Load(FileSpec(folder.File(L"Engine.dll"))), kOk);
  // Once the library is loaded, a null name and an unknown export both give null rather than
  // failing in another way.
  EXPECT_EQ(library.GetSymbol(nullptr), nullptr);
  EXPECT_EQ(library.GetSymbol("NoSuchExport"), nullptr);
}

TEST(EngineLibraryTest, AcquiresTheTableAndGivesItBackBeforeUnloading) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.CopyFromBuild(L"TestEngine.dll", L"Engine.dll"));
  EngineLibrary engine;
  ASSERT_EQ(engine.LoadEngine(FileSpec(folder.File(L"Engine.dll"))), kOk);
  ASSERT_NE(engine.GetTable(), nullptr);

  TestEngineControl control = ControlOf(engine.GetLibrary());
  // LoadEngine calls GetBCVisualAPI exactly once, asking for kVisualAPIVersion with extra 0, and
  // keeps the table pointer the engine wrote.
  auto gets = control.CallsOf(kTestEngineGetAPI);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].code, kVisualAPIVersion);
  EXPECT_EQ(gets[0].extra, 0);
  EXPECT_EQ(gets[0].pointer, engine.GetTable());

  // Kept before unloading, because GetTable returns null afterwards.
  VisualAPI* table = engine.GetTable();
  gObserved.clear();
  // The observer is installed only now, so the two recorded calls come from UnloadEngine alone:
  // first the release of this same table, then the library unload.
  control.SetObserver(&Observe, nullptr);
  engine.UnloadEngine();
  ASSERT_EQ(gObserved.size(), 2u);
  EXPECT_EQ(gObserved[0].kind, kTestEngineReleaseAPI);
  EXPECT_EQ(gObserved[0].pointer, table);
  EXPECT_EQ(gObserved[1].kind, kTestEngineUnload) << "the library is freed after the table is given back";
  EXPECT_EQ(engine.GetTable(), nullptr);
  EXPECT_FALSE(engine.GetLibrary().IsLoaded());
}

TEST(EngineLibraryTest, LoadFailuresLeaveNothingLoaded) {
  struct Case {
    const char* name;
    const wchar_t* built;
    int32_t result;
  };
  // A library without the ReleaseBCVisualAPI export, and a GetBCVisualAPI that succeeds but gives
  // no table, each have their own code. An unloadable file and a missing one both give
  // kErrEngineUnavailable.
  const Case cases[] = {
      {"no ReleaseBCVisualAPI", L"TestEngineNoRelease.dll", kErrExportsMissing},
      {"success without a table", L"TestEngineNullTable.dll", kErrNoTable},
      {"not an image", L"TestEngineNotImage.dll", kErrEngineUnavailable},
      {"missing", nullptr, kErrEngineUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (c.built) {
      ASSERT_TRUE(folder.CopyFromBuild(c.built, L"Engine.dll"));
    }
    EngineLibrary engine;
    EXPECT_EQ(engine.LoadEngine(FileSpec(folder.File(L"Engine.dll"))), c.result);
    EXPECT_EQ(engine.GetTable(), nullptr);
    EXPECT_FALSE(engine.GetLibrary().IsLoaded());
    EXPECT_FALSE(IsModuleLoaded(folder.File(L"Engine.dll")));
  }
}

TEST(EngineLibraryTest, PassesOnTheFailureOfGetBCVisualAPI) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.CopyFromBuild(L"TestEngine.dll", L"Engine.dll"));
  // The test holds its own handle, so the module stays mapped. The answer set through the control
  // then applies to the same instance that LoadEngine loads by that path.
  const UniqueModule own(LoadLibraryW(folder.File(L"Engine.dll").c_str()));
  TestEngineControl control;
  ASSERT_TRUE(control.Bind(own.Get()));
  // Makes GetBCVisualAPI fail with 55099, which LoadEngine must return unchanged.
  control.SetGetAPIAnswer(55099, 1);

  EngineLibrary engine;
  EXPECT_EQ(engine.LoadEngine(FileSpec(folder.File(L"Engine.dll"))), 55099);
  EXPECT_EQ(engine.GetTable(), nullptr);
  // The engine dropped its own reference even though the test's handle still keeps the module
  // mapped. There is no release call, because no table was ever handed out.
  EXPECT_FALSE(engine.GetLibrary().IsLoaded());
  EXPECT_TRUE(control.CallsOf(kTestEngineReleaseAPI).empty());
}

// A product installed where the engine loader looks for it:
// Program Files\Brightcurrent\<name>\Resources\engine.txt naming
// Engine\TestEngine.dll in the product folder.

using ModulePtr = std::unique_ptr<EngineModule, Releaser<EngineModule>>;
using HostPtr = std::unique_ptr<RecordingHost, Releaser<RecordingHost>>;

TEST(EngineModuleTest, LoadsOnFirstAcquireAndFindsTheProductByName) {
  const std::string name = UniqueProductName("Acquire");
  InstalledProduct product(Wide(name));
  ASSERT_TRUE(product.Install());
  ModulePtr module(new EngineModule);
  // Setting the name loads nothing: the state stays kErrNotStarted and the product's library is
  // not mapped until the first Acquire.
  module->SetProductName(name.c_str());
  EXPECT_EQ(module->GetState(), kErrNotStarted);
  EXPECT_FALSE(IsModuleLoaded(product.LibraryPath()));

  VisualAPI* table = module->Acquire();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(module->GetState(), kOk);
  // A later Acquire returns the same table without asking the engine again, so GetBCVisualAPI is
  // counted only once.
  EXPECT_EQ(module->Acquire(), table);
  EXPECT_EQ(PathOf(module->GetEngineLibrary().GetProductFolder()), product.Folder());
  TestEngineControl control = ControlOf(module->GetEngineLibrary().GetLibrary());
  EXPECT_EQ(control.CallsOf(kTestEngineGetAPI).size(), 1u);

  gObserved.clear();
  control.SetObserver(&Observe, nullptr);
  // Resetting the pointer goes through Releaser. The last release gives back the table and then
  // unloads the library.
  module.reset();
  ASSERT_EQ(gObserved.size(), 2u) << "the last release unloads";
  EXPECT_EQ(gObserved[0].kind, kTestEngineReleaseAPI);
  EXPECT_EQ(gObserved[1].kind, kTestEngineUnload);
}

TEST(EngineModuleTest, AFailedFirstAcquireIsNeverRetried) {
  const std::string name = UniqueProductName("Later");
  InstalledProduct product(Wide(name));
  ModulePtr module(new EngineModule);
  module->SetProductName(name.c_str());
  // The product is not yet installed, so the first Acquire fails with kErrFolderNotFound.
  // Installing it afterwards does not change the result, because that state is kept.
  EXPECT_EQ(module->Acquire(), nullptr);
  EXPECT_EQ(module->GetState(), kErrFolderNotFound);

  ASSERT_TRUE(product.Install());
  EXPECT_EQ(module->Acquire(), nullptr);
  EXPECT_EQ(module->GetState(), kErrFolderNotFound);
  EXPECT_FALSE(IsModuleLoaded(product.LibraryPath())) << "the installation was not searched again";
  // Unload does not clear a failed state back to kErrNotStarted.
  module->Unload();
  EXPECT_EQ(module->GetState(), kErrFolderNotFound);
}

TEST(EngineModuleTest, HostsShareTheModuleAndLetItGoAgain) {
  const std::string name = UniqueProductName("Hosts");
  InstalledProduct product(Wide(name));
  ASSERT_TRUE(product.Install());
  ModulePtr module(new EngineModule);
  module->SetProductName(name.c_str());
  HostPtr host(new RecordingHost);

  // Attaching before the engine is loaded reports kErrNotStarted, but the host is still registered
  // and holds a reference: two in all, the test's and the host's.
  EXPECT_EQ(host->SetEngineModule(module.get()), kErrNotStarted);
  EXPECT_EQ(module->GetRefCount(), 2);
  EXPECT_TRUE(module->HasHost(host.get()));
  EXPECT_EQ(host->GetEngineTable(), nullptr) << "loading waits for StartEngine";
  host->StartEngine();
  ASSERT_TRUE(host->IsEngineRunning());
  // Attaching the same module again succeeds and leaves the running engine alone.
  EXPECT_EQ(host->SetEngineModule(module.get()), kOk);
  EXPECT_TRUE(host->IsEngineRunning());

  HostPtr second(new RecordingHost);
  // With both hosts attached there are three references. Detaching the first leaves two, and
  // releasing the second leaves only the test's one.
  EXPECT_EQ(second->SetEngineModule(module.get()), kOk);
  EXPECT_EQ(second->GetEngineTable(), module->Acquire()) << "a loaded module hands its table over at once";

  TestEngineControl control = ControlOf(module->GetEngineLibrary().GetLibrary());
  // Detaching with nullptr destroys this host's engine exactly once and drops its registration and
  // its reference.
  host->SetEngineModule(nullptr);
  EXPECT_FALSE(host->IsEngineRunning());
  EXPECT_EQ(control.CallsOf(kTestEngineDestroy).size(), 1u);
  EXPECT_FALSE(module->HasHost(host.get()));
  EXPECT_EQ(module->GetRefCount(), 2);
  second.reset();
  EXPECT_EQ(module->GetRefCount(), 1);
}

TEST(EngineModuleTest, UnloadStopsTheEnginesOfItsHostsFirst) {
  const std::string name = UniqueProductName("Unload");
  InstalledProduct product(Wide(name));
  ASSERT_TRUE(product.Install());
  ModulePtr module(new EngineModule);
  module->SetProductName(name.c_str());
  HostPtr host(new RecordingHost);
  host->SetEngineModule(module.get());
  host->StartEngine();
  ASSERT_TRUE(host->IsEngineRunning());

  TestEngineControl control = ControlOf(module->GetEngineLibrary().GetLibrary());
  gObserved.clear();
  control.SetObserver(&Observe, nullptr);
  // Setting the name again on a loaded module unloads it. The last three calls recorded are the
  // host's engine destroyed, the table released and the library unloaded, in that order, and the
  // state goes back to kErrNotStarted.
  module->SetProductName(name.c_str());
  EXPECT_FALSE(host->IsEngineRunning());
  EXPECT_EQ(host->GetEngineTable(), nullptr);
  ASSERT_GE(gObserved.size(), 3u);
  EXPECT_EQ(gObserved[gObserved.size() - 3].kind, kTestEngineDestroy);
  EXPECT_EQ(gObserved[gObserved.size() - 2].kind, kTestEngineReleaseAPI);
  EXPECT_EQ(gObserved.back().kind, kTestEngineUnload);
  EXPECT_EQ(module->GetState(), kErrNotStarted);

  // The host stays attached, so its next StartEngine loads the engine again.
  host->StartEngine();
  EXPECT_TRUE(host->IsEngineRunning()) << "the next start loads the engine again";
}

TEST(EngineModuleTest, AHostWithAnUnloadableEngineCreatesNothing) {
  ModulePtr module(new EngineModule);
  // This product is never installed, so starting the engine fails, and a second start ends with
  // the same kErrEngineUnavailable state.
  module->SetProductName(UniqueProductName("Absent").c_str());
  HostPtr host(new RecordingHost);
  host->SetEngineModule(module.get());
  host->StartEngine();
  EXPECT_EQ(host->GetState(), kErrEngineUnavailable);
  EXPECT_FALSE(host->IsEngineRunning());
  host->StartEngine();
  EXPECT_EQ(host->GetState(), kErrEngineUnavailable);
}

}  // namespace
