// The places where the player or the system calls into the module. No C++
// exception may pass them: the caller's frames are not ours, and the 32-bit
// runtime cannot unwind through them, so the player would end.
#pragma once

#include <windows.h>

#include <new>

// body's result, or E_OUTOFMEMORY for a failed allocation and otherFailure
// for any other exception.
template <class Body>
HRESULT GuardedCall(Body&& body, HRESULT otherFailure = E_UNEXPECTED) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return otherFailure;
  }
}

// For the player's event notifications, which answer nothing: a failed one
// changes nothing the player sees.
template <class Body>
void GuardedNotification(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}
