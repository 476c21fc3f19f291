// Reads what a URL serves through an asynchronous bind started on the calling
// thread, in that thread's apartment. The bind's callbacks and the read's
// deadline (a thread timer) both arrive through that thread's own message
// loop: nothing here waits, pumps messages or starts a thread. Only for the
// player's thread, which runs such a loop.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/ComPtr.h"

enum class PictureReadEnd {
  kComplete,  // every byte served, at least one
  kFailed,    // the URL failed, served nothing, or served more than the limit
  kTimedOut,  // still not complete at the deadline
  kRefused,   // the sink refused bytes
};

class PictureReadSink {
 public:
  virtual ~PictureReadSink() = default;
  // The served bytes in their order; false ends the read as kRefused.
  virtual bool OnPictureBytes(const char* bytes, uint32_t count) = 0;
  // Once for each read that began, unless it was aborted first; it may
  // come before Start returns. The reader is idle again by then.
  virtual void OnPictureReadEnded(PictureReadEnd end) = 0;
};

class PictureBindCallback;

class PictureUrlReader {
 public:
  explicit PictureUrlReader(PictureReadSink& sink);
  PictureUrlReader(const PictureUrlReader&) = delete;
  PictureUrlReader& operator=(const PictureUrlReader&) = delete;
  ~PictureUrlReader();

  // Aborts a read still going, then begins one. False when it could not
  // begin (no memory, no timer): the sink then hears nothing.
  bool Start(const wchar_t* url, uint32_t deadlineMilliseconds, uint64_t maxBytes);
  // Nothing more of the read reaches the sink, however late the bind's
  // callbacks come, even from a handler that ignores the abort.
  void Abort();
  bool Reading() const { return bool(mCallback); }

  // From the bind's callback object.
  HRESULT OnData(IStream* stream);
  void OnStopped(HRESULT result);
  // From the thread's timer: ends the read whose deadline that timer was.
  static void OnDeadlineTimer(UINT_PTR timerId);

 private:
  // Makes the reader idle, then tells the sink; the caller touches the
  // reader no more, since the sink may start another read.
  void Finish(PictureReadEnd end);
  void Detach();

  PictureReadSink& mSink;
  ComPtr<PictureBindCallback> mCallback;
  std::unique_ptr<char[]> mChunk;
  uint64_t mMaxBytes = 0;
  uint64_t mReceived = 0;
  UINT_PTR mTimerId = 0;
  PictureUrlReader* mNextReader = nullptr;
};
