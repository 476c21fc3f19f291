// Album art that the player serves under its own picture URLs, copied into
// files of the plug-in's own: what is stored, what is refused with nothing
// left behind, and when each file goes. The player simulator's namespace
// handler serves the pictures inside this process, as the player does, and
// takes over the network's schemes, so it sees every request the plug-in
// makes and none leaves the process.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedPictures.h"
#include "FakeMedia.h"
#include "PluginTestSupport.h"
#include "platform/Win32Resources.h"
#include "plugin/AlbumArtFiles.h"
#include "plugin/PictureUrlReader.h"
#include "plugin/PlayerHost.h"
#include "text/WideText.h"

namespace {

using player_sim::PictureNamespace;
using player_sim::PictureRequestCount;
using player_sim::ServePicture;

std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1] = L"";
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder, length);
}

// The plug-in's own files in the user's temporary folder.
std::vector<std::wstring> ArtFilesLeft() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const UniqueFindHandle search(FindFirstFileW((TemporaryFolder() + L"Lumatide Art *").c_str(), &found));
  if (!search) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(search.Get(), &found));
  return names;
}

std::string Contents(const std::string& utf8Path) {
  std::wstring path(utf8Path.size(), L'\0');
  path.resize(size_t(Utf8ToUtf16(utf8Path.data(), int(utf8Path.size()),
                                 reinterpret_cast<char16_t*>(path.data()), int(path.size()), false)));
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& utf8Path) {
  return GetFileAttributesA(utf8Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string JpegLikeBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  bytes[0] = static_cast<char>(0xFF);
  bytes[1] = static_cast<char>(0xD8);
  return bytes;
}

class AlbumArtFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    mNamespace = std::make_unique<PictureNamespace>(std::vector<std::wstring>{L"http", L"ftp", L"file"});
    ASSERT_TRUE(mNamespace->Registered());
    ASSERT_EQ(ArtFilesLeft().size(), 0u) << "files from an earlier run";
  }
  void TearDown() override {
    mNamespace.reset();
    CoUninitialize();
  }

  std::unique_ptr<PictureNamespace> mNamespace;
};

TEST_F(AlbumArtFilesTest, StoresWhatTheURLServesAndRefusesWhatItCannotStore) {
  const size_t limit = AlbumArtFiles::kMaxPictureBytes;
  const struct {
    const char* what;
    std::wstring url;
    std::string served;
    bool stored;
  } cases[] = {
      {"a picture", L"", JpegLikeBytes(70000), true},
      {"bytes that are no image are handed on", L"", "not a picture at all", true},
      {"exactly 16 MiB", L"", JpegLikeBytes(limit), true},
      {"one byte over 16 MiB", L"", JpegLikeBytes(limit + 1), false},
      {"nothing served", L"", "", false},
      {"a picture URL that names nothing", player_sim::UnservedPictureUrl(), "", false},
      {"a scheme nobody answers", L"nosuch-scheme://localhost/WMP{0}.jpg", "", false},
  };
  for (const auto& c : cases) {
    const std::wstring url = c.url.empty() ? ServePicture(c.served, L"image/jpeg") : c.url;
    AlbumArtFiles files;
    UtilStr path;
    const bool stored = files.CopyToFile(reinterpret_cast<const char16_t*>(url.c_str()), &path);
    EXPECT_EQ(stored, c.stored) << c.what;
    if (stored) {
      const std::string utf8(path.mText, static_cast<size_t>(path.mLength));
      EXPECT_EQ(Contents(utf8).size(), c.served.size()) << c.what;
      EXPECT_TRUE(Contents(utf8) == c.served) << c.what;
      EXPECT_EQ(utf8.substr(utf8.size() - 4), ".jpg") << c.what;
      EXPECT_EQ(files.FileCount(), 1u) << c.what;
    } else {
      EXPECT_EQ(path.mLength, 0) << c.what;
      EXPECT_EQ(files.FileCount(), 0u) << c.what;
      EXPECT_EQ(ArtFilesLeft().size(), 0u) << c.what << ": no file left behind";
    }
  }
  EXPECT_EQ(ArtFilesLeft().size(), 0u) << "each object deletes its files";
}

