/*
 * Tests Trace's channel routing table, its log folder set-up and its hooks. A table entry packs
 * the channel number under kTraceChannelMask and the route flags above it: SetTraceChannel(6,
 * kTraceToConsole | kTraceNewline) is stored as 0x12000006. Messages go through TracePrintf,
 * TraceText or TraceWrite, and the callback sees the channel with the table's route combined with
 * the caller's own high bits. The fixture saves the table and gLogFolder in SetUp and restores
 * both in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingSink.h"
#include "platform/Platform.h"
#include "runtime/Trace.h"

#ifdef _WIN32
#include <windows.h>

#include "files/SpecialFolders.h"
#include "text/UtilStr.h"
#else
#include <sys/mman.h>
#endif

namespace {

// Filled by RecordTrace, the callback the fixture installs. SetUp clears it.
std::vector<std::pair<uint32_t, std::string>> gTraced;

void RecordTrace(uint32_t channel, const char* text) {
  gTraced.emplace_back(channel, text);
}

std::vector<uint32_t> TableEntries() {
  const TraceChannelTable& table = GetTraceChannelTable();
  return std::vector<uint32_t>(table.mEntries, table.mEntries + table.mCount);
}

// Every test leaves the routing table, the log folder and the hooks as it found them.
class TraceTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTraceSetUp();
    mSavedEntries = TableEntries();
    std::memcpy(mSavedFolder, gLogFolder, sizeof(mSavedFolder));
    gTraced.clear();
    SetTraceCallback(RecordTrace);
  }
  void TearDown() override {
    SetTraceCallback(nullptr);
    SetTraceSink(nullptr);
    // Removes every current entry first, because re-adding the saved ones alone would leave the
    // channels a test added behind.
    for (const uint32_t entry : TableEntries()) SetTraceChannel(entry & kTraceChannelMask, 0);
    for (const uint32_t entry : mSavedEntries)
      SetTraceChannel(entry & kTraceChannelMask, entry & ~kTraceChannelMask);
    std::memcpy(gLogFolder, mSavedFolder, sizeof(mSavedFolder));
  }

  std::vector<uint32_t> mSavedEntries;
  char mSavedFolder[kLogFolderSize];
};

// A page that faults when read: a message formatted from it would crash.
class UnreadablePage {
 public:
#ifdef _WIN32
  UnreadablePage() : mPage(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS)) {}
  ~UnreadablePage() {
    VirtualFree(mPage, 0, MEM_RELEASE);
  }
#else
  // One anonymous page with no access rights, so any read of it faults.
  UnreadablePage() : mPage(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~UnreadablePage() {
    munmap(mPage, 4096);
  }
#endif
  const char* Text() const {
    return static_cast<const char*>(mPage);
  }

 private:
  void* mPage;
};

// The log folder ends in a backslash, which is a separator only on Windows.
std::string AsDesktop(const std::filesystem::path& folder) {
#ifdef _WIN32
  return folder.string();
#else
  // SetUpTrace appends a backslash, which is no separator here, so a slash makes the log path fall
  // inside the blocker file.
  return folder.string() + "/";
#endif
}

}  // namespace

TEST_F(TraceTest, FirstUseSetUpPointsTheLogFolderAtTheDesktop) {
  EXPECT_TRUE(TraceSetUpDone());
#ifdef _WIN32
  BCFileSpec desktop;
  UtilStr path;
  ASSERT_EQ(GetSpecialFolder(desktop, FolderDesktop), 0);
  ASSERT_EQ(desktop.GetPath(&path), 0);
  // The default folder is the desktop path with a backslash appended.
  EXPECT_EQ(std::string(gLogFolder), std::string(path.mText) + "\\");
#else
  EXPECT_STREQ(gLogFolder, "\\") << "no desktop outside Windows";
#endif
  EXPECT_EQ(TableEntries(), std::vector<uint32_t>{0x02000001}) << "no key chord while the tests run";
}

TEST_F(TraceTest, DefaultTableSendsOnlyChannelOneToStandardOutput) {
  EXPECT_EQ(GetTraceChannelRoute(0x10000001), kTraceToConsole);
  EXPECT_EQ(GetTraceChannelRoute(1), kTraceToConsole);
  // The caller's high bits do not make a channel routed: 0x1000000A and 0x0000000C have no table
  // entry, so the functions return 0 and the callback gets nothing.
  for (const uint32_t silent : {0x10000000u, 0x1000000Au, 0x1000000Bu, 0x0000000Cu}) {
    EXPECT_EQ(GetTraceChannelRoute(silent), 0u) << std::hex << silent;
    EXPECT_EQ(TracePrintf(silent, "quiet %d", 1), 0) << std::hex << silent;
    EXPECT_EQ(TraceText(silent, "quiet"), 0) << std::hex << silent;
  }
  EXPECT_TRUE(gTraced.empty());
  EXPECT_EQ(TracePrintf(0x10000001, "describe %s", "me"), 1);
  // The caller's 0x10000000 combined with the table's console route 0x02000000 gives 0x12000001.
  EXPECT_EQ(gTraced, (std::vector<std::pair<uint32_t, std::string>>{{0x12000001, "describe me"}}));
}

TEST_F(TraceTest, UnroutedChannelFormatsNothing) {
  const UnreadablePage page;
  // Returns 0 without faulting, so the route is checked before the text is read or formatted.
  EXPECT_EQ(TracePrintf(0x1000000B, "%s", page.Text()), 0);
  EXPECT_EQ(TraceText(0x1000000B, page.Text()), 0);
}

TEST_F(TraceTest, SetTraceChannelReplacesRoutingAndRemovesByMovingTheLast) {
  SetTraceChannel(5, kTraceToFile);
  SetTraceChannel(6, kTraceToConsole | kTraceNewline);
  SetTraceChannel(7, kTraceToConsole);
  // SetTraceChannel(5, kTraceToFile) is stored as 0x01000005, which puts kTraceToFile at
  // 0x01000000.
  EXPECT_EQ(TableEntries(), (std::vector<uint32_t>{0x02000001, 0x01000005, 0x12000006, 0x02000007}));
  SetTraceChannel(5, kTraceToConsole);
  EXPECT_EQ(GetTraceChannelRoute(5), kTraceToConsole) << "replaced, not merged";
  SetTraceChannel(5, 0);
  // Removing 5 moved the last entry, 7, into its slot, so 6 now comes last.
  EXPECT_EQ(TableEntries(), (std::vector<uint32_t>{0x02000001, 0x02000007, 0x12000006}));
  SetTraceChannel(0, kTraceToConsole);
  SetTraceChannel(99, 0);
  // Channel 0 is not added, and removing the absent 99 changes nothing.
  EXPECT_EQ(TableEntries().size(), 3u);
  for (uint32_t channel = 100; channel < 140; ++channel) SetTraceChannel(channel, kTraceToConsole);
  EXPECT_EQ(TableEntries().size(), size_t(kTraceChannelCapacity)) << "a full table takes no more";
  EXPECT_EQ(GetTraceChannelRoute(128), kTraceToConsole);
  // The three kept entries plus channels 100 through 128 fill the table, and 129 finds no room.
  EXPECT_EQ(GetTraceChannelRoute(129), 0u);
}

TEST_F(TraceTest, KeyChordOpensTheDiagnosticChannels) {
  SetUpTrace("C:\\Desk", true);
  // Channel 1 plus the thirteen channels listed next. Channel 11 is left out.
  EXPECT_EQ(GetTraceChannelTable().mCount, 14);
  for (const uint32_t channel : {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 50, 70})
    EXPECT_EQ(GetTraceChannelRoute(channel), kTraceToConsole) << channel;
  EXPECT_EQ(GetTraceChannelRoute(11), 0u);
  EXPECT_STREQ(gLogFolder, "C:\\Desk\\");
}

TEST_F(TraceTest, LogFolderThatDoesNotFitFallsBackToTheLoneBackslash) {
  // kLogFolderSize - 2 characters plus the backslash plus the terminator fill the buffer exactly.
  // One more character no longer fits, and the folder falls back to a lone backslash.
  const std::string fits(kLogFolderSize - 2, 'f');
  SetUpTrace(fits.c_str(), false);
  EXPECT_EQ(std::string(gLogFolder), fits + "\\");
  const std::string tooLong(kLogFolderSize - 1, 'g');
  SetUpTrace(tooLong.c_str(), false);
  EXPECT_STREQ(gLogFolder, "\\");
  SetUpTrace(nullptr, false);
  EXPECT_STREQ(gLogFolder, "\\");
  EXPECT_EQ(TableEntries(), std::vector<uint32_t>{0x02000001});
}

TEST_F(TraceTest, LongMessagesArriveWhole) {
  // The bracket pair adds two characters, so the lengths fall on both sides of 510 and far beyond.
  for (const int length : {509, 510, 2000, 70000}) {
    gTraced.clear();
    const std::string text(size_t(length), 'm');
    EXPECT_EQ(TracePrintf(0x10000001, "[%s]", text.c_str()), 1);
    ASSERT_EQ(gTraced.size(), 1u);
    EXPECT_EQ(gTraced[0].second, "[" + text + "]") << "length " << length;
  }
}

TEST_F(TraceTest, FlaggedRoutesLikeTheConsoleAndIsHandedBack) {
  EXPECT_EQ(TraceWrite(0x20000009, "flagged"), kTraceFlagged);
  EXPECT_EQ(TraceWrite(0x02000009, "plain"), 0u);
  EXPECT_EQ(TraceWrite(0x20000009, nullptr), kTraceFlagged);
  SetTraceChannel(9, kTraceFlagged);
  // A route of kTraceFlagged alone still delivers, and TraceText hands the flag back as its
  // result.
  EXPECT_EQ(TraceText(9, "via table"), int(kTraceFlagged));
  EXPECT_EQ(gTraced.size(), 3u);
}

TEST_F(TraceTest, SinkHookGetsTheTextAndOneLineBreak) {
  RecordingSink sink;
  sink.mIndent = 1;
  SetTraceSink(&sink);
  // The caller's newline bit is set here but not in the next call, yet the sink gets exactly one
  // line break between the two messages. mIndent 1 indents each line after a break by four spaces,
  // and no break follows the last text.
  TracePrintf(0x10000001, "one\ntwo");
  TracePrintf(0x00000001, "three");
  EXPECT_EQ(sink.Text(), "one\n    two\n    three");
}

TEST_F(TraceTest, UnwritableLogFolderDropsOnlyTheFileOutput) {
  const std::filesystem::path blocker =
      std::filesystem::temp_directory_path() / ("bc-trace-blocker-" + std::to_string(PlatformProcessId()));
  std::ofstream(blocker) << "a file where the folder should be";
  // The log file would have to live inside a plain file.
  SetUpTrace(AsDesktop(blocker).c_str(), false);
  // gLogFolder now names a path under a plain file, so no log file can be created there.
  SetTraceChannel(5, kTraceToFile | kTraceToConsole);
  EXPECT_EQ(TracePrintf(0x10000005, "still %s", "delivered"), 1);
  SetTraceChannel(5, kTraceToFile);
  // The file-only route still counts as delivered, but nothing reaches the callback.
  EXPECT_EQ(TracePrintf(0x10000005, "file only"), 1);
  // 0x13000005 combines the caller's 0x10000000 with the file and console routes 0x03000000.
  EXPECT_EQ(gTraced, (std::vector<std::pair<uint32_t, std::string>>{{0x13000005, "still delivered"}}));
  std::filesystem::remove(blocker);
}
