// EngineHost driving the test engine: instance life, attaches, engine
// requests, re-attach on window changes, pacing on the window's thread, and
// engines that answer badly.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "host/EngineHost.h"
#include "host/PacingThread.h"
#include "platform/Win32Resources.h"
#include "runtime/FourCC.h"
#include "runtime/ResultCodes.h"
#include "text/XStringList.h"

namespace {

using host_test::BusyWindowThread;
using host_test::HostWindow;
using host_test::LoadedTestEngine;
using host_test::PumpMessages;
using host_test::PumpMessagesUntil;
using host_test::RecordingHost;
using host_test::Releaser;
using host_test::WaitForSentMessage;
using host_test::WaitPumping;

class EngineHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mEngine.IsReady()) << "TestEngine.dll did not load from the test's folder";
    mHost.reset(new RecordingHost);
    // The parameter string reaches Create verbatim, as the first test checks.
    mHost->SetHostParameters("Host=\"Test\" Realtime=1");
  }

  TestEngineControl& Engine() { return mEngine.Control(); }
  void Start() {
    mHost->SetEngineTable(mEngine.Table());
    mHost->StartEngine();
  }
  std::vector<TestEngineControl::Call> Calls(int32_t kind, int64_t code = 0) {
    return Engine().CallsOf(kind, code);
  }

  LoadedTestEngine mEngine;
  std::unique_ptr<RecordingHost, Releaser<RecordingHost>> mHost;
};

TEST_F(EngineHostTest, StartCreatesOneInstanceUntilStopped) {
  EXPECT_EQ(mHost->GetState(), kErrNotStarted);
  Start();
  EXPECT_EQ(mHost->GetState(), kOk);
  EXPECT_EQ(mHost->GetInstanceId(), 1);
  EXPECT_EQ(mHost->GetPeriod(), 1);
  // A second start while running creates nothing; exactly one Create is logged below.
  mHost->StartEngine();

  auto creates = Calls(kTestEngineCreate);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].text, "Host=\"Test\" Realtime=1");
  EXPECT_EQ(creates[0].pointer, mHost.get());
  EXPECT_EQ(creates[0].flags, 0u);

  // Stopping first detaches with a null target and the window flag 0x4, then destroys instance 1.
  // The next start creates instance 2, so ids count up with each Create.
  mHost->StopEngine();
  EXPECT_FALSE(mHost->IsEngineRunning());
  EXPECT_EQ(mHost->GetState(), kErrNotStarted);
  auto detaches = Calls(kTestEngineSetTarget);
  ASSERT_EQ(detaches.size(), 1u);
  EXPECT_EQ(detaches[0].pointer, nullptr);
  EXPECT_EQ(detaches[0].flags, 0x4u);
  auto destroys = Calls(kTestEngineDestroy);
  ASSERT_EQ(destroys.size(), 1u);
  EXPECT_EQ(destroys[0].instanceId, 1);

  mHost->StartEngine();
  EXPECT_EQ(mHost->GetInstanceId(), 2);
  EXPECT_EQ(Calls(kTestEngineCreate).size(), 2u);
}

TEST_F(EngineHostTest, FailedCreateKeepsItsCodeUntilTheTableIsSetAgain) {
  // A failing create answer becomes the host's state.
  Engine().SetCreateAnswer(55099, 0);
  Start();
  EXPECT_EQ(mHost->GetState(), 55099);
  EXPECT_FALSE(mHost->IsEngineRunning());

  // The engine would now succeed, but StartEngine does not retry while the failure code stands.
  // Create stays at one call, attaches answer kErrNoInstance, and Idle steps nothing.
  Engine().SetCreateAnswer(kOk, kTestEngineAutoId);
  mHost->StartEngine();
  EXPECT_EQ(Calls(kTestEngineCreate).size(), 1u);
  EXPECT_EQ(mHost->AttachWindow(reinterpret_cast<HWND>(0x1234), 0, 0), kErrNoInstance);
  mHost->Idle();
  EXPECT_TRUE(Calls(kTestEngineStep).empty());

  // Setting the table again resets the state to kErrNotStarted, which lets the next start create
  // an instance.
  mHost->SetEngineTable(mEngine.Table());
  EXPECT_EQ(mHost->GetState(), kErrNotStarted);
  mHost->StartEngine();
  EXPECT_EQ(mHost->GetState(), kOk);
  EXPECT_TRUE(mHost->IsEngineRunning());
}

TEST_F(EngineHostTest, AttachWithoutInstanceRecordsNothing) {
  HostWindow window;
  mHost->SetEngineTable(mEngine.Table());
  EXPECT_EQ(mHost->AttachWindow(window.Get(), 0, 0), kErrNoInstance);
  EXPECT_EQ(mHost->GetWindow(), nullptr);
  EXPECT_TRUE(Calls(kTestEngineSetTarget).empty());
}

TEST_F(EngineHostTest, AttachPassesTheOptionBitsAndKeepsTheWindowWhateverTheResult) {
  HostWindow window;
  Start();
  // The option bits are ORed into each SetTarget flag set. 0x8000, plus 0x400 for
  // kTargetFullScreen, plus 0x4 for a window gives 0x8404; the next attach without
  // kTargetFullScreen gives 0x8004. The 77 reaches the engine as the call's extra value.
  mHost->SetAttachOptionBits(0x8000);
  EXPECT_EQ(mHost->AttachWindow(window.Get(), kTargetFullScreen, 77), kOk);
  // A failing answer to this attach still leaves GetWindow on the new window.
  Engine().SetTargetAnswer(55098);
  HWND other = reinterpret_cast<HWND>(0x5678);
  EXPECT_EQ(mHost->AttachWindow(other, 0, 0), 55098);
  EXPECT_EQ(mHost->GetWindow(), other);

  auto targets = Calls(kTestEngineSetTarget);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].pointer, window.Get());
  EXPECT_EQ(targets[0].extra, 77);
  EXPECT_EQ(targets[0].flags, 0x8404u);
  EXPECT_EQ(targets[1].flags, 0x8004u);
}

