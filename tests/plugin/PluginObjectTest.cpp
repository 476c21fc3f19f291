/*
 * Drives PluginObject through its player-facing calls against the FakeEngine singleton, optionally
 * with a FakePlayerCore. The calls covered are Create, RenderWindowed, OnWindowMessage, presets,
 * media and play-state notifications, and SetCore. The engine is created and attached only after a
 * countdown of render calls, 3 for the player and 20 for Media Center, which each Create or
 * full-screen change raises to the delay. Objects share one reference-counted PlayerHost that
 * holds the audio hand-off, host parameters and pacing. The fixture requires that each test
 * releases that host.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "FakePlayerCore.h"
#include "PluginTestSupport.h"
#include "plugin/InsetsCalculator.h"
#include "plugin/PluginObject.h"
#include "plugin/SampleRequest.h"
#include "plugin/TrackRecords.h"

namespace {

// A middle double click whose lParam carries this marker is the pacing message. The same message
// with another lParam is an ordinary click.
constexpr UINT kPacingMessage = WM_MBUTTONDBLCLK;
constexpr LPARAM kPacingParam = 0xDEADBEEF;

class PluginObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeEngine::Instance().Reset(); }
  void TearDown() override {
    EXPECT_EQ(PlayerHost::Shared(), nullptr) << "a test left the shared host alive";
  }

  FakeEngine& engine = FakeEngine::Instance();
  TestWindow pane{100, 100, 640, 480};
  // Waveform rows of 200 and spectrum rows of 10, on both channels.
  TimedLevel levels = UniformLevels(200, 10);
};

TEST_F(PluginObjectTest, AttachesOnTheDelayedRenderCallWithTheHostText) {
  struct Case {
    bool mediaCenter;
    int expectedCall;
    const char* hostText;
  };
  // The attach lands on the render call equal to the restart delay: 3 for the player, 20 for Media
  // Center.
  const Case cases[] = {
      {false, 3, "Host=\"Windows Media Player\" Realtime=1 FSFlags=2 Kybd=0 Mouse=1 HostAudio=1"},
      {true, 20, "Host=\"Windows Media Center\" Realtime=1 FSFlags=0 Kybd=1 Mouse=1 HostAudio=1"},
  };
  for (const Case& c : cases) {
    engine.Reset();
    auto plugin = MakePluginWithFakeEngine(c.mediaCenter);
    // Both host texts are 75 characters, since both product names have 20 letters. With 26 spaces
    // of padding that makes the length of 101 checked below.
    const std::string expectedText = std::string(c.hostText) + std::string(26, ' ');
    EXPECT_EQ(std::string(plugin->Host()->GetHostParameters().mText), expectedText);
    EXPECT_EQ(plugin->HostParams().mLength, 101);
    plugin->Create(pane.Get());
    EXPECT_EQ(RenderUntilAttached(*plugin, levels, 40), c.expectedCall) << "media center " << c.mediaCenter;
    // Started right before the attach, and told the (empty) track at once.
    EXPECT_EQ(engine.Count(FakeEngineCall::kCreate), 1);
    EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeTrack), 1);
    EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeCoverArt), 1);
    const auto targets = engine.Calls(FakeEngineCall::kSetTarget);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back().target, pane.Get());
    EXPECT_EQ(targets.back().flags, 0x4u);  // the one value an engine reads as a window
    // Insets once at the attach and again ten render calls later.
    EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeInsets), 1);
    // The second insets go out on the tenth render after the attach, not the ninth.
    for (int i = 0; i < 9; ++i) plugin->RenderWindowed(&levels);
    EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeInsets), 1);
    plugin->RenderWindowed(&levels);
    EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeInsets), 2);
    plugin->Destroy();
  }
}

TEST_F(PluginObjectTest, RestartCountdownIsRaisedToTheDelayAndNeverLowered) {
  TestWindow other{50, 50, 320, 240};
  enum Op { kCreatePane, kCreateOther, kCreateNull, kRender, kFullscreenOn, kFullscreenOff };
  struct Case {
    const char* what;
    bool mediaCenter;
    std::vector<Op> ops;
    int32_t countdown;
  };
  // Create sets the countdown to the delay unless it is already higher, and each render lowers it
  // by one. With the same window Create leaves 3 - 1 = 2 alone, while a new window, a null window
  // or a full-screen change sets it back to 3. A full-screen call with the flag it already has
  // does nothing, so with no Create the countdown stays 0.
  const Case cases[] = {
      {"one Create", false, {kCreatePane}, 3},
      {"Create twice with the same window", false, {kCreatePane, kRender, kCreatePane}, 2},
      {"Create with a new window raises it again", false, {kCreatePane, kRender, kRender, kCreateOther}, 3},
      {"full screen toggles restart", false, {kCreatePane, kRender, kFullscreenOn}, 3},
      {"same full-screen flag again changes nothing", false, {kFullscreenOff, kRender}, 0},
      {"Media Center", true, {kCreatePane, kRender, kCreateOther}, 20},
      {"countdown runs down to the attach", false, {kCreatePane, kRender, kRender, kRender}, 0},
      {"Create(NULL) after a window", false, {kCreatePane, kRender, kRender, kRender, kCreateNull}, 3},
  };
  for (const Case& c : cases) {
    engine.Reset();
    auto plugin = MakePluginWithFakeEngine(c.mediaCenter);
    for (Op op : c.ops) {
      switch (op) {
        case kCreatePane:
          plugin->Create(pane.Get());
          break;
        case kCreateOther:
          plugin->Create(other.Get());
          break;
        case kCreateNull:
          plugin->Create(nullptr);
          break;
        case kRender:
          plugin->RenderWindowed(&levels);
          break;
        case kFullscreenOn:
          plugin->GoFullscreen(true);
          break;
        case kFullscreenOff:
          plugin->GoFullscreen(false);
          break;
      }
    }
    // Media Center's 20 and the rundown to 0 on the third render follow the same rule.
    EXPECT_EQ(plugin->StartCountdown(), c.countdown) << c.what;
    plugin->Destroy();
  }
}

TEST_F(PluginObjectTest, FullScreenRequestAttachesWithTheFullScreenOption) {
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  TestWindow fullScreen{0, 0, 800, 600};
  plugin->GoFullscreen(true);
  plugin->Create(fullScreen.Get());
  // The old window is let go at once, the new one attached after the delay.
  EXPECT_EQ(engine.Calls(FakeEngineCall::kSetTarget).back().target, nullptr);
  EXPECT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  // 0x404 is the window flag 0x4 together with the full-screen option.
  EXPECT_EQ(engine.Calls(FakeEngineCall::kSetTarget).back().flags, 0x404u);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, RenderBeforeCreateOnlyHandsOffAudio) {
  auto plugin = MakePluginWithFakeEngine(false);
  PlayerCoreLog log;
  plugin->SetCore(std::make_unique<FakePlayerCore>(log));
  // Before any Create the engine is neither created nor given a target, yet each frame still
  // reaches the audio hand-off.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(plugin->RenderWindowed(&levels), S_OK);
  EXPECT_EQ(engine.Count(FakeEngineCall::kCreate), 0);
  EXPECT_EQ(engine.Count(FakeEngineCall::kSetTarget), 0);
  // A waveform sample is 0.0027 × (left + right − 254): 0.0027 × (200 + 200 − 254) = 0.0027 × 146.
  EXPECT_FLOAT_EQ(plugin->Host()->GetAudio().Waveform()[0], 0.0027f * (200 + 200 - 254));
  EXPECT_TRUE(plugin->Host()->IsAudioFresh());
  plugin->SetCore(nullptr);
}

TEST_F(PluginObjectTest, OnlyPresetZeroExists) {
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  // Every value is accepted and read back as 0. The countdown stays 0, so no value forces an
  // engine restart.
  for (LONG preset : {LONG(-5), LONG(0), LONG(1), LONG(7), LONG(INT32_MAX), LONG(INT32_MIN)}) {
    EXPECT_EQ(plugin->SetCurrentPreset(preset), S_OK);
    EXPECT_EQ(plugin->GetCurrentPreset(), 0) << preset;
    EXPECT_EQ(plugin->StartCountdown(), 0) << preset;
  }
  EXPECT_EQ(engine.Count(FakeEngineCall::kDestroy), 0) << "a preset change stopped the engine";
  plugin->Destroy();
}

TEST_F(PluginObjectTest, WithoutAnEngineThePlayerKeepsItsMessages) {
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HRESULT expected;
    LRESULT value;
  };
  // No render has run, so no engine is attached: ordinary messages go back to the player with
  // S_FALSE and −1. The pacing message is still answered, with 0.
  const Case cases[] = {
      {"paint", WM_PAINT, 0, 0, S_FALSE, -1},
      {"erase", WM_ERASEBKGND, 0, 0, S_FALSE, -1},
      {"key", WM_KEYDOWN, VK_LEFT, 0, S_FALSE, -1},
      {"character", WM_CHAR, 'a', 0, S_FALSE, -1},
      {"right click", WM_RBUTTONUP, 0, 0x00100010, S_FALSE, -1},
      {"wheel", WM_MOUSEWHEEL, 120 << 16, 0, S_FALSE, -1},
      {"pacing message", kPacingMessage, 0, kPacingParam, S_OK, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows that every case writes its result value.
    LRESULT value = -12345;
    EXPECT_EQ(plugin->OnWindowMessage(c.message, c.wParam, c.lParam, &value), c.expected) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
  EXPECT_EQ(engine.Count(FakeEngineCall::kSend), 0);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, WindowMessageResults) {
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  // The pacing message answers with the engine's step period.
  engine.mStepPeriod = 16;
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HRESULT expected;
    LRESULT value;
  };
  const Case cases[] = {
      {"pacing message answers the period", kPacingMessage, 0, kPacingParam, S_OK, 16},
      {"paint is handled", WM_PAINT, 0, 0, S_OK, 0},
      {"an unknown message is not", WM_USER + 5, 1, 2, S_FALSE, -1},
      {"a middle double click without the marker", kPacingMessage, 0, 0x00100010, S_FALSE, -1},
      {"a click the engine takes", WM_LBUTTONDOWN, 0, 0x00100010, S_OK, 0},
  };
  for (const Case& c : cases) {
    LRESULT value = -12345;
    EXPECT_EQ(plugin->OnWindowMessage(c.message, c.wParam, c.lParam, &value), c.expected) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    // A null result pointer yields the same HRESULT and is not written.
    EXPECT_EQ(plugin->OnWindowMessage(c.message, c.wParam, c.lParam, nullptr), c.expected)
        << c.what << " (null)";
  }
  // This send answer marks a message the engine did not take, so the player gets it back.
  engine.mSendAnswer = 55019;
  LRESULT value = 0;
  EXPECT_EQ(plugin->OnWindowMessage(WM_LBUTTONDOWN, 0, 0x00100010, &value), S_FALSE)
      << "click the engine left";
  EXPECT_EQ(value, -1);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, SetCoreConnectsAndDisconnects) {
  struct Case {
    const char* what;
    HRESULT findResult, adviseResult;
    DWORD cookie;
    HRESULT expected;
    bool advised;
  };
  // A cookie of 0 leaves the object unadvised although SetCore returns S_OK, so no Unadvise
  // follows.
  const Case cases[] = {
      {"advised", S_OK, S_OK, 77, S_OK, true},
      {"no connection point", E_NOINTERFACE, S_OK, 77, E_NOINTERFACE, false},
      {"advise fails", S_OK, E_FAIL, 77, E_FAIL, false},
      {"cookie 0 counts as failure but not as an error", S_OK, S_OK, 0, S_OK, false},
  };
  for (const Case& c : cases) {
    auto plugin = MakePluginWithFakeEngine(false);
    PlayerCoreLog log;
    auto core = std::make_unique<FakePlayerCore>(log);
    core->mFindResult = c.findResult;
    core->mAdviseResult = c.adviseResult;
    core->mCookie = c.cookie;
    EXPECT_EQ(plugin->SetCore(std::move(core)), c.expected) << c.what;
    EXPECT_EQ(plugin->IsAdvised(), c.advised) << c.what;
    EXPECT_TRUE(plugin->HasCore()) << c.what;
    // Destroy keeps the connection; SetCore(NULL) ends it, twice is harmless.
    plugin->Destroy();
    EXPECT_EQ(log.unadvises, 0) << c.what;
    plugin->SetCore(nullptr);
    plugin->SetCore(nullptr);
    EXPECT_EQ(log.unadvises, c.advised ? 1 : 0) << c.what;
    if (c.advised) {
      EXPECT_EQ(log.lastUnadvised, c.cookie) << c.what;
    }
    EXPECT_EQ(log.coresReleased, 1) << c.what;
    // The connection point is released only when FindConnectionPoint succeeded, and the core in
    // each case.
    EXPECT_EQ(log.connectionsReleased, c.findResult == S_OK ? 1 : 0) << c.what;
    EXPECT_FALSE(plugin->HasCore()) << c.what;
  }
}

TEST_F(PluginObjectTest, CallsInAnyOrderAreHarmless) {
  auto plugin = MakePluginWithFakeEngine(false);
  // Destroy, notifications, a null media item, a null frame and SetCore(NULL) are each accepted
  // before any Create.
  EXPECT_EQ(plugin->Destroy(), S_OK);
  EXPECT_EQ(plugin->Destroy(), S_OK);
  plugin->OnPlayStateChange(1);
  plugin->OnPositionChange();
  plugin->OnMediaChange(true);
  EXPECT_EQ(plugin->NotifyNewMedia(nullptr), S_OK);
  EXPECT_EQ(plugin->RenderWindowed(nullptr), S_OK);
  EXPECT_EQ(plugin->SetCore(nullptr), S_OK);
  plugin->Create(pane.Get());
  EXPECT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  EXPECT_EQ(plugin->Destroy(), S_OK);
  EXPECT_EQ(plugin->Destroy(), S_OK);
  // Two Destroy calls after one attach stop the engine only once.
  EXPECT_EQ(engine.Count(FakeEngineCall::kDestroy), 1);
  // After Destroy the countdown starts over with the next Create.
  plugin->Create(pane.Get());
  EXPECT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  // The second attach creates a fresh engine.
  EXPECT_EQ(engine.Count(FakeEngineCall::kCreate), 2);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, PlayStatesThatEndTheTrackClearTheRecords) {
  struct Case {
    LONG state;
    bool clears;
  };
  // Only the states 1, 8 and 9 clear the track; every other state listed leaves it alone.
  const Case cases[] = {{1, true},  {8, true},  {9, true},  {2, false},
                        {3, false}, {0, false}, {6, false}, {11, false}};
  for (const Case& c : cases) {
    engine.Reset();
    auto plugin = MakePluginWithFakeEngine(false);
    plugin->Create(pane.Get());
    ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
    FakeMedia media;
    media.Set(u"Title", u"Song");
    plugin->NotifyNewMedia(&media);
    // One track record at the attach and one for the new media.
    ASSERT_EQ(engine.Count(FakeEngineCall::kSend, kCodeTrack), 2);
    plugin->OnPlayStateChange(c.state);
    EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeTrack), c.clears ? 3 : 2) << "state " << c.state;
    if (c.clears) {
      const auto track = engine.Calls(FakeEngineCall::kSend, kCodeTrack).back().payload;
      TrackRecords empty;
      // The clearing send carries a default TrackRecords track and 32 zero bytes of cover art.
      EXPECT_EQ(0, std::memcmp(track.data(), &empty.Track(), sizeof(TrackRecord))) << "state " << c.state;
      const auto art = engine.Calls(FakeEngineCall::kSend, kCodeCoverArt).back().payload;
      EXPECT_EQ(art, std::vector<uint8_t>(32, 0)) << "state " << c.state;
    }
    plugin->Destroy();
  }
}

TEST_F(PluginObjectTest, MediaChangeReadsTheCoresCurrentMedia) {
  auto plugin = MakePluginWithFakeEngine(false);
  FakeMedia current;
  current.Set(u"Title", u"Current");
  // Before SetCore nothing happens.
  plugin->OnMediaChange(true);
  PlayerCoreLog log;
  auto core = std::make_unique<FakePlayerCore>(log);
  core->mCurrentMedia = &current;
  plugin->SetCore(std::move(core));
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  const int before = engine.Count(FakeEngineCall::kSend, kCodeTrack);
  // Without a current item the core is not asked for its media.
  plugin->OnMediaChange(false);
  EXPECT_EQ(log.mediaRequests, 0) << "a null item still asked the core";
  plugin->OnMediaChange(true);
  EXPECT_EQ(log.mediaRequests, 1);
  ASSERT_EQ(engine.Count(FakeEngineCall::kSend, kCodeTrack), before + 1);
  const auto payload = engine.Calls(FakeEngineCall::kSend, kCodeTrack).back().payload;
  // The title "Current" is 7 UTF-16 characters plus a terminator, 16 bytes, starting at payload
  // offset 28.
  EXPECT_EQ(0, std::memcmp(payload.data() + 28, u"Current", 16));
  plugin->SetCore(nullptr);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, AudioFollowsThePlayState) {
  auto plugin = MakePluginWithFakeEngine(false);
  PlayerCoreLog log;
  auto core = std::make_unique<FakePlayerCore>(log);
  FakePlayerCore* corePointer = core.get();
  plugin->SetCore(std::move(core));
  const AudioHandoff& audio = plugin->Host()->GetAudio();

  // Spectrum samples are 0.2 × (left + right), here 0.2 × 20 = 4.
  plugin->RenderWindowed(&levels);
  EXPECT_FLOAT_EQ(audio.Waveform()[10], 0.0027f * 146);
  EXPECT_FLOAT_EQ(audio.Spectrum()[10], 4.0f);
  // A null frame while playing changes nothing.
  plugin->Host()->SetAudioFresh(false);
  // A null frame leaves the last samples in place and does not mark them fresh.
  plugin->RenderWindowed(nullptr);
  EXPECT_FLOAT_EQ(audio.Waveform()[10], 0.0027f * 146);
  EXPECT_FALSE(plugin->Host()->IsAudioFresh());
  // A seek silences until the next frame.
  plugin->OnPositionChange();
  EXPECT_EQ(audio.Waveform()[10], 0.0f);
  // Paused: silence on every call, and fresh each time.
  corePointer->mPlayState = 2;
  for (int i = 0; i < 3; ++i) {
    plugin->Host()->SetAudioFresh(false);
    plugin->RenderWindowed(&levels);
    EXPECT_EQ(audio.Waveform()[10], 0.0f);
    EXPECT_TRUE(plugin->Host()->IsAudioFresh());
  }
  plugin->SetCore(nullptr);
}

TEST_F(PluginObjectTest, SampleRequestsFromTheEngine) {
  auto plugin = MakePluginWithFakeEngine(false);
  PlayerCoreLog log;
  plugin->SetCore(std::make_unique<FakePlayerCore>(log));
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  plugin->RenderWindowed(&levels);

  float waveform[1024];
  float spectrum[1024];
  SampleRequest request{};
  request.mWaveformCapacity = 1024;
  request.mWaveform.Set(waveform);
  request.mSpectrumCapacity = 1024;
  request.mSpectrum.Set(spectrum);
  EXPECT_EQ(engine.CallHost(kCodeGetSamples, &request, sizeof(request)), 0);
  // Counts are capped at 512 waveform and 256 spectrum samples even with room for 1024.
  EXPECT_EQ(request.mWaveformCount, 512);
  EXPECT_EQ(request.mSpectrumCount, 256);
  EXPECT_FLOAT_EQ(waveform[511], 0.0027f * 146);
  EXPECT_TRUE(plugin->Host()->IsAudioFresh());
  EXPECT_EQ(engine.CallHost(kCodeGetSamples, &request, sizeof(request)), 0);
  // The second request within a frame gets 512 − 128 = 384 samples, one slice fewer, and clears
  // the freshness flag.
  EXPECT_EQ(request.mWaveformCount, 384);
  EXPECT_FALSE(plugin->Host()->IsAudioFresh());
  // A misbehaving engine gets a defined answer.
  EXPECT_EQ(engine.CallHost(kCodeGetSamples, nullptr, 0), 55011);
  // A negative waveform capacity and a null spectrum buffer both give zero counts, but the call
  // still succeeds.
  request.mWaveformCapacity = -1;
  request.mSpectrum.Set(nullptr);
  EXPECT_EQ(engine.CallHost(kCodeGetSamples, &request, sizeof(request)), 0);
  EXPECT_EQ(request.mWaveformCount, 0);
  EXPECT_EQ(request.mSpectrumCount, 0);
  // The size argument is not the record's: any size gets the same answer.
  for (int64_t size : {int64_t(0), int64_t(-1), int64_t(3), int64_t(1) << 40}) {
    plugin->RenderWindowed(&levels);
    SampleRequest sized{};
    sized.mWaveformCapacity = 1024;
    sized.mWaveform.Set(waveform);
    sized.mSpectrumCapacity = 1024;
    sized.mSpectrum.Set(spectrum);
    // Each case renders first, so every request is the first of its frame and gets the full 512
    // and 256.
    EXPECT_EQ(engine.CallHost(kCodeGetSamples, &sized, size), 0) << size;
    EXPECT_EQ(sized.mWaveformCount, 512) << size;
    EXPECT_EQ(sized.mSpectrumCount, 256) << size;
  }
  plugin->SetCore(nullptr);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, TwoObjectsShareOneHost) {
  auto first = MakePluginWithFakeEngine(false);
  PlayerHost* host = first->Host();
  ASSERT_NE(host, nullptr);
  // The first object creates the shared host with one reference, and each further object adds one.
  EXPECT_EQ(host->GetRefCount(), 1);
  // Even a Media Center object reuses the host and its parameters unchanged.
  auto second = std::make_unique<PluginObject>(true);
  EXPECT_EQ(second->Host(), host);
  EXPECT_EQ(host->GetRefCount(), 2);
  // The second object was built for Media Center, yet the host keeps the first object's player
  // text.
  EXPECT_NE(std::string(host->GetHostParameters().mText).find("Windows Media Player"), std::string::npos);
  first->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*first, levels, 5), 3);
  // Destroy on one of two objects only drops that object's reference.
  second->Destroy();
  EXPECT_EQ(second->Host(), nullptr);
  EXPECT_EQ(host->GetRefCount(), 1);
  EXPECT_EQ(engine.Count(FakeEngineCall::kDestroy), 0);
  LRESULT value = 7;
  // After Destroy the object has no host, so the pacing message goes back with S_FALSE and −1.
  EXPECT_EQ(second->OnWindowMessage(kPacingMessage, 0, kPacingParam, &value), S_FALSE);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(second->GetCurrentPreset(), 0);
  EXPECT_EQ(second->SetCurrentPreset(3), S_OK);
  EXPECT_EQ(second->RenderWindowed(&levels), S_OK);
  second.reset();
  // Destroying the second object leaves the host shared by the first.
  EXPECT_EQ(PlayerHost::Shared(), host);
  first->Destroy();
  EXPECT_EQ(engine.Count(FakeEngineCall::kDestroy), 1);
}

TEST_F(PluginObjectTest, AnObjectReusedAfterGivingUpItsShareTakesOneAgain) {
  auto first = MakePluginWithFakeEngine(false);
  PlayerHost* host = first->Host();
  auto second = std::make_unique<PluginObject>(false);
  second->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*second, levels, 5), 3);
  second->Destroy();
  ASSERT_EQ(second->Host(), nullptr);

  TestWindow otherPane{50, 50, 320, 240};
  second->Create(otherPane.Get());
  // Create after Destroy takes a share again, and the host then serves the new pane.
  EXPECT_EQ(second->Host(), host);
  EXPECT_EQ(host->GetRefCount(), 2);
  EXPECT_EQ(RenderUntilAttached(*second, levels, 5), 3);
  EXPECT_EQ(host->GetWindow(), otherPane.Get());
  // A second Create on the same object takes no second share.
  second->Create(otherPane.Get());
  EXPECT_EQ(host->GetRefCount(), 2);
  // Destroying the object drops its single share, however many Create calls it made.
  second.reset();
  EXPECT_EQ(host->GetRefCount(), 1);
  first->Destroy();
}

TEST_F(PluginObjectTest, RefusedAttachesAreRetriedOncePerRestartDelay) {
  struct Case {
    const char* what;
    bool mediaCenter;
    int32_t refusals;
    int renderCalls;
    std::vector<int> attachCalls;  // render calls that attach
    bool takenAtLast;
  };
  // A refused attach is retried after another full delay: each refusal adds 3 render calls (20 for
  // Media Center). Refused forever, 300 calls give 300 / 3 = 100 attempts.
  const Case cases[] = {
      {"first attach refused", false, 1, 12, {3, 6}, true},
      {"three refused", false, 3, 14, {3, 6, 9, 12}, true},
      {"Media Center", true, 1, 45, {20, 40}, true},
      {"refused for ever", false, INT32_MAX, 300, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.Reset();
    engine.mAttachesToRefuse = c.refusals;
    auto plugin = MakePluginWithFakeEngine(c.mediaCenter);
    plugin->Create(pane.Get());
    std::vector<int> attachCalls;
    int pacingStartedAt = 0;
    for (int call = 1; call <= c.renderCalls; ++call) {
      const int before = engine.Count(FakeEngineCall::kSetTarget);
      plugin->RenderWindowed(&levels);
      if (engine.Count(FakeEngineCall::kSetTarget) > before) attachCalls.push_back(call);
      // Records the render call on which the pacing thread first appears.
      if (pacingStartedAt == 0 && plugin->Host()->GetPacingThreadId() != 0) pacingStartedAt = call;
    }
    if (c.attachCalls.empty()) {
      // One attempt per delay, and nothing started for an engine that never
      // takes the window.
      EXPECT_EQ(int(attachCalls.size()), c.renderCalls / PluginObject::kPlayerRestartDelay);
      EXPECT_EQ(pacingStartedAt, 0);
    } else {
      EXPECT_EQ(attachCalls, c.attachCalls);
      // Pacing starts on the call whose attach the engine takes, never on a refused one.
      EXPECT_EQ(pacingStartedAt, c.attachCalls.back()) << "pacing before the engine took the window";
    }
    EXPECT_EQ(engine.Count(FakeEngineCall::kCreate), 1);
    LRESULT value = 0;
    // Paint is handled only when the engine finally holds the window.
    EXPECT_EQ(plugin->OnWindowMessage(WM_PAINT, 0, 0, &value), c.takenAtLast ? S_OK : S_FALSE);
    plugin->Destroy();
  }
}

TEST_F(PluginObjectTest, ARefusedReattachWithinAFrameIsRetriedAfterTheDelay) {
  auto plugin = MakePluginWithFakeEngine(false);
  plugin->Create(pane.Get());
  ASSERT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  // The frame's first client rectangle re-attaches; the engine refuses it.
  engine.mAttachesToRefuse = 1;
  const int before = engine.Count(FakeEngineCall::kSetTarget);
  // The refused re-attach leaves the plugin detached, so paint goes back to the player until the
  // delay has run out.
  EXPECT_EQ(plugin->OnWindowMessage(kPacingMessage, 0, kPacingParam, nullptr), S_OK);
  ASSERT_EQ(engine.Count(FakeEngineCall::kSetTarget), before + 1);
  EXPECT_EQ(plugin->OnWindowMessage(WM_PAINT, 0, 0, nullptr), S_FALSE);
  EXPECT_EQ(RenderUntilAttached(*plugin, levels, 5), 3);
  EXPECT_EQ(plugin->OnWindowMessage(WM_PAINT, 0, 0, nullptr), S_OK);
  plugin->Destroy();
}

TEST_F(PluginObjectTest, MonoMediaHandsOnRowZeroForBothChannels) {
  auto plugin = MakePluginWithFakeEngine(false);
  PlayerCoreLog log;
  plugin->SetCore(std::make_unique<FakePlayerCore>(log));
  TimedLevel frame = UniformLevels(200, 10);
  std::memset(frame.waveform[1], 0, SA_BUFFER_SIZE);
  std::memset(frame.frequency[1], 0xFF, SA_BUFFER_SIZE);
  const AudioHandoff& audio = plugin->Host()->GetAudio();
  struct Case {
    LONG channels;
    float waveform, spectrum;
  };
  for (const Case& c :
       {Case{1, 0.0027f * (200 + 200 - 254), 0.2f * 20}, Case{2, 0.0027f * (200 - 254), 0.2f * 265}}) {
    EXPECT_EQ(plugin->MediaInfo(c.channels), S_OK);
    plugin->RenderWindowed(&frame);
    EXPECT_FLOAT_EQ(audio.Waveform()[7], c.waveform) << c.channels;
    EXPECT_FLOAT_EQ(audio.Spectrum()[7], c.spectrum) << c.channels;
  }
  plugin->SetCore(nullptr);
}

TEST_F(PluginObjectTest, ProductNameAndMediaCenterPath) {
  EXPECT_STREQ(PluginObject::ProductName(), "Lumatide");
  struct Case {
    const char* path;
    bool mediaCenter;
  };
  // Only a full path ending in the ehshell.exe file name matches, in either case. A bare file
  // name, a longer name ending in the same letters, or an empty string does not.
  const Case cases[] = {
      {"C:\\Windows\\ehome\\ehshell.exe", true},  {"C:\\Windows\\ehome\\EHSHELL.EXE", true},
      {"C:\\Program Files\\wmplayer.exe", false}, {"ehshell.exe", false},
      {"C:\\x\\notehshell.exe", false},           {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PluginObject::IsMediaCenterPath(UtilStr(c.path)), c.mediaCenter) << c.path;
}

}  // namespace
