// The test engine DLL; see TestEngineControl.h for what it does and how a
// test drives it. Built several times: the variant macros turn one export or
// the loading off.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TestEngineControl.h"
#include "host/VisualAPI.h"

// Implements the engine side of the test DLL. GetBCVisualAPI hands out one static function table:
// its Create, Destroy, SetTarget, Step and Send entries answer from the process-wide EngineState,
// and every other entry goes to an UnusedEntry instantiation. Each call builds a TestEngineCall,
// and Record stores it with copies of its payload and text in State().calls, then passes it to any
// observer outside the lock. The TestEngine_ exports change the answers and read the log back
// under the same mutex. Step runs the callbacks the test queued against the callback Create stored
// for the instance, while InstanceCall counts overlapping calls and WindowMessenger with DllMain
// makes thread events wait on a send to the last attached window.
#define TEST_ENGINE_EXPORT extern "C" __declspec(dllexport)

namespace {

// One entry of the call log: the fixed fields plus owned copies of payload (at most kMaxPayload
// bytes) and text, so GetCall can hand them out after the caller's buffers have changed.
struct RecordedCall {
  TestEngineCall call;
  std::vector<uint8_t> payload;
  std::string text;
};

// A host callback queued by a test. Plain callbacks pass bytes, or null when nullData, with size
// passed as given. Sample requests ignore bytes and build a TestEngineSampleRequest from the
// capacities and options. everyStep keeps the entry queued after RunCallbacks; otherwise it runs
// on the next Step only.
struct QueuedCallback {
  int64_t code;
  std::vector<uint8_t> bytes;
  bool nullData;
  int64_t size;
  bool everyStep;
  bool sampleRequest;
  int32_t waveformCapacity;
  int32_t spectrumCapacity;
  int32_t options;
};

// What Create stored for an id: the host's callback and its context, looked up by RunCallbacks.
struct Instance {
  HostCallback callback;
  void* context;
};

// reportedLength goes into the record as given, independent of text's real length, so a test can
// hand the host a length that disagrees with the string.
struct TextAnswer {
  std::string text;
  int32_t reportedLength;
};

// The record a text-list read hands over for the engine to fill.
// The host's text-list record: the text pointer in an 8-byte slot, the
// length at 8.
struct TextRecord {
  PointerSlot<const char> text;
  int32_t length;
};
// 8 bytes for the pointer slot, 4 for the length, 4 of padding; Send copies only the first 12 into
// the host's data.
static_assert(sizeof(TextRecord) == 16);

// The answer of every table entry the engine does not implement.
constexpr int64_t kUnhandled = 55012;
// Cap on the bytes kept per recorded call: 1 << 20 is 1048576, so a 2 MiB Send keeps only its
// first 1 MiB.
constexpr size_t kMaxPayload = 1 << 20;

// The configurable answers and the call log; lock guards these members, while the sample buffers
// are also written by the host through the pointers RunCallbacks passes.
struct EngineState {
  std::mutex lock;
  std::vector<RecordedCall> calls;
  TestEngineObserver observer = nullptr;
  void* observerContext = nullptr;

  int32_t getApiResult = 0;
  bool giveTable = true;
  int32_t createResult = 0;
  // kTestEngineAutoId hands out nextId and advances it; any other value is given to every Create,
  // and 0 stores no instance.
  int32_t createId = kTestEngineAutoId;
  int32_t nextId = 1;
  int32_t setTargetResult = 0;
  // Counted down once per SetTarget with a non-null target; while it is positive, that call
  // answers refusedAttachResult.
  int32_t attachesToRefuse = 0;
  int32_t refusedAttachResult = 0;
  int32_t stepPeriod = 10;
  int32_t serveSentMessagesIn = 0;  // kTestEngineServeIn... bits
  // Standing answers per code; key 0 is the fallback for codes without one of their own.
  std::map<uint32_t, int64_t> sendAnswers;
  // One-shot answers, taken front first before the standing ones.
  std::map<uint32_t, std::deque<int64_t>> queuedSendAnswers;
  // left, top, right, bottom, copied into the data of each window-rect Send.
  int32_t windowRect[4] = {};
  std::map<uint32_t, TextAnswer> textAnswers;
  std::vector<QueuedCallback> callbacks;
  std::map<int32_t, Instance> instances;
  // Calls in progress per instance, and calls that began inside another.
  std::map<int32_t, int32_t> callsInProgress;
  // Calls that began while another call for the same instance was running.
  int32_t nestedCalls = 0;