TEST_F(EngineHostTest, OtherTargetKindsKeepTheirOwnFields) {
  Start();
  int kind0 = 0, kind8 = 0, kind1 = 0;
  const HWND window = reinterpret_cast<HWND>(0x1234);
  mHost->AttachWindow(window, 0, 0);

  // Each kind keeps its own target field. Attaching kind 0 clears the window and attaching kind 8
  // clears kind 0, while kind 1 leaves kind 8 in place. The flags sent match the kind: 0x0, 0x8
  // and 0x1, beside 0x4 for a window.
  mHost->AttachKind0(&kind0, 0, 0);
  EXPECT_EQ(mHost->GetKind0Target(), &kind0);
  EXPECT_EQ(mHost->GetWindow(), nullptr);
  mHost->AttachKind8(&kind8, 0, 0);
  EXPECT_EQ(mHost->GetKind8Target(), &kind8);
  EXPECT_EQ(mHost->GetKind0Target(), nullptr);
  mHost->AttachKind1(&kind1, 0, 0);
  EXPECT_EQ(mHost->GetKind8Target(), &kind8);

  auto targets = Calls(kTestEngineSetTarget);
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[1].flags, 0x0u);
  EXPECT_EQ(targets[2].flags, 0x8u);
  EXPECT_EQ(targets[3].flags, 0x1u);
  EXPECT_EQ(targets[3].pointer, &kind1);
}

TEST_F(EngineHostTest, TheTestEngineKnowsAWindowOnlyByKindFour) {
  HostWindow window;
  Start();
  int other = 0;
  struct Case {
    void* target;
    uint32_t flags;
    int32_t result;
  };
  const Case cases[] = {
      {window.Get(), 0x4, kOk},
      {window.Get(), 0x404, kOk},
      {window.Get(), 0x8004, kOk},
      {nullptr, 0x4, kOk},
      {&other, 0x8, kOk},
      {window.Get(), 0x10, kTestEngineUnknownTarget},
      {window.Get(), 0x410, kTestEngineUnknownTarget},
      {window.Get(), 0x0, kTestEngineUnknownTarget},
      {window.Get(), 0x5, kTestEngineUnknownTarget},
      {&other, 0x100, kTestEngineUnknownTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Calls the test engine's SetTarget directly through the table, bypassing the host. 0x4 with
    // or without 0x400 or 0x8000, a null window and 0x8 are accepted. 0x10, 0x410, 0x0, 0x5 and
    // 0x100 answer kTestEngineUnknownTarget.
    EXPECT_EQ(mEngine.Table()->SetTarget()(mHost->GetInstanceId(), c.target, 0, c.flags), c.result);
  }
}

TEST_F(EngineHostTest, EngineRequestsReachTheirOperations) {
  struct Case {
    const char code[5];
    bool withData;
    const char* request;  // hook reached, or none
    bool flag;
    int32_t result;
  };
  const Case cases[] = {
      {"GetS", true, "GetS", false, 7},
      {"FSHt", true, "FSHt", true, 7},
      {"FSHt", false, "FSHt", false, 7},
      {"GArt", true, "GArt", false, 7},
      {"RArt", false, "RArt", false, 7},
      {"FSSt", true, "FSSt", true, kErrNotHandled},
      {"FSEd", false, "FSEd", false, kErrNotHandled},
      {"FSPr", true, nullptr, false, kErrNotHandled},
      {"Zzzz", true, nullptr, false, kErrNotHandled},
  };
  // mAnswer is what the recording hooks return. FSSt and FSEd still answer kErrNotHandled, and
  // FSPr and unknown codes reach no hook at all.
  mHost->mAnswer = 7;
  uint8_t payload[12] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    mHost->mRequests.clear();
    const int64_t code = FourCC(c.code);
    void* data = c.withData ? payload : nullptr;
    // HostCallback is the static entry point that takes the host as its context. FSHt and FSSt
    // report flag true only when a data pointer is given. GetS and GArt pass the pointer through
    // unchanged.
    EXPECT_EQ(EngineHost::HostCallback(mHost.get(), code, data, 12), c.result);
    if (!c.request) {
      EXPECT_TRUE(mHost->mRequests.empty());
      continue;
    }
    ASSERT_EQ(mHost->mRequests.size(), 1u);
    EXPECT_EQ(mHost->mRequests[0].name, c.request);
    EXPECT_EQ(mHost->mRequests[0].flag, c.flag);
    if (c.code == std::string("GetS") || c.code == std::string("GArt")) {
      EXPECT_EQ(mHost->mRequests[0].data, data);
    }
  }
  // A null host yields kErrNotHandled instead of a call.
  EXPECT_EQ(EngineHost::HostCallback(nullptr, kCodeGetSamples, payload, 0), kErrNotHandled);
}

// Throws from a request the engine reaches and from the step the system's
// timer reaches.
class ThrowingHost : public RecordingHost {
 public:
  int32_t OnGetArt(void*) override { throw std::bad_alloc(); }
  int32_t OnReleaseArt(void*) override { throw std::runtime_error("refused"); }
  void Idle() override {
    ++mIdles;
    RecordingHost::Idle();
    throw std::runtime_error("after the step");
  }

  int mIdles = 0;
};

