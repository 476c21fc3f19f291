/*
 * Serves the DLL's COM exports from a table of creatable classes. GetClassObject finds the class's
 * entry, creates its factory once under an exclusive lock and caches it, and the factory's
 * CreateInstance hands off to the class's creator. Client holds on a factory and LockServer calls
 * count through ModuleLock, which CanUnloadNow reads. Detach drops the table's own factory
 * references.
 */
#include "plugin/PluginModule.h"

#include <objbase.h>

#include <atomic>
#include <new>

#include "plugin/BC_WMP.h"
#include "plugin/PluginIds.h"
#include "runtime/ModuleLock.h"
#include "runtime/Trace.h"

namespace {

// Creates an instance and queries it for iid; checks its own arguments.
using InstanceCreator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

// The class object of a creatable class. The module keeps one reference for
// as long as it is loaded; every further reference, a client's, holds one
// module lock, so the module stays while a client holds the factory.
class ClassFactory : public IClassFactory {
 public:
  explicit ClassFactory(InstanceCreator creator) : mCreator(creator) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const LONG count = mRefCount.fetch_add(1) + 1;
    // Only the step from the module's reference to a second one locks, and only the step back to
    // one unlocks. All client references together therefore hold a single module lock: counts 1,
    // 2, 3, 2, 1 lock once and unlock once.
    if (count == 2) PluginModule::Lock();
    return count;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG count = mRefCount.fetch_sub(1) - 1;
    if (count == 1) PluginModule::Unlock();
    // Zero can only be reached after Detach has given up the module's reference.
    if (count == 0) delete this;
    return count;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    // The outer object and the iid are checked by the creator, not here.
    return mCreator(outer, iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      PluginModule::Lock();
    else
      PluginModule::Unlock();
    return S_OK;
  }

 private:
  // Private, so the factory is only ever freed through Release.
  virtual ~ClassFactory() = default;

  std::atomic<LONG> mRefCount{1};
  InstanceCreator mCreator;
};

struct ClassEntry {
  const CLSID* clsid;
  InstanceCreator createInstance;
  ClassFactory* factory;  // created on first request, kept until detach
};

ClassEntry gClasses[] = {
    {&kClsidBC_WMP, &BC_WMP::CreateInstance, nullptr},
};

HMODULE gModule = nullptr;
// Guards only the lazy creation of factories in gClasses.
SRWLOCK gFactoryLock = SRWLOCK_INIT;

class ExclusiveLock {
 public:
  explicit ExclusiveLock(SRWLOCK& lock) : mLock(lock) { AcquireSRWLockExclusive(&mLock); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock() { ReleaseSRWLockExclusive(&mLock); }

 private:
  SRWLOCK& mLock;
};

ClassEntry* FindClass(REFCLSID clsid) {
  for (ClassEntry& entry : gClasses) {
    if (IsEqualCLSID(clsid, *entry.clsid)) return &entry;
  }
  return nullptr;
}

}  // namespace

void PluginModule::Attach(HMODULE module) {
  gModule = module;
}

void PluginModule::Detach() {
  for (ClassEntry& entry : gClasses) {
    // Drops the module's own reference; with no client reference left, this deletes the factory.
    if (entry.factory) entry.factory->Release();
    entry.factory = nullptr;
  }
  gModule = nullptr;
}

HMODULE PluginModule::Handle() {
  return gModule;
}

std::wstring PluginModule::Path() {
  if (!gModule) return std::wstring();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A cut-short path returns the full buffer size, so the buffer doubles until the path fits. A
    // 300-character path fills 260, then fits in 520 and is trimmed to 300.
    const DWORD length = GetModuleFileNameW(gModule, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void PluginModule::Lock() {
  ModuleLock::Acquire();
}

void PluginModule::Unlock() {
  ModuleLock::Release();
}

LONG PluginModule::LockCount() {
  return ModuleLock::Count();
}

HRESULT PluginModule::CanUnloadNow() {
  // S_FALSE while any lock is held, including a client's hold on a factory.
  return LockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT PluginModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  EnsureTraceSetUp();
  ClassEntry* entry = FindClass(clsid);
  if (!entry) return CLASS_E_CLASSNOTAVAILABLE;
  ClassFactory* factory;
  {
    ExclusiveLock lock(gFactoryLock);
    // A failed allocation leaves the entry null, so a later request tries again.
    if (!entry->factory) entry->factory = new (std::nothrow) ClassFactory(entry->createInstance);
    factory = entry->factory;
  }
  if (!factory) return E_OUTOFMEMORY;
  // Queried outside the lock. The query's AddRef is the client's reference, which holds the module
  // lock.
  return factory->QueryInterface(iid, object);
}