  // Destinations handed to the host in sample requests; the host writes them while its callback
  // runs.
  float waveform[kTestEngineSampleBufferSize] = {};
  float spectrum[kTestEngineSampleBufferSize] = {};
  int32_t waveformCount = 0;
  int32_t spectrumCount = 0;

  // Restores each answer to its default and drops queued callbacks. It leaves calls, observer,
  // instances and callsInProgress alone; TestEngine_Reset clears the log and observer itself.
  void ResetAnswers() {
    getApiResult = 0;
    giveTable = true;
    createResult = 0;
    createId = kTestEngineAutoId;
    nextId = 1;
    setTargetResult = 0;
    attachesToRefuse = 0;
    refusedAttachResult = 0;
    stepPeriod = 10;
    serveSentMessagesIn = 0;
    sendAnswers.clear();
    queuedSendAnswers.clear();
    std::memset(windowRect, 0, sizeof(windowRect));
    textAnswers.clear();
    callbacks.clear();
    waveformCount = 0;
    spectrumCount = 0;
    nestedCalls = 0;
  }
};

// A function-local static, built on first use and shared by every instance and thread.
EngineState& State() {
  static EngineState state;
  return state;
}

// One call for an instance while it lives. An engine is not re-entrant: a
// call that begins while another for the same instance runs is counted.
class InstanceCall {
 public:
  // The post-increment tests the count before this call: if another call for the instance was
  // already in progress, this one is nested.
  explicit InstanceCall(int32_t instanceId) : mInstanceId(instanceId) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().callsInProgress[mInstanceId]++ > 0) ++State().nestedCalls;
  }
  InstanceCall(const InstanceCall&) = delete;
  InstanceCall& operator=(const InstanceCall&) = delete;
  // Erasing at zero keeps callsInProgress limited to instances that have a call running.
  ~InstanceCall() {
    std::lock_guard<std::mutex> guard(State().lock);
    if (--State().callsInProgress[mInstanceId] == 0) State().callsInProgress.erase(mInstanceId);
  }

 private:
  int32_t mInstanceId;
};

// Read under the lock, since the test may change the bits from another thread.
bool ServesSentMessagesIn(int32_t call) {
  std::lock_guard<std::mutex> guard(State().lock);
  return (State().serveSentMessagesIn & call) != 0;
}

// The window of the last attach: a driver or engine keeps it after a detach.
std::atomic<HWND> gLastWindow{nullptr};

// A thread of the engine that sends the window a message whenever a thread
// event in DllMain asks it to, and DllMain waits for the send: an engine or a
// driver that needs the window's thread in its thread attach or detach,
// under the loader lock. Started outside DllMain, as such a thread would be.
class WindowMessenger {
 public:
  // Starts the thread before publishing nonzero events, so a thread event that sees the bits finds
  // the thread running. With 0, the events are cleared first, and then the thread is stopped and
  // its handles are closed.
  void SetEvents(int32_t events) {
    if (events != 0) Start();
    mEvents.store(events);
    if (events == 0) Finish();
  }

  // Returns at once when the event bit is off or no window was attached. It also returns for the
  // messenger's own thread, which could not serve its own request, and for the window's owner,
  // whose send could not be answered while it waits below.
  void OnThreadEvent(int32_t event) {
    if (!(mEvents.load() & event)) return;
    const DWORD self = GetCurrentThreadId();
    const HWND window = gLastWindow.load();
    if (!window || self == mThreadId.load() || GetWindowThreadProcessId(window, nullptr) == self) return;
    // mDone is manual-reset, so it is cleared before the request; the wait below then sees only
    // this request's completion.
    ResetEvent(mDone);
    SetEvent(mRequest);
    // Bounded only so a test shows a stall instead of hanging for good.
    WaitForSingleObject(mDone, kWaitMs);
  }

