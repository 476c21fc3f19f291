// Chained hash table of tagged 64-bit values, shared by the keyed tables.
// KeyKind says what a key is and how it hashes and compares:
//   Key                      the stored key, copied into its entry
//   Probe                    what a lookup compares with a stored key
//   Probe ProbeOf(const Key&)
//   uint32_t Hash(Probe) const
//   bool Matches(const Key&, Probe) const
//   kKeepsBucketsPastCap     past 2^31 buckets, keep the count instead of capping it
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "files/EntryPool.h"
#include "files/TableGrowth.h"
#include "files/ValueTags.h"

template <class KeyKind>
class ChainedTable {
 public:
  using Key = typename KeyKind::Key;
  using Probe = typename KeyKind::Probe;

  struct Entry {
    Key mKey;
    uint32_t mTag;
    int64_t mValue;
    Entry* mNext;
  };
  // Position of a walk with Next; starts zeroed.
  struct Cursor {
    const Entry* mEntry = nullptr;
    uint32_t mBucket = 0;
  };

  explicit ChainedTable(KeyKind keys = {}) : mKeys(keys) {}
  ChainedTable(const ChainedTable&) = delete;
  ChainedTable& operator=(const ChainedTable&) = delete;
  ~ChainedTable() { Clear(); }

  const Entry* Find(Probe probe) const {
    if (mBucketCount == 0) return nullptr;
    const Entry* entry = mBuckets[mKeys.Hash(probe) & (mBucketCount - 1)];
    while (entry && !mKeys.Matches(entry->mKey, probe)) entry = entry->mNext;
    return entry;
  }
  Entry* Find(Probe probe) { return const_cast<Entry*>(std::as_const(*this).Find(probe)); }

  bool Insert(const Key& key, int64_t value, uint32_t tag) {
    tag &= ~TagFound;
    Reserve(1);
    const Probe probe = KeyKind::ProbeOf(key);
    if (Entry* existing = Find(probe)) {
      // Setting an owned object again keeps it alive.
      if (existing->mValue != value || !(tag & TagOwned)) ReleaseValue(existing->mTag, existing->mValue);
      existing->mTag = tag;
      existing->mValue = value;
      return true;
    }
    void* room = mBucketCount ? mPool.Take() : nullptr;
    if (!room) {
      // Out of memory: the value cannot be kept, so an owned one is let go.
      ReleaseValue(tag, value);
      return false;
    }
    Entry*& head = mBuckets[mKeys.Hash(probe) & (mBucketCount - 1)];
    head = new (room) Entry{key, tag, value, head};
    ++mCount;
    return true;
  }

  void Reserve(int more) {
    const int64_t wanted = int64_t(mCount) + more;
    if (int64_t(mThreshold) >= wanted) return;
    const uint32_t buckets = GrownBucketCount(wanted, mBucketCount, KeyKind::kKeepsBucketsPastCap);
    if (more > 0) mPool.Reserve(size_t(more));
    if (buckets == mBucketCount) return;
    // Not calloc: the tables take all their memory from the non-throwing
    // operator new, where a test can make any allocation fail.
    auto* fresh = static_cast<Entry**>(::operator new(size_t(buckets) * kBucketBytes, std::nothrow));
    if (!fresh) return;  // the table keeps working with longer chains
    std::memset(fresh, 0, size_t(buckets) * kBucketBytes);
    mBuckets.reset(fresh);
    mBucketCount = buckets;
    mThreshold = GrowThresholdFor(buckets);
    // Oldest first, each to the head of its chain: newer entries stay in front.
    mPool.ForEach([this](Entry* entry) {
      Entry*& head = mBuckets[mKeys.Hash(KeyKind::ProbeOf(entry->mKey)) & (mBucketCount - 1)];
      entry->mNext = head;
      head = entry;
    });
  }

  void Clear() {
    mPool.ForEach([](Entry* entry) {
      ReleaseValue(entry->mTag, entry->mValue);
      entry->~Entry();
    });
    mPool.Rewind();
    if (mBucketCount) std::memset(mBuckets.get(), 0, size_t(mBucketCount) * kBucketBytes);
    mCount = 0;
  }

  // The entry after the cursor in bucket order, or null at the end.
  const Entry* Next(Cursor& cursor) const {
    const Entry* next = nullptr;
    uint32_t bucket = cursor.mBucket;
    if (cursor.mEntry) {
      next = cursor.mEntry->mNext;
      if (!next) ++bucket;
    }
    while (!next && bucket < mBucketCount) {
      next = mBuckets[bucket];
      if (!next) ++bucket;
    }
    cursor.mEntry = next;
    cursor.mBucket = next ? bucket : mBucketCount;
    return next;
  }

  int32_t Count() const { return mCount; }
  uint32_t BucketCount() const { return mBucketCount; }
  uint32_t GrowThreshold() const { return mThreshold; }
  const KeyKind& Keys() const { return mKeys; }

 private:
  // The bucket array holds pointers, so this sizeof of a pointer is meant.
  static constexpr size_t kBucketBytes = sizeof(Entry*);  // NOLINT(bugprone-sizeof-expression)

  struct FreeDeleter {
    void operator()(Entry** buckets) const { ::operator delete(buckets); }
  };

  static void ReleaseValue(uint32_t tag, int64_t value) {
    if ((tag & TagOwned) && value) ValueObject(value)->Release();
  }

  std::unique_ptr<Entry*[], FreeDeleter> mBuckets;
  uint32_t mBucketCount = 0;
  int32_t mCount = 0;
  uint32_t mThreshold = 0;
  [[no_unique_address]] KeyKind mKeys;
  EntryPool<Entry> mPool;
};
