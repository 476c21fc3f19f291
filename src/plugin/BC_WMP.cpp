/*
 * Implements the player-facing COM object: an aggregatable IUnknown written by hand, IDispatch
 * backed by the module's own type library, and the effect and event methods. Each outward call
 * checks its out-pointers, then passes through GuardedCall or GuardedNotification to mPlugin,
 * which does the work. Reference counting lives in InnerUnknown. The public IUnknown methods only
 * forward to the controlling unknown, which is the outer object when aggregated and the inner one
 * otherwise.
 */
#include "plugin/BC_WMP.h"

#include <new>
#include <string>

#include "plugin/ComBoundary.h"
#include "plugin/PlayerAdapters.h"
#include "plugin/PluginIds.h"
#include "plugin/PluginModule.h"
#include "text/WideText.h"

namespace {

// Preset titles are converted into this many UTF-16 units, the zero included.
constexpr int kPresetTitleUnits = 63;

}  // namespace

BC_WMP::BC_WMP(IUnknown* outer)
    : mInner(this), mControllingUnknown(outer ? outer : &mInner), mAggregated(outer != nullptr) {}

HRESULT BC_WMP::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // An aggregating outer must receive the inner IUnknown, so any other interface is refused before
  // anything is allocated.
  if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return GuardedCall([&] {
    BC_WMP* plugin = new (std::nothrow) BC_WMP(outer);
    if (!plugin) return E_OUTOFMEMORY;
    // The new object's count is 0. A successful QueryInterface makes it 1 and hands that reference
    // out, while a failed one leaves it at 0, so the direct delete below is the only cleanup.
    const HRESULT result = plugin->mInner.QueryInterface(iid, object);
    if (FAILED(result)) delete plugin;
    return result;
  });
}

IUnknown* BC_WMP::Identity() {
  // Aggregated, the outer object holds the inner unknown as this object's identity. Otherwise the
  // IBC_WMP pointer stands for the object, the same pointer that QueryInterface gives for IBC_WMP
  // and IDispatch, so identity comparisons agree.
  if (mAggregated) return &mInner;
  return static_cast<IBC_WMP*>(this);
}

HRESULT STDMETHODCALLTYPE BC_WMP::InnerUnknown::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IDispatch is served by IBC_WMP, and both effect interfaces by IWMPEffects2, which derives from
  // IWMPEffects.
  if (IsEqualIID(iid, kIidIBC_WMP) || IsEqualIID(iid, IID_IDispatch)) {
    *object = static_cast<IBC_WMP*>(mOwner);
  } else if (IsEqualIID(iid, __uuidof(IWMPEvents))) {
    *object = static_cast<IWMPEvents*>(mOwner);
  } else if (IsEqualIID(iid, __uuidof(IWMPEffects)) || IsEqualIID(iid, __uuidof(IWMPEffects2))) {
    *object = static_cast<IWMPEffects2*>(mOwner);
  } else if (IsEqualIID(iid, IID_IUnknown)) {
    *object = mOwner->Identity();
  } else {
    return E_NOINTERFACE;
  }
  // The AddRef goes through the returned pointer. When aggregated, a non-IUnknown interface
  // therefore counts on the outer object, as aggregation requires.
  static_cast<IUnknown*>(*object)->AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE BC_WMP::InnerUnknown::AddRef() {
  return ++mOwner->mRefCount;
}

ULONG STDMETHODCALLTYPE BC_WMP::InnerUnknown::Release() {
  const LONG count = --mOwner->mRefCount;
  // The object is deleted only here. count is a local copy, so returning it after the delete reads
  // no freed member.
  if (count == 0) delete mOwner;
  return count;
}

HRESULT STDMETHODCALLTYPE BC_WMP::QueryInterface(REFIID iid, void** object) {
  return mControllingUnknown->QueryInterface(iid, object);
}

ULONG STDMETHODCALLTYPE BC_WMP::AddRef() {
  return mControllingUnknown->AddRef();
}

ULONG STDMETHODCALLTYPE BC_WMP::Release() {
  return mControllingUnknown->Release();
}

HRESULT BC_WMP::LoadTypeInfo() {
  // Loaded once and cached. After a failure, mTypeInfo stays empty and the next call tries again.
  if (mTypeInfo) return S_OK;
  const std::wstring path = PluginModule::Path();
  if (path.empty() || !PluginModule::Handle()) return TYPE_E_CANTLOADLIBRARY;
  ComPtr<ITypeLib> library;
  // The type library is read from the module's own file. REGKIND_NONE keeps the load from
  // registering it.
  HRESULT result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
  if (SUCCEEDED(result)) result = library->GetTypeInfoOfGuid(kIidIBC_WMP, mTypeInfo.Put());
  return result;
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) {
  if (!typeInfo) return E_POINTER;
  *typeInfo = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  const HRESULT result = GuardedCall([&] { return LoadTypeInfo(); });
  if (FAILED(result)) return result;
  *typeInfo = ComPtr<ITypeInfo>::Retain(mTypeInfo.Get()).Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids) return E_POINTER;
  const HRESULT result = GuardedCall([&] { return LoadTypeInfo(); });
  if (FAILED(result)) return result;
  return DispGetIDsOfNames(mTypeInfo.Get(), names, count, ids);
}