 private:
  static constexpr DWORD kWaitMs = 5000;

  // mRequest is auto-reset, so each SetEvent wakes Run once; mDone and mQuit are manual-reset.
  // Does nothing while a thread exists.
  void Start() {
    if (mThread) return;
    mRequest = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    mDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    mQuit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    mThread = CreateThread(nullptr, 0, &WindowMessenger::Run, this, 0, &id);
    mThreadId.store(id);
  }

  // Waits up to 10 s (2 * 5000 ms) for Run to see quit, then closes the four handles and clears
  // the id, so OnThreadEvent no longer exempts that thread.
  void Finish() {
    if (!mThread) return;
    SetEvent(mQuit);
    WaitForSingleObject(mThread, 2 * kWaitMs);
    for (HANDLE* handle : {&mThread, &mRequest, &mDone, &mQuit}) {
      CloseHandle(*handle);
      *handle = nullptr;
    }
    mThreadId.store(0);
  }

  // mQuit is listed first, so when both are signalled quit wins; any return other than the request
  // index ends the loop.
  static DWORD WINAPI Run(void* context) {
    auto* self = static_cast<WindowMessenger*>(context);
    const HANDLE events[] = {self->mQuit, self->mRequest};
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      DWORD_PTR answer = 0;
      const HWND window = gLastWindow.load();
      // WM_NULL only needs the window's thread to be receiving messages in order to be answered;
      // the send gives up after 10 s, and mDone is set either way.
      if (window) SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2 * kWaitMs, &answer);
      SetEvent(self->mDone);
    }
    return 0;
  }

  std::atomic<int32_t> mEvents{0};
  std::atomic<DWORD> mThreadId{0};
  HANDLE mThread = nullptr;
  HANDLE mRequest = nullptr;
  HANDLE mDone = nullptr;
  HANDLE mQuit = nullptr;
};

WindowMessenger gWindowMessenger;

// The bytes Send copies when the host passes a size of 0 or less; 0 for other codes, so such a
// Send keeps no payload.
size_t KnownRecordSize(uint32_t code) {
  switch (code) {
    case kCodeTrack:
      return 3100;
    case kCodeCoverArt:
    case kCodeEvent:
      return 32;
    case kCodeInsets:
    case kCodeWindowRect:
      return 16;
    default:
      return 0;
  }
}

// Zero-initialised, so a kind that sets no code, pointer or result records 0 there.
TestEngineCall MakeCall(int32_t kind, int32_t instanceId) {
  TestEngineCall call{};
  call.kind = kind;
  call.instanceId = instanceId;
  call.threadId = GetCurrentThreadId();
  return call;
}

// payloadSize and textLength come from what was kept, not from what was passed. The entry is
// appended under the lock, but the observer runs after the lock is released, so it may call the
// control exports, which take the same mutex.
void Record(TestEngineCall call, const void* payload = nullptr, size_t payloadSize = 0,
            std::string text = std::string()) {
  RecordedCall entry;
  entry.call = call;
  if (payload && payloadSize > 0) {
    const auto* bytes = static_cast<const uint8_t*>(payload);
    entry.payload.assign(bytes, bytes + std::min(payloadSize, kMaxPayload));
  }
  entry.text = std::move(text);
  entry.call.payloadSize = int32_t(entry.payload.size());
  entry.call.textLength = int32_t(entry.text.size());
  TestEngineObserver observer;
  void* context;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    observer = State().observer;
    context = State().observerContext;
    State().calls.push_back(entry);
  }
  if (observer) observer(context, &entry.call);
}

// The id is chosen and the callback stored under one lock, so concurrent auto-id Creates get
// distinct ids. The id is written out and the instance stored even when the result is a failure;
// id 0 is never stored.
int32_t Create(int32_t* instanceId, int32_t reserved, HostCallback callback, void* context,
               const char* hostParameters) {
  EngineState& state = State();
  int32_t id;
  int32_t result;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    id = state.createId == kTestEngineAutoId ? state.nextId++ : state.createId;
    result = state.createResult;
    if (id != 0) state.instances[id] = Instance{callback, context};
  }
  if (instanceId) *instanceId = id;
  TestEngineCall call = MakeCall(kTestEngineCreate, id);
  call.flags = uint32_t(reserved);
  call.pointer = context;
  call.result = result;
  Record(call, nullptr, 0, hostParameters ? std::string(hostParameters) : std::string());
  return result;
}

