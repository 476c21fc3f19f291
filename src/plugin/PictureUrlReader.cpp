#include "plugin/PictureUrlReader.h"

#include <urlmon.h>

#include <new>
#include <utility>

#include "plugin/ComBoundary.h"
#include "runtime/ModuleLock.h"

namespace {

constexpr ULONG kChunkBytes = 64 * 1024;

// Readers alive on this thread, so the deadline timer, which carries no
// context, finds its own. The player's thread is the only one that uses them.
PictureUrlReader* gFirstReader = nullptr;

void CALLBACK DeadlineTimerProc(HWND, UINT, UINT_PTR timerId, DWORD) {
  try {
    PictureUrlReader::OnDeadlineTimer(timerId);
  } catch (...) {
  }
}

}  // namespace

// Handed to the system for one bind. Urlmon may hold it for as long as the
// handler keeps the bind alive, which a handler that ignores an abort does
// for good: it then keeps the module loaded, and reaches the reader no more.
class PictureBindCallback final : public IBindStatusCallback {
 public:
  explicit PictureBindCallback(PictureUrlReader* reader) : mReader(reader) {}
  PictureBindCallback(const PictureBindCallback&) = delete;
  PictureBindCallback& operator=(const PictureBindCallback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IBindStatusCallback) return E_NOINTERFACE;
    *object = static_cast<IBindStatusCallback*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&mRefCount)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&mRefCount);
    if (left == 0) delete this;
    return ULONG(left);
  }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override {
    if (!mReader) return E_ABORT;
    mBinding = ComPtr<IBinding>::Retain(binding);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
    return mReader ? S_OK : E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override {
    mBinding.Reset();
    return GuardedCall([&] {
      if (PictureUrlReader* reader = std::exchange(mReader, nullptr)) reader->OnStopped(result);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override {
    if (!flags || !info) return E_INVALIDARG;
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_NOWRITECACHE;
    const ULONG size = info->cbSize;
    ZeroMemory(info, size);
    info->cbSize = size;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override {
    if (!mReader) return E_ABORT;
    if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm) return S_OK;
    return GuardedCall([&] { return mReader->OnData(medium->pstm); });
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  // The reader lets go: later callbacks find no reader, and a bind still
  // going is asked to stop.
  void Detach() {
    mReader = nullptr;
    const ComPtr<IBinding> binding = std::move(mBinding);
    if (binding) binding->Abort();
  }

 private:
  ~PictureBindCallback() = default;

  LONG mRefCount = 1;
  const ModuleLockHold mModuleLock;
  PictureUrlReader* mReader;
  ComPtr<IBinding> mBinding;
};

PictureUrlReader::PictureUrlReader(PictureReadSink& sink) : mSink(sink) {
  mNextReader = gFirstReader;
  gFirstReader = this;
}

PictureUrlReader::~PictureUrlReader() {
  Abort();
  for (PictureUrlReader** link = &gFirstReader; *link; link = &(*link)->mNextReader) {
    if (*link == this) {
      *link = mNextReader;
      break;
    }
  }
}

bool PictureUrlReader::Start(const wchar_t* url, uint32_t deadlineMilliseconds, uint64_t maxBytes) {
  Abort();
  if (!url) return false;
  mChunk.reset(new (std::nothrow) char[kChunkBytes]);
  auto* callback = new (std::nothrow) PictureBindCallback(this);
  mCallback.Reset(callback);
  // Held to the end here, so no later callback object can take its address.
  const ComPtr<PictureBindCallback> started = ComPtr<PictureBindCallback>::Retain(callback);
  mTimerId = SetTimer(nullptr, 0, deadlineMilliseconds, DeadlineTimerProc);
  if (!mChunk || !callback || mTimerId == 0) {
    Detach();
    return false;
  }
  mMaxBytes = maxBytes;
  mReceived = 0;

  // The callback may see the whole read, or its failure, before the bind returns.
  ComPtr<IMoniker> moniker;
  ComPtr<IBindCtx> context;
  HRESULT bound = CreateURLMonikerEx(nullptr, url, moniker.Put(), URL_MK_UNIFORM);
  if (SUCCEEDED(bound)) bound = CreateAsyncBindCtx(0, callback, nullptr, context.Put());
  if (SUCCEEDED(bound)) {
    ComPtr<IStream> stream;
    bound = moniker->BindToStorage(context.Get(), nullptr, IID_IStream, stream.PutVoid());
    RevokeBindStatusCallback(context.Get(), callback);
  }
  // Still this read's callback: the read did not end inside the bind.
  if (FAILED(bound) && mCallback.Get() == callback) Finish(PictureReadEnd::kFailed);
  return true;
}

void PictureUrlReader::Abort() {
  Detach();
}

void PictureUrlReader::Detach() {
  if (mTimerId != 0) KillTimer(nullptr, std::exchange(mTimerId, 0));
  mChunk.reset();
  const ComPtr<PictureBindCallback> callback = std::move(mCallback);
  if (callback) callback->Detach();
}

void PictureUrlReader::Finish(PictureReadEnd end) {
  Detach();
  mSink.OnPictureReadEnded(end);
}

HRESULT PictureUrlReader::OnData(IStream* stream) {
  // A pulled bind delivers no more until what it has is read.
  for (;;) {
    ULONG read = 0;
    const HRESULT result = stream->Read(mChunk.get(), kChunkBytes, &read);
    if (read > kChunkBytes || read > mMaxBytes - mReceived) {
      Finish(PictureReadEnd::kFailed);
      return E_ABORT;
    }
    mReceived += read;
    if (read > 0 && !mSink.OnPictureBytes(mChunk.get(), read)) {
      Finish(PictureReadEnd::kRefused);
      return E_ABORT;
    }
    if (result != S_OK || read == 0) return S_OK;
  }
}

void PictureUrlReader::OnStopped(HRESULT result) {
  Finish(result == S_OK && mReceived > 0 ? PictureReadEnd::kComplete : PictureReadEnd::kFailed);
}

void PictureUrlReader::OnDeadlineTimer(UINT_PTR timerId) {
  for (PictureUrlReader* reader = gFirstReader; reader; reader = reader->mNextReader) {
    if (reader->mTimerId == timerId) {
      reader->Finish(PictureReadEnd::kTimedOut);
      return;
    }
  }
  // Fired once more before it was killed, or outlived its reader.
  KillTimer(nullptr, timerId);
}
