// The owners of the Win32 resources this code opens: one UniqueResource per
// kind, and small holders for a VARIANT, a window's device context and a
// selection into a device context.
#pragma once

#include <ole2.h>
#include <windows.h>

#include "platform/UniqueResource.h"

// What tells an owned resource from none: null, or INVALID_HANDLE_VALUE for
// the calls that answer it on failure (files, searches).
enum class NoResource { kNull, kInvalidHandleValue };

// Traits for a resource that closeFunction frees.
template <typename H, auto closeFunction, NoResource none = NoResource::kNull>
struct ClosedBy {
  using Handle = H;
  static Handle Invalid() {
    if constexpr (none == NoResource::kNull) {
      return nullptr;
    } else {
      return INVALID_HANDLE_VALUE;
    }
  }
  static void Close(Handle handle) { closeFunction(handle); }
};

// Threads, events, semaphores and the other kernel objects that answer null.
using UniqueKernelHandle = UniqueResource<ClosedBy<HANDLE, &CloseHandle>>;
using UniqueFile = UniqueResource<ClosedBy<HANDLE, &CloseHandle, NoResource::kInvalidHandleValue>>;
using UniqueFindHandle = UniqueResource<ClosedBy<HANDLE, &FindClose, NoResource::kInvalidHandleValue>>;
using UniqueRegistryKey = UniqueResource<ClosedBy<HKEY, &RegCloseKey>>;
using UniqueModule = UniqueResource<ClosedBy<HMODULE, &FreeLibrary>>;
using UniqueGdiObject = UniqueResource<ClosedBy<HGDIOBJ, &DeleteObject>>;
using UniqueBitmap = UniqueResource<ClosedBy<HBITMAP, &DeleteObject>>;
using UniqueFont = UniqueResource<ClosedBy<HFONT, &DeleteObject>>;
// Device contexts made by CreateCompatibleDC; a window's own is a WindowDc.
using UniqueMemoryDc = UniqueResource<ClosedBy<HDC, &DeleteDC>>;
using UniqueWindow = UniqueResource<ClosedBy<HWND, &DestroyWindow>>;
using UniqueBstr = UniqueResource<ClosedBy<BSTR, &SysFreeString>>;
// Memory the shell and COM hand out from CoTaskMemAlloc.
template <typename T>
using UniqueCoTaskMemory = UniqueResource<ClosedBy<T*, &CoTaskMemFree>>;

// An automation string holding a copy of text; empty when out of memory.
inline UniqueBstr MakeBstr(const wchar_t* text) {
  return UniqueBstr(SysAllocString(text));
}

// Owns what a VARIANT holds and clears it once.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&mValue); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { Reset(); }

  const VARIANT& Get() const { return mValue; }
  void Reset() {
    const DWORD error = GetLastError();
    VariantClear(&mValue);
    SetLastError(error);
  }
  // For out-parameters: clears what is held first.
  VARIANT* Put() {
    Reset();
    return &mValue;
  }

 private:
  VARIANT mValue;
};

// The device context of a window, given back to the window on scope exit.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : mWindow(window), mDc(GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (mDc != nullptr) ReleaseDC(mWindow, mDc);
  }

  HDC Get() const { return mDc; }

 private:
  HWND mWindow;
  HDC mDc;
};

// Selects an object into a device context and puts back what the context
// held before on scope exit.
class SelectionGuard {
 public:
  SelectionGuard(HDC dc, HGDIOBJ object) : mDc(dc), mPrevious(SelectObject(dc, object)) {}
  SelectionGuard(const SelectionGuard&) = delete;
  SelectionGuard& operator=(const SelectionGuard&) = delete;
  ~SelectionGuard() { SelectObject(mDc, mPrevious); }

 private:
  HDC mDc;
  HGDIOBJ mPrevious;
};
