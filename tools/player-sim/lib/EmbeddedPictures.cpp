/*
 * Serves byte strings under generated vnd.ms.wmhtml picture URLs through a urlmon namespace
 * handler registered in this process. The Serve functions put a ServedPicture into the
 * process-wide PictureTable, keyed by upper-case braced GUID. PictureNamespace registers the
 * static gFactory for the picture scheme and for any extra schemes, and each bind gets a new
 * PictureProtocol. Start looks up the URL's GUID and then either delivers everything at once,
 * through a temp cache file when asked, or, for a stalled picture, reports its first bytes,
 * returns E_PENDING and waits in stalledBinds until an abort or the namespace's destructor ends
 * it. All table state sits under one mutex, which is released before any sink call.
 */
#include "EmbeddedPictures.h"

#include <urlmon.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"

namespace player_sim {
namespace {

constexpr wchar_t kHostPrefix[] = L"://localhost/WMP";
constexpr wchar_t kExtension[] = L".jpg";

// Only ServeStalledPicture sets stalls and abort; ServePicture leaves the defaults.
struct ServedPicture {
  // Shared with every bind of it: a large picture is held once.
  std::shared_ptr<const std::string> bytes;
  std::wstring mimeType;
  bool stalls = false;
  StalledAbort abort = StalledAbort::kEnds;
};

class PictureProtocol;

// Shared by the handler's objects, which urlmon may use on any thread.
struct PictureTable {
  std::mutex lock;
  // Same form that GuidOf returns, so a URL lookup is a plain map find.
  std::map<std::wstring, ServedPicture> pictures;  // by upper-case braced GUID
  // Files written by WriteCacheFile; ~PictureNamespace deletes them.
  std::vector<std::wstring> cacheFiles;
  // Together with the process id, this makes each cache file name unique.
  unsigned cacheSerial = 0;
  long requests = 0;
  long wrongThreadCalls = 0;
  // Set by the PictureNamespace constructor and cleared by its destructor.
  DWORD boundThread = 0;  // 0: any thread
  // Each member holds one extra reference, taken in Start and given back by EndBind.
  std::set<PictureProtocol*> stalledBinds;
};

PictureTable& Table() {
  // A function-local static, so every caller gets the same table and it exists before any handler
  // object needs it.
  static PictureTable table;
  return table;
}

std::wstring Upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return text;
}

std::wstring NewGuidText() {
  GUID guid{};
  CoCreateGuid(&guid);
  wchar_t text[64] = L"";
  // StringFromGUID2 writes the braced form, which fits easily in 64 characters.
  StringFromGUID2(guid, text, 64);
  return text;
}

std::wstring UrlFor(const std::wstring& guidText) {
  return std::wstring(kPictureScheme) + kHostPrefix + guidText + kExtension;
}

// The braced GUID of a picture URL, upper case; empty for any other URL.
// The braces may arrive escaped.
std::wstring GuidOf(const wchar_t* url) {
  const std::wstring prefix = Upper(std::wstring(kPictureScheme) + kHostPrefix);
  std::wstring text = Upper(url != nullptr ? url : L"");
  // Both sides are upper-cased, so scheme, host and extension match in any case; URLs of the extra
  // schemes such as http fail here and give an empty key that no picture has.
  if (text.compare(0, prefix.size(), prefix) != 0) return {};
  text.erase(0, prefix.size());
  // Unescaping runs only after the prefix is removed; e.g. "...WMP%7Bab%7D.jpg" gives "{AB}".
  for (const auto& [escaped, plain] : {std::pair<const wchar_t*, wchar_t>{L"%7B", L'{'}, {L"%7D", L'}'}}) {
    for (size_t at = text.find(escaped); at != std::wstring::npos; at = text.find(escaped)) {
      text.replace(at, 3, 1, plain);
    }
  }
  const std::wstring extension = Upper(kExtension);
  // The name must be longer than ".JPG" and end with it, so "...WMP.jpg" gives an empty key; the
  // text between is not checked to be a GUID.
  if (text.size() <= extension.size() ||
      text.compare(text.size() - extension.size(), extension.size(), extension) != 0)
    return {};
  return text.substr(0, text.size() - extension.size());
}

// urlmon's synchronous bindings read from a file the protocol names; one
// per bind, removed when the namespace goes.
std::wstring WriteCacheFile(const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW returns the size it needs when the buffer is too small, so a result over MAX_PATH
  // means no path was written.
  if (length == 0 || length > MAX_PATH) return {};
  PictureTable& table = Table();
  std::wstring path;
  {
    // The lock covers only the name; file I/O runs without it.
    std::lock_guard<std::mutex> guard(table.lock);
    path = std::wstring(folder, length) + L"player-sim-picture-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(++table.cacheSerial) + L".bin";
  }
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  DWORD written = 0;
  // Empty bytes leave an empty file, and WriteFile is never called.
  if (!bytes.empty() &&
      (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size())) {
    // The handle is closed before the delete, because this handle was opened without delete
    // sharing.
    file.Reset();
    DeleteFileW(path.c_str());
    return {};
  }
  std::lock_guard<std::mutex> guard(table.lock);
  // A path is recorded only once its file is complete.
  table.cacheFiles.push_back(path);
  return path;
}

// False, counted, on a thread the handler does not answer.
bool OnAnsweredThread() {
  PictureTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // A boundThread of 0 means every thread is answered.
  if (table.boundThread == 0 || table.boundThread == GetCurrentThreadId()) return true;
  ++table.wrongThreadCalls;
  return false;
}

// One object per bind. The count starts at 1 for the creator, Release deletes the object at 0, and
// the private destructor forces all ends through Release.
class PictureProtocol final : public IInternetProtocol {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // No aggregation: only these three interfaces, all on the same object.
    if (iid != IID_IUnknown && iid != IID_IInternetProtocolRoot && iid != IID_IInternetProtocol)
      return E_NOINTERFACE;
    *object = static_cast<IInternetProtocol*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&mRefCount)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&mRefCount);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                                  DWORD, HANDLE_PTR) override {
    if (url == nullptr || sink == nullptr || bindInfo == nullptr) return E_INVALIDARG;
    // A refused call is counted as a wrong-thread call, not as a request.
    if (!OnAnsweredThread()) return RPC_E_WRONG_THREAD;
    PictureTable& table = Table();
    std::wstring mimeType;
    {
      std::unique_lock<std::mutex> guard(table.lock);
      // Counted before the lookup, so unserved URLs and the extra schemes count too.
      ++table.requests;
      const auto found = table.pictures.find(GuidOf(url));
      if (found == table.pictures.end()) {
        // The sink may call back in at once.
        guard.unlock();
        sink->ReportResult(INET_E_RESOURCE_NOT_FOUND, 0, nullptr);
        return INET_E_RESOURCE_NOT_FOUND;
      }
      // The shared_ptr is copied, so the bind keeps its bytes whatever later happens to the table
      // entry.
      mBytes = found->second.bytes;
      mimeType = found->second.mimeType;
      mStalls = found->second.stalls;
      mAbortIgnored = found->second.abort == StalledAbort::kIgnored;
      if (mStalls) {
        // Registered under the same lock as the lookup; the extra reference keeps the object alive
        // through urlmon's Release until EndBind hands it back.
        table.stalledBinds.insert(this);
        AddRef();
      }
    }
    if (mStalls) {
      // What a slow server does: some data, perhaps, then silence until
      // the binding gives up.
      mSink.Reset(sink);
      // This is the reference that mSink keeps until EndBind or Terminate.
      sink->AddRef();
      sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, mimeType.c_str());
      if (!mBytes->empty()) {
        const auto size = static_cast<ULONG>(mBytes->size());
        // A progress value with a maximum of 0 and no last-data flag tells the binding that more
        // is coming; with empty firstBytes no data is reported at all.
        sink->ReportData(BSCF_FIRSTDATANOTIFICATION, size, 0);
      }
      // E_PENDING leaves the bind open; Read then answers E_PENDING once the first bytes are
      // consumed.
      return E_PENDING;
    }
    DWORD bindFlags = 0;
    BINDINFO info{};
    info.cbSize = sizeof(info);
    // If GetBindInfo fails, bindFlags stays 0 and no cache file is made.
    if (SUCCEEDED(bindInfo->GetBindInfo(&bindFlags, &info))) ReleaseBindInfo(&info);
    // Bindings that ask for a file get the bytes in a temp file, whose name is reported before the
    // data.
    if ((bindFlags & BINDF_NEEDFILE) != 0) {
      const std::wstring cacheFile = WriteCacheFile(*mBytes);
      if (cacheFile.empty()) {
        sink->ReportResult(INET_E_DATA_NOT_AVAILABLE, 0, nullptr);
        return INET_E_DATA_NOT_AVAILABLE;
      }
      sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, cacheFile.c_str());
    }
    sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, mimeType.c_str());
    const auto size = static_cast<ULONG>(mBytes->size());
    // Progress equal to the maximum, together with the last-data flags, tells the binding that
    // everything is here; it then pulls the bytes through Read.
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size,
                     size);
    sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Abort(HRESULT reason, DWORD) override {
    if (!OnAnsweredThread()) return RPC_E_WRONG_THREAD;
    // Without a stall, mSink was never set and this bind is not in stalledBinds, so EndBind does
    // nothing; with kIgnored the abort is swallowed and the bind stays open.
    if (!mAbortIgnored) EndBind(reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Terminate(DWORD) override {
    if (!OnAnsweredThread()) return RPC_E_WRONG_THREAD;
    // The sink goes, but a stalled bind stays in stalledBinds with its extra reference until Abort
    // or ~PictureNamespace ends it, and EndBind then has no sink to report to.
    mSink.Reset();
    return S_OK;
  }

  // Reports the end of a bind still going, once.
  void EndBind(HRESULT reason) {
    // Moving the sink out makes a second EndBind, e.g. Abort followed by the namespace's
    // destructor, report nothing.
    const ComPtr<IInternetProtocolSink> sink = std::move(mSink);
    if (sink) sink->ReportResult(reason, 0, nullptr);
    ComPtr<PictureProtocol> self;
    {
      PictureTable& table = Table();
      std::lock_guard<std::mutex> guard(table.lock);
      // Only the first EndBind finds this object in the set; self takes over the reference from
      // Start and releases it as it leaves scope, which may delete this object, so nothing
      // follows.
      if (table.stalledBinds.erase(this) > 0) self.Reset(this);
    }
  }
  HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    if (read != nullptr) *read = 0;
    if (!OnAnsweredThread()) return RPC_E_WRONG_THREAD;
    if (buffer == nullptr && size > 0) return E_POINTER;
    // count is clamped to what remains, so mPosition never passes the end; e.g. 10 bytes read in
    // chunks of 4 give 4, 4, 2, then 0.
    const size_t count = std::min<size_t>(size, mBytes->size() - mPosition);
    std::copy_n(mBytes->data() + mPosition, count, static_cast<char*>(buffer));
    mPosition += count;
    if (read != nullptr) *read = static_cast<ULONG>(count);
    if (count > 0) return S_OK;
    // At the end, S_FALSE means finished; a stalled picture answers E_PENDING, so the reader keeps
    // waiting.
    return mStalls ? E_PENDING : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  // There is nothing to lock, because the bytes live as long as this object.
  HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

 private:
  ~PictureProtocol() = default;

  LONG mRefCount = 1;
  std::shared_ptr<const std::string> mBytes;
  size_t mPosition = 0;
  bool mStalls = false;
  bool mAbortIgnored = false;
  ComPtr<IInternetProtocolSink> mSink;
};

class PictureProtocolFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    // No AddRef is needed, since reference counting on the factory does nothing.
    return S_OK;
  }
  // A static object: the session's references never free it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // urlmon may offer itself as the outer object; the protocol stands alone,
  // which a binding that only asks it for IInternetProtocol cannot tell.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!OnAnsweredThread()) return RPC_E_WRONG_THREAD;
    ComPtr<PictureProtocol> protocol;
    protocol.Reset(new PictureProtocol());
    // The new object's first reference belongs to protocol, and QueryInterface adds the caller's;
    // when protocol lets go on return, the caller holds the only one, and on E_NOINTERFACE the
    // object is freed.
    return protocol->QueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Registered by address, so it must outlive every registration; a static object does.