TEST_F(EngineHostTest, AnExceptionEndsAtTheCallbackAndTheTimerWithTheirFailureCodes) {
  auto* host = new ThrowingHost;
  mHost.reset(host);
  HostWindow window;
  window.Route(host);
  // Each callback is queued once, before Start, so the first steps make them.
  Engine().QueueCallback(kCodeGetArt, "x", 1, 1, 0);
  Engine().QueueCallback(kCodeReleaseArt, "x", 1, 1, 0);
  Start();
  host->AttachWindow(window.Get(), 0, 0);
  host->SetPacingActive(true);  // the window timer steps
  PumpMessages(200);
  // Idle throws after its step on every timer tick. Two or more Idle calls show the timer kept
  // running after the first exception was stopped at its edge.
  EXPECT_GE(host->mIdles, 2) << "the timer did not survive its first exception";
  const auto callbacks = Calls(kTestEngineCallback);
  ASSERT_EQ(callbacks.size(), 2u);
  // bad_alloc becomes kErrOutOfMemory and the runtime_error becomes kErrSystem, as the callbacks'
  // results.
  EXPECT_EQ(callbacks[0].result, kErrOutOfMemory);
  EXPECT_EQ(callbacks[1].result, kErrSystem);
  host->StopEngine();
  // Routing is cleared after the stop so later window messages no longer reach the host.
  window.Route(nullptr);
}

TEST_F(EngineHostTest, FullScreenParametersTakeAtMostTheGivenSizeAndTwelveBytes) {
  struct Case {
    bool withData;
    int64_t size;
    int copied;
  };
  // copied is the given size clamped to 0 through 12: 99 copies 12, 5 copies 5, and -3 and
  // INT64_MIN copy nothing. A null pointer copies nothing whatever the size.
  const Case cases[] = {
      {true, 12, 12}, {true, 99, 12}, {true, 5, 5},         {true, 1, 1},
      {true, 0, 0},   {true, -3, 0},  {true, INT64_MIN, 0}, {false, 12, 0},
  };
  // A 12-byte buffer whose bytes past the given size the engine never gave.
  const uint8_t payload[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << (c.withData ? "" : ", null"));
    const uint8_t stale[12] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Each case first fills the stored parameters with 0xEE. The comparison then proves that bytes
    // beyond the copied count are zeroed, not left over.
    mHost->HandleEngineMessage(kCodeFullScreenPrefs, const_cast<uint8_t*>(stale), 12);
    EXPECT_EQ(mHost->HandleEngineMessage(kCodeFullScreenPrefs,
                                         c.withData ? const_cast<uint8_t*>(payload) : nullptr, c.size),
              kErrNotHandled);
    uint8_t expected[12] = {};
    std::memcpy(expected, payload, size_t(c.copied));
    EXPECT_EQ(std::memcmp(mHost->GetFullScreenParameters(), expected, 12), 0);
    // The size is stored as given, even when negative, while the copy stays bounded; the request
    // always answers kErrNotHandled.
    EXPECT_EQ(mHost->GetFullScreenParametersSize(), c.size);
  }
}

TEST_F(EngineHostTest, FullScreenIsAskedOnlyOfARunningEngine) {
  mHost->SetEngineTable(mEngine.Table());
  Engine().SetSendAnswer(kCodeGetFullScreen, 1);
  // With a table but no running engine the answer is false and the engine is not asked.
  EXPECT_FALSE(mHost->IsEngineFullScreen());
  EXPECT_TRUE(Calls(kTestEngineSend).empty());

  mHost->StartEngine();
  // The non-zero answer 1 reads as true and 0 as false. The query sends a null pointer with extra
  // 0.
  EXPECT_TRUE(mHost->IsEngineFullScreen());
  Engine().SetSendAnswer(kCodeGetFullScreen, 0);
  EXPECT_FALSE(mHost->IsEngineFullScreen());
  auto sends = Calls(kTestEngineSend, kCodeGetFullScreen);
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].pointer, nullptr);
  EXPECT_EQ(sends[0].extra, 0);
}

TEST_F(EngineHostTest, SendWithoutTableAnswersZero) {
  // Without a table SendToEngine answers 0. After the start the engine's answer comes back
  // unchanged.
  EXPECT_EQ(mHost->SendToEngine(kCodeTrack, nullptr, 0), 0);
  Engine().SetSendAnswer(kCodeTrack, 42);
  Start();
  EXPECT_EQ(mHost->SendToEngine(kCodeTrack, nullptr, 0), 42);
}

TEST_F(EngineHostTest, PlaceWindowMovesToTheEngineRectangleOnlyWhenItHasArea) {
  HostWindow window;
  RECT before;
  GetWindowRect(window.Get(), &before);

  mHost->PlaceWindow(window.Get());  // no table: nothing asked
  EXPECT_TRUE(Calls(kTestEngineSend).empty());

  mHost->SetEngineTable(mEngine.Table());
  // The arguments are left, top, right and bottom. A right of 150 lies left of the left edge at
  // 200, so the window neither moves nor shows.
  Engine().SetWindowRect(200, 100, 150, 300);  // no width
  mHost->PlaceWindow(window.Get());
  RECT rect;
  GetWindowRect(window.Get(), &rect);
  EXPECT_EQ(rect.left, before.left);
  EXPECT_FALSE(IsWindowVisible(window.Get()));

  // This rectangle has area, so the window takes exactly these edges and is shown.
  Engine().SetWindowRect(30, 40, 230, 190);
  mHost->PlaceWindow(window.Get());
  GetWindowRect(window.Get(), &rect);
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right, 230);
  EXPECT_EQ(rect.bottom, 190);
  EXPECT_TRUE(IsWindowVisible(window.Get()));

  auto sends = Calls(kTestEngineSend, kCodeWindowRect);
  ASSERT_EQ(sends.size(), 2u);
  // Each query sends a 16-byte rectangle of four int32 values.
  EXPECT_EQ(sends[0].extra, 16);
  const int32_t zero[4] = {};
  ASSERT_EQ(sends[0].payload.size(), 16u);
  EXPECT_EQ(std::memcmp(sends[0].payload.data(), zero, 16), 0)
      << "the rectangle is zeroed before the engine fills it";
}

