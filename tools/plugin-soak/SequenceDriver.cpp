/*
 * Runs one seeded random sequence of calls against the plug-in's visualization objects: Run pins
 * the test engine, loads the plug-in, opens two panes and a simulated player core, then calls Step
 * the given number of times. Each Step picks one of two object slots and one action by a weighted
 * roll: rendering, window messages, player events, changed engine answers, queued engine
 * callbacks, or lifecycle calls on the object. The InvariantChecker records every unexpected
 * HRESULT under the context Note gives it. After the last release Run checks that objects, engine
 * instances, the function table and both libraries are gone.
 */
#include "SequenceDriver.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "PinnedTestEngine.h"
#include "Watchdog.h"
#include "host/VisualAPI.h"
#include "platform/Win32Resources.h"
#include "runtime/FourCC.h"
#include "runtime/ResultCodes.h"

namespace {

// Together with WM_MBUTTONDBLCLK, this lParam makes the pacing message that WindowMessage sends
// straight to an object.
constexpr LPARAM kPacingParam = 0xDEADBEEF;
// Requests repeated on every Step pile up for the whole run; a few suffice.
constexpr int kMaxEveryStepRequests = 6;

// Edge values for the engine's step period, capacities, size arguments and pane extents: zero,
// negatives, the integer limits and values beside ordinary ones.
constexpr int32_t kOddPeriods[] = {-5000, -1, 0, 1, 2, 10, 16, 33, 250, 100000, INT_MAX, INT_MIN};
constexpr int32_t kOddCapacities[] = {512, 256, 1, 0, -7, 100000, INT_MAX, INT_MIN};
constexpr int64_t kOddSizes[] = {12, 0, 1, 11, 13, -1, int64_t(1) << 40, INT64_MIN};
constexpr int kOddExtents[] = {0, 1, 7, 64, 320, 641, 2000, -5};

// The messages a pane receives, apart from the pacing message and
// WM_WINDOWPOSCHANGED, which are made separately.
constexpr UINT kPaneMessages[] = {
    WM_KEYDOWN,       WM_KEYUP,       WM_CHAR,        WM_SYSCHAR,       WM_LBUTTONDOWN, WM_LBUTTONUP,
    WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,   WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,
    WM_MBUTTONDBLCLK, WM_MOUSEWHEEL,  WM_MOUSEHWHEEL, WM_MOUSEMOVE,     WM_PAINT,       WM_ERASEBKGND,
    WM_SIZE,          WM_SETFOCUS,    WM_KILLFOCUS,   WM_CLOSE,         WM_USER + 7,    WM_NULL};

constexpr WPARAM kKeys[] = {VK_PRIOR, VK_NEXT, VK_END,    VK_HOME,   VK_LEFT,  VK_UP,      VK_RIGHT, VK_DOWN,
                            'A',      'F',     VK_RETURN, VK_ESCAPE, VK_SHIFT, VK_CONTROL, VK_MENU,  VK_F1};

// Picks one of the N entries with equal chance, drawing from the given generator.
template <typename T, size_t N>
T PickFrom(std::mt19937_64& random, const T (&values)[N]) {
  return values[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

}  // namespace

SequenceDriver::SequenceDriver(std::wstring pluginPath, std::wstring enginePath)
    : mPluginPath(std::move(pluginPath)), mEnginePath(std::move(enginePath)) {}

// Builds three media: one with a full set of tags, one with none, and one with the tags plus a
// 700-character attribute and a picture. It also fills the stored frame's waveform and spectrum
// with random bytes.
void SequenceDriver::MakeMediaAndFrame() {
  mMedia.clear();
  player_sim::MediaDescription song;
  song.sourceUrl = L"C:\\Music\\Soak\\01 Song.wma";
  song.name = L"Song";
  song.attributes = {
      {L"Title", L"Song"}, {L"Author", L"Artist"}, {L"WM/AlbumTitle", L"Album"}, {L"WM/Year", L"1999"}};
  mMedia.push_back(player_sim::SimMedia::Create(song));
  player_sim::MediaDescription bare;
  mMedia.push_back(player_sim::SimMedia::Create(bare));
  player_sim::MediaDescription pictured = song;
  pictured.attributes.push_back({L"WM/AlbumArtist", std::wstring(700, L'x')});
  pictured.pictureUrl = L"vnd.ms.wmhtml://localhost/WMP{00000000-0000-0000-0000-000000000000}.jpg";
  pictured.pictureMimeType = L"image/jpeg";
  mMedia.push_back(player_sim::SimMedia::Create(pictured));
  for (size_t i = 0; i < sizeof(mFrame.waveform); ++i) (&mFrame.waveform[0][0])[i] = uint8_t(mRandom());
  for (size_t i = 0; i < sizeof(mFrame.frequency); ++i) (&mFrame.frequency[0][0])[i] = uint8_t(mRandom());
  mFrame.state = play_state;
}

SequenceResult SequenceDriver::Run(uint64_t seed, int calls) {
  SequenceResult result;
  mSeed = seed;
  mRandom.seed(seed);
  mIndex = 0;
  mEveryStepRequests = 0;
  // The checker is built with the id of this thread, on which the panes live and every call here
  // is made.
  InvariantChecker checker(GetCurrentThreadId());
  mChecker = &checker;

  // Pinned before the plug-in loads, so the engine's answers and call record hold across the
  // plug-in's own loads and unloads of it.
  PinnedTestEngine pinned(mEnginePath);
  if (!pinned.Loaded()) {
    result.failures.push_back("the test engine does not load");
    return result;
  }
  TestEngineControl& engine = pinned.Control();
  checker.Observe(engine);
  mEngine = &engine;

  PluginLibrary plugin;
  if (!plugin.Load(mPluginPath)) {
    checker.StopObserving(engine);
    pinned.Free();
    result.failures.push_back("the plug-in does not load");
    return result;
  }
  mPlugin = &plugin;
  {
    PlayerPanes panes(&SequenceDriver::RouteMessage, this);
    mPanes = &panes;
    // Missing panes are recorded as a failure, but the run goes on.
    checker.Expect(panes.Created(), "the panes exist");
    mCore = player_sim::SimCore::Create();
    mCore->SetPlayState(wmppsPlaying);
    MakeMediaAndFrame();

    for (mIndex = 1; mIndex <= calls; ++mIndex) {
      const ULONGLONG start = GetTickCount64();
      Step();
      const ULONGLONG elapsed = GetTickCount64() - start;
      // Keeps the slowest Step and the Note it last made; e.g. a Step taking 40 ms after a longest
      // of 25 ms replaces both.
      if (elapsed > result.longestCallMs) {
        result.longestCallMs = elapsed;
        result.longestCall = mLastNote;
      }
      // The engine's record of calls only grows; the checker has seen them.
      if (mIndex % 256 == 0) engine.ClearCalls();
    }
    // Calls made while releasing are labelled one past the last call.
    mIndex = calls + 1;
    ReleaseAll();
    // Delivers messages still queued for the panes before the core and media go and the panes are
    // destroyed.
    PlayerPanes::Pump();
    mCore.Reset();
    mMedia.clear();
    mPanes = nullptr;
  }
  checker.SetContext("seed " + std::to_string(seed) + " after the last release");
  checker.Expect(player_sim::LiveSimObjects() == 0, "the player's core and media are all released");
  // DllCanUnloadNow must answer S_OK once every object has been released and before the library is
  // freed.
  checker.ExpectResult("DllCanUnloadNow", plugin.CanUnloadNow(), {S_OK});
  checker.Expect(checker.LiveInstances() == 0, "every engine instance destroyed");
  checker.Expect(checker.TablesHeld() == 0, "the engine's function table given back");
  checker.Expect(plugin.Unload(), "the plug-in library leaves the process");
  mPlugin = nullptr;
  result.calls = calls;
  checker.StopObserving(engine);
  mEngine = nullptr;
  // Only once the soak's own reference goes can the engine library leave; its file name is then
  // looked up to confirm it did.
  pinned.Free();
  const std::wstring engineName = mEnginePath.substr(mEnginePath.find_last_of(L"\\/") + 1);
  checker.Expect(GetModuleHandleW(engineName.c_str()) == nullptr, "the engine library freed");
  result.failures = checker.Failures();
  result.engineCalls = checker.EngineCalls();
  result.instances = checker.InstancesCreated();
  mChecker = nullptr;
  return result;
}

void SequenceDriver::Note(const std::string& what) {
  mLastNote = what;
  // Each action is logged to the watchdog and set as the checker's context, so a failure or hang
  // names the seed, call number and action.
  Watchdog::Note("seed %llu call %d: %s", static_cast<unsigned long long>(mSeed), mIndex, what.c_str());
  mChecker->SetContext("seed " + std::to_string(mSeed) + " call " + std::to_string(mIndex) + " (" + what +
                       ")");
}

bool SequenceDriver::RouteMessage(void* context, HWND pane, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result) {
  auto* self = static_cast<SequenceDriver*>(context);
  // Only the first slot whose object was created on this pane gets the message; S_OK means handled
  // and its result is returned, while S_FALSE sends the message on to DefWindowProcW.
  for (Slot& slot : self->mSlots) {
    if (!slot.effects || slot.pane != pane) continue;
    const HRESULT answer = slot.effects->OnWindowMessage(message, wParam, lParam, result);
    self->mChecker->ExpectResult("OnWindowMessage from the pane", answer, {S_OK, S_FALSE});
    return answer == S_OK;
  }
  return false;
}

void SequenceDriver::Step() {
  // An empty chosen slot is swapped for the other; with both empty the step only creates an
  // object, so the first Step always does.
  int slotIndex = Pick(2);
  if (!mSlots[size_t(slotIndex)].effects) slotIndex = 1 - slotIndex;
  if (!mSlots[size_t(slotIndex)].effects) {
    NewObject(Pick(2));
    return;
  }
  Slot& slot = mSlots[size_t(slotIndex)];
  const std::string object = "object " + std::to_string(slotIndex) + ": ";
  // Rolls 0–99 are cut into bands: 28 rendering, 20 window messages, 8 player events, 4 engine
  // answers, 6 engine requests, 5 SetCore, 6 Create, 3 Destroy, 3 GoFullscreen, 3 NotifyNewMedia,
  // 2 MediaInfo, 2 presets, 6 pumping, 1 resize, 2 release and 1 new object.
  const int roll = Pick(100);
  if (roll < 28) {
    RenderCall(slot);
  } else if (roll < 48) {
    WindowMessage(slot);
  } else if (roll < 56) {
    PlayerAction();
  } else if (roll < 60) {
    EngineAnswers();
  } else if (roll < 66) {
    QueueEngineRequest();
  } else if (roll < 71) {
    const bool withCore = Chance(0.7);
    Note(object + (withCore ? "SetCore(core)" : "SetCore(NULL)"));
    mChecker->ExpectResult("SetCore", slot.effects->SetCore(withCore ? mCore.Get() : nullptr), {S_OK});
    slot.coreSet = withCore;
  } else if (roll < 77) {
    const int choice = Pick(3);
    // Choice 2 passes a NULL window.
    const HWND pane = choice < PlayerPanes::kCount ? mPanes->Get(choice) : nullptr;
    Note(object + "Create(" + (pane ? "pane " + std::to_string(choice) : std::string("NULL")) + ")");
    mChecker->ExpectResult("Create", slot.effects->Create(pane), {S_OK});
    // slot.pane decides which object RouteMessage offers a pane's messages to.
    slot.pane = pane;
  } else if (roll < 80) {
    Note(object + "Destroy");
    mChecker->ExpectResult("Destroy", slot.effects->Destroy(), {S_OK});
    slot.pane = nullptr;
  } else if (roll < 83) {
    const BOOL full = Chance(0.5);
    Note(object + (full ? "GoFullscreen(TRUE)" : "GoFullscreen(FALSE)"));
    mChecker->ExpectResult("GoFullscreen", slot.effects->GoFullscreen(full), {S_OK});
  } else if (roll < 86) {
    // One choice past the last media passes NULL.
    const int choice = Pick(int(mMedia.size()) + 1);
    IWMPMedia* media = choice < int(mMedia.size()) ? mMedia[size_t(choice)].Get() : nullptr;
    Note(object + "NotifyNewMedia(" + (media ? std::to_string(choice) : std::string("NULL")) + ")");
    mChecker->ExpectResult("NotifyNewMedia", slot.effects->NotifyNewMedia(media), {S_OK});
  } else if (roll < 88) {
    Note(object + "MediaInfo");
    const UniqueBstr title = Chance(0.7) ? MakeBstr(L"Song") : UniqueBstr();
    // Mostly 1 or 2 channels; otherwise -1, 0 or 1.
    const LONG channels = Chance(0.8) ? 1 + Pick(2) : Pick(3) - 1;
    const LONG rates[] = {44100, 48000, 0, -1, 8000};
    mChecker->ExpectResult("MediaInfo",
                           slot.effects->MediaInfo(channels, PickFrom(mRandom, rates), title.Get()), {S_OK});
  } else if (roll < 90) {
    Note(object + "presets and capabilities");
    const LONG presets[] = {0, 1, -1, 7, LONG_MIN, LONG_MAX};
    mChecker->ExpectResult("SetCurrentPreset", slot.effects->SetCurrentPreset(PickFrom(mRandom, presets)),
                           {S_OK});
    LONG value = -1;
    mChecker->ExpectResult("GetCurrentPreset", slot.effects->GetCurrentPreset(&value), {S_OK});
    // Preset 0 must be reported whatever SetCurrentPreset was given, and a title for preset 1 must
    // be refused.
    mChecker->Expect(value == 0, "the only preset is current");
    mChecker->ExpectResult("GetPresetCount", slot.effects->GetPresetCount(&value), {S_OK});
    DWORD capabilities = 0;
    mChecker->ExpectResult("GetCapabilities", slot.effects->GetCapabilities(&capabilities), {S_OK});
    UniqueBstr title;
    mChecker->ExpectResult("GetPresetTitle(1)", slot.effects->GetPresetTitle(1, title.Put()), {E_INVALIDARG});
    mChecker->ExpectResult("GetTitle", slot.effects->GetTitle(title.Put()), {S_OK});
  } else if (roll < 96) {
    Note("pump messages");
    if (Chance(0.3)) Sleep(DWORD(Pick(4)));
    PlayerPanes::Pump();
  } else if (roll < 97) {
    const int pane = Pick(PlayerPanes::kCount);
    Note("resize pane " + std::to_string(pane));
    // Extents include 0 and -5, as well as sizes far larger than the pane.
    SetWindowPos(mPanes->Get(pane), nullptr, Pick(50), Pick(50), PickFrom(mRandom, kOddExtents),
                 PickFrom(mRandom, kOddExtents), SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (roll < 99) {
    ReleaseObject(slotIndex);
  } else {
    // The current slot holds an object, so this can only fill the other slot, and does nothing
    // when both are full.
    const int empty = !mSlots[0].effects ? 0 : !mSlots[1].effects ? 1 : -1;
    if (empty >= 0) NewObject(empty);
  }
}

void SequenceDriver::NewObject(int slotIndex) {
  Note("new object " + std::to_string(slotIndex));
  Slot& slot = mSlots[size_t(slotIndex)];
  // Called only for an empty slot, so the new object replaces nothing.
  mChecker->ExpectResult("class factory CreateInstance", mPlugin->CreateObject(slot.effects.Put()), {S_OK});
  slot.pane = nullptr;
  slot.coreSet = false;
}

void SequenceDriver::ReleaseObject(int slotIndex) {
  Slot& slot = mSlots[size_t(slotIndex)];
  // Moved out of the slot first, so messages the panes deliver during Destroy no longer route to
  // this object.
  ComPtr<IWMPEffects2> effects = std::move(slot.effects);
  slot.pane = nullptr;
  // The order of Destroy and SetCore(NULL) at shutdown is the player's;
  // an object made only for its property page sees neither Create nor Destroy.
  const int order = Pick(3);
  Note("release object " + std::to_string(slotIndex) + " (order " + std::to_string(order) + ")");
  if (order == 1) mChecker->ExpectResult("Destroy", effects->Destroy(), {S_OK});
  mChecker->ExpectResult("SetCore(NULL)", effects->SetCore(nullptr), {S_OK});
  if (order == 0) mChecker->ExpectResult("Destroy", effects->Destroy(), {S_OK});
  effects.Reset();
}

void SequenceDriver::ReleaseAll() {
  for (int i = 0; i < int(mSlots.size()); ++i) {
    if (mSlots[size_t(i)].effects) ReleaseObject(i);
  }
}

void SequenceDriver::RenderCall(Slot& slot) {
  // A copy, so the damage done below stays with this call and mFrame is unchanged.
  TimedLevel frame = mFrame;
  const bool withFrame = Chance(0.85);
  TimedLevel* levels = withFrame ? &frame : nullptr;
  if (withFrame && Chance(0.2)) {
    // In 20% of framed calls the state becomes -1 to 2 and one waveform byte changes.
    frame.state = Pick(4) - 1;
    frame.waveform[0][Pick(SA_BUFFER_SIZE)] = uint8_t(mRandom());
  }
  // Kinds 0–6 render windowed and 7–8 full screen; 9 uses Render, which must answer E_NOTIMPL.
  const int kind = Pick(10);
  if (kind < 7) {
    Note(std::string("RenderWindowed") + (withFrame ? "" : "(NULL)"));
    mChecker->ExpectResult("RenderWindowed", slot.effects->RenderWindowed(levels, Chance(0.5)), {S_OK});
  } else if (kind < 9) {
    Note(std::string("RenderFullScreen") + (withFrame ? "" : "(NULL)"));
    mChecker->ExpectResult("RenderFullScreen", slot.effects->RenderFullScreen(levels), {S_OK});
  } else {
    Note(std::string("Render") + (withFrame ? "" : "(NULL)"));
    RECT rect = {0, 0, 320, 240};
    mChecker->ExpectResult("Render", slot.effects->Render(levels, nullptr, Chance(0.5) ? &rect : nullptr),
                           {E_NOTIMPL});
  }
}

void SequenceDriver::WindowMessage(Slot& slot) {
  LRESULT result = 0;
  // One call in ten passes no result pointer.
  LRESULT* resultPointer = Chance(0.9) ? &result : nullptr;
  const int kind = Pick(10);
  HRESULT answer;
  if (kind < 3) {
    Note("OnWindowMessage(pacing)");
    answer = slot.effects->OnWindowMessage(WM_MBUTTONDBLCLK, 0, kPacingParam, resultPointer);
  } else if (kind < 5) {
    WINDOWPOS position = {};
    // Without a pane of its own, the object is given pane 0 in the WINDOWPOS.
    position.hwnd = slot.pane ? slot.pane : mPanes->Get(0);
    position.x = Pick(100) - 50;
    position.y = Pick(100) - 50;
    position.cx = PickFrom(mRandom, kOddExtents);
    position.cy = PickFrom(mRandom, kOddExtents);
    const UINT flags[] = {0, SWP_NOSIZE, SWP_NOMOVE, SWP_NOSIZE | SWP_NOMOVE, SWP_SHOWWINDOW};
    position.flags = PickFrom(mRandom, flags);
    Note("OnWindowMessage(WM_WINDOWPOSCHANGED)");
    answer = slot.effects->OnWindowMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position),
                                           resultPointer);
  } else {
    const UINT message = PickFrom(mRandom, kPaneMessages);
    // Other messages get a random low word in wParam and a sign-extended 32-bit random lParam.
    WPARAM wParam = mRandom() & 0xFFFF;
    LPARAM lParam = LPARAM(int32_t(mRandom()));
    // Key messages get a real key code and an lParam with repeat count 1 and a random byte in bits
    // 16–23; wheel messages get a delta in the high word of wParam.
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
      wParam = PickFrom(mRandom, kKeys);
      lParam = LPARAM((mRandom() & 0xFF) << 16) | 1;
    } else if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
      const int deltas[] = {120, -120, 1, -1, 32767, -32768};
      wParam = MAKEWPARAM(0, PickFrom(mRandom, deltas));
    }
    char name[40];
    std::snprintf(name, sizeof(name), "OnWindowMessage(0x%04X)", message);
    Note(name);
    answer = slot.effects->OnWindowMessage(message, wParam, lParam, resultPointer);
  }
  mChecker->ExpectResult("OnWindowMessage", answer, {S_OK, S_FALSE});
}