PictureProtocolFactory gFactory;
// Names the handler in urlmon's table; no class of this id is registered.
constexpr CLSID kHandlerClassId = {
    0x6f0e4a51, 0x2c7b, 0x4d3e, {0x9a, 0x61, 0x3b, 0x5c, 0x7d, 0x18, 0xe2, 0x44}};

}  // namespace

std::wstring ServePicture(std::string bytes, std::wstring mimeType) {
  const std::wstring guid = NewGuidText();
  PictureTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  // The key is upper-cased because GuidOf upper-cases incoming URLs, while the URL keeps
  // StringFromGUID2's case; entries are never removed.
  table.pictures[Upper(guid)] =
      ServedPicture{std::make_shared<const std::string>(std::move(bytes)), std::move(mimeType)};
  return UrlFor(guid);
}

std::wstring ServePictureFile(const std::wstring& path, std::wstring mimeType) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // Unlike ServePicture, empty files are refused, and files over 1 GiB are too; on any failure
  // nothing is served.
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > (1LL << 30))
    return {};
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    return {};
  return ServePicture(std::move(bytes), std::move(mimeType));
}

std::wstring UnservedPictureUrl() {
  // The GUID never enters the table, so Start answers INET_E_RESOURCE_NOT_FOUND, yet the request
  // is still counted.
  return UrlFor(NewGuidText());
}

