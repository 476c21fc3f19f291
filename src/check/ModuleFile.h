// What a module file on disk is, read without loading it: the processor in
// its PE header and the file version of its version resource.
#pragma once

#include <cstdint>
#include <string>

enum class ModuleMachine { kUnreadable, kNotAModule, kX86, kX64, kOther };

ModuleMachine ReadModuleMachine(const std::wstring& path);
// "64-bit (x64)", "32-bit (x86)", ...
const char* MachineName(ModuleMachine machine);
// The machine of this check's own processor.
ModuleMachine OwnMachine();
// "1.0.0.42", or empty when the file has no version resource.
std::string ReadFileVersion(const std::wstring& path);
