// Text between the check's UTF-8 lines and the system's UTF-16 strings and
// console.
#pragma once

#include <string>

class BCFileSpec;

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
// A path as the plug-in keeps it, in UTF-8.
std::string PathText(const BCFileSpec& path);
// To the console in UTF-16, so the console's code page stays as the user set
// it; to a redirected output as UTF-8 bytes.
void WriteConsoleText(const std::string& text);
// Started from Explorer the console is the check's own and closes with it:
// wait for a key first. From a command prompt, return at once.
void WaitForKeyIfOwnConsole();
