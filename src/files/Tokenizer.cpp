/*
 * Cuts a byte buffer into tokens in one pass of Tokenize. Each token is a 4-byte entry in mTokens
 * holding its type and source offset. A number's value, or the pointer to a string's or word's
 * text, goes into mValues under the token's index. Texts pass through mInterned, so equal texts
 * share one UtilStr that the dictionary holds as owned. Each Tokenize resets all three stores, and
 * the accessors decode an entry and convert its value by type.
 */
#include "files/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "text/TextFunctions.h"

namespace {

// Bytes 0 to 32 stay None and produce no token. Punctuation and brackets map in string order onto
// consecutive enum values: '+' is 16, '-' is 17, and so on to '@' at 34, then '(' at 48 to ']' at
// 53.
constexpr std::array<TokenType, 256> kByteTokens = [] {
  std::array<TokenType, 256> types{};
  for (int c = 33; c < 256; ++c) types[c] = TokenType::Other;
  const char punctuation[] = "+-*/\\%=!;:,.^&|~#$@";
  for (int i = 0; punctuation[i]; ++i) types[uint8_t(punctuation[i])] = TokenType(int(TokenType::Plus) + i);
  const char brackets[] = "(){}[]";
  for (int i = 0; brackets[i]; ++i) types[uint8_t(brackets[i])] = TokenType(int(TokenType::OpenParen) + i);
  return types;
}();

inline bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
inline bool IsLetter(uint8_t c) {
  // Setting bit 0x20 lowers an ASCII capital, so only A-Z and a-z pass, while bytes such as '@' or
  // '[' land outside the range.
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool IsWordStart(uint8_t c) {
  return IsLetter(c) || c == '_';
}
inline bool IsWordByte(uint8_t c) {
  return IsWordStart(c) || IsDigit(c) || c == '.';
}
inline int HexDigit(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  const uint8_t lower = c | 0x20;
  return (lower >= 'a' && lower <= 'f') ? lower - 'a' + 10 : -1;
}

}  // namespace

uint32_t Tokenizer::EntryAt(int index) const {
  uint32_t entry;
  std::memcpy(&entry, mTokens.mText + size_t(index) * 4, 4);
  return entry;
}

// 0 when the value could not be stored for lack of memory.
int64_t Tokenizer::ValueAt(int index) const {
  const XIntDictionary::Entry* entry = mValues.Find(index);
  return entry ? entry->mValue : 0;
}

TokenType Tokenizer::TokenTypeAt(int index) const {
  if (index < 0 || index >= mCount) return TokenType::None;
  // Example: the entry 0x00001403 is type 3 (Real) at offset 0x14, which is 20.
  return TokenType(EntryAt(index) & 0xFF);
}

int32_t Tokenizer::TokenOffset(int index) const {
  if (index < 0 || index >= mCount) return -1;
  return int32_t(EntryAt(index) >> 8);
}

int64_t Tokenizer::TokenInteger(int index) const {
  const TokenType type = TokenTypeAt(index);
  if (type != TokenType::Integer && type != TokenType::Real) return 0;
  const int64_t value = ValueAt(index);
  // A real is stored as encoded bits, so it is decoded before truncation: 2.9 gives 2.
  return type == TokenType::Integer ? value : TruncateReal(ValueReal(value));
}

double Tokenizer::TokenReal(int index) const {
  const TokenType type = TokenTypeAt(index);
  if (type != TokenType::Integer && type != TokenType::Real) return 0;
  const int64_t value = ValueAt(index);
  return type == TokenType::Real ? ValueReal(value) : double(value);
}

const UtilStr* Tokenizer::TokenText(int index) const {
  const TokenType type = TokenTypeAt(index);
  if (type != TokenType::String && type != TokenType::Word) return nullptr;
  return ValueText(ValueAt(index));
}

void Tokenizer::ResetFor(int length) {
  // One token per two source bytes is assumed. A 1000-byte source asks for 4 * 500 + 200 = 2200
  // bytes of entries, 166 value slots and 100 interned texts.
  const int tokens = length / 2;
  // Only room asked for in advance: the list grows on demand if it is refused.
  mTokens.Assign(nullptr, 4 * tokens + 200);
  if (!mTokens.GetWritableText()) mTokens.Clear();
  mCount = 0;
  mValues.Clear();
  mValues.Reserve(tokens / 3);
  mInterned.Clear();
  mInterned.Reserve(tokens / 5);
}

bool Tokenizer::OutOfMemory() {
  mOutOfMemory = true;
  return false;
}

bool Tokenizer::AddToken(TokenType type, int offset) {
  // mTokens.mLength is the capacity in bytes; the used size is mCount * 4.
  const int64_t needed = (int64_t(mCount) + 1) * 4;
  if (needed > mTokens.mLength) {
    // The buffer grows to 8 * mCount + 80 bytes, about twice the used size: with 10 tokens in 40
    // bytes it becomes 160. If Append refuses, mLength stays short and the next check reports it.
    mTokens.Append(nullptr, 8 * mCount + 80 - mTokens.mLength);
    if (needed > mTokens.mLength || !mTokens.GetWritableText()) return OutOfMemory();
  }
  const uint32_t entry = uint32_t(offset) << 8 | uint32_t(type);
  std::memcpy(mTokens.GetWritableText() + size_t(mCount) * 4, &entry, 4);
  ++mCount;
  return true;
}

bool Tokenizer::AddValueToken(TokenType type, int offset, int64_t value) {
  // A value token without its value would read as 0: both go in, or neither.
  if (!mValues.Insert(mCount, value, 0)) return OutOfMemory();
  return AddToken(type, offset);
}

bool Tokenizer::AddTextToken(TokenType type, int offset, const UtilStr* text) {
  return text ? AddValueToken(type, offset, ObjectValue(text)) : OutOfMemory();
}

const UtilStr* Tokenizer::Intern(const char* bytes, int length) {
  int64_t value;
  // Known text returns the existing copy, so every equal word or string yields the same pointer.
  if (mInterned.Lookup(bytes, length, &value)) return ValueText(value);
  auto* text = new (std::nothrow) UtilStr(bytes, length);
  if (!text) return nullptr;
  if (text->mLength != length) {
    delete text;
    return nullptr;
  }
  // A refused entry has already released the text: it must not be handed out.
  return mInterned.Insert(*text, ObjectValue(text), TagOwned | TagText) ? text : nullptr;
}

int Tokenizer::ScanQuoted(const char* source, int position, int end, char quote) const {
  while (position < end && source[position] != quote) position += source[position] == '\\' ? 2 : 1;
  return std::min(position, end);
}

int64_t Tokenizer::DecodeCharConstant(const char* bytes, int length) const {
  if (length <= 0) return 0;
  char decoded[8];
  int position = 0;
  const int count = UnescapeBytes(bytes, length, decoded, int(sizeof decoded), 0, &position);
  uint64_t packed = 0;
  // Up to 8 decoded bytes are packed with the first byte highest: 'AB' gives 0x4142, and an empty
  // constant gives 0.
  for (int i = 0; i < count; ++i) packed = packed << 8 | uint8_t(decoded[i]);
  return int64_t(packed);
}

const UtilStr* Tokenizer::DecodeString(const char* bytes, int length) {
  // Without a backslash, the bytes are interned as they stand and no scratch copy is made.
  if (length <= 0 || !std::memchr(bytes, '\\', size_t(length))) return Intern(bytes, length);
  mScratch.Assign(nullptr, length);
  char* decoded = mScratch.mLength == length ? mScratch.GetWritableText() : nullptr;
  if (!decoded) return nullptr;
  int position = 0;
  const int count = UnescapeBytes(bytes, length, decoded, length, 0, &position);
  return Intern(mScratch.mText, count);
}

int Tokenizer::ScanNumber(const char* source, int position, int end, ParseErrorSink* sink,
                          TokenType defaultType) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  TokenType type = defaultType == TokenType::Real ? TokenType::Real : TokenType::Integer;
  int next = position;
  int textEnd = -1;
  bool hex = false;
  while (textEnd < 0) {
    const uint8_t c = next < end ? bytes[next] : 0;
    const uint8_t upper = IsLetter(c) ? c & ~0x20 : c;
    if (IsDigit(c)) {
      ++next;
    } else if (c == '.' || upper == 'E') {
      // A sign after E ends the number; it is not part of the exponent.
      type = TokenType::Real;
      ++next;
    } else if (upper == 'D' || upper == 'F') {
      type = TokenType::Real;
      // The suffix is consumed but left out of the parsed text: "2.5f" parses "2.5" and scanning
      // resumes after the f.
      textEnd = next++;
    } else if (upper == 'L' || upper == 'U') {
      type = TokenType::Integer;
      textEnd = next++;
      if (next < end && (bytes[next] & ~0x20) == 'L') ++next;
    } else if (upper == 'X' && next == position + 1 && bytes[position] == '0') {
      for (++next; next < end && HexDigit(bytes[next]) >= 0;) ++next;
      type = TokenType::Integer;
      hex = true;
      textEnd = next;
    } else if (IsLetter(c)) {
      if (sink) {
        UtilStr message;
        message.AppendFormat("'%c' is an unknown type suffix", c);
        sink->Report(kErrorCode, message, next, 1);
      }
      return -1;
    } else {
      textEnd = next;
    }
  }
  const char* text = source + position;
  const int length = textEnd - position;
  int64_t value;
  if (type == TokenType::Real) {
    value = RealValue(ParseReal(text, length));
  } else if (hex) {
    // Either case of x, so 0X1F is 31 like 0x1F.
    uint64_t digits = 0;
    // Starting at 2 skips the prefix. With no digits the value is 0, and past 16 digits the
    // earliest ones are shifted out.
    for (int i = 2; i < length; ++i) digits = digits << 4 | uint64_t(HexDigit(uint8_t(text[i])));
    value = int64_t(digits);
  } else {
    value = ParseInteger(text, length);
  }
  return AddValueToken(type, position, value) ? next : -1;
}

