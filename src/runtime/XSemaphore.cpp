/*
 * Each operation checks the handle first, so a semaphore the system refused adds nothing and its
 * Wait answers false at once.
 */
#include "runtime/XSemaphore.h"

#include "runtime/WaitTimeout.h"

XSemaphore::XSemaphore(int32_t initialCount, int32_t maximumCount)
    : mHandle(CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr)) {}

void XSemaphore::Release(int32_t count) {
  if (mHandle && count > 0) ReleaseSemaphore(mHandle.Get(), count, nullptr);
}

bool XSemaphore::Wait(int32_t timeout) {
  return mHandle && WaitForSingleObject(mHandle.Get(), WaitTimeout(timeout)) == WAIT_OBJECT_0;
}