TEST_F(EngineHostTest, TextListIsSplitIntoLinesCutAtTheirFirstTab) {
  const uint32_t code = FourCC("Pres");
  XStringList list(XPtrList::kSorted);
  list.AddText("stale");
  // Even the failed read without a table empties the list.
  EXPECT_EQ(mHost->ReadTextList(code, &list), kErrNotHandled) << "no table: the send answers 0 with no text";
  EXPECT_EQ(list.Count(), 0);
  Start();

  struct Case {
    const char* name;
    const char* text;  // none: the engine leaves the record empty
    int32_t length;
    int64_t answer;
    int32_t result;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"lines and tabs", "zeta\tfirst\nalpha\r\n\r\nmid\tdle\tend", -1, 0, kOk, {"zeta", "alpha", "mid"}},
      {"length bounds the text", "one\ntwo\nthree", 7, 0, kOk, {"one", "two"}},
      {"no text", nullptr, 0, 0, kErrNotHandled, {}},
      {"engine failure", "one", -1, 55099, 55099, {}},
      {"answer beyond 32 bits", "one", -1, int64_t(1) << 40, kErrNotHandled, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine().Reset();
    Engine().SetSendAnswer(code, c.answer);
    if (c.text) Engine().SetTextAnswer(code, c.text, c.length);
    // "stale" is added before each read, so every case shows the list is emptied and switched from
    // sorted to insertion order whatever the outcome.
    list.AddText("stale");
    EXPECT_EQ(mHost->ReadTextList(code, &list), c.result);
    EXPECT_EQ(list.Mode(), XPtrList::kInsertionOrder);
    std::vector<std::string> lines;
    // XStringList positions run from 1 to Count().
    for (int32_t i = 1; i <= list.Count(); ++i)
      lines.emplace_back(list.GetText(i)->mText, list.GetText(i)->mLength);
    EXPECT_EQ(lines, c.lines);
    auto sends = Calls(kTestEngineSend, code);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].extra, int64_t(sizeof(TextListRecord)));
  }
  // A null list is rejected with kErrBadArgument.
  EXPECT_EQ(mHost->ReadTextList(code, nullptr), kErrBadArgument);
}

TEST_F(EngineHostTest, ClientRectangleChangeReattachesFullScreenExactlyWhenTheEngineSaysSo) {
  struct Case {
    int64_t getF;
    uint32_t flags;
  };
  // An answer of 0 to the full-screen query re-attaches with the plain window flag 0x4. Any
  // non-zero answer, 1 or -7, adds 0x400.
  for (const Case& c : {Case{0, 0x4}, Case{1, 0x404}, Case{-7, 0x404}}) {
    SCOPED_TRACE(c.getF);
    HostWindow window;
    mHost.reset(new RecordingHost);
    Engine().Reset();
    Engine().SetSendAnswer(kCodeGetFullScreen, c.getF);
    mHost->SetTrackClientRect(true);
    Start();
    mHost->AttachWindow(window.Get(), 0, 0);
    mHost->Idle();  // the first rectangle counts as a change
    Engine().ClearCalls();

    mHost->Idle();
    EXPECT_TRUE(Calls(kTestEngineSetTarget).empty()) << "same rectangle, no re-attach";

    // Resizing to 400 by 300 changes the client rectangle, so the next Idle re-attaches once. Each
    // of the two Idle calls since ClearCalls also steps once.
    SetWindowPos(window.Get(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    mHost->Idle();
    auto targets = Calls(kTestEngineSetTarget);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].pointer, window.Get());
    EXPECT_EQ(targets[0].flags, c.flags);
    EXPECT_EQ(Calls(kTestEngineStep).size(), 2u);
    mHost.reset();
  }
}

TEST_F(EngineHostTest, WindowPositionChangeMarksTheWindowUnlessOnlyTheOrderChanged) {
  HostWindow window;
  Start();
  mHost->AttachWindow(window.Get(), 0, 0);
  Engine().ClearCalls();

  WINDOWPOS position{};
  // SWP_NOSIZE | SWP_NOMOVE means only the z-order changed, so the message is unhandled and no
  // re-attach follows.
  position.flags = SWP_NOSIZE | SWP_NOMOVE;
  bool handled = true;
  EXPECT_EQ(mHost->HandleWindowMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position), &handled),
            -1);
  EXPECT_FALSE(handled);
  mHost->Idle();
  EXPECT_TRUE(Calls(kTestEngineSetTarget).empty());

  // A move without a resize marks the window. The re-attach happens at the next Idle only, not
  // again on the one after.
  position.flags = SWP_NOSIZE;
  mHost->HandleWindowMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position), nullptr);
  mHost->Idle();
  mHost->Idle();
  EXPECT_EQ(Calls(kTestEngineSetTarget).size(), 1u) << "one re-attach, at the next Idle only";
}

