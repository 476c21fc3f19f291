#include "plugin/PictureUrlReader.h"

#include <urlmon.h>
#include <windows.h>

#include <atomic>
#include <new>
#include <utility>

#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"

namespace {

constexpr ULONG kChunkBytes = 64 * 1024;
// After its own deadline the read thread asks the bind to stop and waits
// this long for it to say so before it lets go regardless.
constexpr DWORD kAbortGraceMilliseconds = 500;

std::atomic<int> gUnfinishedReads{0};

// Collects what the bind delivers. Lives on the read thread only.
class PictureBindCallback final : public IBindStatusCallback {
 public:
  explicit PictureBindCallback(uint64_t maxBytes) : mMaxBytes(maxBytes) {}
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
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefCount; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --mRefCount;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override {
    mBinding.Reset(binding);
    if (binding) binding->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
    return mAborting ? E_ABORT : S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override {
    mResult = result;
    mStopped = true;
    mBinding.Reset();
    return S_OK;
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
    if (mAborting || !medium || medium->tymed != TYMED_ISTREAM || !medium->pstm) return S_OK;
    // A pulled bind delivers no more until what it has is read.
    std::string chunk(kChunkBytes, '\0');
    for (;;) {
      ULONG read = 0;
      const HRESULT result = medium->pstm->Read(chunk.data(), kChunkBytes, &read);
      if (read > kChunkBytes || mBytes.size() + read > mMaxBytes) {
        Abort();
        return E_ABORT;
      }
      mBytes.append(chunk.data(), read);
      if (result != S_OK || read == 0) break;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  void Abort() {
    mAborting = true;
    if (mBinding) mBinding->Abort();
  }
  bool Stopped() const { return mStopped; }
  bool Succeeded() const { return mStopped && mResult == S_OK && !mAborting && !mBytes.empty(); }
  std::string& Bytes() { return mBytes; }

 private:
  ~PictureBindCallback() = default;

  ULONG mRefCount = 1;
  uint64_t mMaxBytes;
  ComPtr<IBinding> mBinding;
  std::string mBytes;
  HRESULT mResult = E_FAIL;
  bool mStopped = false;
  bool mAborting = false;
};

// Shared by the caller and the read thread; the last of the two frees it.
class PictureRead {
 public:
  PictureRead(const wchar_t* url, uint32_t waitMilliseconds, uint64_t maxBytes)
      : mUrl(url), mWaitMilliseconds(waitMilliseconds), mMaxBytes(maxBytes) {}
  PictureRead(const PictureRead&) = delete;
  PictureRead& operator=(const PictureRead&) = delete;

  bool Prepare() {
    mDone.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return bool(mDone);
  }
  void SetModule(HMODULE module) { mModule = module; }
  HMODULE Module() const { return mModule; }
  void Retain() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // On the read thread.
  void Run() {
    const DWORD started = GetTickCount();
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      Bind(started);
      CoUninitialize();
    }
    SetEvent(mDone.Get());
  }

  // On the caller's thread: true, with the bytes, when the read finished in time.
  bool Wait(std::string* bytes) {
    if (WaitForSingleObject(mDone.Get(), mWaitMilliseconds) != WAIT_OBJECT_0 || !mSucceeded) return false;
    bytes->swap(mBytes);
    return true;
  }

 private:
  ~PictureRead() = default;

  static bool PumpUntil(const PictureBindCallback& callback, DWORD started, DWORD limit) {
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (callback.Stopped()) return true;
      const DWORD elapsed = GetTickCount() - started;
      if (elapsed >= limit) return false;
      MsgWaitForMultipleObjectsEx(0, nullptr, limit - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }

  void Bind(DWORD started) {
    auto* callback = new (std::nothrow) PictureBindCallback(mMaxBytes);
    if (!callback) return;
    ComPtr<PictureBindCallback> owned;
    owned.Reset(callback);
    ComPtr<IMoniker> moniker;
    ComPtr<IBindCtx> context;
    if (FAILED(CreateURLMonikerEx(nullptr, mUrl.c_str(), moniker.Put(), URL_MK_UNIFORM)) ||
        FAILED(CreateAsyncBindCtx(0, callback, nullptr, context.Put())))
      return;
    ComPtr<IStream> stream;
    const HRESULT bound = moniker->BindToStorage(context.Get(), nullptr, IID_IStream, stream.PutVoid());
    if (SUCCEEDED(bound) && !PumpUntil(*callback, started, mWaitMilliseconds)) {
      callback->Abort();
      PumpUntil(*callback, GetTickCount(), kAbortGraceMilliseconds);
    }
    RevokeBindStatusCallback(context.Get(), callback);
    if (callback->Succeeded()) {
      mBytes = std::move(callback->Bytes());
      mSucceeded = true;
    }
  }

  std::atomic<int> mRefCount{1};
  std::wstring mUrl;
  uint32_t mWaitMilliseconds;
  uint64_t mMaxBytes;
  UniqueKernelHandle mDone;
  HMODULE mModule = nullptr;
  std::string mBytes;
  bool mSucceeded = false;
};

DWORD WINAPI ReadThread(void* parameter) {
  auto* read = static_cast<PictureRead*>(parameter);
  const HMODULE module = read->Module();
  read->Run();
  read->Release();
  gUnfinishedReads.fetch_sub(1, std::memory_order_release);
  // The module may have nothing else holding it by now.
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

bool ReadPictureUrl(const wchar_t* url, uint32_t waitMilliseconds, uint64_t maxBytes, std::string* bytes) {
  if (!url || !bytes) return false;
  auto* read = new (std::nothrow) PictureRead(url, waitMilliseconds, maxBytes);
  if (!read) return false;
  if (!read->Prepare()) {
    read->Release();
    return false;
  }
  // Held by the read thread until its very end, so its code stays loaded.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReadThread),
                          &module)) {
    read->Release();
    return false;
  }
  read->SetModule(module);
  read->Retain();
  gUnfinishedReads.fetch_add(1, std::memory_order_acquire);
  const UniqueKernelHandle thread(CreateThread(nullptr, 0, ReadThread, read, 0, nullptr));
  if (!thread) {
    gUnfinishedReads.fetch_sub(1, std::memory_order_release);
    FreeLibrary(module);
    read->Release();
    read->Release();
    return false;
  }
  const bool finished = read->Wait(bytes);
  read->Release();
  return finished;
}

int UnfinishedPictureReads() {
  return gUnfinishedReads.load(std::memory_order_acquire);
}
