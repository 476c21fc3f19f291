/*
 * Keeps tagged 64-bit values under 64-bit integer keys in a chained table. IntegerKeys supplies
 * the hash and plain equality, and every method hands its work to that table.
 */
#include "files/XIntDictionary.h"

XIntDictionary::~XIntDictionary() = default;

uint32_t XIntDictionary::HashKey(int64_t key) {
  uint64_t k = static_cast<uint64_t>(key);
  // The shifts fold the upper 32 bits into the lower ones before the cast, so keys that differ
  // only in their high half still get different hashes.
  k = ~k + (k << 18);
  k ^= k >> 31;
  k *= 21;
  k ^= k >> 11;
  k += k << 6;
  k ^= k >> 22;
  return static_cast<uint32_t>(k);
}

const XIntDictionary::Entry* XIntDictionary::Find(int64_t key) const {
  return mTable.Find(key);
}

XIntDictionary::Entry* XIntDictionary::Find(int64_t key) {
  return mTable.Find(key);
}

bool XIntDictionary::Insert(int64_t key, int64_t value, uint32_t tag) {
  return mTable.Insert(key, value, tag);
}

void XIntDictionary::Reserve(int more) {
  mTable.Reserve(more);
}

void XIntDictionary::Clear() {
  mTable.Clear();
}

bool XIntDictionary::Next(Cursor& cursor, const Entry** entry) const {
  const Entry* next = mTable.Next(cursor);
  // At the end *entry is set to null.
  if (entry) *entry = next;
  return next != nullptr;
}
