// Album art that the player serves under its own picture URLs, copied into
// files of the plug-in's own: what is stored, what is refused with nothing
// left behind, and when each file goes. The player simulator's namespace
// handler serves the pictures inside this process, as the player does, and
// takes over the network's schemes, so it sees every request the plug-in
// makes and none leaves the process. The test is the player: it runs the
// message loop through which the reads' callbacks and deadlines come.
#include <gtest/gtest.h>
#include <objbase.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EmbeddedPictures.h"
#include "FakeMedia.h"
#include "PluginTestSupport.h"
#include "platform/Win32Resources.h"
#include "plugin/AlbumArtFiles.h"
#include "plugin/PlayerHost.h"
#include "runtime/ModuleLock.h"
#include "text/WideText.h"

namespace {

using player_sim::HandlerThreads;
using player_sim::PictureNamespace;
using player_sim::PictureRequestCount;
using player_sim::ServePicture;
using player_sim::StalledAbort;
using Copy = PictureCopier::Copy;
using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The player's message loop, until done() or the limit; true when done.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (Clock::now() - start >= limit) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

int ThreadsOfThisProcess() {
  const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  int count = 0;
  if (!snapshot || !Thread32First(snapshot.Get(), &entry)) return -1;
  do {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  } while (Thread32Next(snapshot.Get(), &entry));
  return count;
}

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

// Album-art files as the player host holds them: a pending read's end is
// awaited by running the player's loop.
class LoopedArtFiles {
 public:
  LoopedArtFiles()
      : mFiles([this](const UtilStr& copy) {
          mEnded = true;
          mEndedCopy = copy;
        }) {}

  // kDone or kNone once any read has ended.
  Copy CopyToFile(const std::wstring& url, UtilStr* path) {
    mEnded = false;
    const Copy copy = mFiles.CopyToFile(reinterpret_cast<const char16_t*>(url.c_str()), path);
    if (copy != Copy::kPending) return copy;
    EXPECT_TRUE(PumpUntil([&] { return mEnded; }, std::chrono::seconds(10)));
    *path = mEndedCopy;
    return mEndedCopy.mLength > 0 ? Copy::kDone : Copy::kNone;
  }
  AlbumArtFiles& Files() { return mFiles; }

 private:
  bool mEnded = false;
  UtilStr mEndedCopy;
  AlbumArtFiles mFiles;
};

// The track update as the player makes it, with its loop run until the
// album art is no longer pending.
void NotifyAndLetArtArrive(PluginObject& plugin, MediaItem* media) {
  plugin.NotifyNewMedia(media);
  EXPECT_TRUE(
      PumpUntil([&] { return !plugin.Host()->GetTrackRecords().ArtPending(); }, std::chrono::seconds(10)));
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
    LoopedArtFiles files;
    UtilStr path;
    const bool stored = files.CopyToFile(url, &path) == Copy::kDone;
    EXPECT_EQ(stored, c.stored) << c.what;
    if (stored) {
      const std::string utf8(path.mText, static_cast<size_t>(path.mLength));
      EXPECT_EQ(Contents(utf8).size(), c.served.size()) << c.what;
      EXPECT_TRUE(Contents(utf8) == c.served) << c.what;
      EXPECT_EQ(utf8.substr(utf8.size() - 4), ".jpg") << c.what;
      EXPECT_EQ(files.Files().FileCount(), 1u) << c.what;
      EXPECT_EQ(ArtFilesLeft().size(), 1u) << c.what << ": no partial file beside the copy";
    } else {
      EXPECT_EQ(path.mLength, 0) << c.what;
      EXPECT_EQ(files.Files().FileCount(), 0u) << c.what;
      EXPECT_EQ(ArtFilesLeft().size(), 0u) << c.what << ": no file left behind";
    }
  }
  EXPECT_EQ(ArtFilesLeft().size(), 0u) << "each object deletes its files";
}

