/*
 * Watches every call the test engine reports and enforces the rules of a soak run. Observe
 * registers OnEngineCall as the engine's observer. Check then tests each call's thread, the
 * instance it names and, for callbacks, the result code, while it tracks the live ids, the highest
 * id handed out and the count of function tables held. The soak adds its own checks through Expect
 * and ExpectResult, and every failure goes to FailLocked, which merges repeats of the same fault
 * text into a count and the context set by the latest SetContext. One mutex guards all of this
 * state, because engine calls and the soak's reads need not come from one thread.
 */
#include "InvariantChecker.h"

#include <algorithm>
#include <cstdio>

#include "runtime/ResultCodes.h"

namespace {

// A callback's result must equal one of these codes, and Check compares it after narrowing the
// result to 32 bits.
constexpr int32_t kDocumentedCodes[] = {kOk,
                                        kErrNoHandle,
                                        kErrBadArgument,
                                        kErrNotHandled,
                                        kErrSystem,
                                        kErrRevision,
                                        kErrOutOfMemory,
                                        kErrEventUnused,
                                        kErrNoInstance,
                                        kErrMalformed,
                                        kErrProductFields,
                                        kErrFileNotFound,
                                        kErrNoTable,
                                        kErrEngineUnavailable,
                                        kErrExportsMissing,
                                        kErrNoDevice,
                                        kErrNotStarted,
                                        kErrFolderNotFound,
                                        kErrAlreadyExists,
                                        kErrBadSeek,
                                        kErrShortTransfer,
                                        kErrAccessDenied,
                                        kErrNoSpace,
                                        kErrBadName,
                                        kErrFolderNotEmpty,
                                        kErrWriteProtected,
                                        kErrFileCut,
                                        kErrFileTooLarge,
                                        kErrFileEndedEarly,
                                        kErrEndOfText,
                                        kErrNetworkBusy};

std::string CodeText(int64_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((uint64_t(code) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return "'" + text + "'";
}

// Names a call kind for fault text; a kind not listed here becomes "unused table entry", which the
// default case of Check then reports.
const char* KindName(int32_t kind) {
  switch (kind) {
    case kTestEngineGetAPI:
      return "GetBCVisualAPI";
    case kTestEngineReleaseAPI:
      return "ReleaseBCVisualAPI";
    case kTestEngineCreate:
      return "Create";
    case kTestEngineDestroy:
      return "Destroy";
    case kTestEngineSetTarget:
      return "SetTarget";
    case kTestEngineStep:
      return "Step";
    case kTestEngineSend:
      return "Send";
    case kTestEngineCallback:
      return "callback";
    default:
      return "unused table entry";
  }
}

}  // namespace

InvariantChecker::InvariantChecker(DWORD windowThread) : mWindowThread(windowThread) {}

void InvariantChecker::Observe(TestEngineControl& engine) {
  engine.SetObserver(&InvariantChecker::OnEngineCall, this);
}

void InvariantChecker::StopObserving(TestEngineControl& engine) {
  engine.SetObserver(nullptr, nullptr);
}

void InvariantChecker::SetContext(std::string context) {
  std::lock_guard<std::mutex> guard(mLock);
  mContext = std::move(context);
}

// The result passes when it equals any allowed value; otherwise the fault text carries the call
// name and the result in hex, e.g. "Create answered 0x80004005" for E_FAIL, cut to fit 96 bytes.
void InvariantChecker::ExpectResult(const char* call, HRESULT result,
                                    std::initializer_list<HRESULT> allowed) {
  if (std::find(allowed.begin(), allowed.end(), result) != allowed.end()) return;
  char text[96];
  std::snprintf(text, sizeof(text), "%s answered 0x%08lX", call, static_cast<unsigned long>(result));
  Expect(false, text);
}

// The lock is taken only when a check fails, so a passing check takes no lock.
void InvariantChecker::Expect(bool passed, const std::string& what) {
  if (passed) return;
  std::lock_guard<std::mutex> guard(mLock);
  FailLocked(what);
}

size_t InvariantChecker::LiveInstances() {
  std::lock_guard<std::mutex> guard(mLock);
  return mLive.size();
}

int InvariantChecker::TablesHeld() {
  std::lock_guard<std::mutex> guard(mLock);
  return mTablesHeld;
}

// Reports the highest id seen rather than keeping a separate count.
int32_t InvariantChecker::InstancesCreated() {
  std::lock_guard<std::mutex> guard(mLock);
  return mHighestId;
}

long long InvariantChecker::EngineCalls() {
  std::lock_guard<std::mutex> guard(mLock);
  return mEngineCalls;
}

// One line per distinct fault text, ordered by that text because mFaults is a std::map, e.g. "Send
// 'ABCD' naming no live instance (3x, first at cycle 12)".
std::vector<std::string> InvariantChecker::Failures() {
  std::lock_guard<std::mutex> guard(mLock);
  std::vector<std::string> failures;
  for (const auto& [what, fault] : mFaults) {
    failures.push_back(what + " (" + std::to_string(fault.count) + "x, first at " + fault.firstContext + ")");
  }
  return failures;
}

// The observer callback; context is the checker that Observe registered.
void InvariantChecker::OnEngineCall(void* context, const TestEngineCall* call) {
  static_cast<InvariantChecker*>(context)->Check(*call);
}

void InvariantChecker::Check(const TestEngineCall& call) {
  // Unload calls are skipped before any counting or thread check, so EngineCalls does not count
  // them and they are not held to the window's thread.
  if (call.kind == kTestEngineUnload) return;
  std::lock_guard<std::mutex> guard(mLock);
  ++mEngineCalls;
  // The fault text starts with the call's name, adds the code for Send and callback calls, and
  // flags id 0, so faults that differ in any of these stay separate entries in mFaults.
  const std::string what =
      std::string(KindName(call.kind)) +
      (call.kind == kTestEngineSend || call.kind == kTestEngineCallback ? " " + CodeText(call.code)
                                                                        : std::string()) +
      (call.instanceId == 0 ? " with instance id 0" : "");
  // A call on the wrong thread is recorded, but the kind checks below still run for it.
  if (call.threadId != mWindowThread) {
    FailLocked(what + " on thread " + std::to_string(call.threadId) + ", not the window's");
  }
  switch (call.kind) {
    case kTestEngineGetAPI:
      // Only a successful call that returned a table counts as held, while every release subtracts
      // one, so TablesHeld returns to 0 only when each held table has come back.
      if (call.result == 0 && call.pointer) ++mTablesHeld;
      return;
    case kTestEngineReleaseAPI:
      --mTablesHeld;
      return;
    case kTestEngineCreate:
      // A failed create, or one without an id, names no instance, so it is not tracked.
      if (call.result != 0 || call.instanceId == 0) return;
      // Ids must rise strictly; with a highest id of 5, a new id of 5 or 3 is reported as handed
      // out twice.
      if (call.instanceId <= mHighestId) FailLocked(what + ": the engine handed out an id twice");
      mHighestId = std::max(mHighestId, call.instanceId);
      mLive.insert(call.instanceId);
      return;
    case kTestEngineDestroy:
      // erase returns 0 when the id was not live, that is, when it was destroyed twice or never
      // created.
      if (mLive.erase(call.instanceId) == 0) FailLocked(what + NotLiveReason(call.instanceId));
      return;
    case kTestEngineSetTarget:
    case kTestEngineStep:
    case kTestEngineSend:
    case kTestEngineCallback:
      // These calls act on an instance, so the id must be live at the time of the call.
      if (!mLive.count(call.instanceId)) FailLocked(what + NotLiveReason(call.instanceId));
      if (call.kind == kTestEngineCallback &&
          std::find(std::begin(kDocumentedCodes), std::end(kDocumentedCodes), int32_t(call.result)) ==
              std::end(kDocumentedCodes)) {
        FailLocked(what + " answered the undocumented code " + std::to_string(call.result));
      }
      return;
    default:
      FailLocked(what + ": the host called an entry it does not use");
  }
}

// Callers hold mLock. An id from 1 to the highest seen that is not live must have been destroyed;
// any other id (0, negative, or above the highest) names no instance. With a highest of 5, id 3
// gives " after its Destroy" and id 9 gives " naming no live instance".
std::string InvariantChecker::NotLiveReason(int32_t instanceId) const {
  return instanceId > 0 && instanceId <= mHighestId ? " after its Destroy" : " naming no live instance";
}

// Callers hold mLock. The first occurrence of a fault text keeps the context current at that
// moment, and later occurrences only raise the count.
void InvariantChecker::FailLocked(const std::string& what) {
  Fault& fault = mFaults[what];
  if (fault.count++ == 0) fault.firstContext = mContext;
}
