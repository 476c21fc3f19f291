/*
 * Reruns the plug-in's product search and engine.txt reading, reporting what each finds.
 * CheckProductSearch walks every root index FindMakerFolder accepts and reports the product folder
 * under each. It then asks FindProductFolder for the folder the plug-in really picks.
 * CheckProductInfo shows the statements from the strict parse, then the plug-in's own read, which
 * can still give a library when the parse failed.
 */
#include "check/ProductCheck.h"

#include <string>

#include "check/CheckReport.h"
#include "check/ConsoleText.h"
#include "check/ErrorText.h"
#include "files/ProductInfo.h"
#include "files/SpecialFolders.h"
#include "files/ValueTable.h"
#include "runtime/ResultCodes.h"

namespace {

// The roots in the order FindMakerFolder takes them.
constexpr const char* kRootNames[] = {"Program Files", "Common Files", "32-bit Program Files",
                                      "64-bit Program Files (ProgramW6432)"};

// Values of a damaged file may hold any bytes: show them quoted, bounded, with
// control bytes as '?'.
std::string Printable(const UtilStr& text) {
  // Long values are cut at 200 bytes; e.g. a 250-byte value shows its first 200 followed by "...".
  constexpr int kShown = 200;
  std::string shown = "\"";
  for (int i = 0; i < text.mLength && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text.mText[i]);
    shown += c < ' ' || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (text.mLength > kShown) shown += "...";
  return shown + "\"";
}

std::string KeyValue(const ValueTable& table, const char* key) {
  UtilStr text;
  // A key GetText does not give is shown as absent.
  return table.GetText(key, -1, &text) ? Printable(text) : "absent";
}

std::string ProductInfoRemedy() {
  return "reinstall the Lumatide product, which writes Resources\\engine.txt anew.";
}

}  // namespace

BCFileSpec CheckProductSearch(CheckReport& report, const char* productName) {
  BCFileSpec maker;
  for (int32_t index = 0;; ++index) {
    const int32_t result = FindMakerFolder(index, maker);
    // kErrBadArgument marks an index past the last root and ends the walk; kRootNames needs an
    // entry for each index before that.
    if (result == kErrBadArgument) break;
    const std::string root = std::to_string(index + 1) + " " + kRootNames[index];
    // Results other than kOk and kErrFolderNotFound mean the root itself is missing.
    // kErrFolderNotFound still has a root whose maker folder is absent, so the product path is
    // shown for it.
    if (result != kOk && result != kErrFolderNotFound) {
      report.Line(root, "this Windows has no such folder");
      continue;
    }
    BCFileSpec product;
    product.SetToChild(productName, -1, maker);
    BCFileSpec productInfo;
    GetProductInfoPath(product, productInfo);
    std::string found;
    if (result != kOk) {
      found = "no maker folder";
    } else if (product.Exists() != ExistsFolder) {
      found = "no product folder";
    } else if (productInfo.Exists() != ExistsFile) {
      found = "the folder has no Resources\\engine.txt";
    } else {
      found = "Resources\\engine.txt is there";
    }
    report.Line(root + ", " + PathText(product), found);
  }

  BCFileSpec picked;
  // The verdict rests on FindProductFolder itself, not on the lines above.
  if (FindProductFolder(productName, picked) != kOk) {
    report.Line("the plug-in's search", "no product folder", "The plug-in finds no engine to load.");
    report.Stop(Verdict::kBlackPane, "no Lumatide product folder with Resources\\engine.txt was found",
                "install the Lumatide product (or the sample engine package).");
    return BCFileSpec();
  }
  report.Line("the plug-in's search", "picks " + PathText(picked));
  return picked;
}

BCFileSpec CheckProductInfo(CheckReport& report, const BCFileSpec& productFolder) {
  BCFileSpec productInfo;
  GetProductInfoPath(productFolder, productInfo);
  ValueTable table;
  const int32_t parsed = ParseProductInfoFile(productFolder, table);
  report.Line(PathText(productInfo), parsed == kOk ? "read, all statements valid" : ResultCodeText(parsed));
  report.Line("REVISION", KeyValue(table, "REVISION"));
  report.Line("VERSION", KeyValue(table, "VERSION"));
  report.Line("LIB", KeyValue(table, "LIB"));

  BCFileSpec library;
  // The lines above come from the strict parse; this is the plug-in's own read, and its result and
  // library decide the step.
  const int32_t read = ReadProductInfoWithLibrary(productFolder, nullptr, &library);
  if (read != kOk) {
    report.Line("the plug-in's read", ResultCodeText(read),
                "The plug-in stops here; a present LIB would have been taken in spite of it.");
    report.Stop(Verdict::kBlackPane, "engine.txt cannot be used: " + ResultCodeText(read),
                ProductInfoRemedy());
    return BCFileSpec();
  }
  if (library.IsEmpty()) {
    report.Line("the plug-in's read", "no library", "The file names no engine library (LIB).");
    report.Stop(Verdict::kBlackPane, "engine.txt names no engine library (LIB)", ProductInfoRemedy());
    return BCFileSpec();
  }
  std::string meaning;
  // A failed parse with a library still present is not a stop, only a note.
  if (parsed != kOk) meaning = "LIB is present, so the plug-in takes the library all the same.";
  report.Line("the plug-in's read", "library " + PathText(library), meaning);
  return library;
}
