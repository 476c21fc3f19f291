// The simulator's player objects as a visualization sees them: the core and
// its event connection point, media objects with their attributes and
// picture, the player's window and its keys, and the command line that
// configures a run.
#include <gtest/gtest.h>
#include <olectl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "PlayerWindow.h"
#include "SessionOptions.h"
#include "SimCore.h"
#include "SimMedia.h"
#include "platform/Win32Resources.h"

namespace {

using namespace player_sim;

// Records the events that visualizations act on; the rest must stay silent.
class RecordingEvents final : public IWMPEvents {
 public:
  // Every event the sink receives, in order, formatted as text so a test can compare the whole
  // sequence with one vector.
  std::vector<std::string> calls;
  // Starts at 1 for the test's own stack object. Release never deletes, so the count only shows
  // how many references the connection point holds: 2 while advised and 1 after Unadvise.
  ULONG refCount = 1;

  // Answers only IUnknown and IWMPEvents, adding a reference on each success; any other interface
  // leaves *object null and returns E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid != IID_IUnknown && iid != __uuidof(IWMPEvents)) return E_NOINTERFACE;
    *object = static_cast<IWMPEvents*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount; }
  ULONG STDMETHODCALLTYPE Release() override { return --refCount; }

  // The state is printed as its number, so wmppsTransitioning shows as "PlayState 9" and
  // wmppsPlaying as "PlayState 3".
  void STDMETHODCALLTYPE PlayStateChange(LONG state) override {
    calls.push_back("PlayState " + std::to_string(state));
  }
  // Positions are truncated to whole seconds, so a change from 3.0 to 8.0 records "Position 3->8".
  void STDMETHODCALLTYPE PositionChange(double from, double to) override {
    calls.push_back("Position " + std::to_string(static_cast<int>(from)) + "->" +
                    std::to_string(static_cast<int>(to)));
  }
  // Records only whether a real item or a null one arrived.
  void STDMETHODCALLTYPE MediaChange(IDispatch* item) override {
    calls.push_back(item != nullptr ? "MediaChange item" : "MediaChange null");
  }
  void STDMETHODCALLTYPE CurrentItemChange(IDispatch*) override { calls.push_back("CurrentItemChange"); }

