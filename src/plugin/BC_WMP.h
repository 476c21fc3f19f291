// The COM class the player creates: the dual interface IBC_WMP, the effect
// interfaces IWMPEffects2/IWMPEffects and the event sink IWMPEvents, over the
// plug-in object's logic. Apartment-threaded, so the count is not atomic.
// Aggregatable: with an outer object, every interface but the inner
// IUnknown delegates to it.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "platform/ComPtr.h"
#include "plugin/PluginObject.h"
#include "plugin/WmpEffects.h"
#include "runtime/ModuleLock.h"

// No methods beyond IDispatch; its id is kIidIBC_WMP.
struct IBC_WMP : public IDispatch {};

// Three interface bases make one object. Each base's IUnknown slots resolve to the single
// QueryInterface, AddRef and Release below, and the static_casts in InnerUnknown::QueryInterface
// choose which base pointer a caller gets.
class BC_WMP final : public IBC_WMP, public IWMPEffects2, public IWMPEvents {
 public:
  // outer is null or the aggregating object, which may only ask for IUnknown.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object);

  // Not copyable: mInner's owner and mControllingUnknown point into this very object, so a copy
  // would still point into the original.
  BC_WMP(const BC_WMP&) = delete;
  BC_WMP& operator=(const BC_WMP&) = delete;

