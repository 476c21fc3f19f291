/*
 * Reads facts about a module file without loading it: the processor from its PE header, a readable
 * name for that result, the processor this check was built for, and the file version from its
 * version resource. The engine and registration checks use these to explain a module that does not
 * load or belongs to the other player.
 */
#include "check/ModuleFile.h"

#include <windows.h>

#include <vector>

#include "platform/Win32Resources.h"

ModuleMachine ReadModuleMachine(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ModuleMachine::kUnreadable;
  // The DOS header points at the PE signature; the machine follows it.
  unsigned char header[4096] = {};
  DWORD read = 0;
  if (!ReadFile(file.Get(), header, sizeof(header), &read, nullptr)) return ModuleMachine::kUnreadable;
  // The DOS header is 0x40 bytes and holds the offset of the PE signature at 0x3C, so a shorter
  // read cannot be a module.
  if (read < 0x40 || header[0] != 'M' || header[1] != 'Z') return ModuleMachine::kNotAModule;
  const uint32_t peOffset =
      header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | uint32_t(header[0x3F]) << 24;
  // The offset must leave the four signature bytes and the two machine bytes within what was read;
  // a header placed beyond the first 4096 bytes counts as not a module.
  if (peOffset > read - 6 || header[peOffset] != 'P' || header[peOffset + 1] != 'E' ||
      header[peOffset + 2] != 0 || header[peOffset + 3] != 0) {
    return ModuleMachine::kNotAModule;
  }
  switch (header[peOffset + 4] | header[peOffset + 5] << 8) {
    case IMAGE_FILE_MACHINE_I386:
      return ModuleMachine::kX86;
    case IMAGE_FILE_MACHINE_AMD64:
      return ModuleMachine::kX64;
    default:
      return ModuleMachine::kOther;
  }
}

const char* MachineName(ModuleMachine machine) {
  switch (machine) {
    case ModuleMachine::kUnreadable:
      return "cannot be read";
    case ModuleMachine::kNotAModule:
      return "not a program module";
    case ModuleMachine::kX86:
      return "32-bit (x86)";
    case ModuleMachine::kX64:
      return "64-bit (x64)";
    case ModuleMachine::kOther:
      return "for another processor";
  }
  return "";
}

ModuleMachine OwnMachine() {
#if defined(_WIN64)
  return ModuleMachine::kX64;
#else
  return ModuleMachine::kX86;
#endif
}

std::string ReadFileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  // The fixed info holds the version as two 32-bit values, each split into its high and low 16
  // bits, in that order.
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
         "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}
