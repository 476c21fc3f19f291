/*
 * Holds settings parsed from "key = value" statements in two dictionaries, one keyed by text and
 * one by number. Parse tokenizes the whole text first, then reads one statement at a time.
 * Integers are stored with TagInteger, reals as encoded bits with TagReal, and texts as owned
 * UtilStr copies with TagText. GetInteger and GetText read only the text-keyed dictionary and
 * convert between these tags.
 */
#include "files/ValueTable.h"

#include <new>

#include "files/Tokenizer.h"
#include "files/ValueTags.h"
#include "runtime/ResultCodes.h"
#include "text/TextFunctions.h"

void ValueTable::Clear() {
  mTextKeyed.Clear();
  mNumberKeyed.Clear();
}

bool ValueTable::StoreText(const UtilStr& key, const UtilStr& text) {
  int64_t old;
  // Lookup answers the stored tag, or 0 when the key is absent. An existing text is overwritten in
  // place, so its UtilStr keeps its address.
  if (mTextKeyed.Lookup(key.mText, key.mLength, &old) & TagText) {
    ValueText(old)->CopyFrom(text);
    return true;
  }
  auto* copy = new (std::nothrow) UtilStr(text);
  // This fails when either the copy or the dictionary entry cannot be allocated.
  return copy && mTextKeyed.Insert(key, ObjectValue(copy), TagOwned | TagText);
}

bool ValueTable::StoreNumberKeyedText(int64_t key, const UtilStr& text) {
  XIntDictionary::Entry* old = mNumberKeyed.Find(key);
  if (old && (old->mTag & TagText)) {
    ValueText(old->mValue)->CopyFrom(text);
    return true;
  }
  auto* copy = new (std::nothrow) UtilStr(text);
  return copy && mNumberKeyed.Insert(key, ObjectValue(copy), TagOwned | TagText);
}

namespace {

// A string or word token without its text (no memory for it) reads as empty.
const UtilStr& TextOf(const Tokenizer& tokens, int index) {
  static const UtilStr empty;
  const UtilStr* text = tokens.TokenText(index);
  return text ? *text : empty;
}

}  // namespace

int32_t ValueTable::Parse(const char* text, int length) {
  Tokenizer tokens;
  // A refused source or an unknown number suffix leaves text unread, which
  // is malformed even when the tokens before it form whole statements.
  bool malformed = !tokens.Tokenize(text, length, 0, nullptr, TokenType::Integer);
  // Statements cut short by a lack of memory would store wrong values.
  if (tokens.RanOutOfMemory()) return kErrOutOfMemory;
  bool stored = true;
  const int count = tokens.TokenCount();
  UtilStr key;
  // Each pass reads a key, anything up to '=', an optional minus and one value token. Example:
  // "font-size = -3" joins Word, Minus, Word into the key "font-size" and stores -3 as an integer.
  for (int p = 0; p < count;) {
    bool numberKey = false;
    bool keyCut = false;
    int64_t number = 0;
    key.Clear();
    switch (tokens.TokenTypeAt(p)) {
      case TokenType::Integer:
      case TokenType::Real:
        numberKey = true;
        // A real key is truncated, so 2.7 and 2 name the same entry.
        number = tokens.TokenInteger(p);
        break;
      case TokenType::Minus:
        numberKey = true;
        // p moves onto the number; a token that is not a number reads as 0 here.
        number = NegateWrapping(tokens.TokenInteger(++p));
        break;
      case TokenType::String:
        key.CopyFrom(TextOf(tokens, p));
        break;
      case TokenType::Word:
        key.CopyFrom(TextOf(tokens, p));
        // a-b and a .b join into one key
        while (
            (tokens.TokenTypeAt(p + 1) == TokenType::Minus || tokens.TokenTypeAt(p + 1) == TokenType::Dot) &&
            tokens.TokenTypeAt(p + 2) == TokenType::Word) {
          const int joined = key.mLength;
          key.Append(tokens.TokenTypeAt(p + 1) == TokenType::Minus ? "-" : ".", 1);
          const UtilStr& part = TextOf(tokens, p + 2);
          key.Append(part.mText, part.mLength);
          // A key cut short would name another setting.
          if (key.mLength != joined + 1 + part.mLength) keyCut = true;
          p += 2;
        }
        break;
      default:
        malformed = true;
        break;
    }
    // Each token between the key and '=' marks the text malformed and is otherwise skipped;
    // without an '=' this runs to the end.
    for (++p; p < count && tokens.TokenTypeAt(p) != TokenType::Equals; ++p) malformed = true;
    ++p;
    // Only numeric values take the sign; before a string or word it is consumed and dropped.
    const bool negative = tokens.TokenTypeAt(p) == TokenType::Minus;
    if (negative) ++p;
    int64_t value = 0;
    uint32_t tag = 0;
    switch (tokens.TokenTypeAt(p)) {
      case TokenType::Integer:
        value = tokens.TokenInteger(p);
        if (negative) value = NegateWrapping(value);
        tag = TagInteger;
        break;
      case TokenType::Real:
        value = RealValue(negative ? -tokens.TokenReal(p) : tokens.TokenReal(p));
        tag = TagReal;
        break;
      case TokenType::String:
      case TokenType::Word:
        if (keyCut)
          stored = false;
        else if (numberKey)
          stored &= StoreNumberKeyedText(number, TextOf(tokens, p));
        else
          stored &= StoreText(key, TextOf(tokens, p));
        break;
      // A missing value, as in "key =" at the end of the text, is malformed, and the statement
      // stores nothing.
      default:
        malformed = true;
        break;
    }
    if (tag && keyCut)
      stored = false;
    else if (tag && numberKey)
      stored &= mNumberKeyed.Insert(number, value, tag);
    else if (tag)
      stored &= mTextKeyed.Insert(key, value, tag);
    ++p;
  }
  // Lack of memory outranks malformed text. Either way, the statements stored so far stay in the
  // table.
  if (!stored) return kErrOutOfMemory;
  return malformed ? kErrMalformed : kOk;
}

int64_t ValueTable::GetInteger(const char* key, int keyLength) const {
  int64_t value;
  const uint32_t tag = mTextKeyed.Lookup(key, keyLength, &value);
  if (tag & TagInteger) return value;
  if (tag & TagReal) return TruncateReal(ValueReal(value));
  if (tag & TagText) {
    const UtilStr* text = ValueText(value);
    return ParseInteger(text->mText, text->mLength);
  }
  return 0;
}

bool ValueTable::GetText(const char* key, int keyLength, UtilStr* destination) const {
  int64_t value;
  const uint32_t tag = mTextKeyed.Lookup(key, keyLength, &value);
  if (!tag) return false;
  // A null destination only tests for presence, whatever the value's type.
  if (!destination) return true;
  if (tag & TagText) {
    destination->CopyFrom(*ValueText(value));
    return true;
  }
  destination->Clear();
  // Numbers are formatted into text, so an integer 12 reads as "12".
  if (tag & TagInteger) destination->AppendInteger(value);
  if (tag & TagReal) destination->AppendDecimal(ValueReal(value), 7);
  return true;
}