TEST_F(EngineHostTest, PacingSleepFollowsAudioWindowAndPeriod) {
  struct Case {
    const char* name;
    bool fresh;
    bool window;
    bool refused;
    int32_t bias;
    int32_t step;
    int32_t sleep;
    size_t steps;
  };
  // The expected sleep is period + 6 + bias, at least 1 and capped at INT_MAX. So 10 gives 16, a
  // bias of 4 gives 20, and -6 gives 0 and thus 1. -100 and INT_MIN give 1, and INT_MAX stays
  // INT_MAX even with a bias of INT_MAX. Without fresh audio, a window or an accepted attach, the
  // pass steps nothing and sleeps kUntilWoken.
  const Case cases[] = {
      {"period + 6", true, true, false, 0, 10, 16, 1},
      {"bias added", true, true, false, 4, 10, 20, 1},
      {"no fresh audio", false, true, false, 0, 10, EngineHost::kUntilWoken, 0},
      {"no window", true, false, false, 0, 10, EngineHost::kUntilWoken, 0},
      {"window refused", true, true, true, 0, 10, EngineHost::kUntilWoken, 0},
      {"negative period", true, true, false, 0, -100, 1, 1},
      {"zero after the extra", true, true, false, 0, -6, 1, 1},
      {"most negative", true, true, false, 0, INT_MIN, 1, 1},
      {"huge period", true, true, false, 0, INT_MAX, INT_MAX, 1},
      {"huge bias and period", true, true, false, INT_MAX, INT_MAX, INT_MAX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindow window;
    mHost.reset(new RecordingHost);
    window.Route(mHost.get());
    Engine().Reset();
    Engine().SetStepPeriod(c.step);
    mHost->SetPeriodBias(c.bias);
    Start();
    // RefuseAttaches makes the attach below fail, so the window is never accepted.
    if (c.refused) Engine().RefuseAttaches(1, 55040);
    if (c.window) mHost->AttachWindow(window.Get(), 0, 0);
    mHost->SetAudioFresh(c.fresh);
    // The pass runs on the test's thread, with a pacing thread's state.
    const auto pacing = BCSharedRef<PacingThread>::Adopt(new PacingThread(mHost.get()));
    EXPECT_EQ(mHost->NextPacingSleep(*pacing.Get()), c.sleep);
    EXPECT_EQ(Calls(kTestEngineStep).size(), c.steps);
    mHost.reset();
  }
}

TEST_F(EngineHostTest, PacingSleepsOneMillisecondWhenTheWindowDoesNotAnswer) {
  BusyWindowThread busy;
  ASSERT_NE(busy.Window(), nullptr);
  Start();
  // BusyWindowThread's window does not answer, so the pass cannot step on the window thread. It
  // asks for 1 ms instead of the period.
  mHost->AttachWindow(busy.Window(), 0, 0);
  mHost->SetAudioFresh(true);
  const auto pacing = BCSharedRef<PacingThread>::Adopt(new PacingThread(mHost.get()));
  EXPECT_EQ(mHost->NextPacingSleep(*pacing.Get()), 1);
  EXPECT_TRUE(Calls(kTestEngineStep).empty());
}

TEST_F(EngineHostTest, EngineRunsOnlyOnTheWindowThread) {
  HostWindow window;
  window.Route(mHost.get());
  mHost->SetUsePacingThread(true);
  Start();
  mHost->AttachWindow(window.Get(), 0, 0);
  mHost->SetAudioFresh(true);
  const uint8_t preferences[12] = {1};
  // Each step brings a sample request plus six queued callbacks, which gives the seven callbacks
  // per step counted below.
  Engine().QueueSampleRequest(512, 256, kTestEngineEveryStep);
  for (const uint32_t code :
       {FourCC("FSHt"), FourCC("FSSt"), FourCC("FSEd"), FourCC("GArt"), FourCC("RArt")}) {
    Engine().QueueCallback(code, "x", 1, 1, kTestEngineEveryStep);
  }
  Engine().QueueCallback(kCodeFullScreenPrefs, preferences, 12, 12, kTestEngineEveryStep);

  mHost->SetPacingActive(true);
  const DWORD pacingThread = mHost->GetPacingThreadId();
  ASSERT_NE(pacingThread, 0u);
  PumpMessages(600);
  mHost->StopEngine();
  // Stopping the engine ends the pacing thread and clears its id.
  EXPECT_EQ(mHost->GetPacingThreadId(), 0u);

  const DWORD windowThread = GetCurrentThreadId();
  size_t steps = 0, callbacks = 0;
  for (const auto& call : Engine().Calls()) {
    if (call.kind == kTestEngineStep) ++steps;
    if (call.kind == kTestEngineCallback) ++callbacks;
    // The test's thread owns the window, and every engine call must have run there, never on the
    // pacing thread.
    EXPECT_EQ(call.threadId, windowThread) << "call kind " << call.kind << " ran on thread " << call.threadId
                                           << ", the pacing thread is " << pacingThread;
  }
  EXPECT_GE(steps, 5u);
  EXPECT_EQ(callbacks, steps * 7);
  ASSERT_FALSE(mHost->mRequests.empty());
  for (const auto& request : mHost->mRequests) EXPECT_EQ(request.threadId, windowThread) << request.name;
}

TEST_F(EngineHostTest, StopEngineEndsThePacingThreadEvenWhenTheEngineAskedForDays) {
  HostWindow window;
  window.Route(mHost.get());
  mHost->SetUsePacingThread(true);
  // A period of INT_MAX makes the pacing thread sleep far longer than the test after its first
  // step.
  Engine().SetStepPeriod(INT_MAX);
  Start();
  mHost->AttachWindow(window.Get(), 0, 0);
  mHost->SetAudioFresh(true);
  mHost->SetPacingActive(true);
  const DWORD threadId = mHost->GetPacingThreadId();
  PumpMessages(200);
  ASSERT_EQ(Calls(kTestEngineStep).size(), 1u) << "one step, then the long sleep";

  mHost->SetPacingActive(true);  // the period changed: re-armed, still one thread
  EXPECT_EQ(mHost->GetPacingThreadId(), threadId);

  const UniqueKernelHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, threadId));
  ASSERT_TRUE(thread);
  const ULONGLONG start = GetTickCount64();
  // StopEngine must wake the thread out of that sleep. It returns within kStopWaitMs, with no
  // pacing thread counted as running.
  mHost->StopEngine();
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_EQ(EngineHost::RunningPacingThreads(), 0);
  ASSERT_TRUE(WaitPumping(thread.Get(), 2000)) << "the pacing thread did not end";
  DWORD exitCode = 0;
  GetExitCodeThread(thread.Get(), &exitCode);
  EXPECT_EQ(exitCode, 1u) << "0 means the thread had to be terminated";
  EXPECT_LT(waited, ULONGLONG(EngineHost::kStopWaitMs));
}

