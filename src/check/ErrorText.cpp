/*
 * Turns system error numbers and the plug-in's result codes into short text for the user. It looks
 * first in a fixed table of wording and, for system errors only, falls back to the system's own
 * message.
 */
#include "check/ErrorText.h"

#include <windows.h>

#include "check/ConsoleText.h"
#include "runtime/ResultCodes.h"

namespace {

// int64_t holds both the unsigned system errors and the signed result codes, so one Find serves
// both tables.
struct KnownText {
  int64_t number;
  const char* text;
};

// The errors a library load meets in the field, in the words a user needs.
constexpr KnownText kSystemErrors[] = {
    {ERROR_SUCCESS, "loaded"},
    {ERROR_FILE_NOT_FOUND, "the file does not exist"},
    {ERROR_PATH_NOT_FOUND, "the folder does not exist"},
    {ERROR_ACCESS_DENIED, "access denied (or the name is a folder)"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_INVALID_PARAMETER, "the name is not a valid file name"},
    {ERROR_INVALID_NAME, "the name is not a valid file name"},
    {ERROR_MOD_NOT_FOUND, "the file, or a DLL it needs, is missing"},
    {ERROR_PROC_NOT_FOUND, "a DLL it needs lacks a function it imports"},
    {ERROR_BAD_EXE_FORMAT, "not a library for this processor"},
    {ERROR_FILENAME_EXCED_RANGE, "the path is too long"},
    {ERROR_DLL_INIT_FAILED, "its DllMain refused to load"},
    {ERROR_SXS_CANT_GEN_ACTCTX, "its side-by-side manifest is broken"},
};

constexpr KnownText kResultCodes[] = {
    {kOk, "success"},
    {kErrBadArgument, "no library named"},
    {kErrSystem, "system failure"},
    {kErrRevision, "REVISION missing, not a number or below 1"},
    {kErrOutOfMemory, "out of memory"},
    {kErrMalformed, "statements that do not parse"},
    {kErrProductFields, "PRODUCT_NAME or VERSION missing"},
    {kErrFileNotFound, "file not found"},
    {kErrNoTable, "GetBCVisualAPI gave no usable table"},
    {kErrEngineUnavailable, "the engine library does not load"},
    {kErrExportsMissing, "an engine export is missing"},
    {kErrNoDevice, "the device does not exist"},
    {kErrFolderNotFound, "no product folder found"},
    {kErrShortTransfer, "short read or device not ready"},
    {kErrAccessDenied, "access denied"},
    {kErrBadName, "invalid name"},
    {kErrFileCut, "longer than 55000 bytes"},
    {kErrFileTooLarge, "too large"},
};

template <size_t N>
const char* Find(const KnownText (&table)[N], int64_t number) {
  for (const KnownText& known : table) {
    if (known.number == number) return known.text;
  }
  return nullptr;
}

}  // namespace

std::string SystemErrorText(uint32_t error) {
  const char* known = Find(kSystemErrors, error);
  // Every answer starts with the number, e.g. 126 gives "error 126: the file, or a DLL it needs,
  // is missing".
  std::string text = "error " + std::to_string(error) + ": ";
  if (known) return text + known;
  wchar_t* message = nullptr;
  // FormatMessageW allocates the buffer itself, which is why message is passed by address and
  // freed with LocalFree whether or not any text came back.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring words = length ? std::wstring(message, length) : L"no description";
  LocalFree(message);
  // System messages end in a period and a line break; these are trimmed so the text can sit inside
  // the report's own sentences.
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) {
    words.pop_back();
  }
  return text + Narrow(words);
}

std::string ResultCodeText(int32_t code) {
  const char* known = Find(kResultCodes, code);
  return std::to_string(code) + " (" + (known ? known : "unexpected code") + ")";
}
