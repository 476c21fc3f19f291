// Owns one counted reference to a COM interface.
#pragma once

#include <unknwn.h>

#include <utility>

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : mPointer(other.Detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    // Safe on itself: the temporary takes the pointer and gives it back.
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes a reference of its own to pointer (may be null).
  static ComPtr Retain(T* pointer) {
    if (pointer) pointer->AddRef();
    ComPtr result;
    result.mPointer = pointer;
    return result;
  }

  // Releases what was held; for out-parameters.
  T** Put() {
    Reset();
    return &mPointer;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Takes over the caller's reference to pointer. Handed the pointer it
  // already holds, it keeps its reference rather than release the object
  // it would go on pointing at.
  void Reset(T* pointer = nullptr) {
    T* old = std::exchange(mPointer, pointer);
    if (old && old != pointer) old->Release();
  }
  T* Detach() { return std::exchange(mPointer, nullptr); }
  void Swap(ComPtr& other) noexcept { std::swap(mPointer, other.mPointer); }

  T* Get() const { return mPointer; }
  T* operator->() const { return mPointer; }
  explicit operator bool() const { return mPointer != nullptr; }

 private:
  T* mPointer = nullptr;
};
