// Hash table of tagged 64-bit values under 64-bit integer keys.
#pragma once

#include <cstdint>

#include "files/ChainedTable.h"
#include "files/ValueTags.h"
#include "runtime/BCObject.h"

class XIntDictionary : public BCObject {
  struct IntegerKeys {
    using Key = int64_t;
    using Probe = int64_t;
    static constexpr bool kKeepsBucketsPastCap = true;

    static int64_t ProbeOf(int64_t key) { return key; }
    static uint32_t Hash(int64_t key) { return HashKey(key); }
    static bool Matches(int64_t stored, int64_t key) { return stored == key; }
  };
  using Table = ChainedTable<IntegerKeys>;

 public:
  using Entry = Table::Entry;
  using Cursor = Table::Cursor;

  XIntDictionary() = default;
  XIntDictionary(const XIntDictionary&) = delete;
  XIntDictionary& operator=(const XIntDictionary&) = delete;
  ~XIntDictionary() override;

  Entry* Find(int64_t key);
  const Entry* Find(int64_t key) const;
  // Sets the entry of key, releasing an owned value it replaces. False when
  // there is no memory for a new entry: the table is unchanged, and an owned
  // value has been released, since nothing keeps it.
  bool Insert(int64_t key, int64_t value, uint32_t tag);
  // Makes room for `more` further entries.
  void Reserve(int more);
  // Removes every entry and releases owned values; the buckets stay.
  void Clear();
  // The next entry in bucket order, or false at the end.
  bool Next(Cursor& cursor, const Entry** entry) const;

  int32_t Count() const { return mTable.Count(); }
  uint32_t BucketCount() const { return mTable.BucketCount(); }
  uint32_t GrowThreshold() const { return mTable.GrowThreshold(); }

  static uint32_t HashKey(int64_t key);

 private:
  Table mTable;
};