// A folder that takes no file is no fault of the picture's: the same URL is
// read once the folder works again.
TEST_F(AlbumArtFilesTest, ATemporaryFolderThatTakesNoFileLeavesNothing) {
  const std::wstring url = ServePicture(JpegLikeBytes(5000), L"image/jpeg");
  const std::wstring real = TemporaryFolder();
  // A folder that does not exist, and a "folder" that is a file.
  const std::wstring blocker = real + L"album-art-test-blocker.txt";
  std::ofstream(blocker.c_str()) << "a file, not a folder";
  LoopedArtFiles files;
  for (const std::wstring& folder : {real + L"album-art-test-missing\\", blocker + L"\\"}) {
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
    UtilStr path;
    EXPECT_EQ(files.CopyToFile(url, &path), Copy::kNone);
    EXPECT_EQ(path.mLength, 0);
    SetEnvironmentVariableW(L"TMP", real.c_str());
    SetEnvironmentVariableW(L"TEMP", real.c_str());
    EXPECT_EQ(ArtFilesLeft().size(), 0u);
  }
  DeleteFileW(blocker.c_str());
  UtilStr path;
  EXPECT_EQ(files.CopyToFile(url, &path), Copy::kDone) << "the URL was taken for a failed one";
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
  NotifyAndLetArtArrive(*plugin, &first);
  const std::string firstPath = plugin->Host()->GetTrackRecords().AlbumArtPath().mText;
  ASSERT_TRUE(Exists(firstPath)) << firstPath;
  EXPECT_EQ(Contents(firstPath), JpegLikeBytes(3000));

  FakeMedia next;
  next.mHasPicture = true;
  const std::wstring nextUrl = ServePicture(JpegLikeBytes(4000), L"image/png");
  next.mPictureUrl.assign(nextUrl.begin(), nextUrl.end());
  NotifyAndLetArtArrive(*plugin, &next);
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
  NotifyAndLetArtArrive(*plugin, &first);
  NotifyAndLetArtArrive(*plugin, nullptr);
  EXPECT_EQ(ArtFilesLeft().size(), 0u);
  NotifyAndLetArtArrive(*plugin, &next);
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
    NotifyAndLetArtArrive(*plugin, &media);
    EXPECT_EQ(PictureRequestCount(), requestsBefore) << what << " was requested";
    EXPECT_EQ(ArtPathOf(*plugin), track.FolderPicture()) << what;
    EXPECT_EQ(ArtFilesLeft().size(), 0u) << what;
  }
  const long requestsBefore = PictureRequestCount();
  FakeMedia media = track.Media(ServePicture(JpegLikeBytes(2000), L"image/jpeg"));
  NotifyAndLetArtArrive(*plugin, &media);
  EXPECT_EQ(PictureRequestCount(), requestsBefore + 1) << "the handler sees the player's own URLs";
  EXPECT_EQ(ArtFilesLeft().size(), 1u);
}

// A picture coming from a plug-in of its own, answered only on the thread
// that registered the handler, as an apartment-model player answers.
TEST_F(AlbumArtFilesTest, APictureHandlerBoundToThePlayersThreadGivesTheArt) {
  mNamespace.reset();
  mNamespace =
      std::make_unique<PictureNamespace>(std::vector<std::wstring>{}, HandlerThreads::kRegisteringOnly);
  ASSERT_TRUE(mNamespace->Registered());
  TrackFolder track;
  auto plugin = MakePluginWithFakeEngine(false);
  const long refusedBefore = player_sim::WrongThreadPictureCalls();
  FakeMedia media = track.Media(ServePicture(JpegLikeBytes(40000), L"image/jpeg"));
  const auto started = Clock::now();
  NotifyAndLetArtArrive(*plugin, &media);
  std::printf("thread-bound handler: the art arrived after %lld ms\n", MillisecondsSince(started));
  EXPECT_EQ(player_sim::WrongThreadPictureCalls(), refusedBefore)
      << "the handler was called on another thread";
  const std::wstring copy = ArtPathOf(*plugin);
  EXPECT_NE(copy.find(L"Lumatide Art "), std::wstring::npos);
  std::string utf8(plugin->Host()->GetTrackRecords().AlbumArtPath().mText);
  EXPECT_EQ(Contents(utf8), JpegLikeBytes(40000));
}

