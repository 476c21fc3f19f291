/*
 * Routes trace text by channel through a fixed table of channel numbers and routing bits. A routed
 * message goes to standard output, an optional sink and callback, or an appended log file. The log
 * folder comes from a one-time set-up, which runs on the first file write unless SetUpTrace forces
 * it first.
 */
#include "runtime/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/Platform.h"
#include "runtime/TimeStamp.h"
#include "runtime/XTextSink.h"

namespace {

constexpr int kStackBufferSize = 512;
constexpr int kStackCapacity = 510;
constexpr int kLogPathSize = 1024;
constexpr int kBannerTimeSize = 1024;
constexpr uint32_t kRoutingBitsMask = 0xFF000000;

// The channels that the key chord at load sends to standard output.
constexpr uint32_t kDiagnosticChannels[] = {12, 13, 10, 14, 15, 16, 17, 18, 19, 20, 21, 70, 50};

// Constant-initialised, so routing works for static constructors that run
// before the load-time set-up.
constinit TraceChannelTable gTable = {{0x02000001}, 1};
constinit std::atomic<bool> gBannerPending{true};
constinit std::atomic<TraceCallback> gCallback{nullptr};
constinit std::atomic<XTextSink*> gSink{nullptr};

// Linear scan comparing only the channel bits, so an entry matches whatever routing it carries; -1
// when absent.
int FindEntry(uint32_t channel) {
  for (int i = 0; i < gTable.mCount; ++i)
    if ((gTable.mEntries[i] & kTraceChannelMask) == channel) return i;
  return -1;
}

// A channel that already carries routing bits keeps them; otherwise the table's route, possibly
// none, is added.
uint32_t ResolveRoute(uint32_t channel) {
  return (channel & kTraceRouteMask) ? channel : channel | GetTraceChannelRoute(channel);
}

// The log file opened for appending, with the process's banner written
// before its first message; null when it cannot be opened.
std::FILE* OpenLogFile() {
  char path[kLogPathSize];
  const int length = std::snprintf(path, sizeof(path), "%s%s", gLogFolder, kLogFileName);
  // A truncated path could name another file, so a path that does not fit opens nothing.
  if (length < 0 || length >= kLogPathSize) return nullptr;
  std::FILE* file = PlatformOpenForAppend(path);
  // The exchange lets only the first successful open in the process write the banner.
  if (file && gBannerPending.exchange(false)) {
    char time[kBannerTimeSize];
    FormatLocalTime(time, sizeof(time));
    std::fprintf(file, "===== %s =====\n", time);
  }
  return file;
}

// Asks the shell and the keyboard, which must never happen under the loader
// lock: so never from a static initialiser, only at first need.
std::once_flag gSetUpOnce;
constinit std::atomic<bool> gSetUpDone{false};

void ApplySetUp(const char* desktopFolder, bool extraChannels) {
  const size_t length = desktopFolder ? std::strlen(desktopFolder) : 0;
  // A cut path would name some other place: a desktop that does not fit
  // counts as unresolved.
  const size_t kept = length + 1 < size_t(kLogFolderSize) ? length : 0;
  // The length check leaves room for the backslash and the terminator; with kept 0 the folder is a
  // lone backslash.
  if (kept) std::memcpy(gLogFolder, desktopFolder, kept);
  gLogFolder[kept] = '\\';
  gLogFolder[kept + 1] = 0;
  if (extraChannels)
    for (const uint32_t channel : kDiagnosticChannels) SetTraceChannel(channel, kTraceToConsole);
  // Pairs with the acquire in TraceSetUpDone, so a reader that sees true also sees the folder.
  gSetUpDone.store(true, std::memory_order_release);
}

void RunFirstUseSetUp() {
  char desktop[kLogFolderSize];
  if (!PlatformDesktopFolder(desktop, sizeof(desktop))) desktop[0] = 0;
  ApplySetUp(desktop, PlatformTraceChordHeld());
}

}  // namespace

constinit char gLogFolder[kLogFolderSize] = {};

uint32_t GetTraceChannelRoute(uint32_t channel) {
  channel &= kTraceChannelMask;
  if (gTable.mCount <= 0 || channel == 0) return 0;
  const int index = FindEntry(channel);
  return index < 0 ? 0 : gTable.mEntries[index] & kRoutingBitsMask;
}

