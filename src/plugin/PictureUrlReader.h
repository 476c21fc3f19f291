// Reads what a URL serves into memory without holding up the calling
// thread for longer than a deadline. The read runs on a thread of its own,
// in an apartment of its own, as an asynchronous bind that it aborts itself
// at the deadline; a caller that stops waiting leaves it nothing of its own
// to touch. The thread keeps this module loaded until it ends.
#pragma once

#include <cstdint>
#include <string>

// True with every byte served; false when the URL fails, serves nothing or
// more than maxBytes, or has not finished within waitMilliseconds.
bool ReadPictureUrl(const wchar_t* url, uint32_t waitMilliseconds, uint64_t maxBytes, std::string* bytes);

// Read threads that have not ended yet, for diagnostics: each ends shortly
// after its deadline, whether or not anyone still waits for it.
int UnfinishedPictureReads();