// As an engine that waits inside Destroy in a way that delivers sent
// messages (a SendMessage to another thread, a COM call, a MsgWait): every
// message sent to the calling thread before the call runs inside it.
void ServeSentMessages() {
  // The high word of GetQueueStatus tells whether sent messages are pending; PeekMessageW with
  // PM_QS_SENDMESSAGE dispatches them without removing posted messages. The loop stops after 100
  // rounds, so a thread that keeps sending cannot hold the call forever.
  for (int round = 0; round < 100 && (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++round) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Recorded on entry: whatever the host does while the engine serves
// messages comes after it.
void Destroy(int32_t instanceId) {
  {
    // The InstanceCall ends before the erase, so a call the served messages make counts as nested
    // while the instance is still registered.
    const InstanceCall inCall(instanceId);
    Record(MakeCall(kTestEngineDestroy, instanceId));
    if (ServesSentMessagesIn(kTestEngineServeInDestroy)) ServeSentMessages();
  }
  std::lock_guard<std::mutex> guard(State().lock);
  // Once erased, RunCallbacks for this id finds nothing and returns.
  State().instances.erase(instanceId);
}

// A real engine knows a window only by kind 0x4, and no kind it does not
// define. Its own values, not the host's names for them: a host that sends
// another value must fail here.
constexpr uint32_t kKindMask = 0x3FF;  // the options start at 0x400
constexpr uint32_t kWindowKind = 0x4;

// Takes kinds 0x4, 0x0, 0x1 and 0x8 after masking off the options. Kind 0x4 is always known; the
// others only with a null target or one that is not a window, so a live HWND with flags 0x401
// (kind 0x1) is refused.
bool IsKnownTarget(void* target, uint32_t flags) {
  const uint32_t kind = flags & kKindMask;
  if (kind != kWindowKind && kind != 0x0 && kind != 0x1 && kind != 0x8) return false;
  return kind == kWindowKind || !target || !IsWindow(static_cast<HWND>(target));
}

int32_t SetTarget(int32_t instanceId, void* target, int64_t extra, uint32_t flags) {
  const InstanceCall inCall(instanceId);
  // A detach serves sent messages before doing anything else.
  if (!target && ServesSentMessagesIn(kTestEngineServeInDetach)) ServeSentMessages();
  int32_t result;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    EngineState& state = State();
    result = state.setTargetResult;
    // Only attaches use up the refusals; a detach answers setTargetResult.
    if (target && state.attachesToRefuse > 0) {
      --state.attachesToRefuse;
      result = state.refusedAttachResult;
    }
  }
  // Checked after the answer is chosen, so an unknown kind overrides both the standing answer and
  // a refusal.
  if (!IsKnownTarget(target, flags)) result = kTestEngineUnknownTarget;
  // Remembered even when the attach is refused, as long as the target is a live window given as
  // kind 0x4; a detach keeps the old window.
  if (target && (flags & kKindMask) == kWindowKind && IsWindow(static_cast<HWND>(target)))
    gLastWindow.store(static_cast<HWND>(target));
  TestEngineCall call = MakeCall(kTestEngineSetTarget, instanceId);
  call.pointer = target;
  call.extra = extra;
  call.flags = flags;
  call.result = result;
  Record(call);
  return result;
}

// Builds the payload of one queued callback in the engine's own buffers.
void* PrepareCallbackData(QueuedCallback& queued, TestEngineSampleRequest& request) {
  // The whole request is filled with 0xA5 first, so each byte the engine does not set keeps that
  // pattern; the counts start at 0, so afterwards they show what the host wrote.
  if (queued.sampleRequest) {
    std::memset(&request, 0xA5, sizeof(request));
    request.waveformCapacity = queued.waveformCapacity;
    request.waveform.SetLowBytes((queued.options & kTestEngineNullWaveform) ? nullptr : State().waveform);
    request.waveformCount = 0;
    request.spectrumCapacity = queued.spectrumCapacity;
    request.spectrum.SetLowBytes((queued.options & kTestEngineNullSpectrum) ? nullptr : State().spectrum);
    request.spectrumCount = 0;
    return &request;
  }
  // Queued bytes hold at least one byte when not null, so a non-null callback always gets a real
  // pointer.
  return queued.nullData ? nullptr : queued.bytes.data();
}

// The queue is copied and its one-shot entries dropped under the lock; the host is then called
// without it, so it may call the engine or the control exports from its callback. An unknown id,
// or one without a callback, leaves the queue untouched.
void RunCallbacks(int32_t instanceId) {
  Instance instance{};
  std::vector<QueuedCallback> due;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto found = State().instances.find(instanceId);
    if (found == State().instances.end() || !found->second.callback) return;
    instance = found->second;
    auto& queue = State().callbacks;
    due = queue;
    std::erase_if(queue, [](const QueuedCallback& queued) { return !queued.everyStep; });
  }
  for (QueuedCallback& queued : due) {
    TestEngineSampleRequest request;
    void* data = PrepareCallbackData(queued, request);
    // A sample request passes 48, the size of the record; a plain callback passes the queued size,
    // which may differ from the bytes held.
    const int64_t size = queued.sampleRequest ? int64_t(sizeof(request)) : queued.size;
    const int32_t result = instance.callback(instance.context, queued.code, data, size);
    TestEngineCall call = MakeCall(kTestEngineCallback, instanceId);
    call.code = queued.code;
    call.pointer = data;
    call.extra = size;
    call.result = result;
    if (queued.sampleRequest) {
      {
        std::lock_guard<std::mutex> guard(State().lock);
        // The counts are saved under the lock for GetLastSamples; the floats were already written
        // straight into the shared buffers.
        State().waveformCount = request.waveformCount;
        State().spectrumCount = request.spectrumCount;
      }
      Record(call, &request, sizeof(request));
    } else {
      // The buffer is recorded after the host answered, so bytes the host wrote into it appear in
      // the payload.
      Record(call, data, data ? queued.bytes.size() : 0);
    }
  }
}

