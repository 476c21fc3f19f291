// Text between the check's UTF-8 lines and the system's UTF-16 strings and
// console.
#pragma once

#include <string>

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
// To the console in UTF-16, so the console's code page stays as the user set
// it; to a redirected output as UTF-8 bytes.
void WriteConsoleText(const std::string& text);
// Started from Explorer the console is the check's own and closes with it:
// wait for a key first. From a command prompt, return at once.
void WaitForKeyIfOwnConsole();
