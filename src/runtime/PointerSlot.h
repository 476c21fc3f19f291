// A pointer in an 8-byte slot of a record exchanged with the engine, so that
// the record has one byte layout on both processors. A 32-bit writer puts the
// pointer in the low 4 bytes; a reader takes only those, since a 32-bit engine
// may leave anything in the high ones.
#pragma once

#include <cstdint>
#include <cstring>

template <typename T>
struct PointerSlot {
  alignas(8) uint64_t bits;

  // The host's write: the pointer, with the high bytes zero on x86.
  void Set(T* pointer) { bits = uint64_t(reinterpret_cast<uintptr_t>(pointer)); }
  // The truncation keeps the low 4 bytes on x86 and is exact on x64.
  T* Get() const { return reinterpret_cast<T*>(uintptr_t(bits)); }
  // A writer that fills only the pointer's own bytes, as a 32-bit engine's
  // compiler does; the rest of the slot keeps what was there.
  void SetLowBytes(T* pointer) { std::memcpy(&bits, &pointer, sizeof(pointer)); }
};

static_assert(sizeof(PointerSlot<void>) == 8 && alignof(PointerSlot<void>) == 8);