// Serves sent messages if asked, runs the due callbacks, and only then records the Step, so a
// Step's record follows its callbacks in the log.
int32_t Step(int32_t instanceId, int32_t first, int32_t second) {
  const InstanceCall inCall(instanceId);
  if (ServesSentMessagesIn(kTestEngineServeInStep)) ServeSentMessages();
  RunCallbacks(instanceId);
  int32_t period;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    period = State().stepPeriod;
  }
  TestEngineCall call = MakeCall(kTestEngineStep, instanceId);
  call.code = first;
  call.extra = second;
  call.result = period;
  Record(call);
  return period;
}

// The caller holds the lock. Takes the next queued answer for the code, else its standing answer,
// else the standing answer of code 0, else 0. For example, with 7 queued and 9 set, the first Send
// answers 7 and every later one 9.
int64_t SendAnswer(uint32_t code) {
  EngineState& state = State();
  auto queued = state.queuedSendAnswers.find(code);
  if (queued != state.queuedSendAnswers.end() && !queued->second.empty()) {
    const int64_t answer = queued->second.front();
    queued->second.pop_front();
    return answer;
  }
  auto own = state.sendAnswers.find(code);
  if (own != state.sendAnswers.end()) return own->second;
  auto any = state.sendAnswers.find(0);
  return any != state.sendAnswers.end() ? any->second : 0;
}

