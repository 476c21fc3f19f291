// Copies that players killed before they could delete them. Only files
// whose whole name is one of ours, made by a process that no longer runs,
// are deleted: never a folder, never anyone else's file, and a link only
// as a link.
#pragma once

#include <string>

// folder ends with a backslash.
void SweepArtOfEndedProcesses(const std::wstring& folder);