// Handlers that never finish: the player's thread never waits for them,
// the folder's picture stands in at the deadline, and nothing of the read
// is left but what the handler itself keeps.
TEST_F(AlbumArtFilesTest, AStalledPictureNeverHoldsThePlayerAndEndsAtTheDeadline) {
  FakeEngine::Instance().Reset();
  TrackFolder track;
  TestWindow pane{0, 0, 320, 200};
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_NE(RenderUntilAttached(*plugin, UniformLevels(128, 0), 10), 0);
  const int32_t moduleLocksBefore = ModuleLock::Count();
  const struct {
    const char* what;
    std::string firstBytes;
    StalledAbort abort;
  } cases[] = {
      {"stalled before any data", "", StalledAbort::kEnds},
      {"stalled after some data", JpegLikeBytes(3000), StalledAbort::kEnds},
      {"ignores the abort", JpegLikeBytes(3000), StalledAbort::kIgnored},
  };
  for (const auto& c : cases) {
    FakeMedia media = track.Media(player_sim::ServeStalledPicture(c.firstBytes, L"image/jpeg", c.abort));
    const int threadsBefore = ThreadsOfThisProcess();
    const long requestsBefore = PictureRequestCount();
    const int tracksBefore = FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeTrack);
    const int artsBefore = FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt);
    const auto started = Clock::now();
    plugin->NotifyNewMedia(&media);
    const long long returnedAfter = MillisecondsSince(started);
    EXPECT_EQ(FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeTrack), tracksBefore + 1) << c.what;
    EXPECT_EQ(FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt), artsBefore)
        << c.what << ": 'CArt' before the picture or its deadline";
    EXPECT_TRUE(PumpUntil(
        [&] { return FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt) > artsBefore; },
        std::chrono::seconds(10)))
        << c.what;
    const long long artAfter = MillisecondsSince(started);
    std::printf("%s: NotifyNewMedia returned after %lld ms, 'CArt' came after %lld ms\n", c.what,
                returnedAfter, artAfter);
    // Generous bounds for a loaded machine: no wait, and the 2 s deadline.
    EXPECT_LT(returnedAfter, 1000) << c.what;
    EXPECT_GE(artAfter, 1500) << c.what << ": the read was given up early";
    EXPECT_LT(artAfter, 5000) << c.what;
    EXPECT_EQ(FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt), artsBefore + 1) << c.what;
    EXPECT_EQ(ArtPathOf(*plugin), track.FolderPicture()) << c.what;
    EXPECT_EQ(ArtFilesLeft().size(), 0u) << c.what << ": no partial copy";
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore) << c.what;
    EXPECT_EQ(PictureRequestCount(), requestsBefore + 1) << c.what;

    // The same item again: not read again, and its art goes out at once.
    NotifyAndLetArtArrive(*plugin, &media);
    EXPECT_EQ(FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt), artsBefore + 2) << c.what;
    EXPECT_EQ(PictureRequestCount(), requestsBefore + 1) << c.what;
    EXPECT_EQ(ArtPathOf(*plugin), track.FolderPicture()) << c.what;
  }
  // The handler that ignored the abort still holds its bind, and with it
  // our callback: the module stays loaded until the player lets go.
  EXPECT_EQ(ModuleLock::Count(), moduleLocksBefore + 1);
  mNamespace.reset();
  EXPECT_EQ(ModuleLock::Count(), moduleLocksBefore) << "a callback outlived its bind";
  mNamespace = std::make_unique<PictureNamespace>(std::vector<std::wstring>{L"http", L"ftp", L"file"});
  plugin->Destroy();
}