int64_t Send(int32_t instanceId, uint32_t code, void* data, int64_t size) {
  const InstanceCall inCall(instanceId);
  TestEngineCall call = MakeCall(kTestEngineSend, instanceId);
  call.code = code;
  call.pointer = data;
  call.extra = size;
  // A size of 0 or less falls back to the known record size; the copy is then capped at
  // kMaxPayload.
  size_t copySize = size > 0 ? size_t(size) : KnownRecordSize(code);
  std::vector<uint8_t> payload;
  if (data && copySize > 0) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    payload.assign(bytes, bytes + std::min(copySize, kMaxPayload));
  }
  std::string text;
  // A pointer-sized value at offset 16 of the copied 'CArt' record is taken as the path, and the
  // string it points to becomes the call's text.
  if (code == kCodeCoverArt && payload.size() >= 24) {
    const char* path;
    std::memcpy(&path, payload.data() + 16, sizeof(path));
    if (path) text = path;
  }
  {
    std::lock_guard<std::mutex> guard(State().lock);
    call.result = SendAnswer(code);
    // This happens after the payload copy, so the record shows what the host sent, not the
    // rectangle written back.
    if (data && code == kCodeWindowRect) std::memcpy(data, State().windowRect, sizeof(State().windowRect));
    auto answer = State().textAnswers.find(code);
    if (data && answer != State().textAnswers.end()) {
      // As a 32-bit engine fills the slot: its low 4 bytes, and the high 4
      // left with what was there, which the host must not read.
      TextRecord record;
      std::memset(&record, 0xA5, sizeof(record));
      record.text.SetLowBytes(answer->second.text.c_str());
      record.length = answer->second.reportedLength;
      // Only 12 bytes reach the host: the slot and the length; the host's last 4 bytes keep what
      // it put there.
      std::memcpy(data, &record, 12);
    }
  }
  Record(call, payload.data(), payload.size(), std::move(text));
  return call.result;
}

// One instantiation per table slot, so the record names the entry the host called; it reads no
// arguments and records instance 0.
template <int kEntry>
int64_t UnusedEntry() {
  TestEngineCall call = MakeCall(kTestEngineUnusedEntry, 0);
  call.flags = kEntry;
  call.result = kUnhandled;
  Record(call);
  return kUnhandled;
}

// The pack expansion fills every slot with its UnusedEntry, and then the five implemented entries
// overwrite theirs.
template <int... kEntries>
VisualAPI MakeTable(std::integer_sequence<int, kEntries...>) {
  VisualAPI table{{reinterpret_cast<void*>(&UnusedEntry<kEntries>)...}};
  table.entries[VisualAPI::kCreate] = reinterpret_cast<void*>(&Create);
  table.entries[VisualAPI::kDestroy] = reinterpret_cast<void*>(&Destroy);
  table.entries[VisualAPI::kSetTarget] = reinterpret_cast<void*>(&SetTarget);
  table.entries[VisualAPI::kStep] = reinterpret_cast<void*>(&Step);
  table.entries[VisualAPI::kSend] = reinterpret_cast<void*>(&Send);
  return table;
}

// Built during static initialisation; GetBCVisualAPI hands out its address, so every host gets the
// same table.
VisualAPI gTable = MakeTable(std::make_integer_sequence<int, VisualAPI::kEntryCount>());

}  // namespace

// Answers the configured result and table whatever the version, which is only recorded. With
// giveTable off, the host gets a null table along with the result that was set.
TEST_ENGINE_EXPORT int32_t GetBCVisualAPI(int32_t version, VisualAPI** table, int64_t reserved) {
  int32_t result;
  VisualAPI* given;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    result = State().getApiResult;
    given = State().giveTable ? &gTable : nullptr;
  }
#ifdef TEST_ENGINE_NULL_TABLE
  // The null-table variant ignores the configured answer: it returns 0 and gives no table.
  result = 0;
  given = nullptr;
#endif
  if (table) *table = given;
  TestEngineCall call = MakeCall(kTestEngineGetAPI, 0);
  call.code = version;
  call.pointer = given;
  call.extra = reserved;
  call.result = result;
  Record(call);
  return result;
}

#ifndef TEST_ENGINE_NO_RELEASE
// Only records; the table is static, so nothing is freed.
TEST_ENGINE_EXPORT void ReleaseBCVisualAPI(VisualAPI* table) {
  TestEngineCall call = MakeCall(kTestEngineReleaseAPI, 0);
  call.pointer = table;
  Record(call);
}
#endif

