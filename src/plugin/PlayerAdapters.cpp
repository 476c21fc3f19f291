/*
 * Wraps the player's COM media, core and connection point behind the plug-in's own interfaces.
 * Each player call comes back as a bool or an HRESULT, and BSTR text is copied into UTF-16 strings
 * by one helper.
 */
#include "plugin/PlayerAdapters.h"

#include <new>

#include "platform/Win32Resources.h"

namespace {

// Copies exactly SysStringLen characters, so embedded nulls survive and no terminator is needed. A
// null BSTR counts as no value and leaves value untouched.
bool TakeText(const UniqueBstr& text, std::u16string* value) {
  if (!text.Get()) return false;
  value->assign(reinterpret_cast<const char16_t*>(text.Get()), SysStringLen(text.Get()));
  return true;
}

}  // namespace

bool WmpMediaItem::GetItemInfo(const char16_t* name, std::u16string* value) {
  const UniqueBstr attribute = MakeBstr(reinterpret_cast<const wchar_t*>(name));
  UniqueBstr text;
  if (!attribute.Get() || FAILED(mMedia->getItemInfo(attribute.Get(), text.Put()))) return false;
  return TakeText(text, value);
}

bool WmpMediaItem::GetPictureUrl(std::u16string* url) {
  ComPtr<IWMPMedia3> media3;
  // A media object without IWMPMedia3 yields false, just as one with no picture.
  if (FAILED(mMedia->QueryInterface(__uuidof(IWMPMedia3), media3.PutVoid())) || !media3) return false;
  const UniqueBstr type = MakeBstr(L"WM/Picture");
  const UniqueBstr language = MakeBstr(L"");
  UniqueVariant picture;
  // Index 0 asks for the first picture of that type. The answer is a VARIANT that must hold a
  // non-null IDispatch.
  if (!type.Get() || FAILED(media3->getItemInfoByType(type.Get(), language.Get(), 0, picture.Put())))
    return false;
  if (V_VT(&picture.Get()) != VT_DISPATCH || !V_DISPATCH(&picture.Get())) return false;
  ComPtr<IWMPMetadataPicture> metadata;
  if (FAILED(V_DISPATCH(&picture.Get())->QueryInterface(__uuidof(IWMPMetadataPicture), metadata.PutVoid())) ||
      !metadata) {
    return false;
  }
  UniqueBstr text;
  if (FAILED(metadata->get_URL(text.Put()))) return false;
  return TakeText(text, url);
}

bool WmpMediaItem::GetSourceUrl(std::u16string* url) {
  UniqueBstr text;
  if (FAILED(mMedia->get_sourceURL(text.Put()))) return false;
  return TakeText(text, url);
}

HRESULT WmpEventConnection::Advise(DWORD* cookie) {
  return mPoint->Advise(mSink, cookie);
}

void WmpEventConnection::Unadvise(DWORD cookie) {
  mPoint->Unadvise(cookie);
}

int32_t WmpPlayerCore::GetPlayState() {
  // Starts as wmppsUndefined, which is what comes back if the call leaves it unwritten. The call's
  // HRESULT is not checked.
  WMPPlayState state = wmppsUndefined;
  mCore->get_playState(&state);
  return static_cast<int32_t>(state);
}

std::unique_ptr<MediaItem> WmpPlayerCore::GetCurrentMedia() {
  ComPtr<IWMPMedia> media;
  if (FAILED(mCore->get_currentMedia(media.Put())) || !media) return nullptr;
  // Allocation failure returns null, which the caller cannot tell from having no current media.
  return std::unique_ptr<MediaItem>(new (std::nothrow) WmpMediaItem(media.Get()));
}

HRESULT WmpPlayerCore::FindEventConnection(std::unique_ptr<EventConnection>* connection) {
  ComPtr<IConnectionPointContainer> container;
  HRESULT result = mCore->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
  if (FAILED(result)) return result;
  // A success that yields a null pointer is still reported as an error, so no connection is ever
  // built around null.
  if (!container) return E_NOINTERFACE;
  ComPtr<IConnectionPoint> point;
  result = container->FindConnectionPoint(__uuidof(IWMPEvents), point.Put());
  if (FAILED(result)) return result;
  if (!point) return E_POINTER;
  connection->reset(new (std::nothrow) WmpEventConnection(std::move(point), mSink));
  // The connection takes over the point's reference. On success the caller gets
  // FindConnectionPoint's own result.
  return *connection ? result : E_OUTOFMEMORY;
}