TEST_F(AlbumArtFilesTest, ATemporaryFolderThatTakesNoFileLeavesNothing) {
  const std::wstring url = ServePicture(JpegLikeBytes(5000), L"image/jpeg");
  const std::wstring real = TemporaryFolder();
  // A folder that does not exist, and a "folder" that is a file.
  const std::wstring blocker = real + L"album-art-test-blocker.txt";
  std::ofstream(blocker.c_str()) << "a file, not a folder";
  for (const std::wstring& folder : {real + L"album-art-test-missing\\", blocker + L"\\"}) {
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
    AlbumArtFiles files;
    UtilStr path;
    EXPECT_FALSE(files.CopyToFile(reinterpret_cast<const char16_t*>(url.c_str()), &path));
    EXPECT_EQ(path.mLength, 0);
    SetEnvironmentVariableW(L"TMP", real.c_str());
    SetEnvironmentVariableW(L"TEMP", real.c_str());
    EXPECT_EQ(ArtFilesLeft().size(), 0u);
  }
  DeleteFileW(blocker.c_str());
}

TEST_F(AlbumArtFilesTest, EachTracksFileGoesWithTheNextTrackAndTheLastWithTheLastObject) {
  FakeEngine::Instance().Reset();
  TestWindow pane{0, 0, 320, 200};
  auto plugin = MakePluginWithFakeEngine(false);
  auto second = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_NE(RenderUntilAttached(*plugin, UniformLevels(128, 0), 10), 0);

  FakeMedia first;
  first.mHasPicture = true;
  const std::wstring firstUrl = ServePicture(JpegLikeBytes(3000), L"image/jpeg");
  first.mPictureUrl.assign(firstUrl.begin(), firstUrl.end());
  plugin->NotifyNewMedia(&first);
  const std::string firstPath = plugin->Host()->GetTrackRecords().AlbumArtPath().mText;
  ASSERT_TRUE(Exists(firstPath)) << firstPath;
  EXPECT_EQ(Contents(firstPath), JpegLikeBytes(3000));

  FakeMedia next;
  next.mHasPicture = true;
  const std::wstring nextUrl = ServePicture(JpegLikeBytes(4000), L"image/png");
  next.mPictureUrl.assign(nextUrl.begin(), nextUrl.end());
  plugin->NotifyNewMedia(&next);
  const std::string nextPath = plugin->Host()->GetTrackRecords().AlbumArtPath().mText;
  const auto sent = FakeEngine::Instance().Calls(FakeEngineCall::kSend, kCodeCoverArt);
  ASSERT_GE(sent.size(), 2u);
  const char* sentPath = nullptr;
  std::memcpy(&sentPath, sent.back().payload.data() + 16, sizeof(sentPath));
  ASSERT_NE(sentPath, nullptr);
  EXPECT_EQ(std::string(sentPath), nextPath) << "the engine was told of the new file";
  EXPECT_FALSE(Exists(firstPath)) << "the earlier track's file went once the new art was sent";
  EXPECT_TRUE(Exists(nextPath));
  EXPECT_EQ(ArtFilesLeft().size(), 1u);

  // A track without a picture needs no file.
  plugin->NotifyNewMedia(&first);
  plugin->NotifyNewMedia(nullptr);
  EXPECT_EQ(ArtFilesLeft().size(), 0u);
  plugin->NotifyNewMedia(&next);
  EXPECT_EQ(ArtFilesLeft().size(), 1u);

  plugin->Destroy();
  plugin.reset();
  EXPECT_EQ(ArtFilesLeft().size(), 1u) << "another object still shares the host";
  second.reset();
  EXPECT_EQ(ArtFilesLeft().size(), 0u) << "the last object took the last file with it";
}

// A track in a folder of its own with a "Folder.jpg" beside it.
class TrackFolder {
 public:
  TrackFolder() : mFolder(TemporaryFolder() + L"album-art-test-track\\") {
    CreateDirectoryW(mFolder.c_str(), nullptr);
    std::ofstream(FolderPicture().c_str(), std::ios::binary) << "folder picture";
  }
  ~TrackFolder() {
    DeleteFileW(FolderPicture().c_str());
    RemoveDirectoryW(mFolder.c_str());
  }
  TrackFolder(const TrackFolder&) = delete;
  TrackFolder& operator=(const TrackFolder&) = delete;