// Takes the audio on the engine's first request, as the player host does
// within a frame, and counts the pacing messages that arrive while counting.
class AudioConsumingHost : public RecordingHost {
 public:
  int32_t OnGetSamples(void* request) override {
    // Clearing freshness on the engine's sample request uses up the audio, so every further step
    // needs another SetAudioFresh.
    SetAudioFresh(false);
    return RecordingHost::OnGetSamples(request);
  }
  int64_t HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override {
    // Counts only while mCountPacing is on, so the test can tell pacing messages run inside
    // StopEngine from ones pumped afterwards.
    if (mCountPacing && message == WM_MBUTTONDBLCLK && lParam == kPacingMessageParam) ++mPacingMessages;
    return RecordingHost::HandleWindowMessage(message, wParam, lParam, handled);
  }

  bool mCountPacing = false;
  int mPacingMessages = 0;
};

// Pumps until the engine has stepped more than steps times; answers the ms it
// took, or -1 after a second.
double MsUntilStepsExceed(TestEngineControl& engine, size_t steps) {
  // QueryPerformanceCounter times the wait below a millisecond; GetTickCount64 only bounds it at
  // one second.
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const ULONGLONG end = GetTickCount64() + 1000;
  while (GetTickCount64() < end) {
    PumpMessages(1);
    // The step count covers every call logged, so the caller passes the number already seen.
    if (engine.CallsOf(kTestEngineStep).size() > steps) {
      QueryPerformanceCounter(&now);
      return 1000.0 * double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    }
  }
  return -1;
}

// Wider than any scheduling delay of a busy machine, far below the pause.
constexpr double kPromptStepMs = 100;

TEST_F(EngineHostTest, PacingThreadSleepsWithoutFreshAudioAndWakesForItOrAnAttach) {
  auto* host = new AudioConsumingHost;
  mHost.reset(host);
  HostWindow window;
  window.Route(host);
  host->SetUsePacingThread(true);
  Engine().SetStepPeriod(10);
  Engine().QueueSampleRequest(512, 256, kTestEngineEveryStep);
  Start();
  host->AttachWindow(window.Get(), 0, 0);
  host->SetAudioFresh(true);
  host->SetPacingActive(true);
  const DWORD threadId = host->GetPacingThreadId();
  // The first step uses up the audio; the 700 ms that follow must add no step.
  ASSERT_GT(MsUntilStepsExceed(Engine(), 0), 0);
  PumpMessages(700);
  EXPECT_EQ(Calls(kTestEngineStep).size(), 1u) << "no step without fresh audio";

  host->SetAudioFresh(true);  // a render call after the long pause
  const double afterRender = MsUntilStepsExceed(Engine(), 1);
  EXPECT_GE(afterRender, 0) << "no step after the render call";
  // The render call must wake the sleeping thread within kPromptStepMs, not at the end of some
  // long sleep.
  EXPECT_LT(afterRender, kPromptStepMs);

  // While detached, fresh audio alone wakes nothing. The attach is what wakes the thread again.
  host->DetachWindow();
  host->SetAudioFresh(true);
  PumpMessages(400);
  EXPECT_EQ(Calls(kTestEngineStep).size(), 2u) << "no step without a window";
  host->AttachWindow(window.Get(), 0, 0);
  const double afterAttach = MsUntilStepsExceed(Engine(), 2);
  EXPECT_GE(afterAttach, 0) << "no step after the attach";
  EXPECT_LT(afterAttach, kPromptStepMs);
  EXPECT_EQ(host->GetPacingThreadId(), threadId) << "the same thread slept and woke";

  PumpMessages(100);
  const UniqueKernelHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, threadId));
  ASSERT_TRUE(thread);
  host->StopEngine();
  DWORD exitCode = 0;
  ASSERT_TRUE(WaitPumping(thread.Get(), 2000)) << "the pacing thread did not end";
  GetExitCodeThread(thread.Get(), &exitCode);
  EXPECT_EQ(exitCode, 1u) << "0 means the sleeping thread had to be terminated";
}