std::wstring ServeStalledPicture(std::string firstBytes, std::wstring mimeType, StalledAbort abort) {
  const std::wstring guid = NewGuidText();
  PictureTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.pictures[Upper(guid)] = ServedPicture{std::make_shared<const std::string>(std::move(firstBytes)),
                                              std::move(mimeType), true, abort};
  return UrlFor(guid);
}

long PictureRequestCount() {
  PictureTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.requests;
}

long WrongThreadPictureCalls() {
  PictureTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.wrongThreadCalls;
}

PictureNamespace::PictureNamespace(std::vector<std::wstring> alsoAnswered, HandlerThreads threads) {
  {
    PictureTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Set before registration, even when registration then fails.
    table.boundThread = threads == HandlerThreads::kRegisteringOnly ? GetCurrentThreadId() : 0;
  }
  ComPtr<IInternetSession> session;
  // Without a session nothing is registered and Registered() stays false.
  if (FAILED(CoInternetGetSession(0, session.Put(), 0)) || !session) return;
  // The picture scheme is always registered first.
  alsoAnswered.insert(alsoAnswered.begin(), kPictureScheme);
  mRegistered = true;
  for (const std::wstring& scheme : alsoAnswered) {
    if (FAILED(session->RegisterNameSpace(&gFactory, kHandlerClassId, scheme.c_str(), 0, nullptr, 0))) {
      // Schemes registered before the failure stay in mSchemes, so the destructor still removes
      // them even though Registered() is false.
      mRegistered = false;
      break;
    }
    mSchemes.push_back(scheme);
  }
}

PictureNamespace::~PictureNamespace() {
  std::vector<PictureProtocol*> stalled;
  {
    PictureTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    stalled.assign(table.stalledBinds.begin(), table.stalledBinds.end());
    // References are taken under the lock so that each object survives EndBind's release; EndBind
    // itself runs unlocked because it takes the lock and calls the sink.
    for (PictureProtocol* protocol : stalled) protocol->AddRef();
  }
  for (PictureProtocol* protocol : stalled) {
    protocol->EndBind(E_ABORT);
    protocol->Release();
  }
  ComPtr<IInternetSession> session;
  // A session is fetched again, because none is kept from the constructor.
  if (!mSchemes.empty() && SUCCEEDED(CoInternetGetSession(0, session.Put(), 0)) && session) {
    for (const std::wstring& scheme : mSchemes) session->UnregisterNameSpace(&gFactory, scheme.c_str());
  }
  PictureTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const std::wstring& path : table.cacheFiles) DeleteFileW(path.c_str());
  table.cacheFiles.clear();
  // Served pictures stay in the table; only the files, the thread binding and the registrations
  // go.
  table.boundThread = 0;
}

}  // namespace player_sim
