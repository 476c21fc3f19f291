// Holds one reference to a BCSharedObject (or anything with Retain and
// Release): a copy retains, destruction releases, a move hands it over.
#pragma once

#include <utility>

template <class T>
class BCSharedRef {
 public:
  BCSharedRef() = default;
  BCSharedRef(const BCSharedRef& other) : mObject(other.mObject) {
    if (mObject) mObject->Retain();
  }
  BCSharedRef(BCSharedRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  // By value: a copy retains before the old reference goes, a move hands
  // over without either, and assigning a holder to itself changes nothing.
  BCSharedRef& operator=(BCSharedRef other) noexcept {
    Swap(other);
    return *this;
  }
  ~BCSharedRef() { Reset(); }

  // Takes a reference of its own to object (may be null).
  static BCSharedRef Retain(T* object) {
    if (object) object->Retain();
    return BCSharedRef(object);
  }
  // Takes over a reference the caller already holds (may be null).
  static BCSharedRef Adopt(T* object) { return BCSharedRef(object); }

  void Reset() {
    T* old = std::exchange(mObject, nullptr);
    if (old) old->Release();
  }
  void Swap(BCSharedRef& other) noexcept { std::swap(mObject, other.mObject); }

  T* Get() const { return mObject; }
  T* operator->() const { return mObject; }
  explicit operator bool() const { return mObject != nullptr; }

 private:
  explicit BCSharedRef(T* object) : mObject(object) {}

  T* mObject = nullptr;
};