TEST_F(EngineHostTest, StopRunsNoMessageAndNothingStepsTheInstanceItDestroys) {
  struct Case {
    const char* name;
    bool engineServesMessagesInDestroy;
  };
  const Case cases[] = {
      {"an engine that serves nothing", false},
      {"an engine whose Destroy delivers sent messages", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* host = new AudioConsumingHost;
    mHost.reset(host);
    HostWindow window;
    window.Route(host);
    Engine().Reset();
    Engine().ServeSentMessagesInDestroy(c.engineServesMessagesInDestroy ? 1 : 0);
    host->SetUsePacingThread(true);
    // A period of 0 keeps pacing messages coming as fast as the thread sends them.
    Engine().SetStepPeriod(0);
    Start();
    host->AttachWindow(window.Get(), 0, 0);
    host->SetAudioFresh(true);
    host->SetPacingActive(true);
    const DWORD threadId = host->GetPacingThreadId();
    const UniqueKernelHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, threadId));
    ASSERT_TRUE(thread);
    PumpMessages(50);
    // Busy without pumping, as the player's thread is right before Destroy:
    // the next pacing message waits for this thread.
    host->SetAudioFresh(true);
    // Returns once a pacing message is waiting for this thread, which is not pumping.
    ASSERT_TRUE(WaitForSentMessage()) << "no pacing message waits";

    Engine().ClearCalls();
    host->mCountPacing = true;
    host->StopEngine();
    // StopEngine itself must not pump the waiting pacing message. Only an engine whose Destroy
    // serves sent messages may run it, and then it must not step the instance being destroyed.
    EXPECT_EQ(host->mPacingMessages, c.engineServesMessagesInDestroy ? 1 : 0)
        << "only the engine's Destroy may run the waiting pacing message, never the stop itself";
    EXPECT_EQ(EngineHost::RunningPacingThreads(), 0) << "the stop left the pacing thread in its loop";
    PumpMessages(50);  // a pacing message still queued runs now
    host->mCountPacing = false;
    // Either way exactly one pacing message runs in total, and no Step reaches the engine during
    // or after the stop.
    EXPECT_EQ(host->mPacingMessages, 1);
    EXPECT_EQ(Calls(kTestEngineDestroy).size(), 1u);
    EXPECT_TRUE(Calls(kTestEngineStep).empty()) << "a Step reached the instance being destroyed";
    ASSERT_TRUE(WaitPumping(thread.Get(), 2000)) << "the pacing thread did not end";
    DWORD exitCode = 0;
    GetExitCodeThread(thread.Get(), &exitCode);
    EXPECT_EQ(exitCode, 1u) << "the pacing thread did not end by itself";
    window.Route(nullptr);
    mHost.reset();
  }
}

TEST_F(EngineHostTest, PacingThreadStaysAsleepForAGoneOrRefusedWindowWhileRenderCallsCome) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"a window that died without its WM_DESTROY reaching the host", false},
      {"a window the engine refused", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mHost.reset(new RecordingHost);
    // Held on the heap so the window can be destroyed mid-test; routing is cleared first, so its
    // destruction never reaches the host.
    auto paced = std::make_unique<HostWindow>("BCHostTestPacedWindow");
    paced->Route(mHost.get());
    Engine().Reset();
    Engine().SetStepPeriod(1);
    mHost->SetUsePacingThread(true);
    Start();
    if (c.refused) Engine().RefuseAttaches(1, 55040);
    mHost->AttachWindow(paced->Get(), 0, 0);
    mHost->SetAudioFresh(true);
    mHost->SetPacingActive(true);
    ASSERT_NE(mHost->GetPacingThreadId(), 0u);
    if (!c.refused) {
      ASSERT_GT(MsUntilStepsExceed(Engine(), 0), 0);
      // With routing cleared the host never sees WM_DESTROY and keeps the dead window as its
      // target.
      paced->Route(nullptr);
      paced.reset();
    }
    // Render calls until the thread has found the window gone and sleeps.
    for (int i = 0; i < 20; ++i) {
      mHost->SetAudioFresh(true);
      PumpMessages(2);
    }

    // Once the thread knows the window cannot be stepped, 100 render calls must add no wake-up.
    const uint64_t before = mHost->GetPacingWakeUps();
    for (int i = 0; i < 100; ++i) {
      mHost->SetAudioFresh(true);  // a render call
      PumpMessages(2);
    }
    EXPECT_EQ(mHost->GetPacingWakeUps() - before, 0u)
        << "the pacing thread woke for a window it may not step";

    // Asleep, not gone: an attach to a live window wakes it.
    HostWindow live("BCHostTestLiveWindow");
    live.Route(mHost.get());
    Engine().ClearCalls();
    mHost->AttachWindow(live.Get(), 0, 0);
    EXPECT_GE(MsUntilStepsExceed(Engine(), 0), 0) << "no step after an attach to a live window";
    mHost->StopEngine();
    live.Route(nullptr);
    if (paced) paced->Route(nullptr);
    mHost.reset();
  }
}

