// Owns one Win32 resource and frees it once. Traits name the handle type,
// the value meaning "none" (Invalid) and how to free one (Close).
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class UniqueResource {
 public:
  using Handle = typename Traits::Handle;

  UniqueResource() = default;
  explicit UniqueResource(Handle handle) : mHandle(handle) {}
  UniqueResource(UniqueResource&& other) noexcept : mHandle(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { Reset(); }

  Handle Get() const { return mHandle; }
  explicit operator bool() const { return mHandle != Traits::Invalid(); }

  // Gives up ownership without freeing.
  Handle Release() { return std::exchange(mHandle, Traits::Invalid()); }
  // Frees what is held, unless it is the very resource handed in.
  void Reset(Handle handle = Traits::Invalid()) {
    const Handle old = std::exchange(mHandle, handle);
    if (old != Traits::Invalid() && old != handle) {
      // Freeing must not disturb the error a caller is about to read.
      const DWORD error = GetLastError();
      Traits::Close(old);
      SetLastError(error);
    }
  }
  // For out-parameters: frees what is held first.
  Handle* Put() {
    Reset();
    return &mHandle;
  }

 private:
  Handle mHandle = Traits::Invalid();
};
