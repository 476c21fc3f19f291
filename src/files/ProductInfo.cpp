/*
 * Reads the product information file (Resources\engine.txt below a product folder) into a
 * ValueTable and copies its statements into the fixed-size ProductInfo record.
 * ParseProductInfoFile reads and validates the file. ReadRecord turns the table into the record
 * and joins LIB onto the product folder. The public readers wrap ReadRecord, and FindProduct first
 * locates the folder through FindProductFolder.
 */
#include "files/ProductInfo.h"

#include <algorithm>
#include <cstring>

#include "files/BCFileSpec.h"
#include "files/SpecialFolders.h"
#include "files/ValueTable.h"
#include "runtime/ResultCodes.h"

namespace {

struct TextField {
  const char* key;
  char* field;
  int width;
};

struct IntegerField {
  const char* key;
  int32_t* field;
};

// The field is zero already: a shorter text keeps its terminator, a text as
// long as the field or longer fills it without one.
void CopyIntoField(const UtilStr& text, char* field, int width) {
  // Example: a 40-byte text copied into the 32-byte mVersionText gives 32 bytes and no terminator,
  // while a 5-byte text gives 5 bytes ended by the zeroed sixth byte.
  std::memcpy(field, text.mText, size_t(std::min(text.mLength, width)));
}

// Fills the record; libraryPath, when given, receives the whole joined LIB
// path, which the record's field may hold only in part.
int32_t ReadRecord(const BCFileSpec& productFolder, ProductInfo& record, UtilStr* libraryPath) {
  ValueTable table(true);
  int32_t result = ParseProductInfoFile(productFolder, table);
  // The record is zeroed after parsing, so absent keys, or a file that could not be read (which
  // leaves the table empty), read as empty text and 0.
  std::memset(&record, 0, sizeof record);

  UtilStr text;
  if (table.GetText("LIB", -1, &text)) {
    // SetToChild drops one leading backslash of the value.
    BCFileSpec library;
    library.SetToChild(text.mText, text.mLength, productFolder);
    UtilStr joined;
    // From here on, the returned code is GetPath's and replaces the parse result; this is how a
    // present LIB makes the read succeed.
    result = library.GetPath(&joined);
    CopyIntoField(joined, record.mLibraryPath, int(sizeof record.mLibraryPath));
    // The caller's copy keeps the whole path, even one longer than the 1024-byte field.
    if (libraryPath) *libraryPath = joined;
  }

  const TextField textFields[] = {
      {"VERSION_STR", record.mVersionText, int(sizeof record.mVersionText)},
      {"PRODUCT_NAME", record.mProductName, int(sizeof record.mProductName)},
      {"PRODUCT_URL_NAME", record.mProductUrlName, int(sizeof record.mProductUrlName)},
      {"PROJECT_NAME", record.mProjectName, int(sizeof record.mProjectName)},
      {"BUNDLE_ID", record.mBundleId, int(sizeof record.mBundleId)},
      {"DISTRO", record.mDistro, int(sizeof record.mDistro)},
      {"AUTHOR_NAME", record.mAuthorName, int(sizeof record.mAuthorName)},
      {"AUTHOR_URL", record.mAuthorUrl, int(sizeof record.mAuthorUrl)},
      {"ABOUT_URL", record.mAboutUrl, int(sizeof record.mAboutUrl)},
      {"UPGRADE_URL", record.mUpgradeUrl, int(sizeof record.mUpgradeUrl)},
      {"UPDATE_URL", record.mUpdateUrl, int(sizeof record.mUpdateUrl)},
      {"COPYRIGHT", record.mCopyright, int(sizeof record.mCopyright)},
      {"AFFILIATE", record.mAffiliate, int(sizeof record.mAffiliate)},
  };
  for (const TextField& entry : textFields) {
    if (table.GetText(entry.key, -1, &text)) CopyIntoField(text, entry.field, entry.width);
  }

  const IntegerField integerFields[] = {
      {"VERSION", &record.mVersion},
      {"VERSION_DATE", &record.mVersionDate},
      {"BUILD_NUMBER", &record.mBuildNumber},
      {"SKU", &record.mSku},
  };
  // An absent key reads as 0. A real or text value is converted by GetInteger and then narrowed to
  // 32 bits by the cast.
  for (const IntegerField& entry : integerFields) *entry.field = int32_t(table.GetInteger(entry.key));
  return result;
}

}  // namespace

void GetProductInfoPath(const BCFileSpec& productFolder, BCFileSpec& destination) {
  destination.SetToChild("Resources", -1, productFolder);
  // The second call joins onto destination itself, which gives folder\Resources\engine.txt.
  destination.SetToChild("engine.txt", -1, destination);
}

int32_t ParseProductInfoFile(const BCFileSpec& productFolder, ValueTable& table) {
  table.Clear();
  BCFileSpec path;
  GetProductInfoPath(productFolder, path);
  UtilStr content;
  // Checks run in order and stop at the first failure: read (at most kProductInfoMaxBytes), parse,
  // a REVISION of at least 1, then the presence of PRODUCT_NAME and VERSION. Statements that Parse
  // stored stay in the table even when a later check fails.
  if (const int32_t result = path.ReadContents(&content, kProductInfoMaxBytes); result != kOk) return result;
  if (const int32_t result = table.Parse(content.mText, content.mLength); result != kOk) return result;
  if (table.GetInteger("REVISION") < 1) return kErrRevision;
  // A null destination only asks whether the key exists, so a VERSION of any type, even text,
  // passes.
  if (!table.GetText("PRODUCT_NAME", -1, nullptr) || !table.GetText("VERSION", -1, nullptr))
    return kErrProductFields;
  return kOk;
}

int32_t ReadProductInfo(const BCFileSpec& productFolder, ProductInfo& destination) {
  return ReadRecord(productFolder, destination, nullptr);
}

int32_t ReadProductInfoWithLibrary(const BCFileSpec& productFolder, ProductInfo* destination,
                                   BCFileSpec* library) {
  if (library) library->Clear();
  // The read goes into a local record, so destination and library are left untouched when it
  // fails.
  ProductInfo record;
  UtilStr libraryPath;
  if (const int32_t result = ReadRecord(productFolder, record, &libraryPath); result != kOk) return result;
  if (destination) *destination = record;
  if (library) library->SetPath(libraryPath);
  return kOk;
}

int32_t FindProduct(const char* productFolderName, ProductInfo* destination, BCFileSpec& library,
                    BCFileSpec* productFolder) {
  library.Clear();
  BCFileSpec folder;
  int32_t result = FindProductFolder(productFolderName, folder);
  // When the folder search fails, the read is skipped and that search's code is returned.
  if (result == kOk) result = ReadProductInfoWithLibrary(folder, destination, &library);
  if (productFolder) {
    if (result == kOk)
      productFolder->CopyFrom(folder);
    else
      productFolder->Clear();
  }
  return result;
}
