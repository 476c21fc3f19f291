/*
 * Drives the registered visualization as the player would and checks what the test engine
 * recorded. RunPlayer loads the test engine first when one is expected and sets its answers. It
 * then creates the plug-in through COM from the registry's class id and gives it a simulated core,
 * media and a pane window. It feeds the plug-in identical pattern frames, each followed by a paint
 * offer and a short message pump. The pane's window procedure reaches the plug-in through the
 * shared gEffects pointer, and CheckEngineRun and CheckRecordBytes compare the engine's call log,
 * byte by byte, with what the host must have sent.
 */
#include "PlayerRun.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "RegistryChecks.h"
#include "SimCore.h"
#include "SimMedia.h"
#include "TestEngineControl.h"
#include "host/VisualAPI.h"
#include "platform/ComPtr.h"
#include "platform/Win32Resources.h"
#include "plugin/WmpEffects.h"

namespace {

constexpr wchar_t kPaneClass[] = L"BCTestClientPane";
constexpr int kPaneWidth = 640;
constexpr int kPaneHeight = 480;

// Shared with PaneProc, which has no other way to reach the plug-in. RunPlayer sets it after the
// pane exists and clears it before releasing the plug-in, so messages arriving outside that span
// go straight to DefWindowProcW.
IWMPEffects2* gEffects = nullptr;

// The player offers the pane's messages to the visualization first.
LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gEffects) {
    LRESULT result = 0;
    // Only S_OK means the plug-in handled the message; S_FALSE or an error falls through to
    // default handling.
    if (gEffects->OnWindowMessage(message, wParam, lParam, &result) == S_OK) return result;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreatePane() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = PaneProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kPaneClass;
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, kPaneClass, L"Lumatide test player", WS_OVERLAPPEDWINDOW, 40, 40, kPaneWidth,
                         kPaneHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void PumpMessages(DWORD milliseconds) {
  // Deadline on the 64-bit tick count: a call at tick 1000 with 15 runs until 1015. It dispatches
  // everything queued and otherwise sleeps in MsgWaitForMultipleObjects for the remaining time,
  // waking early on new input.
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    // Tested after dispatching, so a call with zero milliseconds still empties the queue once.
    if (now >= end) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

// The records' bytes at the contract's offsets, the same in both builds:
// pointers sit in 8-byte slots, and on x86 only the slot's low 4 bytes are
// the pointer's.
bool BytesAre(const std::vector<uint8_t>& record, size_t from, size_t to, uint8_t value) {
  // An index past the record fails the check instead of reading beyond it, so a short record never
  // passes; an empty range (from == to) passes.
  for (size_t i = from; i < to; ++i)
    if (i >= record.size() || record[i] != value) return false;
  return true;
}

int32_t Int32At(const std::vector<uint8_t>& record, size_t offset) {
  int32_t value = 0;
  // A field that does not fit wholly inside the record reads as 0.
  if (offset + 4 <= record.size()) std::memcpy(&value, record.data() + offset, 4);
  return value;
}

// A slot holds a non-null pointer in its low bytes; on x86 the high 4 bytes
// are what the writer left there (high).
bool SlotHoldsPointer(const std::vector<uint8_t>& record, size_t offset, uint8_t high) {
  if (offset + 8 > record.size()) return false;
  uint64_t slot = 0;
  std::memcpy(&slot, record.data() + offset, 8);
  // On a 64-bit build the whole slot is the pointer, so any non-zero value passes.
  if (sizeof(void*) == 8) return slot != 0;
  // On 32-bit the low half must be non-zero and the high half must still hold the filler: with
  // high 0xA5, bytes 4..7 of the slot must all be A5.
  return uint32_t(slot) != 0 && BytesAre(record, offset + 4, offset + 8, high);
}

void CheckRecordBytes(ClientChecks& checks, const TestEngineControl& engine) {
  const auto tracks = engine.CallsOf(kTestEngineSend, kCodeTrack);
  if (!tracks.empty()) {
    // Only the last record of each kind is inspected.
    const auto& track = tracks.back().payload;
    checks.Expect(Int32At(track, 0) == 3100 && Int32At(track, 4) == 224 && BytesAre(track, 8, 12, 0) &&
                      BytesAre(track, 16, 28, 0) && BytesAre(track, 1564, 3100, 0),
                  "'Trck' bytes: size 3100 at 0, 224 at 4, zeros in the reserved ranges");
  }
  const auto arts = engine.CallsOf(kTestEngineSend, kCodeCoverArt);
  if (!arts.empty()) {
    const auto& art = arts.back().payload;
    // An art record shorter than 32 bytes never counts as empty, because BytesAre fails out of
    // range.
    const bool empty = BytesAre(art, 0, 32, 0);
    const bool file = art.size() == 32 && uint32_t(Int32At(art, 0)) == kCodeArtFile &&
                      BytesAre(art, 4, 16, 0) && SlotHoldsPointer(art, 16, 0) && BytesAre(art, 24, 32, 0);
    checks.Expect(empty || file, "'CArt' bytes: all zero, or 'Fil8' at 0 and the path in the slot at 16");
  }
  // The engine fills its 'GetS' record with 0xA5 before it asks; the host
  // writes the two counts only.
  bool samplesLaidOut = false;
  // Keeps the verdict of the last GetS callback that is 48 bytes long and has 512 at offset 4.
  // Requests of any other shape, such as those a misbehaving engine queues, are skipped, and if
  // none qualify the check fails.
  for (const auto& call : engine.CallsOf(kTestEngineCallback, kCodeGetSamples)) {
    const auto& request = call.payload;
    if (request.size() != 48 || Int32At(request, 4) != 512) continue;
    // Expected layout: filler at 0..3, a pointer slot at 8, a count from 1 to 512 at 16, 256 at
    // 20, filler at 24..31, a second pointer slot at 32, 256 at 40, and filler at 44..47.
    samplesLaidOut = BytesAre(request, 0, 4, 0xA5) && SlotHoldsPointer(request, 8, 0xA5) &&
                     Int32At(request, 16) > 0 && Int32At(request, 16) <= 512 && Int32At(request, 20) == 256 &&
                     BytesAre(request, 24, 32, 0xA5) && SlotHoldsPointer(request, 32, 0xA5) &&
                     Int32At(request, 40) == 256 && BytesAre(request, 44, 48, 0xA5);
  }
  checks.Expect(samplesLaidOut, "'GetS' bytes: counts at 16 and 40, the engine's bytes untouched");
}

bool RunsAsMediaCenter() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const size_t length = wcslen(path);
  const wchar_t suffix[] = L"\\ehshell.exe";
  const size_t suffixLength = wcslen(suffix);
  // Matches only the executable's file name, ignoring case, so any directory works.
  return length >= suffixLength && _wcsicmp(path + length - suffixLength, suffix) == 0;
}

// A frame whose every cell differs, so the checks see the exact conversion.
TimedLevel PatternFrame() {
  TimedLevel levels{};
  // Values wrap as unsigned char: i = 2 gives cells 17, 245, 2 and 10, and i = 40 gives 283 → 27
  // in the first waveform channel.
  for (int i = 0; i < SA_BUFFER_SIZE; ++i) {
    levels.waveform[0][i] = static_cast<unsigned char>(i * 7 + 3);
    levels.waveform[1][i] = static_cast<unsigned char>(255 - i * 5);
    levels.frequency[0][i] = static_cast<unsigned char>(i);
    levels.frequency[1][i] = static_cast<unsigned char>(i / 2 + 9);
  }
  levels.state = play_state;
  return levels;
}

std::u16string FieldAt(const std::vector<uint8_t>& record, size_t offset) {
  std::u16string text;
  // Reads little-endian UTF-16 units from offset until a zero unit, the record's end or 256 units
  // (512 bytes), whichever comes first.
  for (size_t i = offset; i + 1 < record.size() && i < offset + 512; i += 2) {
    const char16_t unit = static_cast<char16_t>(record[i] | record[i + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

std::string Narrow16(const std::u16string& text) {
  // Each unit becomes one char, which keeps the ASCII names used here readable in failure text.
  return std::string(text.begin(), text.end());
}

constexpr int32_t kRefusedAttach = 55097;

void CheckEngineRun(ClientChecks& checks, TestEngineControl& engine, HWND pane, bool mediaCenter,
                    int refusedAttaches, int attachedAt, const TimedLevel& levels) {
  // Each refused attach is tried again one restart delay later.
  const int delay = mediaCenter ? 20 : 3;
  checks.Expect(attachedAt == delay * (refusedAttaches + 1), "engine attached on the delayed render call",
                std::to_string(attachedAt));

  const auto creates = engine.CallsOf(kTestEngineCreate);
  const std::string hostText =
      std::string(mediaCenter
                      ? "Host=\"Windows Media Center\" Realtime=1 FSFlags=0 Kybd=1 Mouse=1 HostAudio=1"
                      : "Host=\"Windows Media Player\" Realtime=1 FSFlags=2 Kybd=0 Mouse=1 HostAudio=1") +
      std::string(26, ' ');
  checks.Expect(creates.size() == 1, "one engine instance", std::to_string(creates.size()));
  if (!creates.empty()) checks.Expect(creates[0].text == hostText, "host text", "'" + creates[0].text + "'");

  const auto targets = engine.CallsOf(kTestEngineSetTarget);
  // Needs at least refusedAttaches + 1 SetTarget calls. Each of the first refusedAttaches must be
  // answered with kRefusedAttach and the next must succeed, all on the pane with flags 0x4.
  bool attachesAsExpected = int(targets.size()) > refusedAttaches;
  for (int i = 0; attachesAsExpected && i <= refusedAttaches; ++i) {
    const int64_t expectedResult = i < refusedAttaches ? kRefusedAttach : 0;
    attachesAsExpected =
        targets[i].pointer == pane && targets[i].flags == 0x4 && targets[i].result == expectedResult;
  }
  checks.Expect(attachesAsExpected, "attached to the pane as a window target",
                std::to_string(refusedAttaches) + " refused first");

  // Pacing starts with the attach the engine took, not before.
  bool taken = false;
  bool steppedBeforeTaken = false;
  // Walks the whole log in order, so any step recorded before the first successful SetTarget on
  // the pane fails the check.
  for (const auto& call : engine.Calls()) {
    if (call.kind == kTestEngineSetTarget && call.pointer == pane && call.result == 0) taken = true;
    if (call.kind == kTestEngineStep && !taken) steppedBeforeTaken = true;
  }
  checks.Expect(!steppedBeforeTaken, "no step before the engine took the pane");

  const auto tracks = engine.CallsOf(kTestEngineSend, kCodeTrack);
  checks.Expect(!tracks.empty(), "told the track");
  if (!tracks.empty()) {
    const auto& record = tracks.back().payload;
    int32_t size = 0, year = 0;
    // Size at 0 and year at 12 are read only when the header fits; otherwise both stay 0 and the
    // checks below fail. Title, artists and album are 512-byte slots at 28, 540 and 1052.
    if (record.size() >= 16) {
      std::memcpy(&size, record.data(), 4);
      std::memcpy(&year, record.data() + 12, 4);
    }
    checks.Expect(record.size() == 3100 && size == 3100, "track record of 3100 bytes", std::to_string(size));
    checks.Expect(year == 2004, "track year", std::to_string(year));
    checks.Expect(FieldAt(record, 28) == u"Client Song", "track title", Narrow16(FieldAt(record, 28)));
    checks.Expect(FieldAt(record, 540) == u"Client Artist", "track artists", Narrow16(FieldAt(record, 540)));
    checks.Expect(FieldAt(record, 1052) == u"Client Album", "track album", Narrow16(FieldAt(record, 1052)));
  }
  // One cover-art send per track send, counted over the whole run.
  checks.Expect(engine.CallsOf(kTestEngineSend, kCodeCoverArt).size() == tracks.size(),
                "album art with every track");
  CheckRecordBytes(checks, engine);

  const auto insets = engine.CallsOf(kTestEngineSend, kCodeInsets);
  checks.Expect(!insets.empty(), "insets sent");
  // A payload of any size other than 16 bytes counts as sent but is not examined.
  if (!insets.empty() && insets.back().payload.size() == 16) {
    int32_t values[4];
    std::memcpy(values, insets.back().payload.data(), 16);
    // Media Center must send 0,75,0,75 and the player 0,0,0,0.
    const int32_t band = mediaCenter ? 75 : 0;
    checks.Expect(values[0] == 0 && values[1] == band && values[2] == 0 && values[3] == band,
                  mediaCenter ? "Media Center's 75-pixel bands" : "no insets in the player",
                  std::to_string(values[0]) + "," + std::to_string(values[1]) + "," +
                      std::to_string(values[2]) + "," + std::to_string(values[3]));
  }

  checks.Expect(!engine.CallsOf(kTestEngineStep).empty(), "engine stepped on the pane's thread");
  float waveform[kTestEngineSampleBufferSize] = {};
  float spectrum[kTestEngineSampleBufferSize] = {};
  int32_t waveformCount = 0, spectrumCount = 0;
  engine.GetLastSamples(waveform, spectrum, kTestEngineSampleBufferSize, &waveformCount, &spectrumCount);
  checks.Expect(waveformCount > 0 && waveformCount <= 512 && waveformCount % 128 == 0 && spectrumCount == 256,
                "'GetS' answered a slice of 512 and the 256 spectrum values",
                std::to_string(waveformCount) + "/" + std::to_string(spectrumCount));
  // The engine receives the last waveformCount of 512 samples: with 256 returned, waveform[0] is
  // sample 256, read from cell 512 of each channel.
  const int offset = 512 - waveformCount;
  int mismatches = 0;
  for (int i = 0; i < waveformCount; ++i) {
    const int sample = offset + i;
    // Combines both channels' cells at 2 × sample, centred by subtracting 254: cells 131 and 125
    // give 0.0027 × 2 = 0.0054.
    const float expected =
        0.0027f * static_cast<float>(levels.waveform[0][2 * sample] + levels.waveform[1][2 * sample] - 254);
    if (std::fabs(waveform[i] - expected) > 1e-6f) ++mismatches;
  }
  for (int i = 0; i < spectrumCount; ++i) {
    // Spectrum value i comes from frequency cells i + 24; for i = 0 the pattern gives 0.2 × (24 +
    // 21) = 9.0.
    const float expected =
        0.2f * static_cast<float>(levels.frequency[0][i + 24] + levels.frequency[1][i + 24]);
    if (std::fabs(spectrum[i] - expected) > 1e-4f) ++mismatches;
  }
  checks.Expect(mismatches == 0, "'GetS' audio matches the rendered frame",
                std::to_string(mismatches) + " wrong");
}

}  // namespace

void RunPlayer(ClientChecks& checks, const PlayerRunOptions& options) {
  const bool mediaCenter = RunsAsMediaCenter();
  // kMisbehaves still loads the engine; only kAbsent skips it.
  const bool engineRuns = options.engine != EngineExpectation::kAbsent;
  std::printf("player run: %s, engine %s\n", mediaCenter ? "Media Center" : "Media Player",
              options.engine == EngineExpectation::kRuns         ? "runs"
              : options.engine == EngineExpectation::kMisbehaves ? "misbehaves"
                                                                 : "absent");

  TestEngineControl engine;
  UniqueModule pinnedEngine;
  if (engineRuns) {
    // Loaded first (the plug-in then gets this same module) so the answers
    // are set before it starts, and kept loaded to read the record after.
    pinnedEngine.Reset(LoadLibraryW(options.enginePath.c_str()));
    if (!checks.Expect(pinnedEngine && engine.Bind(pinnedEngine.Get()), "test engine loads",
                       Narrow(options.enginePath))) {
      return;
    }
    engine.Reset();
    engine.QueueSampleRequest(512, 256, kTestEngineEveryStep);
    if (options.refusedAttaches > 0) engine.RefuseAttaches(options.refusedAttaches, kRefusedAttach);
    if (options.engine == EngineExpectation::kMisbehaves) {
      // Misbehaving answers are negative, oversized and null-buffer sample requests, GetS and
      // full-screen callbacks with no data, an unknown code with size -1, a send answer of 55012
      // and a negative step period. The run then only requires that rendering keeps succeeding and
      // the engine keeps stepping.
      engine.QueueSampleRequest(-7, 100000, kTestEngineEveryStep | kTestEngineNullSpectrum);
      engine.QueueSampleRequest(INT32_MAX, -1, kTestEngineEveryStep | kTestEngineNullWaveform);
      engine.QueueCallback(kCodeGetSamples, nullptr, 0, 48, kTestEngineEveryStep);
      engine.QueueCallback(kCodeFullScreenPrefs, nullptr, 0, 12, kTestEngineEveryStep);
      engine.QueueCallback(0x7FFFFFFF, nullptr, 0, -1, kTestEngineEveryStep);
      engine.SetSendAnswer(0, 55012);
      engine.SetStepPeriod(-5000);
    }
  }

  const std::wstring classIdText = ReadEffectClassId();
  CLSID classId = GUID_NULL;
  // On failure classId stays GUID_NULL, so the creation below fails as well.
  checks.Expect(!classIdText.empty() && SUCCEEDED(CLSIDFromString(classIdText.c_str(), &classId)),
                "class id from Effects\\Lumatide\\Properties\\classid", Narrow(classIdText));
  ComPtr<IWMPEffects2> effects;
  const HRESULT created =
      CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWMPEffects2), effects.PutVoid());
  // Nothing else can run without the plug-in, so the run ends here, before a pane exists.
  if (!checks.Expect(SUCCEEDED(created) && effects, "CoCreateInstance of the visualization", Hex(created)))
    return;

  DWORD capabilities = 0;
  checks.Expect(effects->GetCapabilities(&capabilities) == S_OK && capabilities == EFFECT_CANGOFULLSCREEN,
                "capabilities: full screen only");
  UniqueBstr title;
  checks.Expect(effects->GetTitle(title.Put()) == S_OK && title && std::wstring(title.Get()) == L"Lumatide",
                "title Lumatide", title ? Narrow(title.Get()) : "");

  UniqueWindow paneWindow(CreatePane());
  const HWND pane = paneWindow.Get();
  // Set only now, so the pane's creation messages went to DefWindowProcW.
  gEffects = effects.Get();
  ComPtr<player_sim::SimCore> core = player_sim::SimCore::Create();
  // The core already reports playing when SetCore is called.
  core->SetPlayState(wmppsPlaying);
  const HRESULT coreSet = effects->SetCore(core.Get());
  // Exactly one sink must be advised on the core.
  checks.Expect(coreSet == S_OK && core->AdvisedSinkCount() == 1, "SetCore advises on the player's events",
                Hex(coreSet));

  player_sim::MediaDescription description;
  description.sourceUrl = L"C:\\Music\\Client Album\\01 Client Song.wma";
  description.name = L"Client Song";
  description.durationSeconds = 180;
  description.attributes = {{L"Title", L"Client Song"},
                            {L"Author", L"Client Artist"},
                            {L"WM/AlbumTitle", L"Client Album"},
                            {L"WM/Year", L"2004"}};
  ComPtr<player_sim::SimMedia> media = player_sim::SimMedia::Create(description);
  core->SetCurrentMedia(media.Get());
  // Given before Create; the engine's track record is later expected to carry this title, the
  // Author value and the album and year attributes.
  effects->MediaInfo(2, 44100, MakeBstr(L"Client Song").Get());
  effects->NotifyNewMedia(media.Get());

  checks.Expect(effects->Create(pane) == S_OK, "Create with the pane");
  const TimedLevel levels = PatternFrame();
  int attachedAt = 0;
  int failedRenders = 0;
  int paintsMisanswered = 0;
  // Each call renders a fresh copy of the same frame, so the engine's sample answers can be
  // compared with levels whichever call produced them.
  for (int call = 1; call <= options.renderCalls; ++call) {
    TimedLevel frame = levels;
    if (effects->RenderWindowed(&frame, TRUE) != S_OK) ++failedRenders;
    // attachedAt becomes the first render call after which the log holds a successful SetTarget on
    // the pane; later calls leave it alone.
    if (engineRuns && attachedAt == 0) {
      for (const auto& target : engine.CallsOf(kTestEngineSetTarget)) {
        if (target.pointer == pane && target.result == 0) attachedAt = call;
      }
    }
    // The pane is the plug-in's to paint only while the engine draws into it.
    LRESULT paintResult = 0;
    const HRESULT paint = effects->OnWindowMessage(WM_PAINT, 0, 0, &paintResult);
    // On the very call where the attach happened, the paint is already expected to return S_OK.
    if (paint != (attachedAt != 0 ? S_OK : S_FALSE)) ++paintsMisanswered;
    // About 15 ms per call, so 60 calls route roughly a second of messages through PaneProc.
    PumpMessages(15);
  }
  checks.Expect(failedRenders == 0, "every render call succeeds", std::to_string(failedRenders));
  // A misbehaving engine's paint answers are not held to this rule.
  if (options.engine != EngineExpectation::kMisbehaves) {
    checks.Expect(paintsMisanswered == 0, "paint handled exactly while the engine has the pane",
                  std::to_string(paintsMisanswered) + " wrong");
  }

  LRESULT result = 0;
  checks.Expect(effects->OnWindowMessage(WM_USER + 9, 0, 0, &result) == S_FALSE,
                "unknown messages stay the player's");

  if (options.engine == EngineExpectation::kRuns)
    CheckEngineRun(checks, engine, pane, mediaCenter, options.refusedAttaches, attachedAt, levels);
  if (options.engine == EngineExpectation::kMisbehaves) {
    checks.Expect(!engine.CallsOf(kTestEngineStep).empty(), "a misbehaving engine still runs");
  }
  if (!engineRuns) {
    checks.Expect(GetModuleHandleW(L"TestEngine.dll") == nullptr, "no engine library loaded");
  }

  // Teardown order is Destroy, then SetCore(nullptr), which must drop the sink, then clearing
  // gEffects and releasing the plug-in. The engine's destroy and release calls are counted only
  // after that release.
  checks.Expect(effects->Destroy() == S_OK, "Destroy");
  checks.Expect(effects->SetCore(nullptr) == S_OK && core->AdvisedSinkCount() == 0,
                "SetCore(NULL) unadvises");
  gEffects = nullptr;
  effects.Reset();
  if (engineRuns) {
    checks.Expect(engine.CallsOf(kTestEngineDestroy).size() == 1, "engine instance destroyed");
    checks.Expect(engine.CallsOf(kTestEngineReleaseAPI).size() == 1, "engine table given back");
  }
  // The pane goes after the plug-in, then unused COM libraries are freed, and the pinned engine is
  // unloaded last so its log stayed readable through every check.
  paneWindow.Reset();
  CoFreeUnusedLibraries();
  pinnedEngine.Reset();
}