  std::wstring FolderPicture() const { return mFolder + L"Folder.jpg"; }
  // Media of a track here whose embedded picture is under url.
  FakeMedia Media(const std::wstring& url) const {
    FakeMedia media;
    media.mHasPicture = true;
    media.mPictureUrl.assign(url.begin(), url.end());
    media.mHasSource = true;
    const std::wstring source = mFolder + L"01 Song.wma";
    media.mSourceUrl.assign(source.begin(), source.end());
    return media;
  }

 private:
  std::wstring mFolder;
};

std::wstring ArtPathOf(PluginObject& plugin) {
  const UtilStr& path = plugin.Host()->GetTrackRecords().AlbumArtPath();
  std::wstring wide(size_t(path.mLength), L'\0');
  wide.resize(size_t(Utf8ToUtf16(path.mText, path.mLength, reinterpret_cast<char16_t*>(wide.data()),
                                 int(wide.size()), false)));
  return wide;
}

TEST_F(AlbumArtFilesTest, OnlyThePlayersOwnPictureUrlsAreRequested) {
  TrackFolder track;
  auto plugin = MakePluginWithFakeEngine(false);
  for (const wchar_t* url : {L"http://server/cover.jpg", L"ftp://server/cover.jpg",
                             L"file://server/art/cover.jpg", L"file:///C:/art/cover.jpg"}) {
    const std::string what(url, url + std::wcslen(url));
    const long requestsBefore = PictureRequestCount();
    FakeMedia media = track.Media(url);
    plugin->NotifyNewMedia(&media);
    EXPECT_EQ(PictureRequestCount(), requestsBefore) << what << " was requested";
    EXPECT_EQ(ArtPathOf(*plugin), track.FolderPicture()) << what;
    EXPECT_EQ(ArtFilesLeft().size(), 0u) << what;
  }
  const long requestsBefore = PictureRequestCount();
  FakeMedia media = track.Media(ServePicture(JpegLikeBytes(2000), L"image/jpeg"));
  plugin->NotifyNewMedia(&media);
  EXPECT_EQ(PictureRequestCount(), requestsBefore + 1) << "the handler sees the player's own URLs";
  EXPECT_EQ(ArtFilesLeft().size(), 1u);
}

TEST_F(AlbumArtFilesTest, AStalledPictureGivesUpTheWaitAndLeavesNothingBehind) {
  TrackFolder track;
  auto plugin = MakePluginWithFakeEngine(false);
  for (const std::string& firstBytes : {std::string(), JpegLikeBytes(3000)}) {
    const std::string what = firstBytes.empty() ? "stalled before any data" : "stalled after some data";
    const std::wstring url = player_sim::ServeStalledPicture(firstBytes, L"image/jpeg");
    FakeMedia media = track.Media(url);
    const long requestsBefore = PictureRequestCount();
    const auto started = std::chrono::steady_clock::now();
    plugin->NotifyNewMedia(&media);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("%s: the player's thread waited %lld ms\n", what.c_str(),
                static_cast<long long>(waited.count()));
    EXPECT_EQ(PictureRequestCount(), requestsBefore + 1) << what;
    EXPECT_EQ(ArtPathOf(*plugin), track.FolderPicture()) << what;
    EXPECT_EQ(ArtFilesLeft().size(), 0u) << what << ": no partial copy";

    // The same item again: no second wait for a picture that did not come.
    plugin->NotifyNewMedia(&media);
    EXPECT_EQ(PictureRequestCount(), requestsBefore + 1) << what;
    EXPECT_EQ(ArtPathOf(*plugin), track.FolderPicture()) << what;

    // The abandoned read aborts itself and its thread ends.
    const auto abandoned = std::chrono::steady_clock::now();
    while (UnfinishedPictureReads() > 0 &&
           std::chrono::steady_clock::now() - abandoned < std::chrono::seconds(30))
      Sleep(10);
    EXPECT_EQ(UnfinishedPictureReads(), 0) << what;
    std::printf("%s: the read's thread ended %lld ms after the wait\n", what.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - abandoned)
                                           .count()));
    EXPECT_EQ(ArtFilesLeft().size(), 0u) << what;
  }
}