TEST_F(EngineHostTest, TimerModeTimerFollowsTheAttachedWindow) {
  struct Case {
    const char* name;
    // A null attach means attaching the second window instead of another target kind.
    int32_t (EngineHost::*attach)(void*, uint32_t, int64_t);
    bool stepsGoOn;
  };
  const Case cases[] = {
      {"another window", nullptr, true},
      {"a kind-0 target", &EngineHost::AttachKind0, false},
      {"a kind-8 target", &EngineHost::AttachKind8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindow first;
    HostWindow second("BCHostTestSecondWindow");
    mHost.reset(new RecordingHost);
    first.Route(mHost.get());
    second.Route(mHost.get());
    Engine().Reset();
    Engine().SetStepPeriod(5);
    Start();
    mHost->AttachWindow(first.Get(), 0, 0);
    mHost->SetPacingActive(true);
    PumpMessages(50);

    int target = 0;
    if (c.attach) {
      (mHost.get()->*c.attach)(&target, 0, 0);
    } else {
      mHost->AttachWindow(second.Get(), 0, 0);
    }
    // The timer id is the host's address. KillTimer failing on the first window shows that
    // attaching elsewhere already removed the timer.
    const UINT_PTR timerId = reinterpret_cast<UINT_PTR>(mHost.get());
    EXPECT_FALSE(KillTimer(first.Get(), timerId))
        << "a timer with the host's address is left on the old window";
    Engine().ClearCalls();
    PumpMessages(150);
    // Only a window target keeps the timer stepping: at least three steps in 150 ms at period 5.
    // Kind-0 and kind-8 targets stop it.
    EXPECT_EQ(Calls(kTestEngineStep).size() >= 3, c.stepsGoOn);
    mHost->StopEngine();
    first.Route(nullptr);
    second.Route(nullptr);
    mHost.reset();
  }
}

TEST_F(EngineHostTest, TimerModeStepsOnTheWindowThreadUntilDetached) {
  HostWindow window;
  window.Route(mHost.get());
  Engine().SetStepPeriod(5);
  Start();
  mHost->AttachWindow(window.Get(), 0, 0);
  mHost->SetPacingActive(true);
  PumpMessages(300);
  auto steps = Calls(kTestEngineStep);
  EXPECT_GE(steps.size(), 3u);
  // In timer mode every step runs on the window's thread, which is the test's own.
  for (const auto& step : steps) EXPECT_EQ(step.threadId, GetCurrentThreadId());

  mHost->DetachWindow();
  Engine().ClearCalls();
  PumpMessages(200);
  EXPECT_TRUE(Calls(kTestEngineStep).empty()) << "the timer stops with the detach";
}

TEST_F(EngineHostTest, PacingTurnedOnBeforeTheWindowStartsOnceTheWindowComes) {
  HostWindow window;
  window.Route(mHost.get());
  mHost->SetUsePacingThread(true);
  Start();
  // Turning pacing on with no window starts no thread; the call after the attach starts one.
  mHost->SetPacingActive(true);
  EXPECT_EQ(mHost->GetPacingThreadId(), 0u);
  mHost->AttachWindow(window.Get(), 0, 0);
  mHost->SetPacingActive(true);
  EXPECT_NE(mHost->GetPacingThreadId(), 0u);
}

TEST_F(EngineHostTest, GarbageFromTheEngineLeavesTheHostDefinedAndTheWindowResponsive) {
  HostWindow window;
  window.Route(mHost.get());
  mHost->SetUsePacingThread(true);
  // Answers are corrupted everywhere: a send answer beyond 32 bits, a target answer of -1, and a
  // negative period. Every request code plus an unknown one gets a null-data callback of size -1,
  // and a sample request arrives with negative and huge capacities and null buffers.
  Engine().SetSendAnswer(0, 0x7FFFFFFF12345678);
  Engine().SetTargetAnswer(-1);
  Engine().SetStepPeriod(-50);
  for (int64_t code : std::initializer_list<int64_t>{
           kCodeGetSamples, kCodeFullScreenWanted, kCodeFullScreenStarted, kCodeFullScreenEnded,
           kCodeFullScreenPrefs, kCodeGetArt, kCodeReleaseArt, int64_t(-1)}) {
    Engine().QueueCallback(code, nullptr, 0, -1, kTestEngineEveryStep);
  }
  Engine().QueueSampleRequest(-5, INT_MAX,
                              kTestEngineEveryStep | kTestEngineNullWaveform | kTestEngineNullSpectrum);
  Start();
  // The -1 target answer comes back as the attach result, and the refused window is not paced
  // until an attach succeeds.
  EXPECT_EQ(mHost->AttachWindow(window.Get(), 0, 0), -1);
  mHost->SetAudioFresh(true);
  mHost->SetPacingActive(true);
  PumpMessages(100);
  EXPECT_TRUE(Calls(kTestEngineStep).empty()) << "a refused window is not paced";
  Engine().SetTargetAnswer(0);
  EXPECT_EQ(mHost->AttachWindow(window.Get(), 0, 0), 0);
  // Up to 3 s, not a fixed 300 ms: a loaded 32-bit run once made 8 steps in 300 ms. A period read
  // as unsigned (days) still makes none.
  PumpMessagesUntil([&] { return Calls(kTestEngineStep).size() >= 10; }, 3000);

  EXPECT_TRUE(mHost->IsEngineRunning());
  EXPECT_TRUE(mHost->IsEngineFullScreen());
  EXPECT_GE(Calls(kTestEngineStep).size(), 10u) << "a negative period paces at the fastest rate";
  bool handled = false;
  // Under these answers WM_CHAR is still handled with result 0.
  EXPECT_EQ(mHost->HandleWindowMessage(WM_CHAR, 'a', 0, &handled), 0);
  EXPECT_TRUE(handled);

  // A posted WM_APP must still come out of the queue within a second while pacing runs.
  PostMessageA(window.Get(), WM_APP, 1, 2);
  MSG message;
  bool delivered = false;
  const ULONGLONG end = GetTickCount64() + 1000;
  while (!delivered && GetTickCount64() < end) {
    if (PeekMessageA(&message, window.Get(), WM_APP, WM_APP, PM_REMOVE)) delivered = true;
  }
  EXPECT_TRUE(delivered) << "the window's own messages keep flowing";
  mHost->StopEngine();
  EXPECT_EQ(mHost->GetState(), kErrNotStarted);
}

TEST_F(EngineHostTest, ReleasingTheHostStopsItsEngine) {
  HostWindow window;
  window.Route(mHost.get());
  mHost->SetUsePacingThread(true);
  Start();
  mHost->AttachWindow(window.Get(), 0, 0);
  mHost->SetAudioFresh(true);
  mHost->SetPacingActive(true);
  PumpMessages(50);
  window.Route(nullptr);
  // Releasing the host through the unique_ptr destroys its engine instance once, with no explicit
  // StopEngine.
  mHost.reset();
  EXPECT_EQ(Calls(kTestEngineDestroy).size(), 1u);
}

}  // namespace