// A read still going is given up by the next track, a stop and the last
// release; its late callbacks change nothing.
TEST_F(AlbumArtFilesTest, ANewTrackAStopOrTheLastReleaseAbortsARead) {
  FakeEngine::Instance().Reset();
  TrackFolder track;
  TestWindow pane{0, 0, 320, 200};
  for (const char* ending : {"a new track", "a stop", "the last release"}) {
    auto plugin = MakePluginWithFakeEngine(false);
    plugin->Create(pane.Get());
    ASSERT_NE(RenderUntilAttached(*plugin, UniformLevels(128, 0), 10), 0) << ending;
    FakeMedia stalled = track.Media(player_sim::ServeStalledPicture(JpegLikeBytes(3000), L"image/jpeg"));
    plugin->NotifyNewMedia(&stalled);
    ASSERT_TRUE(plugin->Host()->GetTrackRecords().ArtPending()) << ending;
    const int artsBefore = FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt);
    FakeMedia next;
    if (std::string(ending) == "a new track") {
      NotifyAndLetArtArrive(*plugin, &next);
      EXPECT_EQ(FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt), artsBefore + 1) << ending;
    } else if (std::string(ending) == "a stop") {
      plugin->Destroy();
      EXPECT_FALSE(plugin->Host()->GetTrackRecords().ArtPending()) << ending;
    } else {
      plugin.reset();
    }
    EXPECT_EQ(ArtFilesLeft().size(), 0u) << ending << ": the partial copy stayed";
    // Past the deadline of the aborted read: nothing more reaches the engine.
    const int artsAfterEnd = FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt);
    PumpUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_EQ(FakeEngine::Instance().Count(FakeEngineCall::kSend, kCodeCoverArt), artsAfterEnd) << ending;
    if (plugin) {
      EXPECT_FALSE(plugin->Host()->GetTrackRecords().ArtPending()) << ending;
    }
  }
}

// The most the process's committed memory rises above its level at the
// start while work runs, sampled every millisecond on a thread of its own.
double PeakRiseMiB(const std::function<void()>& work) {
  auto committed = [] {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return int64_t(counters.PagefileUsage);
  };
  const int64_t before = committed();
  std::atomic<int64_t> peak{before};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      const int64_t now = committed();
      if (now > peak) peak = now;
      Sleep(1);
    }
  });
  work();
  sampling = false;
  sampler.join();
  return double(peak - before) / (1024.0 * 1024.0);
}

// Streamed to its file as it comes: the process holds far less than the
// picture while a 16 MiB one is read.
TEST_F(AlbumArtFilesTest, ASixteenMebibytePictureIsNeverHeldInMemory) {
  TrackFolder track;
  auto plugin = MakePluginWithFakeEngine(false);
  const size_t size = AlbumArtFiles::kMaxPictureBytes;
  FakeMedia media = track.Media(ServePicture(JpegLikeBytes(size), L"image/jpeg"));
  // The measurement itself sees a picture held for a moment.
  const double heldMiB = PeakRiseMiB([&] {
    const std::string held = JpegLikeBytes(size);
    Sleep(50);
  });
  ASSERT_GT(heldMiB, 12.0) << "the measurement cannot see a 16 MiB block";

  long long took = 0;
  const double readMiB = PeakRiseMiB([&] {
    const auto started = Clock::now();
    NotifyAndLetArtArrive(*plugin, &media);
    took = MillisecondsSince(started);
  });
  std::printf(
      "16 MiB picture: read in %lld ms; committed memory rose by %.2f MiB at its peak (%.2f MiB with "
      "the picture held)\n",
      took, readMiB, heldMiB);
  std::string utf8(plugin->Host()->GetTrackRecords().AlbumArtPath().mText);
  ASSERT_NE(utf8.find("Lumatide Art "), std::string::npos);
  EXPECT_EQ(Contents(utf8).size(), size);
  EXPECT_LT(readMiB, 8.0) << "the picture was held in memory";
}