void SetTraceChannel(uint32_t channel, uint32_t routing) {
  channel &= kTraceChannelMask;
  routing &= kRoutingBitsMask;
  if (channel == 0) return;
  const int index = FindEntry(channel);
  // Removal moves the last entry into the freed slot, so table order is not kept.
  if (index >= 0) {
    if (routing)
      gTable.mEntries[index] = channel | routing;
    else
      gTable.mEntries[index] = gTable.mEntries[--gTable.mCount];
  } else if (routing && gTable.mCount < kTraceChannelCapacity) {
    // A new routed channel is dropped silently once the table is full.
    gTable.mEntries[gTable.mCount++] = channel | routing;
  }
}

const TraceChannelTable& GetTraceChannelTable() {
  return gTable;
}

uint32_t TraceWrite(uint32_t channel, const char* text) {
  const uint32_t flagged = channel & kTraceFlagged;
  if (!text) return flagged;
  const bool newline = channel & kTraceNewline;
  if (channel & kTraceToFile) EnsureTraceSetUp();
  // The file is opened and closed on each call, so nothing stays open between messages.
  std::FILE* file = (channel & kTraceToFile) ? OpenLogFile() : nullptr;
  // Flagged text reaches the console even without console routing.
  if (channel & (kTraceToConsole | kTraceFlagged)) {
    std::fputs(text, stdout);
    if (newline) std::fputc('\n', stdout);
    std::fflush(stdout);
    if (XTextSink* sink = gSink.load(std::memory_order_acquire)) {
      SinkWrite(sink, text, -1);
      if (newline) SinkWrite(sink, "\n", 1);
    }
    if (const TraceCallback callback = gCallback.load(std::memory_order_acquire)) callback(channel, text);
  }
  if (file) {
    std::fputs(text, file);
    if (newline) std::fputc('\n', file);
    std::fclose(file);
  }
  // Returns the flag bit whether or not anything was written.
  return flagged;
}

int TraceText(uint32_t channel, const char* text) {
  channel = ResolveRoute(channel);
  return (channel & kTraceRouteMask) ? int(TraceWrite(channel, text)) : 0;
}

int TracePrintf(uint32_t channel, const char* format, ...) {
  channel = ResolveRoute(channel);
  if (!(channel & kTraceRouteMask) || !format) return 0;
  char stackBuffer[kStackBufferSize];
  va_list arguments;
  va_start(arguments, format);
  va_list retry;
  // The first vsnprintf consumes arguments, so the heap pass needs its own copy.
  va_copy(retry, arguments);
  // Needed below 510 fits the stack buffer; for example, 600 needed goes to a 601-byte heap
  // buffer.
  const int needed = std::vsnprintf(stackBuffer, kStackCapacity, format, arguments);
  va_end(arguments);
  int written = 0;
  if (needed >= 0 && needed < kStackCapacity) {
    TraceWrite(channel, stackBuffer);
    written = 1;
  } else if (needed >= 0) {
    const std::unique_ptr<char[]> heapBuffer(new (std::nothrow) char[size_t(needed) + 1]);
    // Writes only when the second pass yields the same length; a failed allocation drops the
    // message.
    if (heapBuffer && std::vsnprintf(heapBuffer.get(), size_t(needed) + 1, format, retry) == needed) {
      TraceWrite(channel, heapBuffer.get());
      written = 1;
    }
  }
  va_end(retry);
  return written;
}

void EnsureTraceSetUp() {
  std::call_once(gSetUpOnce, RunFirstUseSetUp);
}

bool TraceSetUpDone() {
  return gSetUpDone.load(std::memory_order_acquire);
}

void SetUpTrace(const char* desktopFolder, bool extraChannels) {
  // A no-op marks the once flag so a later first file write cannot replace these values;
  // ApplySetUp runs on every call.
  std::call_once(gSetUpOnce, [] {});
  ApplySetUp(desktopFolder, extraChannels);
}

void SetTraceCallback(TraceCallback callback) {
  gCallback.store(callback, std::memory_order_release);
}

void SetTraceSink(XTextSink* sink) {
  gSink.store(sink, std::memory_order_release);
}
