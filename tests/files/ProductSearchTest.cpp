// The search for the installed product over real folders: temporary roots
// reached through the environment, and the Wine prefix's own Program Files.
#include <gtest/gtest.h>

#include <string>

#include "FileTestSupport.h"
#include "files/ProductInfo.h"
#include "files/SpecialFolders.h"
#include "files/XFile.h"
#include "platform/Win32Resources.h"
#include "runtime/ResultCodes.h"

namespace {

using files_test::PathOf;
using files_test::ProcessHandleCount;
using files_test::ScopedEnvironment;
using files_test::SpecOf;
using files_test::TempFolder;
using files_test::WriteBytes;

// A product name no real installation uses, different in every process.
std::string TestProductName() {
  // The process id keeps test processes that run at once apart.
  // SearchOrderOverThePrefixProgramFiles installs below real shared folders, where one process
  // must not find or delete another's product.
  return "LumatideTest" + std::to_string(GetCurrentProcessId());
}

// Gives the layout the search walks: the root, then the maker folder, then one folder per product.
// Installs and cleanups both go through this helper, so they always agree on the path.
std::filesystem::path ProductFolderBelow(const std::filesystem::path& root, const std::string& product) {
  return root / "Brightcurrent" / product;
}

// Writes only Resources\engine.txt, and no library file. The library path that is found therefore
// comes from the LIB entry alone, joined to the product folder this returns.
std::filesystem::path InstallProduct(const std::filesystem::path& root, const std::string& product,
                                     const std::string& library) {
  const std::filesystem::path folder = ProductFolderBelow(root, product);
  std::string quoted;
  for (const char c : library) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  WriteBytes(folder / "Resources" / "engine.txt",
             "REVISION = 1\nPRODUCT_NAME = \"" + product + "\"\nVERSION = 3\nLIB = \"" + quoted + "\"\n");
  return folder;
}

std::filesystem::path RootOf(FolderKind kind) {
  BCFileSpec folder;
  EXPECT_EQ(GetSpecialFolder(folder, kind), kOk);
  // 4096 wide units serve as the buffer. GetWidePath returns how many units it wrote, and resize
  // trims the string to that count.
  std::wstring wide(4096, L'\0');
  wide.resize(size_t(folder.GetWidePath(wide.data(), int(wide.size()))));
  // The first four units of the written path are dropped before the std::filesystem path is built.
  // A result shorter than four units would make substr throw std::out_of_range.
  return std::filesystem::path(wide.substr(4));
}

// Removes the product folders a test made below a real root, and the maker
// folder when nothing else is left in it.
class InstalledBelowRealRoot {
 public:
  // Only paths are stored, and nothing is created here. Tests build this object before
  // InstallProduct, so an assertion that ends the test early still triggers the removal.
  InstalledBelowRealRoot(const std::filesystem::path& root, const std::string& product) : mRoot(root) {
    mFolder = ProductFolderBelow(root, product);
  }
  InstalledBelowRealRoot(const InstalledBelowRealRoot&) = delete;
  InstalledBelowRealRoot& operator=(const InstalledBelowRealRoot&) = delete;
  ~InstalledBelowRealRoot() {
    // The error_code overloads keep the destructor from throwing when a folder is already gone or
    // cannot be removed.
    std::error_code ignored;
    // remove_all takes the whole product tree, Resources\engine.txt included.
    std::filesystem::remove_all(mFolder, ignored);
    std::filesystem::remove(mRoot / "Brightcurrent", ignored);  // only when empty
  }

