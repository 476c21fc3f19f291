// Every allocation of the tables, the tokenizer and the settings parser made
// to fail in turn: each run ends with a defined result, gives back all it
// took, and (under the sanitizers) touches no memory it does not own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CountedObject.h"
#include "FailingAllocator.h"
#include "files/ValueTable.h"
#include "files/XDictionary.h"
#include "files/XIntDictionary.h"
#include "runtime/ResultCodes.h"

namespace {

std::string Describe(uint32_t tag, int64_t value) {
  if (tag & TagText) return "text:" + std::string(ValueText(value)->mText, size_t(ValueText(value)->mLength));
  if (tag & TagReal) return "real:" + std::to_string(ValueReal(value));
  return "integer:" + std::to_string(value);
}

// Every entry of both tables, sorted, one per line.
std::string Contents(const ValueTable& table) {
  std::vector<std::string> lines;
  XDictionary::Cursor textCursor;
  const XDictionary::Entry* textEntry;
  while (table.TextKeyed().Next(textCursor, &textEntry, nullptr, nullptr))
    lines.push_back(std::string(textEntry->mKey.mText, size_t(textEntry->mKey.mLength)) + " = " +
                    Describe(textEntry->mTag, textEntry->mValue));
  XIntDictionary::Cursor numberCursor;
  const XIntDictionary::Entry* numberEntry;
  while (table.NumberKeyed().Next(numberCursor, &numberEntry))
    lines.push_back(std::to_string(numberEntry->mKey) + " = " +
                    Describe(numberEntry->mTag, numberEntry->mValue));
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

struct Outcome {
  int32_t result;
  std::string contents;
  int64_t allocations;
  bool failed;
  int64_t leaked;
};

// Parses text with the failAt-th allocation failing (0: none; exhausted: and
// every later one) and compares the live allocations once the table is gone.
Outcome ParseFailing(const std::string& text, int64_t failAt, bool exhausted) {
  Outcome outcome;
  // Room for the contents before counting, so that keeping them takes nothing.
  outcome.contents.reserve(size_t(1) << 16);
  const int64_t before = LiveAllocations();
  {
    ValueTable table(true);
    {
      const FailingAllocation failing(failAt, exhausted);
      outcome.result = table.Parse(text.data(), int(text.size()));
      outcome.allocations = failing.Allocations();
      outcome.failed = failing.Failed();
    }
    outcome.contents.assign(Contents(table));
  }
  outcome.leaked = LiveAllocations() - before;
  return outcome;
}

std::vector<std::filesystem::path> SeedCorpus() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(BC_VALUE_TABLE_CORPUS))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(AllocationFailure, SeedCorpusParsesCleanlyWhicheverAllocationFails) {
  const std::vector<std::filesystem::path> corpus = SeedCorpus();
  ASSERT_FALSE(corpus.empty());
  for (const std::filesystem::path& path : corpus) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = ReadAll(path);
    const Outcome whole = ParseFailing(text, 0, false);
    ASSERT_EQ(whole.leaked, 0);
    ASSERT_GT(whole.allocations, 0);
    for (const bool exhausted : {false, true}) {
      for (int64_t failAt = 1; failAt <= whole.allocations; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(whole.allocations) +
                     (exhausted ? " and every later one" : " alone"));
        const Outcome outcome = ParseFailing(text, failAt, exhausted);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.leaked, 0);
        if (outcome.result == kErrOutOfMemory) continue;
        // A failure the parser absorbed may cost speed, never a setting.
        EXPECT_EQ(outcome.result, whole.result);
        EXPECT_EQ(outcome.contents, whole.contents);
      }
    }
  }
}

TEST(AllocationFailure, InsertReportsAnEntryItCannotStore) {
  for (int64_t failAt = 1;; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    int releases = 0;
    XDictionary texts;
    XIntDictionary numbers;
    const UtilStr key("key");
    auto* textValue = new CountedObject(&releases);
    auto* numberValue = new CountedObject(&releases);
    bool textStored, numberStored, failed;
    {
      const FailingAllocation failing(failAt);
      textStored = texts.Insert(key, ObjectValue(textValue), TagOwned);
      numberStored = numbers.Insert(7, ObjectValue(numberValue), TagOwned);
      failed = failing.Failed();
    }
    EXPECT_EQ(texts.Count(), textStored ? 1 : 0);
    EXPECT_EQ(numbers.Count(), numberStored ? 1 : 0);
    EXPECT_EQ(releases, int(!textStored) + int(!numberStored)) << "a refused owned value is released at once";
    if (!failed) break;
  }
}

}  // namespace