HRESULT STDMETHODCALLTYPE BC_WMP::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters,
                                         VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!parameters) return E_POINTER;
  const HRESULT loaded = GuardedCall([&] { return LoadTypeInfo(); });
  if (FAILED(loaded)) return loaded;
  return DispInvoke(static_cast<IBC_WMP*>(this), mTypeInfo.Get(), id, flags, parameters, result, exception,
                    argumentError);
}

// Only RenderWindowed and RenderFullScreen reach the plug-in's rendering.
HRESULT STDMETHODCALLTYPE BC_WMP::Render(TimedLevel*, HDC, RECT*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BC_WMP::MediaInfo(LONG channelCount, LONG, BSTR) {
  // Only the channel count is passed on; the sample rate and title are dropped.
  return GuardedCall([&] { return mPlugin.MediaInfo(channelCount); });
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = EFFECT_CANGOFULLSCREEN;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetTitle(BSTR* title) {
  if (!title) return E_POINTER;
  *title = nullptr;
  return GuardedCall([&] {
    const char* name = PluginObject::ProductName();
    // With -1 as the length, the count includes the terminating zero, and wide is sized to hold
    // it.
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, nullptr, 0);
    if (units <= 0) return E_FAIL;
    std::wstring wide(units, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, wide.data(), units);
    *title = SysAllocString(wide.c_str());
    return *title ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetPresetTitle(LONG preset, BSTR* title) {
  if (title) *title = nullptr;
  if (preset != 0) return E_INVALIDARG;
  const char* name = PluginObject::ProductName();
  char16_t units[kPresetTitleUnits] = {};
  // At most kPresetTitleUnits - 1 units are written, so units[count] stays in bounds: a 62-unit
  // result puts its zero in the last slot.
  const int count = Utf8ToUtf16(name, -1, units, kPresetTitleUnits - 1, false);
  if (count <= 0) return E_INVALIDARG;
  units[count] = 0;
  // A null title still validates the preset and the name, then answers S_OK.
  if (!title) return S_OK;
  *title = SysAllocString(reinterpret_cast<const wchar_t*>(units));
  return *title ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetPresetCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = PluginObject::kPresetCount;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE BC_WMP::SetCurrentPreset(LONG preset) {
  return GuardedCall([&] { return mPlugin.SetCurrentPreset(preset); });
}

HRESULT STDMETHODCALLTYPE BC_WMP::GetCurrentPreset(LONG* preset) {
  if (!preset) return E_POINTER;
  *preset = mPlugin.GetCurrentPreset();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE BC_WMP::DisplayPropertyPage(HWND) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE BC_WMP::GoFullscreen(BOOL fullScreen) {
  return GuardedCall([&] { return mPlugin.GoFullscreen(fullScreen != FALSE); });
}

HRESULT STDMETHODCALLTYPE BC_WMP::RenderFullScreen(TimedLevel* levels) {
  // Fullscreen and windowed frames go to the same plug-in call.
  return RenderWindowed(levels, FALSE);
}

HRESULT STDMETHODCALLTYPE BC_WMP::SetCore(IWMPCore* core) {
  return GuardedCall([&] {
    if (!core) return mPlugin.SetCore(nullptr);
    std::unique_ptr<PlayerCore> adapter(new (std::nothrow) WmpPlayerCore(core, Identity()));
    // An allocation failure still clears the plug-in's core, so it does not keep the previous one.
    if (!adapter) {
      mPlugin.SetCore(nullptr);
      return E_OUTOFMEMORY;
    }
    return mPlugin.SetCore(std::move(adapter));
  });
}

HRESULT STDMETHODCALLTYPE BC_WMP::Create(HWND parent) {
  return GuardedCall([&] { return mPlugin.Create(parent); });
}

HRESULT STDMETHODCALLTYPE BC_WMP::Destroy() {
  return GuardedCall([&] { return mPlugin.Destroy(); });
}

HRESULT STDMETHODCALLTYPE BC_WMP::NotifyNewMedia(IWMPMedia* media) {
  return GuardedCall([&] {
    if (!media) return mPlugin.NotifyNewMedia(nullptr);
    // The wrapper lives only on this stack frame, until the plug-in's call returns.
    WmpMediaItem item(media);
    return mPlugin.NotifyNewMedia(&item);
  });
}

HRESULT STDMETHODCALLTYPE BC_WMP::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                                  LRESULT* result) {
  return GuardedCall([&] { return mPlugin.OnWindowMessage(message, wParam, lParam, result); });
}

HRESULT STDMETHODCALLTYPE BC_WMP::RenderWindowed(TimedLevel* levels, BOOL) {
  return GuardedCall([&] { return mPlugin.RenderWindowed(levels); });
}

void STDMETHODCALLTYPE BC_WMP::PlayStateChange(LONG state) {
  GuardedNotification([&] { mPlugin.OnPlayStateChange(state); });
}

void STDMETHODCALLTYPE BC_WMP::PositionChange(double, double) {
  GuardedNotification([&] { mPlugin.OnPositionChange(); });
}

void STDMETHODCALLTYPE BC_WMP::MediaChange(IDispatch* item) {
  // The plug-in learns only whether a media item came, not which one.
  GuardedNotification([&] { mPlugin.OnMediaChange(item != nullptr); });
}