 private:
  std::filesystem::path mRoot;
  std::filesystem::path mFolder;
};

// What FindProduct reports: result, library path and product folder.
struct Found {
  int32_t result;
  // Both paths are text from PathOf; they are empty when the search emptied the spec.
  std::string library;
  std::string folder;
};

// Both specs start with stale text so that callers can check a failed search empties them instead
// of leaving old paths. The null second argument asks for no product information.
Found FindNamed(const std::string& product) {
  BCFileSpec library;
  library.SetPath("stale library");
  BCFileSpec folder;
  folder.SetPath("stale folder");
  const int32_t result = FindProduct(product.c_str(), nullptr, library, &folder);
  return {result, PathOf(library), PathOf(folder)};
}

// Builds the expected library path by joining text with a single backslash, so a child such as
// "bin\second.dll" is appended exactly as LIB names it.
std::string Joined(const std::filesystem::path& folder, const char* child) {
  return PathOf(SpecOf(folder)) + "\\" + child;
}

TEST(ProductSearch, ThroughTheEnvironmentRoots) {
  const std::string product = TestProductName();
  TempFolder x86;
  TempFolder plain;
  // This root gets no install at all, so it stands for a present ProgramFiles(x86) that holds no
  // maker folder.
  TempFolder empty;
  TempFolder wide;
  const std::filesystem::path x86Product = InstallProduct(x86.Path(), product, "x86.dll");
  const std::filesystem::path plainProduct = InstallProduct(plain.Path(), product, "plain.dll");
  const std::filesystem::path wideProduct = InstallProduct(wide.Path(), product, "wide.dll");
  // 3000 units is far past the 2048-unit limit shown in SpecialFolderTest's EnvironmentKinds. The
  // "too long" case expects such a root to be passed over, and ProgramFiles to be used instead.
  const std::wstring tooLong(3000, L'x');
  // An empty optional marks a variable that is absent for that case. The three fields follow the
  // order in which the cases list the roots.
  struct Case {
    const char* label;
    std::optional<std::wstring> x86, programFiles, programW6432;
    int32_t code;
    std::string library;
    std::string folder;
  };
  // Traced through the cases: ProgramFiles(x86) wins whenever it is present and short enough;
  // ProgramFiles is used only when it is absent or too long; ProgramW6432 is searched after the
  // others. An error case expects an empty library and folder.
  const Case cases[] = {
      {"ProgramFiles(x86)", x86.Path().wstring(), plain.Path().wstring(), wide.Path().wstring(), kOk,
       Joined(x86Product, "x86.dll"), PathOf(SpecOf(x86Product))},
      {"ProgramFiles",
       {},
       plain.Path().wstring(),
       wide.Path().wstring(),
       kOk,
       Joined(plainProduct, "plain.dll"),
       PathOf(SpecOf(plainProduct))},
      {"ProgramFiles(x86) too long",
       tooLong,
       plain.Path().wstring(),
       {},
       kOk,
       Joined(plainProduct, "plain.dll"),
       PathOf(SpecOf(plainProduct))},
      // A present ProgramFiles(x86) without the maker folder hides ProgramFiles;
      // the 64-bit Program Files is searched after it.
      {"ProgramFiles(x86) without maker",
       empty.Path().wstring(),
       plain.Path().wstring(),
       {},
       kErrFolderNotFound,
       "",
       ""},
      {"ProgramW6432 after the three roots", empty.Path().wstring(), plain.Path().wstring(),
       wide.Path().wstring(), kOk, Joined(wideProduct, "wide.dll"), PathOf(SpecOf(wideProduct))},
      {"ProgramW6432 alone",
       {},
       {},
       wide.Path().wstring(),
       kOk,
       Joined(wideProduct, "wide.dll"),
       PathOf(SpecOf(wideProduct))},
      // 32-bit Windows: no ProgramW6432, the fourth root is skipped.
      {"no roots", {}, {}, {}, kErrFolderNotFound, "", ""},
  };
  // Every case sets all three variables, absent ones included, so the machine's own values never
  // decide a case. The real prefix roots are searched too, but they hold no product with this
  // process's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScopedEnvironment x86Variable(L"ProgramFiles(x86)", c.x86);
    const ScopedEnvironment programFiles(L"ProgramFiles", c.programFiles);
    const ScopedEnvironment programW6432(L"ProgramW6432", c.programW6432);
    const Found found = FindNamed(product);
    EXPECT_EQ(found.result, c.code);
    EXPECT_EQ(found.library, c.library);
    EXPECT_EQ(found.folder, c.folder);
  }
}

// Indexes 2 and 3 read ProgramFiles(x86) and ProgramW6432. The loop at the end shows that -1, 4
// and 1000 are rejected as bad arguments.
TEST(ProductSearch, MakerFolderIndexes) {
  TempFolder root;
  const ScopedEnvironment x86Variable(L"ProgramFiles(x86)", root.Path().wstring());
  BCFileSpec maker;
  // Even with kErrFolderNotFound, the spec holds the maker path that was looked for.
  EXPECT_EQ(FindMakerFolder(2, maker), kErrFolderNotFound);
  EXPECT_EQ(PathOf(maker), PathOf(SpecOf(root.Path() / "Brightcurrent")));
  std::filesystem::create_directories(root.Path() / "Brightcurrent");
  EXPECT_EQ(FindMakerFolder(2, maker), kOk);
  EXPECT_EQ(PathOf(maker), PathOf(SpecOf(root.Path() / "Brightcurrent")));
  {
    const ScopedEnvironment programW6432(L"ProgramW6432", root.Path().wstring());
    EXPECT_EQ(FindMakerFolder(3, maker), kOk);
    EXPECT_EQ(PathOf(maker), PathOf(SpecOf(root.Path() / "Brightcurrent")));
  }
  {
    // With ProgramW6432 absent, index 3 has no root and fails; index 2 above still had its
    // variable.
    const ScopedEnvironment programW6432(L"ProgramW6432", std::nullopt);
    maker.SetPath("kept");
    EXPECT_EQ(FindMakerFolder(3, maker), kErrFolderNotFound);
  }
  // A bad index leaves the spec exactly as it was, unlike a missing folder, which still fills it.
  for (const int32_t index : {-1, 4, 1000}) {
    maker.SetPath("kept");
    EXPECT_EQ(FindMakerFolder(index, maker), kErrBadArgument) << index;
    EXPECT_EQ(PathOf(maker), "kept");
  }
}

