// Storage for the entries of a keyed table: entries are taken from large
// chunks instead of one heap block each, and a cleared table reuses them.
// Every chunk comes from the non-throwing operator new, so running out of
// memory is an answer (null), never an exception.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

template <class Entry>
class EntryPool {
 public:
  EntryPool() = default;
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;
  // The owner destroys the entries it constructed before the pool goes.
  ~EntryPool() {
    while (Chunk* chunk = mFirst) {
      mFirst = chunk->next;
      ::operator delete(chunk);
    }
  }

  // Uninitialised room for one entry, or null when memory is exhausted.
  void* Take() {
    if (!mCurrent) mCurrent = mFirst;
    while (mCurrent && mUsed == mCurrent->size && mCurrent->next) {
      mCurrent = mCurrent->next;
      mUsed = 0;
    }
    if (!mCurrent || mUsed == mCurrent->size) {
      if (!AddChunk(1)) return nullptr;
      mCurrent = mLast;
      mUsed = 0;
    }
    ++mTaken;
    return mCurrent->Slots() + mUsed++;
  }

  // Makes sure that `more` further entries can be taken without a new
  // chunk; false when memory is exhausted.
  bool Reserve(size_t more) {
    const size_t free = mCapacity - mTaken;
    return more <= free || AddChunk(more - free);
  }

  // Calls visit(entry) for every taken entry, oldest first.
  template <class Visit>
  void ForEach(Visit visit) const {
    size_t left = mTaken;
    for (const Chunk* chunk = mFirst; chunk && left > 0; chunk = chunk->next) {
      for (size_t i = 0; i < chunk->size && left > 0; ++i, --left)
        visit(std::launder(reinterpret_cast<Entry*>(chunk->Slots() + i)));
    }
  }

  // Forgets every entry; the owner has destroyed them. The chunks stay.
  void Rewind() {
    mCurrent = nullptr;
    mUsed = 0;
    mTaken = 0;
  }

 private:
  struct alignas(Entry) Slot {
    std::byte bytes[sizeof(Entry)];
  };
  // A chunk's header; its slots follow it in the same block.
  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
    size_t size;
    Slot* Slots() const { return reinterpret_cast<Slot*>(const_cast<Chunk*>(this) + 1); }
  };
  static_assert(alignof(Slot) <= alignof(Chunk));

  // At least `needed` slots; chunks double so that taking stays amortised.
  bool AddChunk(size_t needed) {
    const size_t size = std::max(needed, std::max<size_t>(mCapacity, 16));
    if (size > (SIZE_MAX - sizeof(Chunk)) / sizeof(Slot)) return false;
    void* block = ::operator new(sizeof(Chunk) + size * sizeof(Slot), std::nothrow);
    if (!block) return false;
    Chunk* chunk = new (block) Chunk{nullptr, size};
    (mLast ? mLast->next : mFirst) = chunk;
    mLast = chunk;
    mCapacity += size;
    return true;
  }

  Chunk* mFirst = nullptr;
  Chunk* mLast = nullptr;
  Chunk* mCurrent = nullptr;  // chunk being filled; null until the first take
  size_t mUsed = 0;           // slots taken in that chunk
  size_t mTaken = 0;          // slots taken in all chunks
  size_t mCapacity = 0;       // slots in all chunks
};