bool Tokenizer::Tokenize(const char* source, int length, int start, ParseErrorSink* sink,
                         TokenType defaultNumberType) {
  mOutOfMemory = false;
  size_t size = 0;
  if (source) size = length < 0 ? std::strlen(source) : size_t(length);
  if (size >= size_t(kSourceLimit)) {
    if (sink) sink->Report(kErrorCode, UtilStr("source buffer size exceeds limit"), -1, 0);
    return false;
  }
  const int end = int(size);
  ResetFor(end);
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  // A negative start counts as 0. Bytes before start are not tokenized, but offsets still count
  // from the beginning of source.
  int position = std::max(start, 0);
  while (position < end) {
    const uint8_t c = bytes[position];
    if (IsWordStart(c)) {
      int next = position + 1;
      while (next < end && IsWordByte(bytes[next])) ++next;
      if (!AddTextToken(TokenType::Word, position, Intern(source + position, next - position))) return false;
      position = next;
    } else if (IsDigit(c) || (c == '.' && position + 1 < end && IsDigit(bytes[position + 1]))) {
      position = ScanNumber(source, position, end, sink, defaultNumberType);
      if (position < 0) return false;
    } else if (c == '\'' || c == '"') {
      const int close = ScanQuoted(source, position + 1, end, char(c));
      const char* inner = source + position + 1;
      const int innerLength = close - position - 1;
      const bool added =
          c == '\'' ? AddValueToken(TokenType::Integer, position, DecodeCharConstant(inner, innerLength))
                    : AddTextToken(TokenType::String, position, DecodeString(inner, innerLength));
      if (!added) return false;
      position = std::min(close + 1, end);
    } else {
      // Spaces, control bytes and zero bytes separate tokens without producing one.
      if (c > 32 && !AddToken(kByteTokens[c], position)) return false;
      ++position;
    }
  }
  return true;
}