// A product counts only when engine.txt is a regular file. An empty Resources folder fails, and so
// does a directory with that name.
TEST(ProductSearch, AFolderWithoutItsInformationFileIsNoProduct) {
  const std::string product = TestProductName();
  TempFolder root;
  const ScopedEnvironment x86Variable(L"ProgramFiles(x86)", root.Path().wstring());
  const std::filesystem::path folder = ProductFolderBelow(root.Path(), product);
  const std::filesystem::path info = folder / "Resources" / "engine.txt";

  std::filesystem::create_directories(folder / "Resources");
  EXPECT_EQ(FindNamed(product).result, kErrFolderNotFound);
  // A folder named like the file is no file either.
  std::filesystem::create_directories(info);
  BCFileSpec found;
  found.SetPath("stale");
  EXPECT_EQ(FindProductFolder(product.c_str(), found), kErrFolderNotFound);
  // A failed FindProductFolder empties the spec rather than keeping "stale".
  EXPECT_TRUE(found.IsEmpty());
  // The directory named engine.txt is empty, so remove deletes it. InstallProduct can then write
  // the file at that path.
  std::filesystem::remove(info);

  InstallProduct(root.Path(), product, "engine.dll");
  EXPECT_EQ(FindProductFolder(product.c_str(), found), kOk);
  EXPECT_EQ(PathOf(found), PathOf(SpecOf(folder)));
}

// The three roots in their order: Program Files, Common Files, then the
// 32-bit Program Files of the environment. Runs on the prefix's real folders.
TEST(ProductSearch, SearchOrderOverThePrefixProgramFiles) {
  const std::string product = TestProductName();
  // RootOf gives the real folders, so installs here land in the prefix itself and must be cleaned
  // up.
  const std::filesystem::path programFiles = RootOf(FolderProgramFiles);
  const std::filesystem::path commonFiles = RootOf(FolderCommonFiles);
  // A 32-bit process sees the 32-bit folder as its Program Files.
#if defined(_WIN64)
  ASSERT_EQ(programFiles.filename(), "Program Files") << programFiles;
#else
  ASSERT_EQ(programFiles.filename(), "Program Files (x86)") << programFiles;
#endif
  TempFolder x86;
  // The temporary root in ProgramFiles(x86) is the third place searched; this keeps the real
  // 32-bit folder out of this test.
  const ScopedEnvironment x86Variable(L"ProgramFiles(x86)", x86.Path().wstring());

  // Both cleanups are built before the installs, so whatever assertion ends the test, both product
  // folders are removed.
  const InstalledBelowRealRoot programFilesCleanup(programFiles, product);
  const InstalledBelowRealRoot commonFilesCleanup(commonFiles, product);
  const std::filesystem::path first = InstallProduct(programFiles, product, "first.dll");
  const std::filesystem::path second = InstallProduct(commonFiles, product, "bin\\second.dll");
  const std::filesystem::path third = InstallProduct(x86.Path(), product, "third.dll");

  // All three products exist, and the first root wins.
  Found found = FindNamed(product);
  EXPECT_EQ(found.result, kOk);
  EXPECT_EQ(found.library, Joined(first, "first.dll"));
  EXPECT_EQ(found.folder, PathOf(SpecOf(first)));

  // Only engine.txt is removed, and the product folder stays. As
  // AFolderWithoutItsInformationFileIsNoProduct shows, such a folder is skipped and the search
  // goes on to the next root.
  std::filesystem::remove(first / "Resources" / "engine.txt");
  found = FindNamed(product);
  EXPECT_EQ(found.result, kOk);
  EXPECT_EQ(found.library, Joined(second, "bin\\second.dll"));

  std::filesystem::remove(second / "Resources" / "engine.txt");
  found = FindNamed(product);
  EXPECT_EQ(found.result, kOk);
  EXPECT_EQ(found.library, Joined(third, "third.dll"));
}

