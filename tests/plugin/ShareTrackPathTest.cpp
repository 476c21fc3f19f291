// A track named by a path relative to the current folder, as a player started
// from a share may give it: the art found beside it is named by its full
// path on the share, however long, since the engine reads the record later
// and may not resolve a long relative path at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FakeMedia.h"
#include "HostTestSupport.h"
#include "PluginTestSupport.h"
#include "plugin/PlayerHost.h"

namespace {

using host_test::ScratchFolder;
using host_test::ToUtf8;

bool RunsUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A folder on a share, named \\server\share\...: Wine serves
// \\server\share from the prefix's dosdevices\unc\server\share; Windows
// has the drive's administrative share on the local machine.
class ShareFolder {
 public:
  ShareFolder() {
    const std::wstring name = L"bc-share-" + std::to_wstring(GetCurrentProcessId());
    if (RunsUnderWine()) {
      wchar_t prefix[MAX_PATH] = {};
      if (GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) == 0) return;
      std::wstring folder = L"Z:" + std::wstring(prefix) + L"/dosdevices/unc";
      for (wchar_t& unit : folder) {
        if (unit == L'/') unit = L'\\';
      }
      for (const wchar_t* part : {L"", L"\\bcserver", L"\\bcserver\\bcshare"}) {
        CreateDirectoryW((folder + part).c_str(), nullptr);
      }
      mPath = L"\\\\bcserver\\bcshare\\" + name;
    } else {
      wchar_t temp[MAX_PATH] = {};
      const DWORD length = GetTempPathW(MAX_PATH, temp);
      if (length < 3 || temp[1] != L':') return;
      mPath = std::wstring(L"\\\\localhost\\") + temp[0] + L"$" + std::wstring(temp + 2, length - 3) + L"\\" +
              name;
    }
    ScratchFolder::RemoveTree(Prefixed(L""));
    if (!CreateDirectoryW(mPath.c_str(), nullptr)) mPath.clear();
  }
  ShareFolder(const ShareFolder&) = delete;
  ShareFolder& operator=(const ShareFolder&) = delete;
  ~ShareFolder() {
    if (!mPath.empty()) ScratchFolder::RemoveTree(Prefixed(L""));
  }

  const std::wstring& Path() const { return mPath; }
  // The long-path form of a path below the folder, for the test's own calls.
  std::wstring Prefixed(const std::wstring& relative) const {
    return L"\\\\?\\UNC\\" + mPath.substr(2) + (relative.empty() ? L"" : L"\\" + relative);
  }

 private:
  std::wstring mPath;
};

class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::wstring& folder) : mSaved(host_test::CurrentFolder()) {
    mSwitched = SetCurrentDirectoryW(folder.c_str()) != FALSE;
  }
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;
  ~CurrentFolderScope() { SetCurrentDirectoryW(mSaved.c_str()); }
  bool Switched() const { return mSwitched; }

 private:
  std::wstring mSaved;
  bool mSwitched = false;
};

TEST(ShareTrackPathTest, ALongRelativeTrackPathOnAShareNamesTheFullArtPath) {
  const ShareFolder share;
  ASSERT_FALSE(share.Path().empty()) << "no share folder";
  std::wstring album;
  for (int level = 0; level < 6; ++level) {
    if (!album.empty()) album += L"\\";
    album += L"Folder " + std::to_wstring(level) + L" of an album with a rather long name, as some are";
    ASSERT_TRUE(CreateDirectoryW(share.Prefixed(album).c_str(), nullptr)) << GetLastError();
  }
  const UniqueFile art(CreateFileW(share.Prefixed(album + L"\\Folder.jpg").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(art);
  const std::wstring track = album + L"\\01 Track.wma";
  ASSERT_GT(track.size(), 350u);

  const CurrentFolderScope current(share.Path());
  ASSERT_TRUE(current.Switched()) << GetLastError();
  auto plugin = MakePluginWithFakeEngine(false);
  FakeMedia media;
  media.mHasSource = true;
  media.mSourceUrl = reinterpret_cast<const char16_t*>(track.c_str());
  plugin->Host()->UpdateTrack(&media);

  const TrackRecords& records = plugin->Host()->GetTrackRecords();
  EXPECT_EQ(std::string(records.AlbumArtPath().mText),
            ToUtf8(share.Path() + L"\\" + album + L"\\Folder.jpg"));
  EXPECT_EQ(records.CoverArt().mKind, CoverArtRecord::kUtf8File);
  plugin.reset();
}

}  // namespace
