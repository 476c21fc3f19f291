// One library file loaded into the process, and the symbols it exports.
#pragma once

#include <cstdint>

#include "files/BCFileSpec.h"
#include "platform/Win32Resources.h"
#include "runtime/BCObject.h"

class DynamicLibrary : public BCObject {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() override;

  // 0, kErrBadArgument for an empty path, kErrOutOfMemory when the current
  // folder cannot be kept, or kErrEngineUnavailable when neither the file nor
  // its ".x64.dll" (x86: ".x86.dll") sibling loads. The current folder is
  // the library's folder while it loads, so the library finds its own
  // dependencies there.
  virtual int32_t Load(const BCFileSpec& fileSpec);
  virtual void Unload();
  virtual bool IsLoaded() const { return static_cast<bool>(mModule); }

  // Null when the name is null or nothing is loaded.
  void* GetSymbol(const char* name) const;
  // The file actually loaded; empty when nothing is.
  const BCFileSpec& GetLibraryFile() const { return mLibraryFile; }
  // The Win32 module handle (HMODULE), or null.
  void* GetModule() const { return mModule.Get(); }
  void Dump() const override;

 private:
  BCFileSpec mLibraryFile;
  UniqueModule mModule;
};
