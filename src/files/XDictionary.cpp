/*
 * Keeps tagged 64-bit values under text keys, in a chained table that calls back into TextKeys for
 * hashing and comparing. A lookup turns the caller's key into a probe of pointer and length, and
 * the table hashes and matches that probe. Hash and match must agree on case: in case-insensitive
 * mode both fold ASCII letters to upper case, so keys that differ only in letter case land in the
 * same bucket and are treated as one key.
 */
#include "files/XDictionary.h"

#include <bit>
#include <cstring>

namespace {

// Only the bytes 'a' to 'z' change; bytes above 127 pass through, so non-ASCII letters stay
// case-sensitive.
inline uint8_t FoldUpper(uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') ? byte - 32 : byte;
}

}  // namespace

XDictionary::~XDictionary() = default;

uint32_t XDictionary::HashKey(const char* key, int length, bool caseSensitive) {
  constexpr uint32_t c1 = 0xcc9e2d51;
  constexpr uint32_t c2 = 0x1b873593;
  const auto* bytes = reinterpret_cast<const uint8_t*>(key);
  // Every byte is folded before it is mixed in, so "Key" and "KEY" hash the same, which Matches
  // needs in this mode.
  if (!caseSensitive) {
    uint32_t h = 0x3e365edd;
    for (int i = 0; i < length; ++i) h = h * c1 + FoldUpper(bytes[i]);
    return std::rotl(h, 17);
  }
  // The length is mixed in first, and the tail bytes before the full blocks. For length 6,
  // blocksEnd is 4 and tail is 2: bytes 4 and 5 go in first, then one block made of bytes 0 to 3.
  uint32_t h = 0x3e365edd ^ (static_cast<uint32_t>(length) * c2);
  const int blocksEnd = length & ~3;
  if (const int tail = length & 3) {
    if (tail == 3) h ^= uint32_t(bytes[blocksEnd + 2]) << 16;
    if (tail >= 2) h ^= uint32_t(bytes[blocksEnd + 1]) << 8;
    h ^= bytes[blocksEnd];
    h *= c1;
    h = std::rotl(h, 14);
  }
  for (int i = 0; i < blocksEnd; i += 4) {
    uint32_t k = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                 uint32_t(bytes[i + 3]) << 24;
    k *= c1;
    k = std::rotl(k, 15);
    h ^= k * c2;
    h = h * 16 + std::rotl(h, 13) + 0xe6546b64;
  }
  return std::rotl(h, 17);
}

uint32_t XDictionary::TextKeys::Hash(Probe probe) const {
  return HashKey(probe.mText, probe.mLength, mCaseSensitive);
}

bool XDictionary::TextKeys::Matches(const UtilStr& stored, Probe probe) const {
  // Comparing lengths first keeps memcmp and the loop inside both keys.
  if (stored.mLength != probe.mLength) return false;
  if (mCaseSensitive) return std::memcmp(stored.mText, probe.mText, size_t(probe.mLength)) == 0;
  const auto* a = reinterpret_cast<const uint8_t*>(stored.mText);
  const auto* b = reinterpret_cast<const uint8_t*>(probe.mText);
  for (int i = 0; i < probe.mLength; ++i)
    if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  return true;
}

uint32_t XDictionary::Lookup(const char* key, int keyLength, int64_t* value) const {
  // A null key is looked up as the empty key, and the length is set before strlen could touch the
  // null pointer.
  if (!key) keyLength = 0;
  if (keyLength < 0) keyLength = static_cast<int>(std::strlen(key));
  const Entry* entry = mTable.Find({key, keyLength});
  if (value) *value = entry ? entry->mValue : 0;
  // TagFound is added so that an entry stored with tag 0 still reads as present.
  return entry ? entry->mTag | TagFound : 0;
}

bool XDictionary::Insert(const UtilStr& key, int64_t value, uint32_t tag) {
  return mTable.Insert(key, value, tag);
}

void XDictionary::Reserve(int more) {
  mTable.Reserve(more);
}

void XDictionary::Clear() {
  mTable.Clear();
}

bool XDictionary::Next(Cursor& cursor, const Entry** entry, int64_t* value, uint32_t* tag) const {
  const Entry* next = mTable.Next(cursor);
  if (!next) return false;
  if (entry) *entry = next;
  if (value) *value = next->mValue;
  if (tag) *tag = next->mTag;
  return true;
}