  // IUnknown, delegating to the controlling unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  // Both return whatever the controlling unknown returns, so when aggregated the count reported is
  // the outer object's.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch, from the module's type library.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  // Only index 0 exists, matching the 1 that GetTypeInfoCount reports.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  // Only IID_NULL is accepted as iid, and the type library must load before anything is
  // dispatched.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // IWMPEffects
  HRESULT STDMETHODCALLTYPE Render(TimedLevel* levels, HDC hdc, RECT* rect) override;
  HRESULT STDMETHODCALLTYPE MediaInfo(LONG channelCount, LONG sampleRate, BSTR title) override;
  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) override;
  // Only preset 0 has a title, taken from the product name.
  HRESULT STDMETHODCALLTYPE GetPresetTitle(LONG preset, BSTR* title) override;
  HRESULT STDMETHODCALLTYPE GetPresetCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE SetCurrentPreset(LONG preset) override;
  HRESULT STDMETHODCALLTYPE GetCurrentPreset(LONG* preset) override;
  HRESULT STDMETHODCALLTYPE DisplayPropertyPage(HWND owner) override;
  HRESULT STDMETHODCALLTYPE GoFullscreen(BOOL fullScreen) override;
  HRESULT STDMETHODCALLTYPE RenderFullScreen(TimedLevel* levels) override;

  // IWMPEffects2
  HRESULT STDMETHODCALLTYPE SetCore(IWMPCore* core) override;
  HRESULT STDMETHODCALLTYPE Create(HWND parent) override;
  HRESULT STDMETHODCALLTYPE Destroy() override;
  HRESULT STDMETHODCALLTYPE NotifyNewMedia(IWMPMedia* media) override;
  HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT* result) override;
  // requiredRender is ignored; RenderFullScreen comes here too.
  HRESULT STDMETHODCALLTYPE RenderWindowed(TimedLevel* levels, BOOL requiredRender) override;

  // IWMPEvents: three are used, the rest are accepted and ignored.
  void STDMETHODCALLTYPE OpenStateChange(LONG) override {}
  void STDMETHODCALLTYPE PlayStateChange(LONG state) override;
  void STDMETHODCALLTYPE AudioLanguageChange(LONG) override {}
  void STDMETHODCALLTYPE StatusChange() override {}
  void STDMETHODCALLTYPE ScriptCommand(BSTR, BSTR) override {}
  void STDMETHODCALLTYPE NewStream() override {}
  void STDMETHODCALLTYPE Disconnect(LONG) override {}
  void STDMETHODCALLTYPE Buffering(VARIANT_BOOL) override {}
  void STDMETHODCALLTYPE Error() override {}
  void STDMETHODCALLTYPE Warning(LONG, LONG, BSTR) override {}
  void STDMETHODCALLTYPE EndOfStream(LONG) override {}
  // Positions are not passed on; the plug-in is only told that one changed.
  void STDMETHODCALLTYPE PositionChange(double oldPosition, double newPosition) override;
  void STDMETHODCALLTYPE MarkerHit(LONG) override {}
  void STDMETHODCALLTYPE DurationUnitChange(LONG) override {}
  void STDMETHODCALLTYPE CdromMediaChange(LONG) override {}
  void STDMETHODCALLTYPE PlaylistChange(IDispatch*, WMPPlaylistChangeEventType) override {}
  void STDMETHODCALLTYPE CurrentPlaylistChange(WMPPlaylistChangeEventType) override {}
  void STDMETHODCALLTYPE CurrentPlaylistItemAvailable(BSTR) override {}
  void STDMETHODCALLTYPE MediaChange(IDispatch* item) override;
  void STDMETHODCALLTYPE CurrentMediaItemAvailable(BSTR) override {}
  void STDMETHODCALLTYPE CurrentItemChange(IDispatch*) override {}
  void STDMETHODCALLTYPE MediaCollectionChange() override {}
  void STDMETHODCALLTYPE MediaCollectionAttributeStringAdded(BSTR, BSTR) override {}
  void STDMETHODCALLTYPE MediaCollectionAttributeStringRemoved(BSTR, BSTR) override {}
  void STDMETHODCALLTYPE MediaCollectionAttributeStringChanged(BSTR, BSTR, BSTR) override {}
  void STDMETHODCALLTYPE PlaylistCollectionChange() override {}
  void STDMETHODCALLTYPE PlaylistCollectionPlaylistAdded(BSTR) override {}
  void STDMETHODCALLTYPE PlaylistCollectionPlaylistRemoved(BSTR) override {}
  void STDMETHODCALLTYPE PlaylistCollectionPlaylistSetAsDeleted(BSTR, VARIANT_BOOL) override {}
  void STDMETHODCALLTYPE ModeChange(BSTR, VARIANT_BOOL) override {}
  void STDMETHODCALLTYPE MediaError(IDispatch*) override {}
  void STDMETHODCALLTYPE OpenPlaylistSwitch(IDispatch*) override {}
  void STDMETHODCALLTYPE DomainChange(BSTR) override {}
  void STDMETHODCALLTYPE SwitchedToPlayerApplication() override {}
  void STDMETHODCALLTYPE SwitchedToControl() override {}
  void STDMETHODCALLTYPE PlayerDockedStateChange() override {}
  void STDMETHODCALLTYPE PlayerReconnect() override {}
  void STDMETHODCALLTYPE Click(short, short, LONG, LONG) override {}
  void STDMETHODCALLTYPE DoubleClick(short, short, LONG, LONG) override {}
  void STDMETHODCALLTYPE KeyDown(short, short) override {}
  void STDMETHODCALLTYPE KeyPress(short) override {}
  void STDMETHODCALLTYPE KeyUp(short, short) override {}
  void STDMETHODCALLTYPE MouseDown(short, short, LONG, LONG) override {}
  void STDMETHODCALLTYPE MouseMove(short, short, LONG, LONG) override {}
  void STDMETHODCALLTYPE MouseUp(short, short, LONG, LONG) override {}

  // The reference stays valid only while this COM object lives.
  PluginObject& Plugin() { return mPlugin; }

 private:
  // The object's own IUnknown: never delegates.
  class InnerUnknown : public IUnknown {
   public:
    // Holds a plain pointer: the inner unknown is a member of its owner, so it cannot outlive it.
    explicit InnerUnknown(BC_WMP* owner) : mOwner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    BC_WMP* mOwner;
  };

  // Private, so instances come only from CreateInstance, on the heap, with a count the caller
  // owns.
  explicit BC_WMP(IUnknown* outer);
  // Also private: only InnerUnknown::Release deletes, once the count reaches 0. Members are
  // destroyed in reverse order, mTypeInfo before mPlugin and mModuleLock last.
  ~BC_WMP() = default;

  // What QueryInterface answers for IUnknown; advised on the player's events.
  IUnknown* Identity();
  // Fills mTypeInfo from the module's own file on first use.
  HRESULT LoadTypeInfo();

  // First, so it goes last: the plug-in object's teardown (the engine's
  // Destroy, FreeLibrary) still runs in this module.
  ModuleLockHold mModuleLock;
  // Starts at 0, and the QueryInterface in CreateInstance makes it 1. Only InnerUnknown changes
  // it.
  LONG mRefCount = 0;
  // Constructed with this object as owner. Its address is the controlling unknown when not
  // aggregated.
  InnerUnknown mInner;
  // Holds no reference on the outer object: the pointer is stored as given and never AddRef'd.
  IUnknown* mControllingUnknown;
  // Decides what Identity returns.
  bool mAggregated;
  // Every effect and event call ends up here, wrapped in GuardedCall or GuardedNotification.
  PluginObject mPlugin;
  // Empty until LoadTypeInfo succeeds, then reused by GetTypeInfo, GetIDsOfNames and Invoke.
  ComPtr<ITypeInfo> mTypeInfo;
};