// Stops the messenger thread first, outside the lock, and forgets the window, then clears the log,
// observer and answers. Instances created before stay registered.
TEST_ENGINE_EXPORT void TestEngine_Reset() {
  gWindowMessenger.SetEvents(0);
  gLastWindow.store(nullptr);
  std::lock_guard<std::mutex> guard(State().lock);
  State().calls.clear();
  State().observer = nullptr;
  State().observerContext = nullptr;
  State().ResetAnswers();
}

TEST_ENGINE_EXPORT void TestEngine_ClearCalls() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().calls.clear();
}

TEST_ENGINE_EXPORT int32_t TestEngine_CallCount() {
  std::lock_guard<std::mutex> guard(State().lock);
  return int32_t(State().calls.size());
}

// Returns the full kept payload size even when capacity is smaller, so a caller can ask with
// capacity 0 first and size its buffer, as CallsOf does.
TEST_ENGINE_EXPORT int32_t TestEngine_GetCall(int32_t index, TestEngineCall* call, void* payload,
                                              int32_t capacity) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (index < 0 || size_t(index) >= State().calls.size()) return -1;
  const RecordedCall& entry = State().calls[size_t(index)];
  if (call) *call = entry.call;
  if (payload && capacity > 0) {
    std::memcpy(payload, entry.payload.data(), std::min(size_t(capacity), entry.payload.size()));
  }
  return int32_t(entry.payload.size());
}

// Capacity must cover the text plus a terminator: a 5-byte text with capacity 4 copies 3 bytes and
// a 0, and the call returns 5.
TEST_ENGINE_EXPORT int32_t TestEngine_GetCallText(int32_t index, char* text, int32_t capacity) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (index < 0 || size_t(index) >= State().calls.size()) return -1;
  const std::string& kept = State().calls[size_t(index)].text;
  if (text && capacity > 0) {
    const size_t count = std::min(size_t(capacity - 1), kept.size());
    std::memcpy(text, kept.data(), count);
    text[count] = 0;
  }
  return int32_t(kept.size());
}

TEST_ENGINE_EXPORT void TestEngine_SetObserver(TestEngineObserver observer, void* context) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().observer = observer;
  State().observerContext = context;
}

TEST_ENGINE_EXPORT void TestEngine_SetGetAPIAnswer(int32_t result, int32_t giveTable) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().getApiResult = result;
  State().giveTable = giveTable != 0;
}

TEST_ENGINE_EXPORT void TestEngine_SetCreateAnswer(int32_t result, int32_t instanceId) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().createResult = result;
  State().createId = instanceId;
}

TEST_ENGINE_EXPORT void TestEngine_SetTargetAnswer(int32_t result) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().setTargetResult = result;
}

TEST_ENGINE_EXPORT void TestEngine_RefuseAttaches(int32_t count, int32_t result) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().attachesToRefuse = count;
  State().refusedAttachResult = result;
}

TEST_ENGINE_EXPORT void TestEngine_SetStepPeriod(int32_t period) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().stepPeriod = period;
}

// Changes only the Destroy bit; TestEngine_ServeSentMessagesIn replaces every bit at once.
TEST_ENGINE_EXPORT void TestEngine_ServeSentMessagesInDestroy(int32_t on) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (on) {
    State().serveSentMessagesIn |= kTestEngineServeInDestroy;
  } else {
    State().serveSentMessagesIn &= ~kTestEngineServeInDestroy;
  }
}

TEST_ENGINE_EXPORT void TestEngine_ServeSentMessagesIn(int32_t calls) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().serveSentMessagesIn = calls;
}

TEST_ENGINE_EXPORT int32_t TestEngine_NestedCalls() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().nestedCalls;
}

// Runs without the state lock, since SetEvents may start the thread or wait for it to end.
TEST_ENGINE_EXPORT void TestEngine_SendToWindowOnThreadEvents(int32_t events) {
  gWindowMessenger.SetEvents(events);
}

TEST_ENGINE_EXPORT void TestEngine_SetSendAnswer(uint32_t code, int64_t answer) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().sendAnswers[code] = answer;
}