void SequenceDriver::PlayerAction() {
  const int kind = Pick(3);
  if (kind == 0) {
    // States 0–11 are passed as WMPPlayState.
    const int state = Pick(12);
    Note("player event: play state " + std::to_string(state));
    mCore->SetPlayState(WMPPlayState(state));
  } else if (kind == 1) {
    const int choice = Pick(int(mMedia.size()) + 1);
    Note("player event: current media " + std::to_string(choice));
    mCore->SetCurrentMedia(choice < int(mMedia.size()) ? mMedia[size_t(choice)].Get() : nullptr);
  } else {
    Note("player event: position change");
    // Position changes use two whole values from 0 to 299.
    mCore->RaisePositionChange(double(Pick(300)), double(Pick(300)));
  }
}

void SequenceDriver::EngineAnswers() {
  Note("engine answers change");
  const int32_t failedCreates[] = {kErrEngineUnavailable, kErrOutOfMemory, 1, -1};
  // A failed Create holds until the shared host goes, so it stays rare.
  if (Chance(0.1)) {
    mEngine->SetCreateAnswer(PickFrom(mRandom, failedCreates), 0);
  } else {
    mEngine->SetCreateAnswer(0, kTestEngineAutoId);
  }
  const int32_t refusals[] = {kErrNoInstance, kErrNotHandled, 1, -1};
  // A quarter of changes make the engine refuse with one of these codes; the rest answer 0.
  mEngine->SetTargetAnswer(Chance(0.25) ? PickFrom(mRandom, refusals) : 0);
  mEngine->SetStepPeriod(PickFrom(mRandom, kOddPeriods));
  const int64_t fullScreen[] = {0, 0, 1, -1};
  // 0 appears twice, so the full-screen answer is 0 half the time.
  mEngine->SetSendAnswer(kCodeGetFullScreen, PickFrom(mRandom, fullScreen));
  const int64_t eventAnswers[] = {0, 55019, 7};
  mEngine->SetSendAnswer(kCodeEvent, PickFrom(mRandom, eventAnswers));
  const int64_t otherAnswers[] = {0, 55012, -1};
  mEngine->SetSendAnswer(0, PickFrom(mRandom, otherAnswers));
}