TEST_F(AlbumArtFilesTest, TheSameUrlIsReadOnceWhileItsCopyIsKept) {
  TrackFolder track;
  auto plugin = MakePluginWithFakeEngine(false);
  FakeMedia media = track.Media(ServePicture(JpegLikeBytes(5000), L"image/jpeg"));
  const long requestsBefore = PictureRequestCount();
  NotifyAndLetArtArrive(*plugin, &media);
  const std::wstring firstCopy = ArtPathOf(*plugin);
  NotifyAndLetArtArrive(*plugin, &media);
  NotifyAndLetArtArrive(*plugin, &media);
  EXPECT_EQ(PictureRequestCount(), requestsBefore + 1);
  EXPECT_EQ(ArtPathOf(*plugin), firstCopy);
  EXPECT_NE(firstCopy.find(L"Lumatide Art "), std::wstring::npos);
  EXPECT_EQ(ArtFilesLeft().size(), 1u);

  // Once a track without it has taken its copy away, it is read again.
  NotifyAndLetArtArrive(*plugin, nullptr);
  NotifyAndLetArtArrive(*plugin, &media);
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

// Only whole names of our own, made by a process that no longer runs, are
// swept at the first read: never a user's file that only starts alike,
// never a folder, and a link only as a link.
TEST_F(AlbumArtFilesTest, TheSweepDeletesOnlyCopiesOfEndedProcesses) {
  // The running one first, so the ended one's id cannot be handed to it.
  const ChildProcess running(false);
  const ChildProcess ended(true);
  ASSERT_NE(running.Id(), 0u);
  ASSERT_NE(ended.Id(), 0u);
  ASSERT_NE(running.Id(), ended.Id());
  const std::wstring folder = TemporaryFolder();
  const std::wstring dead = std::to_wstring(ended.Id());
  const std::wstring target = folder + L"album-art-test-link-target.jpg";
  std::ofstream(target.c_str()) << "the link's target";
  enum Kind { kFile, kFolder, kLink };
  const struct {
    std::wstring name;
    Kind kind;
    bool deleted;
  } cases[] = {
      {L"Lumatide Art " + dead + L"-1.jpg", kFile, true},
      {L"Lumatide Art " + dead + L"-12.png", kFile, true},
      {L"Lumatide Art " + dead + L"-3.part", kFile, true},
      {L"Lumatide Art 5-notes.docx", kFile, false},
      {L"Lumatide Art 4000001-draft.txt", kFile, false},
      {L"Lumatide Art " + dead + L"-2.docx", kFile, false},
      {L"Lumatide Art " + dead + L"-2.jpg.txt", kFile, false},
      {L"Lumatide Art " + dead + L"-02.jpg", kFile, false},
      {L"Lumatide Art " + dead + L"-.jpg", kFile, false},
      {L"Lumatide Art " + dead + L"-99999999999.jpg", kFile, false},
      {L"Lumatide Art " + std::to_wstring(running.Id()) + L"-1.jpg", kFile, false},
      {L"Lumatide Art " + std::to_wstring(GetCurrentProcessId()) + L"-900.jpg", kFile, false},
      {L"Lumatide Art " + dead + L"-4.jpg", kFolder, false},
      {L"Lumatide Art " + dead + L"-5.jpg", kLink, true},
  };
  for (const auto& c : cases) {
    const std::wstring path = folder + c.name;
    if (c.kind == kFile) {
      std::ofstream(path.c_str()) << "someone's";
    } else if (c.kind == kFolder) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    } else {
      ASSERT_TRUE(CreateSymbolicLinkW(path.c_str(), target.c_str(), 0)) << GetLastError();
    }
  }

  LoopedArtFiles files;
  UtilStr path;
  ASSERT_EQ(files.CopyToFile(ServePicture(JpegLikeBytes(100), L"image/jpeg"), &path), Copy::kDone);
  for (const auto& c : cases) {
    const std::wstring planted = folder + c.name;
    const std::string what(c.name.begin(), c.name.end());
    EXPECT_EQ(GetFileAttributesW(planted.c_str()) == INVALID_FILE_ATTRIBUTES, c.deleted) << what;
    if (c.kind == kFolder)
      RemoveDirectoryW(planted.c_str());
    else
      DeleteFileW(planted.c_str());
  }
  std::ifstream kept(target.c_str());
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "the link's target") << "the link's target was touched";
  kept.close();
  DeleteFileW(target.c_str());
}

}  // namespace