TEST_ENGINE_EXPORT void TestEngine_QueueSendAnswer(uint32_t code, int64_t answer) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().queuedSendAnswers[code].push_back(answer);
}

TEST_ENGINE_EXPORT void TestEngine_SetWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().windowRect[0] = left;
  State().windowRect[1] = top;
  State().windowRect[2] = right;
  State().windowRect[3] = bottom;
}

// A null text is stored as an empty string; reportedLength is kept as given.
TEST_ENGINE_EXPORT void TestEngine_SetTextAnswer(uint32_t code, const char* text, int32_t reportedLength) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().textAnswers[code] = TextAnswer{text ? std::string(text) : std::string(), reportedLength};
}

// A non-null pointer with byteCount 0 still gets one zero byte, so the host receives a non-null
// pointer; size reaches the host unchanged.
TEST_ENGINE_EXPORT void TestEngine_QueueCallback(int64_t code, const void* bytes, int32_t byteCount,
                                                 int64_t size, int32_t options) {
  QueuedCallback queued{};
  queued.code = code;
  queued.nullData = bytes == nullptr;
  if (bytes && byteCount > 0) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    queued.bytes.assign(first, first + byteCount);
  }
  if (!queued.nullData && queued.bytes.empty()) queued.bytes.push_back(0);
  queued.size = size;
  queued.everyStep = (options & kTestEngineEveryStep) != 0;
  std::lock_guard<std::mutex> guard(State().lock);
  State().callbacks.push_back(std::move(queued));
}

// The capacities reach the host as given, even above kTestEngineSampleBufferSize; options also
// pick null destinations.
TEST_ENGINE_EXPORT void TestEngine_QueueSampleRequest(int32_t waveformCapacity, int32_t spectrumCapacity,
                                                      int32_t options) {
  QueuedCallback queued{};
  queued.code = kCodeGetSamples;
  queued.everyStep = (options & kTestEngineEveryStep) != 0;
  queued.sampleRequest = true;
  queued.waveformCapacity = waveformCapacity;
  queued.spectrumCapacity = spectrumCapacity;
  queued.options = options;
  std::lock_guard<std::mutex> guard(State().lock);
  State().callbacks.push_back(std::move(queued));
}

TEST_ENGINE_EXPORT void TestEngine_GetLastSamples(float* waveform, float* spectrum, int32_t capacity,
                                                  int32_t* waveformCount, int32_t* spectrumCount) {
  std::lock_guard<std::mutex> guard(State().lock);
  // capacity is clamped to 0..1024 floats, so 5000 copies 1024 and -3 copies none; the counts are
  // copied as the host wrote them.
  const size_t count = size_t(std::clamp(capacity, 0, kTestEngineSampleBufferSize));
  if (waveform) std::memcpy(waveform, State().waveform, count * sizeof(float));
  if (spectrum) std::memcpy(spectrum, State().spectrum, count * sizeof(float));
  if (waveformCount) *waveformCount = State().waveformCount;
  if (spectrumCount) *spectrumCount = State().spectrumCount;
}

// Thread attach and detach run under the loader lock, so OnThreadEvent makes the loader wait on
// the window's thread. At process detach the observer gets an Unload call that is not added to the
// log.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#ifdef TEST_ENGINE_INIT_FAILS
  // The init-fails variant refuses the process attach, so LoadLibraryW fails.
  if (reason == DLL_PROCESS_ATTACH) return FALSE;
#endif
  if (reason == DLL_THREAD_ATTACH) gWindowMessenger.OnThreadEvent(kTestEngineOnThreadAttach);
  if (reason == DLL_THREAD_DETACH) gWindowMessenger.OnThreadEvent(kTestEngineOnThreadDetach);
  if (reason == DLL_PROCESS_DETACH) {
    TestEngineObserver observer;
    void* context;
    {
      std::lock_guard<std::mutex> guard(State().lock);
      observer = State().observer;
      context = State().observerContext;
    }
    if (observer) {
      const TestEngineCall call = MakeCall(kTestEngineUnload, 0);
      observer(context, &call);
    }
  }
  return TRUE;
}
