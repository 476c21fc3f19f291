/*
 * Loads the type library embedded in the plug-in module and checks its id, version, name and help
 * string. It also checks the dual interface IBC_WMP and the coclass BC_WMP, whose single
 * implemented interface must be the default and be IBC_WMP. NameOf and FactsOf read a type
 * description's name and attributes and return empty or default values on failure, so the checks
 * fail rather than stop.
 */
#include "TypeLibraryChecks.h"

#include <ole2.h>
#include <windows.h>

#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"
#include "plugin/PluginIds.h"
#include "plugin/PluginVersion.h"

namespace {

std::wstring NameOf(ITypeInfo* info) {
  UniqueBstr name;
  if (FAILED(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr)) || !name)
    return L"";
  // Length comes from the BSTR itself, so the result keeps the stored length.
  return std::wstring(name.Get(), SysStringLen(name.Get()));
}

// Kind, flags and id of a type description.
struct TypeFacts {
  // TKIND_MAX and GUID_NULL remain when the attributes cannot be read, and they match no expected
  // kind or id.
  TYPEKIND kind = TKIND_MAX;
  WORD flags = 0;
  GUID guid = GUID_NULL;
  WORD implementedTypes = 0;
};

TypeFacts FactsOf(ITypeInfo* info) {
  TypeFacts facts;
  TYPEATTR* attributes = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attributes)) && attributes) {
    facts = {attributes->typekind, attributes->wTypeFlags, attributes->guid, attributes->cImplTypes};
    // The attributes are copied out before the description is released.
    info->ReleaseTypeAttr(attributes);
  }
  return facts;
}

}  // namespace

void CheckTypeLibrary(ClientChecks& checks, const std::wstring& modulePath) {
  ComPtr<ITypeLib> library;
  const HRESULT loaded = LoadTypeLib(modulePath.c_str(), library.Put());
  if (!checks.Expect(SUCCEEDED(loaded) && library, "LoadTypeLib on the plug-in", Hex(loaded))) return;

  TLIBATTR* libraryAttributes = nullptr;
  if (SUCCEEDED(library->GetLibAttr(&libraryAttributes)) && libraryAttributes) {
    checks.Expect(IsEqualGUID(libraryAttributes->guid, kLibidBC_WMPLib), "library id");
    checks.Expect(libraryAttributes->wMajorVerNum == BC_VERSION_MAJOR &&
                      libraryAttributes->wMinorVerNum == BC_VERSION_MINOR,
                  "library version is the product's major.minor",
                  std::to_string(libraryAttributes->wMajorVerNum) + "." +
                      std::to_string(libraryAttributes->wMinorVerNum));
    library->ReleaseTLibAttr(libraryAttributes);
  }
  UniqueBstr name;
  UniqueBstr help;
  // Index -1 asks for the library's own name and help string.
  library->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr);
  checks.Expect(name && std::wstring(name.Get()) == L"BC_WMPLib", "library name BC_WMPLib",
                name ? Narrow(name.Get()) : "");
  checks.Expect(help && std::wstring(help.Get()) == L"Lumatide for Windows Media Player",
                "library help string", help ? Narrow(help.Get()) : "");

  ComPtr<ITypeInfo> dual;
  checks.Expect(SUCCEEDED(library->GetTypeInfoOfGuid(kIidIBC_WMP, dual.Put())) && dual,
                "IBC_WMP is described");
  if (dual) {
    const TypeFacts facts = FactsOf(dual.Get());
    checks.Expect(NameOf(dual.Get()) == L"IBC_WMP", "interface name", Narrow(NameOf(dual.Get())));
    checks.Expect(
        (facts.kind == TKIND_DISPATCH || facts.kind == TKIND_INTERFACE) && (facts.flags & TYPEFLAG_FDUAL),
        "IBC_WMP is dual", "kind " + std::to_string(facts.kind) + " flags " + Hex(facts.flags));
  }

  ComPtr<ITypeInfo> coclass;
  checks.Expect(SUCCEEDED(library->GetTypeInfoOfGuid(kClsidBC_WMP, coclass.Put())) && coclass,
                "BC_WMP is described");
  if (!coclass) return;
  const TypeFacts facts = FactsOf(coclass.Get());
  checks.Expect(facts.kind == TKIND_COCLASS && NameOf(coclass.Get()) == L"BC_WMP", "coclass BC_WMP",
                Narrow(NameOf(coclass.Get())));
  INT implFlags = 0;
  HREFTYPE reference = 0;
  ComPtr<ITypeInfo> defaultInterface;
  // Requires exactly one implemented type, flagged default, whose reference resolves to a type
  // description; each step runs only if the one before it succeeded.
  const bool hasDefault =
      facts.implementedTypes == 1 && SUCCEEDED(coclass->GetImplTypeFlags(0, &implFlags)) &&
      (implFlags & IMPLTYPEFLAG_FDEFAULT) && SUCCEEDED(coclass->GetRefTypeOfImplType(0, &reference)) &&
      SUCCEEDED(coclass->GetRefTypeInfo(reference, defaultInterface.Put()));
  // FactsOf is reached only when hasDefault holds, so it never gets a null description.
  checks.Expect(hasDefault && IsEqualGUID(FactsOf(defaultInterface.Get()).guid, kIidIBC_WMP),
                "BC_WMP's default interface is IBC_WMP");
}