void SequenceDriver::QueueEngineRequest() {
  int options = 0;
  if (mEveryStepRequests < kMaxEveryStepRequests && Chance(0.1)) {
    options = kTestEngineEveryStep;
    ++mEveryStepRequests;
  }
  // The engine's own buffers: full-screen parameters are 12 bytes, art
  // records 32, whatever size argument comes with them.
  uint8_t bytes[32];
  for (uint8_t& byte : bytes) byte = uint8_t(mRandom());
  // A quarter of requests carry a null data pointer where the code takes data.
  const bool nullData = Chance(0.25);
  switch (Pick(7)) {
    case 0: {
      Note("engine request from Step: 'GetS'");
      int sampleOptions = options;
      // Waveform and spectrum capacities are drawn independently, and each may also be nulled in
      // 20% of requests.
      if (Chance(0.2)) sampleOptions |= kTestEngineNullWaveform;
      if (Chance(0.2)) sampleOptions |= kTestEngineNullSpectrum;
      mEngine->QueueSampleRequest(PickFrom(mRandom, kOddCapacities), PickFrom(mRandom, kOddCapacities),
                                  sampleOptions);
      break;
    }
    case 1:
      Note("engine request from Step: 'GetS' without a record");
      // Each request's size argument comes from kOddSizes, independent of the bytes actually
      // passed.
      mEngine->QueueCallback(kCodeGetSamples, nullptr, 0, PickFrom(mRandom, kOddSizes), options);
      break;
    case 2:
      Note("engine request from Step: 'FSPr'");
      mEngine->QueueCallback(kCodeFullScreenPrefs, nullData ? nullptr : bytes, 12,
                             PickFrom(mRandom, kOddSizes), options);
      break;
    case 3:
      Note("engine request from Step: 'FSHt'");
      // A one-byte record holding the value 1.
      mEngine->QueueCallback(kCodeFullScreenWanted, nullData ? nullptr : "\1", 1,
                             PickFrom(mRandom, kOddSizes), options);
      break;
    case 4: {
      const uint32_t codes[] = {kCodeFullScreenStarted, kCodeFullScreenEnded};
      Note("engine request from Step: 'FSSt'/'FSEd'");
      mEngine->QueueCallback(PickFrom(mRandom, codes), nullData ? nullptr : bytes, 4,
                             PickFrom(mRandom, kOddSizes), options);
      break;
    }
    case 5: {
      const uint32_t codes[] = {kCodeGetArt, kCodeReleaseArt};
      Note("engine request from Step: 'GArt'/'RArt'");
      // Art records are zeroed rather than random.
      std::memset(bytes, 0, sizeof(bytes));
      mEngine->QueueCallback(PickFrom(mRandom, codes), nullData ? nullptr : bytes, sizeof(bytes),
                             PickFrom(mRandom, kOddSizes), options);
      break;
    }
    default: {
      // Codes outside the known ones, including the integer limits and a value beyond 32 bits.
      const int64_t codes[] = {0, 0x7FFFFFFF, FourCC("Zzzz"), -1, int64_t(1) << 40};
      Note("engine request from Step: an unknown code");
      mEngine->QueueCallback(PickFrom(mRandom, codes), nullData ? nullptr : bytes, sizeof(bytes),
                             PickFrom(mRandom, kOddSizes), options);
      break;
    }
  }
}
