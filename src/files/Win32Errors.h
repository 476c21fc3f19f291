// Win32 error numbers (GetLastError) turned into the system's result codes.
#pragma once

#include <cstdint>

// 0 for ERROR_SUCCESS, kErrSystem for any error the table does not list.
int32_t MapWin32Error(uint32_t error);
// The mapped GetLastError of a call that failed; kErrSystem when the system left
// no error, so a failure never reads as success.
int32_t LastErrorAsFailure();