TEST_F(AlbumArtFilesTest, TheSameUrlIsReadOnceWhileItsCopyIsKept) {
  TrackFolder track;
  auto plugin = MakePluginWithFakeEngine(false);
  FakeMedia media = track.Media(ServePicture(JpegLikeBytes(5000), L"image/jpeg"));
  const long requestsBefore = PictureRequestCount();
  plugin->NotifyNewMedia(&media);
  const std::wstring firstCopy = ArtPathOf(*plugin);
  plugin->NotifyNewMedia(&media);
  plugin->NotifyNewMedia(&media);
  EXPECT_EQ(PictureRequestCount(), requestsBefore + 1);
  EXPECT_EQ(ArtPathOf(*plugin), firstCopy);
  EXPECT_NE(firstCopy.find(L"Lumatide Art "), std::wstring::npos);
  EXPECT_EQ(ArtFilesLeft().size(), 1u);

  // Once a track without it has taken its copy away, it is read again.
  plugin->NotifyNewMedia(nullptr);
  plugin->NotifyNewMedia(&media);
  EXPECT_EQ(PictureRequestCount(), requestsBefore + 2);
  EXPECT_EQ(ArtFilesLeft().size(), 1u);
}

// A process of this test's own: suspended while it runs, or run to its end.
class ChildProcess {
 public:
  explicit ChildProcess(bool toItsEnd) {
    wchar_t command[] = L"cmd.exe /c exit";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, toItsEnd ? 0 : CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &info))
      return;
    mProcess.Reset(info.hProcess);
    CloseHandle(info.hThread);
    mId = info.dwProcessId;
    if (toItsEnd) WaitForSingleObject(mProcess.Get(), INFINITE);
  }
  ~ChildProcess() {
    if (mProcess && WaitForSingleObject(mProcess.Get(), 0) == WAIT_TIMEOUT)
      TerminateProcess(mProcess.Get(), 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  DWORD Id() const { return mId; }

 private:
  UniqueKernelHandle mProcess;
  DWORD mId = 0;
};

TEST_F(AlbumArtFilesTest, CopiesOfProcessesThatNoLongerRunGoAtTheFirstCopy) {
  // The running one first, so the ended one's id cannot be handed to it.
  const ChildProcess running(false);
  const ChildProcess ended(true);
  ASSERT_NE(running.Id(), 0u);
  ASSERT_NE(ended.Id(), 0u);
  ASSERT_NE(running.Id(), ended.Id());
  const std::wstring folder = TemporaryFolder();
  const std::wstring endedCopies[] = {L"Lumatide Art " + std::to_wstring(ended.Id()) + L"-1.jpg",
                                      L"Lumatide Art " + std::to_wstring(ended.Id()) + L"-7.png"};
  const std::wstring kept[] = {L"Lumatide Art " + std::to_wstring(running.Id()) + L"-1.jpg",
                               L"Lumatide Art notes.txt"};
  for (const std::wstring& name : endedCopies) std::ofstream((folder + name).c_str()) << "left behind";
  for (const std::wstring& name : kept) std::ofstream((folder + name).c_str()) << "someone else's";

  AlbumArtFiles files;
  UtilStr path;
  ASSERT_TRUE(files.CopyToFile(
      reinterpret_cast<const char16_t*>(ServePicture(JpegLikeBytes(100), L"image/jpeg").c_str()), &path));
  for (const std::wstring& name : endedCopies) {
    EXPECT_EQ(GetFileAttributesW((folder + name).c_str()), INVALID_FILE_ATTRIBUTES) << "stale copy stayed";
    DeleteFileW((folder + name).c_str());
  }
  for (const std::wstring& name : kept) {
    EXPECT_NE(GetFileAttributesW((folder + name).c_str()), INVALID_FILE_ATTRIBUTES)
        << "deleted another's file";
    DeleteFileW((folder + name).c_str());
  }
}

}  // namespace
