// Plain words for the system's error numbers and the plug-in's result codes.
#pragma once

#include <cstdint>
#include <string>

// "error 126: ..." for a GetLastError of LoadLibraryW and the registry calls.
std::string SystemErrorText(uint32_t error);
// "55100 (no product folder ...)".
std::string ResultCodeText(int32_t code);
