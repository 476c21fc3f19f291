// Hash table of tagged 64-bit values under text keys, compared byte for byte
// or with ASCII letters folded to upper case.
#pragma once

#include <cstdint>

#include "files/ChainedTable.h"
#include "files/ValueTags.h"
#include "runtime/BCObject.h"
#include "text/UtilStr.h"

class XDictionary : public BCObject {
  struct TextKeys {
    struct Probe {
      const char* mText;
      int mLength;
    };
    using Key = UtilStr;
    static constexpr bool kKeepsBucketsPastCap = false;

    static Probe ProbeOf(const UtilStr& key) { return {key.mText, key.mLength}; }
    uint32_t Hash(Probe probe) const;
    bool Matches(const UtilStr& stored, Probe probe) const;

    int32_t mCaseSensitive;
  };
  using Table = ChainedTable<TextKeys>;

 public:
  using Entry = Table::Entry;
  using Cursor = Table::Cursor;

  explicit XDictionary(bool caseSensitive = true) : mTable(TextKeys{caseSensitive ? 1 : 0}) {}
  XDictionary(const XDictionary&) = delete;
  XDictionary& operator=(const XDictionary&) = delete;
  ~XDictionary() override;

  // The entry's tag with TagFound, or 0 (and *value 0) when the key is absent.
  uint32_t Lookup(const char* key, int keyLength, int64_t* value) const;
  // Sets the entry of key, releasing an owned value it replaces. False when
  // there is no memory for a new entry: the table is unchanged, and an owned
  // value has been released, since nothing keeps it.
  bool Insert(const UtilStr& key, int64_t value, uint32_t tag);
  // Makes room for `more` further entries.
  void Reserve(int more);
  // Removes every entry and releases owned values; the buckets stay.
  void Clear();
  // The next entry in bucket order, or false at the end. Outputs may be null.
  bool Next(Cursor& cursor, const Entry** entry, int64_t* value, uint32_t* tag) const;

  int32_t Count() const { return mTable.Count(); }
  uint32_t BucketCount() const { return mTable.BucketCount(); }
  uint32_t GrowThreshold() const { return mTable.GrowThreshold(); }
  bool IsCaseSensitive() const { return mTable.Keys().mCaseSensitive != 0; }

  static uint32_t HashKey(const char* key, int length, bool caseSensitive);

 private:
  Table mTable;
};