  // Each remaining event fails the current test through Unexpected, so a core that raises anything
  // beyond the four events above is caught.
  void STDMETHODCALLTYPE OpenStateChange(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE AudioLanguageChange(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE StatusChange() override { Unexpected(); }
  void STDMETHODCALLTYPE ScriptCommand(BSTR, BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE NewStream() override { Unexpected(); }
  void STDMETHODCALLTYPE Disconnect(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE Buffering(VARIANT_BOOL) override { Unexpected(); }
  void STDMETHODCALLTYPE Error() override { Unexpected(); }
  void STDMETHODCALLTYPE Warning(LONG, LONG, BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE EndOfStream(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE MarkerHit(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE DurationUnitChange(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE CdromMediaChange(LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE PlaylistChange(IDispatch*, WMPPlaylistChangeEventType) override { Unexpected(); }
  void STDMETHODCALLTYPE CurrentPlaylistChange(WMPPlaylistChangeEventType) override { Unexpected(); }
  void STDMETHODCALLTYPE CurrentPlaylistItemAvailable(BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE CurrentMediaItemAvailable(BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE MediaCollectionChange() override { Unexpected(); }
  void STDMETHODCALLTYPE MediaCollectionAttributeStringAdded(BSTR, BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE MediaCollectionAttributeStringRemoved(BSTR, BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE MediaCollectionAttributeStringChanged(BSTR, BSTR, BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE PlaylistCollectionChange() override { Unexpected(); }
  void STDMETHODCALLTYPE PlaylistCollectionPlaylistAdded(BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE PlaylistCollectionPlaylistRemoved(BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE PlaylistCollectionPlaylistSetAsDeleted(BSTR, VARIANT_BOOL) override { Unexpected(); }
  void STDMETHODCALLTYPE ModeChange(BSTR, VARIANT_BOOL) override { Unexpected(); }
  void STDMETHODCALLTYPE MediaError(IDispatch*) override { Unexpected(); }
  void STDMETHODCALLTYPE OpenPlaylistSwitch(IDispatch*) override { Unexpected(); }
  void STDMETHODCALLTYPE DomainChange(BSTR) override { Unexpected(); }
  void STDMETHODCALLTYPE SwitchedToPlayerApplication() override { Unexpected(); }
  void STDMETHODCALLTYPE SwitchedToControl() override { Unexpected(); }
  void STDMETHODCALLTYPE PlayerDockedStateChange() override { Unexpected(); }
  void STDMETHODCALLTYPE PlayerReconnect() override { Unexpected(); }
  void STDMETHODCALLTYPE Click(short, short, LONG, LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE DoubleClick(short, short, LONG, LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE KeyDown(short, short) override { Unexpected(); }
  void STDMETHODCALLTYPE KeyPress(short) override { Unexpected(); }
  void STDMETHODCALLTYPE KeyUp(short, short) override { Unexpected(); }
  void STDMETHODCALLTYPE MouseDown(short, short, LONG, LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE MouseMove(short, short, LONG, LONG) override { Unexpected(); }
  void STDMETHODCALLTYPE MouseUp(short, short, LONG, LONG) override { Unexpected(); }

 private:
  // ADD_FAILURE marks the running test as failed but lets it continue, so one stray event does not
  // hide the rest of the checks.
  static void Unexpected() { ADD_FAILURE() << "an event the player never raises here"; }
};

// Narrows each UTF-16 unit to a char by truncation, which is exact only for the ASCII text these
// tests use; a null BSTR gives an empty string.
std::string Text(BSTR value) {
  std::string out;
  for (const wchar_t* p = value; p != nullptr && *p != 0; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

// A media object with three attributes and an embedded picture; the attribute and picture tests
// below expect exactly these values back.
ComPtr<SimMedia> TaggedMedia() {
  MediaDescription description;
  description.sourceUrl = L"C:\\Music\\track.wav";
  description.name = L"Track";
  description.durationSeconds = 12.5;
  description.attributes = {{L"Title", L"A Title"}, {L"Author", L"An Artist"}, {L"WM/Year", L"2004-03-01"}};
  description.pictureUrl = L"C:\\Music\\cover.jpg";
  description.pictureMimeType = L"image/jpeg";
  return SimMedia::Create(description);
}

TEST(SimCore, DeliversEventsToAdvisedSinksUntilUnadvised) {
  // Taken before the scope so the final check can show that everything created inside it was
  // released.
  const long liveBefore = LiveSimObjects();
  {
    ComPtr<SimCore> core = SimCore::Create();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(core->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(__uuidof(IWMPEvents), point.Put()), S_OK);
    ComPtr<IConnectionPoint> other;
    // The core offers a connection point only for IWMPEvents, so asking for IDispatch must fail
    // with CONNECT_E_NOCONNECTION.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, other.Put()), CONNECT_E_NOCONNECTION);

    RecordingEvents sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    // Zero is not a valid cookie, so a real connection must get a nonzero one.
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(sink.refCount, 2u) << "the connection holds one reference";

    ComPtr<SimMedia> media = TaggedMedia();
    // Transitioning, then the new media, then Playing. Each step must reach the sink as it
    // happens, and SetCurrentMedia raises both MediaChange and CurrentItemChange, in the order
    // listed in expected.
    core->SetPlayState(wmppsTransitioning);
    core->SetCurrentMedia(media.Get());
    core->SetPlayState(wmppsPlaying);
    core->RaisePositionChange(3.0, 8.0);
    const std::vector<std::string> expected = {"PlayState 9", "MediaChange item", "CurrentItemChange",
                                               "PlayState 3", "Position 3->8"};
    EXPECT_EQ(sink.calls, expected);

    WMPPlayState state = wmppsUndefined;
    EXPECT_EQ(core->get_playState(&state), S_OK);
    EXPECT_EQ(state, wmppsPlaying);
    ComPtr<IWMPMedia> current;
    ASSERT_EQ(core->get_currentMedia(current.Put()), S_OK);
    // The core must hand back the very object it was given, compared here as IWMPMedia pointers.
    EXPECT_EQ(current.Get(), static_cast<IWMPMedia*>(media.Get()));

    // A cookie that was never issued must be refused without dropping the real connection, which
    // the next line still removes.
    EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    // Unadvise must release the reference that Advise took; the sink lives on the stack and is
    // destroyed before the core, so the connection must be gone by then.
    EXPECT_EQ(sink.refCount, 1u);
    // This state change would produce a PlayState event if the sink were still connected.
    core->SetPlayState(wmppsPaused);
    EXPECT_EQ(sink.calls.size(), expected.size()) << "no events after Unadvise";
    EXPECT_EQ(core->AdvisedSinkCount(), 0u);
  }
  EXPECT_EQ(LiveSimObjects(), liveBefore) << "every media and picture object was released";
}

TEST(SimMedia, AnswersAttributesTheWayThePlayerDoes) {
  ComPtr<SimMedia> media = TaggedMedia();
  const struct {
    const wchar_t* name;
    const char* value;
  } cases[] = {
      {L"Title", "A Title"},    {L"title", "A Title"},      {L"Author", "An Artist"},
      {L"Artist", "An Artist"}, {L"WM/Year", "2004-03-01"}, {L"WM/AlbumTitle", ""},
  };
  // Lookups ignore case ("title" finds Title), "Artist" is answered from the Author attribute, and
  // a name the media lacks, WM/AlbumTitle, still succeeds with an empty string.
  for (const auto& c : cases) {
    const UniqueBstr name = MakeBstr(c.name);
    UniqueBstr value;
    EXPECT_EQ(media->getItemInfo(name.Get(), value.Put()), S_OK);
    EXPECT_EQ(Text(value.Get()), c.value) << "attribute " << Text(name.Get());
  }
  UniqueBstr url;
  EXPECT_EQ(media->get_sourceURL(url.Put()), S_OK);
  EXPECT_EQ(Text(url.Get()), "C:\\Music\\track.wav");
}

TEST(SimMedia, EmbeddedPictureComesAsADispatchWithItsUrl) {
  const long liveBefore = LiveSimObjects();
  {
    ComPtr<SimMedia> media = TaggedMedia();
    ComPtr<IWMPMedia3> media3;
    // The picture lookup is on IWMPMedia3, so the test reaches it through QueryInterface.
    ASSERT_EQ(media->QueryInterface(__uuidof(IWMPMedia3), media3.PutVoid()), S_OK);
    const UniqueBstr type = MakeBstr(L"WM/Picture");
    const UniqueBstr language = MakeBstr(L"");
    UniqueVariant value;
    // Index 0 is the first and only picture; the answer must be a VT_DISPATCH variant whose object
    // also answers IWMPMetadataPicture.
    ASSERT_EQ(media3->getItemInfoByType(type.Get(), language.Get(), 0, value.Put()), S_OK);
    ASSERT_EQ(value.Get().vt, VT_DISPATCH);
    ComPtr<IWMPMetadataPicture> picture;
    ASSERT_EQ(value.Get().pdispVal->QueryInterface(__uuidof(IWMPMetadataPicture), picture.PutVoid()), S_OK);
    UniqueBstr pictureUrl;
    EXPECT_EQ(picture->get_URL(pictureUrl.Put()), S_OK);
    EXPECT_EQ(Text(pictureUrl.Get()), "C:\\Music\\cover.jpg");
    // There is one picture, so index 1 is out of range: the call must return E_INVALIDARG, and the
    // reused variant must come back VT_EMPTY rather than still holding the index-0 picture.
    EXPECT_EQ(media3->getItemInfoByType(type.Get(), language.Get(), 1, value.Put()), E_INVALIDARG);
    EXPECT_EQ(value.Get().vt, VT_EMPTY);
  }
  // Matching the baseline shows that the picture object handed out in the variant was released
  // along with the media.
  EXPECT_EQ(LiveSimObjects(), liveBefore);
}

// Counts only full-screen toggles; OnPaneMessage returns false so the window handles every pane
// message itself, and the other callbacks do nothing.
class ToggleCounter final : public PlayerWindowListener {
 public:
  bool OnPaneMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
  void OnToggleFullScreen() override { ++toggles; }
  void OnTogglePause() override {}
  void OnSeek(double) override {}
  void OnNextTrack() override {}
  void OnCloseRequest() override {}

  int toggles = 0;
};

TEST(PlayerWindow, TakesAltEnterOnlyWithTheAltContextBit) {
  // The scan code goes in bits 16 to 23 of the key data, and the low word is the repeat count,
  // which is why the cases OR in 1.
  constexpr LPARAM kEnterScan = LPARAM{0x1C} << 16;
  const struct {
    const char* what;
    UINT message;
    LPARAM keyData;
    int toggles;
  } cases[] = {
      {"Alt+Enter from the keyboard", WM_SYSKEYDOWN, 1 | kEnterScan | kAltContextBit, 1},
      {"no Alt context: F10 then Enter, or a bare posted key", WM_SYSKEYDOWN, 1 | kEnterScan, 0},
      {"zero key data", WM_SYSKEYDOWN, 0, 0},
      {"plain Enter", WM_KEYDOWN, 1 | kEnterScan, 0},
  };
  // Only a WM_SYSKEYDOWN with the Alt context bit toggles; the same bits without it, zero key
  // data, or a plain WM_KEYDOWN of Enter must not.
  for (const auto& c : cases) {
    // A fresh listener and window for each case keeps one case's toggles out of the next.
    ToggleCounter listener;
    PlayerWindow window(listener);
    ASSERT_TRUE(window.Create(PlayerWindowLayout{})) << GetLastError();
    // The key is sent to both the main window and the pane, so a case that should toggle counts
    // twice, hence the 2 * c.toggles below.
    for (HWND target : {window.Main(), window.Pane()}) SendMessageW(target, c.message, VK_RETURN, c.keyData);
    EXPECT_EQ(listener.toggles, 2 * c.toggles) << c.what;
  }
}

TEST(SessionOptions, ParsesTheCommandLine) {
  // Options may follow the file names, --script may be repeated, and its steps may be separated by
  // a comma with or without a following space.
  const ParsedOptions parsed = ParseCommandLine({L"--seconds",
                                                 L"10",
                                                 L"--fps",
                                                 L"60",
                                                 L"--screenshot-every",
                                                 L"0.5",
                                                 L"--out",
                                                 L"shots",
                                                 L"--skin-overlay",
                                                 L"--script",
                                                 L"7:alt+enter, 4:alt+enter,5:key:c",
                                                 L"--script",
                                                 L"6:space",
                                                 L"--size",
                                                 L"640x360",
                                                 L"song.ogg",
                                                 L"other.wav",
                                                 L"--tolerate-blank",
                                                 L"--quiet",
                                                 L"--picture-as-path",
                                                 L"--mono-garbage"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const SessionOptions& options = *parsed.options;
  EXPECT_DOUBLE_EQ(options.seconds, 10.0);
  EXPECT_EQ(options.fps, 60);
  EXPECT_DOUBLE_EQ(options.screenshotEvery, 0.5);
  EXPECT_EQ(options.outDir, L"shots");
  EXPECT_TRUE(options.skinOverlay);
  EXPECT_TRUE(options.tolerateBlank);
  // --quiet is what turns progress off.
  EXPECT_FALSE(options.progress);
  EXPECT_TRUE(options.pictureAsPath);
  EXPECT_TRUE(options.monoGarbage);
  // Only the width of 640x360 is checked here.
  EXPECT_EQ(options.paneWidth, 640);
  EXPECT_EQ(options.files, (std::vector<std::wstring>{L"song.ogg", L"other.wav"}));
  // Three steps from the first --script and one from the second give four, sorted by time across
  // both: 4 alt+enter, 5 key c, 6 space, 7 alt+enter.
  ASSERT_EQ(options.script.size(), 4u);
  EXPECT_DOUBLE_EQ(options.script[0].atSeconds, 4.0);
  // alt+enter maps to kToggleFullScreen, space to kTogglePause, and key:c keeps its character.
  EXPECT_EQ(options.script[0].kind, ScriptActionKind::kToggleFullScreen);
  EXPECT_EQ(options.script[1].kind, ScriptActionKind::kKey);
  EXPECT_EQ(options.script[1].key, L'c');
  EXPECT_EQ(options.script[2].kind, ScriptActionKind::kTogglePause);
  EXPECT_DOUBLE_EQ(options.script[3].atSeconds, 7.0);
}

TEST(SessionOptions, RejectsBadCommandLinesWithAReason) {
  const struct {
    std::vector<std::wstring> arguments;
    const char* reason;
  } cases[] = {
      {{L"--seconds"}, "--seconds"},
      {{L"--seconds", L"soon"}, "--seconds"},
      {{L"--fps", L"0"}, "--fps"},
      {{L"--fps", L"29.5"}, "--fps"},
      {{L"--screenshot-every", L"1"}, "--out"},
      {{L"--size", L"10x10"}, "--size"},
      {{L"--script", L"4-alt+enter"}, "bad script step"},
      {{L"--script", L"4:jump"}, "bad script step"},
      {{L"--colour"}, "unknown option --colour"},
  };
  // Each error must name its cause: a missing or non-numeric --seconds value, a zero or fractional
  // --fps, --screenshot-every without --out, a --size the parser refuses, a script step without a
  // colon or with an unknown action, and an unknown option.
  for (const auto& c : cases) {
    const ParsedOptions parsed = ParseCommandLine(c.arguments);
    // A rejected command line yields no options at all, not defaults.
    EXPECT_FALSE(parsed.options) << c.reason;
    // The reason is matched as a substring, so the error text may add detail around it.
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << "got \"" << parsed.error << "\"";
  }
}

}  // namespace