TEST(ProductSearch, FailuresLeaveTheSpecsEmpty) {
  const std::string product = TestProductName();
  TempFolder root;
  const ScopedEnvironment x86Variable(L"ProgramFiles(x86)", root.Path().wstring());
  const std::filesystem::path folder = ProductFolderBelow(root.Path(), product);
  // The file lacks VERSION and LIB, and its PRODUCT_NAME is unquoted. It is read but rejected with
  // kErrProductFields.
  WriteBytes(folder / "Resources" / "engine.txt", "REVISION = 1\nPRODUCT_NAME = x\n");
  // Each of these three lines runs a separate search over the same file.
  EXPECT_EQ(FindNamed(product).result, kErrProductFields);
  EXPECT_EQ(FindNamed(product).library, "");
  EXPECT_EQ(FindNamed(product).folder, "");

  // One byte over kProductInfoMaxBytes. The content is all spaces, so size alone decides the
  // kErrFileCut result.
  WriteBytes(folder / "Resources" / "engine.txt", std::string(kProductInfoMaxBytes + 1, ' '));
  const Found oversized = FindNamed(product);
  EXPECT_EQ(oversized.result, kErrFileCut);
  EXPECT_EQ(oversized.library, "");
  EXPECT_EQ(oversized.folder, "");

  // Without a name the executable's folder is the product folder; the test
  // program has no Resources folder beside it.
  BCFileSpec executableFolder;
  ASSERT_EQ(executableFolder.SetToExecutableFolder(), kOk);
  BCFileSpec found;
  // A null name returns the executable's folder with kOk, whatever that folder contains.
  EXPECT_EQ(FindProductFolder(nullptr, found), kOk);
  EXPECT_EQ(PathOf(found), PathOf(executableFolder));
  const Found unnamed = [] {
    BCFileSpec library;
    BCFileSpec productFolder;
    productFolder.SetPath("stale");
    // The same null name fails in FindProduct, because the executable's folder has no
    // Resources\engine.txt. The stale folder spec comes back empty.
    const int32_t result = FindProduct(nullptr, nullptr, library, &productFolder);
    return Found{result, PathOf(library), PathOf(productFolder)};
  }();
  EXPECT_EQ(unnamed.result, kErrFolderNotFound);
  EXPECT_EQ(unnamed.library, "");
  EXPECT_EQ(unnamed.folder, "");
}

// Every path through the search, the reads and the file class, run twice:
// the second run must end with the handle count it started with.
TEST(ProductSearch, NoHandleIsLeftOpen) {
  const std::string product = TestProductName();
  TempFolder root;
  const ScopedEnvironment x86Variable(L"ProgramFiles(x86)", root.Path().wstring());
  const std::filesystem::path good = InstallProduct(root.Path(), product, "engine.dll");
  const std::string broken = product + "Broken";
  WriteBytes(ProductFolderBelow(root.Path(), broken) / "Resources" / "engine.txt", "# not a statement");
  const std::filesystem::path data = root.Path() / "data.bin";
  WriteBytes(data, "0123456789");

  // Runs successful, failed and absent searches, reads, special-folder lookups and file opens.
  // Results are ignored; only the handle count matters.
  const auto everything = [&] {
    ProductInfo info;
    BCFileSpec library;
    FindProduct(product.c_str(), &info, library, nullptr);
    FindProduct(broken.c_str(), &info, library, nullptr);
    FindProduct("absent product", &info, library, nullptr);
    UtilStr contents;
    SpecOf(data).ReadContents(&contents, 5);
    SpecOf(data).ReadContents(&contents, -1);
    SpecOf(data).ReadRange(20, 5, &contents);
    SpecOf(root.Path() / "absent").ReadContents(&contents, 5);
    // Goes through every kind from 0 to 16, including values that may name no kind, to cover the
    // fallback path as well.
    for (int kind = 0; kind <= 16; ++kind) {
      BCFileSpec folder;
      GetSpecialFolder(folder, FolderKind(kind));
      folder.Exists();
    }
    XFile reopened;
    // The same XFile is opened twice, so the second Open must not leave the first handle open.
    reopened.Open(SpecOf(data), ReadRandom);
    reopened.Open(SpecOf(data), ReadWrite);
    XFile abandoned;
    abandoned.Open(SpecOf(data), WriteSequential);
  };
  // The first run absorbs any handle that is opened once and kept for the life of the process.
  // Only the second run is measured.
  everything();
  const DWORD before = ProcessHandleCount();
  // A count of zero would mean ProcessHandleCount failed, which would make the comparison
  // meaningless.
  ASSERT_GT(before, 0u);
  everything();
  EXPECT_EQ(ProcessHandleCount(), before);

  // The count does see a handle that stays open.
  UniqueFile handle;
  ASSERT_EQ(SpecOf(data).OpenHandle(ReadRandom, handle.Put()), kOk);
  // Shows that the count notices one handle held open, so an equal count after the second run is a
  // real check.
  EXPECT_EQ(ProcessHandleCount(), before + 1);
  handle.Reset();
  EXPECT_EQ(ProcessHandleCount(), before);
}

}  // namespace
